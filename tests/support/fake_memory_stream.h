// A stream over bytes in memory, as a graph tool hands one to a filter's IPersistStream: it reads
// and writes from its position onward and seeks. Every call is logged with its size; Read and Write
// answer as scripted (a failing answer moves no byte), reads can be cut to a few bytes each, and
// the stream can be made to hold no more than so many bytes, taking only what fits of a write while
// still answering the scripted success, or to claim more bytes read than it gave, as faulty
// streams would.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"

namespace fakes {

class FakeMemoryStream final : public IStream {
 public:
  explicit FakeMemoryStream(SharedLog log, std::vector<BYTE> bytes = {}, std::string object = "stream");
  FakeMemoryStream(const FakeMemoryStream&) = delete;
  FakeMemoryStream& operator=(const FakeMemoryStream&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Logged as "Read(size)" and "Write(size)".
  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG size, ULONG* written) override;
  // From the start, the position or the end; logged as "Seek(move, origin)".
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  // The rest are logged and not implemented.
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Revert() override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* statistics, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override;

  AnswerScript read;
  AnswerScript write;
  // At most this many bytes a read (0: as many as asked for and held).
  void SetReadPiece(ULONG bytes);
  // Every read claims this many bytes more than it delivered, as no sound stream does.
  void SetReadOverstatement(ULONG bytes);
  // The stream holds at most this many bytes in all.
  void SetCapacity(size_t bytes);
  // Back to the start, as a tool rewinds a stream before loading what it saved.
  void Rewind();

  std::vector<BYTE> Bytes() const;
  size_t Position() const;
  ULONG RefCount() const { return refs_.Current(); }

 private:
  ~FakeMemoryStream() = default;

  const SharedLog log_;
  const std::string object_;
  FakeRefCount refs_;
  mutable std::mutex mutex_;
  // All guarded by mutex_.
  std::vector<BYTE> bytes_;
  size_t position_ = 0;
  ULONG readPiece_ = 0;
  ULONG overstatement_ = 0;
  size_t capacity_ = SIZE_MAX;
};

}  // namespace fakes
