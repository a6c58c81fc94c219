/*
 * Plays the input pin of a renderer: it negotiates an allocator, stores a copy of each non-null
 * sample it receives, and can hold a Receive until the test or a flush lets it go. Receive reads
 * the sample, takes the scripted answer, stores and logs the delivery, and then blocks if its call
 * number was chosen. BeginFlush can release that block and wait for the Receive to return. These
 * paths share mutex_ and blockChanged_, with releases_ and receivesUnderWay_ carrying the signals
 * between threads.
 */
#include "tests/support/fake_downstream_pin.h"

#include <algorithm>

#include "tests/support/fake_media_sample.h"

namespace fakes {

FakeDownstreamPin::FakeDownstreamPin(SharedLog log, Options options)
    : FakePin(options.object, options.pinName, PINDIR_INPUT, std::move(log)),
      offerMemInputPin_(options.offerMemInputPin) {}

FakeDownstreamPin::~FakeDownstreamPin() {
  // Drops the references that SetOwnAllocator and NotifyAllocator took.
  if (ownAllocator_ != nullptr) ownAllocator_->Release();
  if (notifiedAllocator_ != nullptr) notifiedAllocator_->Release();
}

HRESULT FakeDownstreamPin::QueryInterface(REFIID iid, void** object) {
  // With the interface switched off, or with a null object, the query goes on to the base class.
  if (object != nullptr && iid == IID_IMemInputPin && offerMemInputPin_) {
    *object = static_cast<IMemInputPin*>(this);
    AddRef();
    return S_OK;
  }
  return FakePin::QueryInterface(iid, object);
}

HRESULT FakeDownstreamPin::BeginFlush() {
  // Held or acted on before it waits for a Receive, as a renderer's BeginFlush is entered first.
  beginFlushEntry.Pass();
  bool gaveUp = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts as a release just when a Receive is blocked at this moment; a flush does not let a
    // later one through in advance.
    if (flushReleases_ && receiveBlocked_) ++releases_;
    blockChanged_.notify_all();
    if (beginFlushWaits_) {
      // Its own Receive's thread holds its lock already, as a renderer's re-entrant lock is.
      const std::thread::id self = std::this_thread::get_id();
      // Waiting frees mutex_, which the Receive needs in order to leave. A BeginFlush called from
      // inside the Receive, for instance by the hook, must not wait for its own thread, hence the
      // comparison of thread ids.
      gaveUp = !blockChanged_.wait_for(lock, kReceiveWaitLimit,
                                       [&] { return receivesUnderWay_ == 0 || receivingThread_ == self; });
    }
  }
  // The log entry marks a flush that ran into the time limit; the flush then proceeds all the
  // same.
  if (gaveUp) Record("BeginFlushGaveUp");
  return BeginFlushPassed();
}

void FakeDownstreamPin::SetBeginFlushWaitsForReceive(bool waits) {
  std::lock_guard<std::mutex> lock(mutex_);
  beginFlushWaits_ = waits;
}

HRESULT FakeDownstreamPin::GetAllocator(IMemAllocator** allocator) {
  Record("GetAllocator");
  if (allocator == nullptr) return E_POINTER;
  *allocator = nullptr;
  HRESULT hr = getAllocator.Take();
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  // A scripted success still ends here until the test has supplied an allocator.
  if (ownAllocator_ == nullptr) return VFW_E_NO_ALLOCATOR;
  ownAllocator_->AddRef();
  *allocator = ownAllocator_;
  return hr;
}

HRESULT FakeDownstreamPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  // OwnAllocator locks mutex_, which is not re-entrant, so the comparison has to come before the
  // lock below.
  std::string which = allocator == nullptr ? "null" : allocator == OwnAllocator() ? "own" : "other";
  Record("NotifyAllocator", which + ", " + (readOnly ? "1" : "0"));
  IMemAllocator* old = nullptr;
  HRESULT hr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Refused calls are kept as well. The entry holds the bare pointer without a reference, so it
    // serves for comparison.
    notifyCalls_.push_back({allocator, readOnly});
    hr = notifyAllocator.Take();
    if (hr == S_OK && allocator == nullptr) hr = E_POINTER;
    if (hr == S_OK) {
      // The new reference is taken before the old one is dropped, so being notified of the same
      // allocator twice cannot destroy it.
      allocator->AddRef();
      old = notifiedAllocator_;
      notifiedAllocator_ = allocator;
    }
  }
  // Released outside the lock, since the last Release may run a destructor.
  if (old != nullptr) old->Release();
  return hr;
}

