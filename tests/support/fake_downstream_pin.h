// The pin a filter's output delivers to: IPin plus IMemInputPin. It records every sample it
// receives (bytes, times, flags), can block a chosen Receive until a flush or the test releases it,
// and lets a test wait for samples or end-of-stream with a timeout that only detects hangs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/fake_pin.h"

namespace fakes {

struct ReceivedSample {
  std::vector<BYTE> bytes;  // the first GetActualDataLength bytes of the buffer
  LONG size = 0;            // GetSize
  HRESULT timeResult = S_OK;
  REFERENCE_TIME start = 0;  // valid when timeResult succeeded
  REFERENCE_TIME stop = 0;
  bool syncPoint = false;
  bool discontinuity = false;
  bool preroll = false;
  HRESULT answer = S_OK;  // what Receive answered
};

struct NotifyAllocatorCall {
  IMemAllocator* allocator;  // for identity checks only; no reference
  BOOL readOnly;
};

class FakeDownstreamPin final : public FakePin, public IMemInputPin {
 public:
  struct Options {
    std::string object = "downstream";
    std::u16string pinName = u"In";
    bool offerMemInputPin = true;  // false: QueryInterface refuses IID_IMemInputPin
  };
  explicit FakeDownstreamPin(SharedLog log) : FakeDownstreamPin(std::move(log), Options()) {}
  FakeDownstreamPin(SharedLog log, Options options);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return FakePin::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return FakePin::Release(); }

  // IPin: BeginFlush also lets a blocked Receive return (unless turned off).
  HRESULT STDMETHODCALLTYPE BeginFlush() override;

  // IMemInputPin.
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

  // Scripted answers.
  AnswerScript receive;                    // S_OK by default
  AnswerScript getAllocator;               // S_OK hands out the pin's own allocator, if it has one
  AnswerScript notifyAllocator;            // S_OK keeps the allocator
  AnswerScript receiveCanBlock{S_FALSE};
  // Where a Receive can be held on entry, before the hook runs and before the sample is read.
  HoldPoint receiveEntry;

  // The allocator GetAllocator hands out (a reference is held); null: VFW_E_NO_ALLOCATOR.
  void SetOwnAllocator(IMemAllocator* allocator);
  // GetAllocatorRequirements then answers S_OK with these; without them it answers E_NOTIMPL.
  void SetAllocatorRequirements(const ALLOCATOR_PROPERTIES& requirements);

  // The Receive with this ordinal (1-based) blocks until released.
  void BlockReceive(size_t callNumber);
  // Waits until a Receive is blocked; false after kHangTimeout.
  testing::AssertionResult WaitForBlockedReceive() const;
  // Lets the blocked Receive return its scripted answer; call it after WaitForBlockedReceive.
  void ReleaseBlockedReceive();
  // Whether BeginFlush releases a blocked Receive (default true, as a real renderer does).
  void SetFlushReleasesReceive(bool releases);
  // Makes BeginFlush wait, as the platform's renderers do, until no Receive is under way on another
  // thread (at most kReceiveWaitLimit); a wait that reaches the limit is logged as
  // "BeginFlushGaveUp".
  void SetBeginFlushWaitsForReceive(bool waits);
  static constexpr std::chrono::seconds kReceiveWaitLimit{5};
  // Runs at the start of every Receive, on the caller's thread and outside the fake's lock, as a
  // downstream filter calls back into the pin that delivers (a format check, the connection type).
  void SetReceiveHook(std::function<void()> hook);

  // Waits until `count` samples (Receive calls) or end-of-stream notices have arrived.
  testing::AssertionResult WaitForSamples(size_t count) const { return WaitForCalls("Receive", count); }
  testing::AssertionResult WaitForEndOfStream(size_t count = 1) const { return WaitForCalls("EndOfStream", count); }

  std::vector<ReceivedSample> Samples() const;
  // How many samples arrived, without copying them (a wait that polls it stays cheap).
  size_t SampleCount() const;
  std::vector<NotifyAllocatorCall> NotifyCalls() const;
  IMemAllocator* OwnAllocator() const;        // no reference added
  IMemAllocator* NotifiedAllocator() const;   // the last one accepted; no reference added
  // Every received sample's bytes, joined in arrival order.
  std::vector<BYTE> ReceivedBytes() const;

 private:
  ~FakeDownstreamPin() override;
  ReceivedSample Read(IMediaSample* sample) const;
  void WaitWhileBlocked(std::unique_lock<std::mutex>& lock);

  const bool offerMemInputPin_;
  mutable std::condition_variable blockChanged_;
  // All guarded by FakePin::mutex_.
  std::vector<ReceivedSample> samples_;
  std::vector<NotifyAllocatorCall> notifyCalls_;
  IMemAllocator* ownAllocator_ = nullptr;       // one reference while set
  IMemAllocator* notifiedAllocator_ = nullptr;  // one reference while set
  bool hasRequirements_ = false;
  ALLOCATOR_PROPERTIES requirements_{};
  std::vector<size_t> blockedCalls_;
  bool receiveBlocked_ = false;
  uint64_t releases_ = 0;  // counts releases of blocked receives
  bool flushReleases_ = true;
  bool beginFlushWaits_ = false;
  size_t receivesUnderWay_ = 0;
  std::thread::id receivingThread_;
  std::function<void()> receiveHook_;
};

}  // namespace fakes
