// Fakes of the Media Foundation objects a media source calls, for the native tests: attributes,
// media types, descriptors, samples and buffers, event queues that record what is queued, a byte
// stream over memory with a hold point in Read, and a serial work queue of one thread. FakeMediaFoundation
// hands the source a function table over them (Functions()); one may be installed at a time.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/com_ref.h"
#include "platform/media_foundation.h"
#include "tests/support/hold_point.h"

namespace fakes {

// An event as queued: its value's reference (a stream, a sample) is held by the record.
struct QueuedEvent {
  MediaEventType type = 0;
  HRESULT status = S_OK;
  VARTYPE vt = VT_EMPTY;
  LONGLONG time = 0;
  float rate = 0;
  ComRef<IUnknown> object;
};

class FakeEventQueue final : public IMFMediaEventQueue {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetEvent(DWORD, IMFMediaEvent**) override { return Answer(); }
  HRESULT STDMETHODCALLTYPE BeginGetEvent(IMFAsyncCallback*, IUnknown*) override { return Answer(); }
  HRESULT STDMETHODCALLTYPE EndGetEvent(IMFAsyncResult*, IMFMediaEvent**) override { return Answer(); }
  HRESULT STDMETHODCALLTYPE QueueEvent(IMFMediaEvent*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueueEventParamVar(MediaEventType type, REFGUID, HRESULT status,
                                               const PROPVARIANT* value) override;
  HRESULT STDMETHODCALLTYPE QueueEventParamUnk(MediaEventType type, REFGUID, HRESULT status, IUnknown* object) override;
  HRESULT STDMETHODCALLTYPE Shutdown() override;

  // Waits (with a hang time-out) until `count` events have been queued; answers the types so far.
  std::vector<MediaEventType> WaitForTypes(size_t count);
  std::vector<MediaEventType> Types();
  // The event at `index` (it must have been queued).
  QueuedEvent Event(size_t index);
  size_t RefusedAfterShutdown();
  bool IsShutDown();

 private:
  HRESULT Answer();
  std::atomic<ULONG> refs{1};
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<QueuedEvent> events;  // guarded by mutex
  bool shutDown = false;            // guarded by mutex
  size_t refused = 0;               // guarded by mutex
};

// A readable, seekable stream over `bytes`; every Read passes `readHold` first.
class FakeByteStream final : public IMFByteStream {
 public:
  explicit FakeByteStream(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
  HRESULT STDMETHODCALLTYPE GetLength(QWORD* length) override;
  HRESULT STDMETHODCALLTYPE SetLength(QWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(QWORD* position) override;
  HRESULT STDMETHODCALLTYPE SetCurrentPosition(QWORD position) override;
  HRESULT STDMETHODCALLTYPE IsEndOfStream(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Read(BYTE* buffer, ULONG size, ULONG* read) override;
  HRESULT STDMETHODCALLTYPE BeginRead(BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndRead(IMFAsyncResult*, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Write(const BYTE*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginWrite(const BYTE*, ULONG, IMFAsyncCallback*, IUnknown*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndWrite(IMFAsyncResult*, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Seek(MF_BYTESTREAM_SEEK_ORIGIN, LONGLONG, DWORD, QWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Flush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

  HoldPoint readHold;
  std::atomic<ULONG> refs{1};  // it lives on the test's stack

 private:
  const std::vector<uint8_t> bytes;
  std::mutex mutex;
  QWORD position = 0;  // guarded by mutex
};

// The platform's functions over the fakes. The work queue is one thread that runs the items in
// the order they were put; the event queues it makes are kept for the test to read, in order.
class FakeMediaFoundation {
 public:
  FakeMediaFoundation();
  ~FakeMediaFoundation();
  FakeMediaFoundation(const FakeMediaFoundation&) = delete;
  FakeMediaFoundation& operator=(const FakeMediaFoundation&) = delete;

  const MediaFoundationFunctions& Functions() const { return table; }
  // The event queues made so far: the source's first, then its stream's.
  FakeEventQueue* Queue(size_t index);
  size_t QueueCount();
  // Waits until every item put so far has run.
  void Drain();
  int Unlocks();
  size_t ItemsRun();

  // The table's entries.
  HRESULT PutWorkItem(DWORD queue, IMFAsyncCallback* callback);
  HRESULT CreateEventQueue(IMFMediaEventQueue** queue);
  HRESULT AllocateWorkQueue(DWORD* queue);
  HRESULT UnlockWorkQueue(DWORD queue);

 private:
  void Work();
  MediaFoundationFunctions table{};
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<IMFAsyncCallback*> items;          // guarded by mutex; each holds a reference
  std::vector<ComRef<FakeEventQueue>> queues;   // guarded by mutex
  bool running = false;                         // guarded by mutex: an item is being run
  bool quitting = false;                        // guarded by mutex
  int unlocks = 0;                              // guarded by mutex
  size_t itemsRun = 0;                          // guarded by mutex
  std::thread worker;
};

}  // namespace fakes