HRESULT FakeDownstreamPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  Record("GetAllocatorRequirements");
  if (properties == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!hasRequirements_) return E_NOTIMPL;
  *properties = requirements_;
  return S_OK;
}

ReceivedSample FakeDownstreamPin::Read(IMediaSample* sample) const {
  ReceivedSample received;
  FakeMediaSample* fake = nullptr;
  // The fakes' own samples answer this IID and hand over their state in one snapshot; the query's
  // reference is dropped right after it.
  if (SUCCEEDED(sample->QueryInterface(IID_FakeMediaSample, reinterpret_cast<void**>(&fake)))) {
    SampleSnapshot snapshot = fake->Snapshot();
    fake->Release();
    received.bytes = snapshot.data;
    received.size = snapshot.size;
    received.timeResult = !snapshot.timeValid ? VFW_E_SAMPLE_TIME_NOT_SET
                                              : snapshot.stopValid ? S_OK : VFW_S_NO_STOP_TIME;
    received.start = snapshot.start;
    // Without a stop time, start plus one is reported, so a start of 100 gives 101, as
    // IMediaSample::GetTime does with VFW_S_NO_STOP_TIME.
    received.stop = snapshot.stopValid ? snapshot.stop : snapshot.start + 1;
    received.syncPoint = snapshot.syncPoint;
    received.discontinuity = snapshot.discontinuity;
    received.preroll = snapshot.preroll;
    return received;
  }
  // A sample of another kind is read through its interface.
  BYTE* buffer = nullptr;
  LONG actual = sample->GetActualDataLength();
  if (SUCCEEDED(sample->GetPointer(&buffer)) && buffer != nullptr && actual > 0) {
    received.bytes.assign(buffer, buffer + actual);
  }
  received.size = sample->GetSize();
  received.timeResult = sample->GetTime(&received.start, &received.stop);
  received.syncPoint = sample->IsSyncPoint() == S_OK;
  received.discontinuity = sample->IsDiscontinuity() == S_OK;
  received.preroll = sample->IsPreroll() == S_OK;
  return received;
}

void FakeDownstreamPin::WaitWhileBlocked(std::unique_lock<std::mutex>& lock) {
  receiveBlocked_ = true;
  // The wait ends when the counter moves from its value on entry: entering at 2, it needs 3. A
  // release made before the block therefore has no effect on it. The caller must hold the lock,
  // which is given up during the wait and held again on return.
  uint64_t releasesBefore = releases_;
  blockChanged_.notify_all();
  // Bounded, so that a test that never releases fails instead of hanging.
  blockChanged_.wait_for(lock, kHangTimeout, [&] { return releases_ != releasesBefore; });
  receiveBlocked_ = false;
}

void FakeDownstreamPin::SetReceiveHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  receiveHook_ = std::move(hook);
}

