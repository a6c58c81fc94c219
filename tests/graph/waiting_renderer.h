// A renderer of the test's own, built as the platform's renderers behave where it matters to a
// parser: its BeginFlush and its Stop wait until a Receive under way on another thread has
// returned (its lock is its own thread's already inside Receive), and its Receive may call a hook
// first (one that seeks the parser, as a renderer's looping or jumping does). It
// takes any audio type, holds nothing, counts what it receives and, once running, tells the graph
// EC_COMPLETE at the end of the stream, as a renderer does.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class WaitingRenderer final : public IBaseFilter, public IAMFilterMiscFlags {
 public:
  // One reference, the caller's.
  WaitingRenderer();
  WaitingRenderer(const WaitingRenderer&) = delete;
  WaitingRenderer& operator=(const WaitingRenderer&) = delete;

  // Runs `hook` inside the Receive of sample `index` (counted from 0 since the last Arm) on the
  // delivery thread, once; with `inFlush`, only once another thread's BeginFlush or Stop waits for
  // that Receive (at most kFlushWaitLimitMs). `entered` is set when that Receive begins.
  void Arm(size_t index, std::function<void()> hook, bool inFlush, HANDLE entered);
  static constexpr DWORD kFlushWaitLimitMs = 10000;
  size_t Received() const { return received.load(); }
  // Samples received since the last BeginFlush, and the start time of the first of them.
  size_t ReceivedSinceFlush() const { return sinceFlush.load(); }
  REFERENCE_TIME FirstStartSinceFlush() const { return firstStart.load(); }
  // Whether a BeginFlush or Stop found a Receive under way and waited for it.
  bool WaitedForAReceive() const { return waitedForReceive.load(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override;
  // IPersist, IMediaFilter, IBaseFilter.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;
  // IAMFilterMiscFlags: a renderer, so the graph waits for its EC_COMPLETE.
  ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

 private:
  class InputPin;
  class PinList;
  ~WaitingRenderer();
  // Waits, with `lock` held, until no Receive is under way.
  void WaitForReceive(std::unique_lock<std::mutex>& lock);
  HRESULT OnReceive(IMediaSample* sample);
  void OnEndOfStream();
  void OnBeginFlush();
  void OnEndFlush();

  std::atomic<ULONG> refs{1};
  InputPin* pin;  // owned; its references are the filter's
  std::mutex mutex;
  std::condition_variable receiveEnded;
  FILTER_STATE state = State_Stopped;  // guarded by mutex
  bool flushing = false;               // guarded by mutex
  bool endOfStream = false;            // guarded by mutex: seen, not yet told
  size_t receivesUnderWay = 0;         // guarded by mutex
  DWORD receivingThread = 0;           // guarded by mutex: the thread of the Receive under way
  size_t flushWaiters = 0;             // guarded by mutex: BeginFlush or Stop calls waiting
  bool hookInFlush = false;            // guarded by mutex
  HANDLE hookEntered = nullptr;        // guarded by mutex; not owned
  IFilterGraph* graph = nullptr;       // no reference, as the graph holds the filter
  size_t hookIndex = 0;                // guarded by mutex
  std::function<void()> hook;          // guarded by mutex
  std::atomic<size_t> received{0};
  std::atomic<size_t> sinceArm{0};
  std::atomic<size_t> sinceFlush{0};
  std::atomic<REFERENCE_TIME> firstStart{-1};
  std::atomic<bool> waitedForReceive{false};
};
