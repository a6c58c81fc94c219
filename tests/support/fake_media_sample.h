// A media sample over its own buffer: IMediaSample and (unless turned off) IMediaSample2. Every call
// is logged under the sample's object name; any call that returns a result can be made to fail.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dshow.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/media_type_value.h"

namespace fakes {

enum class SampleCall {
  GetPointer, GetTime, SetTime, IsSyncPoint, SetSyncPoint, IsPreroll, SetPreroll,
  SetActualDataLength, GetMediaType, SetMediaType, IsDiscontinuity, SetDiscontinuity,
  GetMediaTime, SetMediaTime, GetProperties, SetProperties,
};

// The sample's state as a test reads it, without logging.
struct SampleSnapshot {
  std::vector<BYTE> data;  // the first `actual` bytes of the buffer
  LONG size = 0;
  LONG actual = 0;
  bool timeValid = false;
  bool stopValid = false;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool mediaTimeValid = false;
  LONGLONG mediaStart = 0;  // valid with mediaTimeValid
  LONGLONG mediaStop = 0;
  bool syncPoint = false;
  bool preroll = false;
  bool discontinuity = false;
  std::optional<MediaTypeValue> mediaType;  // set by SetMediaType: the type change it carries
};

// Asking a sample for this identifier yields the FakeMediaSample itself (with a reference), so
// that the other fakes can read it without adding entries to the log.
constexpr IID IID_FakeMediaSample = {0x6D3B1F4A, 0x92C7, 0x4E58, {0xA1, 0x0B, 0x5C, 0x7E, 0x33, 0x90, 0xD2, 0x14}};

class FakeMediaSample final : public IMediaSample2 {
 public:
  struct Options {
    std::string object = "sample";
    LONG size = 1024;
    bool offerSample2 = true;  // false: QueryInterface refuses IID_IMediaSample2
    bool nullBuffer = false;   // GetPointer answers S_OK with a null pointer
    // GetProperties flags a type change but hands out no type, as a faulty upstream sample might.
    bool typeChangeWithoutType = false;
  };
  // `live`, when given, counts the samples alive (the allocator's count of outstanding samples).
  FakeMediaSample(SharedLog log, Options options, std::shared_ptr<std::atomic<int>> live = nullptr);
  FakeMediaSample(const FakeMediaSample&) = delete;
  FakeMediaSample& operator=(const FakeMediaSample&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
  LONG STDMETHODCALLTYPE GetSize() override;
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) override;
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL isSyncPoint) override;
  HRESULT STDMETHODCALLTYPE IsPreroll() override;
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL isPreroll) override;
  LONG STDMETHODCALLTYPE GetActualDataLength() override;
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** mediaType) override;
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* mediaType) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL isDiscontinuity) override;
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* end) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* end) override;
  HRESULT STDMETHODCALLTYPE GetProperties(DWORD size, BYTE* properties) override;
  HRESULT STDMETHODCALLTYPE SetProperties(DWORD size, const BYTE* properties) override;

  // The call answers `result` (without doing anything) from now on.
  void FailCall(SampleCall call, HRESULT result);
  // Copies bytes into the buffer and sets the actual length, without logging.
  void Fill(const std::vector<BYTE>& bytes);
  SampleSnapshot Snapshot() const;
  ULONG RefCount() const { return refs_.Current(); }

 private:
  ~FakeMediaSample();
  // Logs the call and gives its configured failure, or S_OK.
  HRESULT Enter(SampleCall call, const char* method, const std::string& args = {});
  DWORD SampleFlags() const;

  const SharedLog log_;
  const Options options_;
  const std::shared_ptr<std::atomic<int>> live_;
  FakeRefCount refs_;
  mutable std::mutex mutex_;
  // All guarded by mutex_.
  std::vector<BYTE> buffer_;
  std::map<SampleCall, HRESULT> failures_;
  SampleSnapshot state_;  // `data` unused here: the bytes live in buffer_
  AM_MEDIA_TYPE typeView_{};  // what GetProperties points at; borrows state_.mediaType's bytes
};

}  // namespace fakes