HRESULT FakeDownstreamPin::Receive(IMediaSample* sample) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++receivesUnderWay_;
    // If Receives overlap, this names the thread that entered last.
    receivingThread_ = std::this_thread::get_id();
  }
  // Counted from entry to return, hold and hook included: a renderer's BeginFlush waits for all of it.
  struct Leaving {
    FakeDownstreamPin* pin;
    // Runs on every return path. The function's own lock is declared after this object and so is
    // destroyed first; in the other order, locking mutex_ here would deadlock.
    ~Leaving() {
      {
        std::lock_guard<std::mutex> lock(pin->mutex_);
        if (--pin->receivesUnderWay_ == 0) pin->receivingThread_ = std::thread::id();
      }
      pin->blockChanged_.notify_all();
    }
  } leaving{this};
  receiveEntry.Pass();
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied so that the hook runs without mutex_ and may call this pin's methods, even to replace
    // itself.
    hook = receiveHook_;
  }
  if (hook) hook();
  if (sample == nullptr) {
    Record("Receive", "null");
    return E_POINTER;
  }
  ReceivedSample received = Read(sample);
  std::unique_lock<std::mutex> lock(mutex_);
  // The answer and the call number are read under one hold of mutex_, so another Receive cannot
  // slip in between and shift the number. A null sample has returned already and is not counted.
  received.answer = receive.Take();
  size_t callNumber = receive.CallCount();
  // Stored whatever the answer is, and before the log entry, so a test that waits for the entry
  // finds the sample here.
  samples_.push_back(received);
  bool block = std::find(blockedCalls_.begin(), blockedCalls_.end(), callNumber) != blockedCalls_.end();
  std::string args = std::to_string(received.bytes.size());
  args += SUCCEEDED(received.timeResult)
              ? ", " + std::to_string(received.start) + ", " + std::to_string(received.stop)
              : ", notime";
  lock.unlock();
  Record("Receive", args);
  lock.lock();
  if (block) WaitWhileBlocked(lock);
  return received.answer;
}

HRESULT FakeDownstreamPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  Record("ReceiveMultiple", std::to_string(count));
  if (samples == nullptr || processed == nullptr) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  for (LONG i = 0; i < count; ++i) {
    hr = Receive(samples[i]);
    // Stops at the first answer other than S_OK. If the second of three samples gets S_FALSE,
    // processed is 1 and S_FALSE is returned. Each sample passes through Receive, with its own log
    // entry and call number.
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

HRESULT FakeDownstreamPin::ReceiveCanBlock() {
  Record("ReceiveCanBlock");
  return receiveCanBlock.Take();
}

void FakeDownstreamPin::SetOwnAllocator(IMemAllocator* allocator) {
  // Taken before the swap, so setting the same allocator again keeps it alive.
  if (allocator != nullptr) allocator->AddRef();
  IMemAllocator* old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = ownAllocator_;
    ownAllocator_ = allocator;
  }
  if (old != nullptr) old->Release();
}

void FakeDownstreamPin::SetAllocatorRequirements(const ALLOCATOR_PROPERTIES& requirements) {
  std::lock_guard<std::mutex> lock(mutex_);
  hasRequirements_ = true;
  requirements_ = requirements;
}

void FakeDownstreamPin::BlockReceive(size_t callNumber) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The number is compared when that call arrives, so it must be set beforehand; it is the ordinal
  // kept by the receive script.
  blockedCalls_.push_back(callNumber);
}

testing::AssertionResult FakeDownstreamPin::WaitForBlockedReceive() const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns at once if a Receive is already blocked.
  if (blockChanged_.wait_for(lock, kHangTimeout, [&] { return receiveBlocked_; })) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "waited " << kHangTimeout.count() << " s for a Receive to block";
}

void FakeDownstreamPin::ReleaseBlockedReceive() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Works through the counter, so with no Receive blocked it changes nothing for later ones.
    ++releases_;
  }
  blockChanged_.notify_all();
}

void FakeDownstreamPin::SetFlushReleasesReceive(bool releases) {
  std::lock_guard<std::mutex> lock(mutex_);
  flushReleases_ = releases;
}

size_t FakeDownstreamPin::SampleCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return samples_.size();
}

std::vector<ReceivedSample> FakeDownstreamPin::Samples() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return samples_;
}

std::vector<NotifyAllocatorCall> FakeDownstreamPin::NotifyCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notifyCalls_;
}

IMemAllocator* FakeDownstreamPin::OwnAllocator() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // No reference is added, so the pointer is good while the pin or the caller holds the allocator.
  return ownAllocator_;
}

IMemAllocator* FakeDownstreamPin::NotifiedAllocator() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notifiedAllocator_;
}

std::vector<BYTE> FakeDownstreamPin::ReceivedBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<BYTE> bytes;
  // Joined in the order stored, including samples whose scripted answer was a failure.
  for (const ReceivedSample& sample : samples_) bytes.insert(bytes.end(), sample.bytes.begin(), sample.bytes.end());
  return bytes;
}

}  // namespace fakes
