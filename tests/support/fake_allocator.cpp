/*
 * Plays an allocator whose answers a test scripts. The interface methods log the call, and those
 * with a script then take its answer; a scripted failure returns before any allocator state
 * changes, apart from the list of requests. SetProperties and Commit prepare the properties and
 * the committed state that GetBuffer checks before it makes a new sample. The setters and the
 * interface methods share that state under mutex_, and setters for samples affect those made
 * afterwards.
 */
#include "tests/support/fake_allocator.h"

namespace fakes {

namespace {

std::string PropertiesText(const ALLOCATOR_PROPERTIES* p) {
  if (p == nullptr) return "null";
  return std::to_string(p->cBuffers) + ", " + std::to_string(p->cbBuffer) + ", " + std::to_string(p->cbAlign) +
         ", " + std::to_string(p->cbPrefix);
}

}  // namespace

FakeAllocator::FakeAllocator(SharedLog log, std::string object) : log_(std::move(log)), object_(std::move(object)) {}

HRESULT FakeAllocator::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMemAllocator) {
    *object = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeAllocator::AddRef() { return refs_.Add(); }

ULONG FakeAllocator::Release() {
  ULONG count = refs_.Drop();
  // The destructor is private, so the object must live on the heap and end here.
  if (count == 0) delete this;
  return count;
}

HRESULT FakeAllocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  log_->Record(object_, "SetProperties", PropertiesText(request));
  if (request != nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Kept before the answer is known, so refused requests show up in RequestedProperties too.
    requests_.push_back(*request);
  }
  HRESULT hr = setProperties.Take();
  // Other success codes pass this test and are returned at the end, with the properties granted as
  // usual.
  if (FAILED(hr)) return hr;
  if (request == nullptr || actual == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  ALLOCATOR_PROPERTIES granted = *request;
  // A request for 8 buffers under a limit of 4 is granted 4; a request for 2 stays 2. Limits lower
  // a request and do not raise it.
  if (maxBuffers_ > 0 && granted.cBuffers > maxBuffers_) granted.cBuffers = maxBuffers_;
  if (maxBufferSize_ > 0 && granted.cbBuffer > maxBufferSize_) granted.cbBuffer = maxBufferSize_;
  current_ = granted;
  *actual = granted;
  return hr;
}

HRESULT FakeAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  log_->Record(object_, "GetProperties");
  HRESULT hr = getProperties.Take();
  if (FAILED(hr)) return hr;
  if (properties == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *properties = current_;
  return hr;
}

HRESULT FakeAllocator::Commit() {
  log_->Record(object_, "Commit");
  HRESULT hr = commit.Take();
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  committed_ = true;
  return hr;
}

HRESULT FakeAllocator::Decommit() {
  log_->Record(object_, "Decommit");
  HRESULT hr = decommit.Take();
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  // Samples already handed out are left alone; the change shows in the next GetBuffer.
  committed_ = false;
  return hr;
}

HRESULT FakeAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                 DWORD flags) {
  // Comes before the log entry, so a caller held here has not yet been logged.
  getBufferEntry.Pass();
  log_->Record(object_, "GetBuffer", TimeText(start) + ", " + TimeText(end) + ", " + std::to_string(flags));
  // A null pointer returns before the script is consulted and so uses up no call number.
  if (sample == nullptr) return E_POINTER;
  *sample = nullptr;
  HRESULT hr = getBuffer.Take();
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!committed_) return VFW_E_NOT_COMMITTED;
  // Counts samples made, not calls: if the first GetBuffer fails and the second succeeds, the
  // second one yields sample1. Scripted sample failures use this number. The count of outstanding
  // samples is not held to cBuffers, so GetBuffer does not wait for a free buffer.
  const size_t number = ++samplesHandedOut_;
  FakeMediaSample::Options options;
  options.object = object_ + ".sample" + std::to_string(number);
  options.size = sampleSize_ > 0 ? sampleSize_ : current_.cbBuffer;
  options.offerSample2 = offerSample2_;
  options.nullBuffer = nullBuffer_;
  // The sample gets the shared live counter that OutstandingSamples reads; the allocator itself
  // keeps no pointer to the sample.
  auto* made = new FakeMediaSample(log_, options, live_);
  auto range = sampleFailures_.equal_range(number);
  for (auto failure = range.first; failure != range.second; ++failure) {
    made->FailCall(failure->second.first, failure->second.second);
  }
  *sample = made;
  return hr;
}

HRESULT FakeAllocator::ReleaseBuffer(IMediaSample* sample) {
  // Just logged: the outstanding count is not touched here.
  log_->Record(object_, "ReleaseBuffer");
  return S_OK;
}

void FakeAllocator::SetCurrentProperties(const ALLOCATOR_PROPERTIES& properties) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Bypasses the grant limits and the committed check that SetProperties applies.
  current_ = properties;
}

ALLOCATOR_PROPERTIES FakeAllocator::CurrentProperties() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

void FakeAllocator::SetGrantLimits(LONG maxBuffers, LONG maxBufferSize) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxBuffers_ = maxBuffers;
  maxBufferSize_ = maxBufferSize;
}

void FakeAllocator::SetSampleSize(LONG size) {
  std::lock_guard<std::mutex> lock(mutex_);
  sampleSize_ = size;
}

void FakeAllocator::FailSampleCall(size_t sampleNumber, SampleCall call, HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A multimap, so one sample can be given failures for several calls. They are applied when the
  // sample is made, so this must run before that GetBuffer.
  sampleFailures_.emplace(sampleNumber, std::make_pair(call, result));
}

void FakeAllocator::SetSamplesOfferSample2(bool offer) {
  std::lock_guard<std::mutex> lock(mutex_);
  offerSample2_ = offer;
}

void FakeAllocator::SetSamplesHaveNullBuffer(bool nullBuffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  nullBuffer_ = nullBuffer;
}

bool FakeAllocator::IsCommitted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return committed_;
}

std::vector<ALLOCATOR_PROPERTIES> FakeAllocator::RequestedProperties() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t FakeAllocator::SamplesHandedOut() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return samplesHandedOut_;
}

}  // namespace fakes
