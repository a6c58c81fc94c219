/*
 * Plays one end of a pin connection for a test, answering from scripts and from state kept under
 * mutex_. Connect on one pin drives ReceiveConnection on the other, and a pin that ends up
 * connected holds one reference to its peer until DropConnection or the destructor gives it back.
 * Accept rules, the peer's ReceiveConnection and the releases in DropConnection and SetOwner run
 * without the lock, because they may call back into this pin and mutex_ is not recursive.
 */
#include "tests/support/fake_pin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tests/support/fake_media_type_enumerator.h"

namespace fakes {

namespace {

std::string TypeArg(const AM_MEDIA_TYPE* mediaType) {
  return mediaType == nullptr ? "null" : MediaTypeValue::From(*mediaType).Summary();
}

// A segment from 0 to 10000000 at rate 1.0 becomes "0, 10000000, 1". %g keeps six significant
// digits, so a test that needs the exact rate takes it from NewSegments.
std::string SegmentArgs(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  char rateText[32];
  std::snprintf(rateText, sizeof rateText, "%g", rate);
  return std::to_string(start) + ", " + std::to_string(stop) + ", " + rateText;
}

}  // namespace

FakePin::FakePin(std::string object, std::u16string pinName, PIN_DIRECTION direction, SharedLog log)
    : object_(std::move(object)), log_(std::move(log)), pinName_(std::move(pinName)), direction_(direction) {}

// Two pins connected to each other keep each other's count above zero, so one side must drop its
// connection before either gets here.
FakePin::~FakePin() {
  if (connected_ != nullptr) connected_->Release();
  if (owner_ != nullptr) owner_->Release();
}

void FakePin::Record(const std::string& method, const std::string& args) const {
  log_->Record(object_, method, args);
}

HRESULT FakePin::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *object = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakePin::AddRef() {
  // The temporary shared_ptr keeps the hold point alive while Pass blocks, even if the pin is
  // deleted on another thread meanwhile.
  std::shared_ptr<HoldPoint>(addRefEntry)->Pass();
  return refs_.Add();
}

ULONG FakePin::Release() {
  ULONG count = refs_.Drop();
  if (count == 0) delete this;
  return count;
}

HRESULT FakePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) {
  Record("Connect", TypeArg(mediaType));
  // The script is asked ahead of the argument checks, so a scripted failure wins over a null
  // receiver.
  HRESULT hr = connect.Take();
  if (FAILED(hr)) return hr;
  if (receivePin == nullptr) return E_POINTER;
  // A copy taken under the lock, since SetOfferedTypes may replace the list while the receiver is
  // being called.
  MediaTypeValue proposal;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connected_ != nullptr) return VFW_E_ALREADY_CONNECTED;
    if (mediaType != nullptr) {
      proposal = MediaTypeValue::From(*mediaType);
    } else if (!offeredTypes_.empty()) {
      proposal = offeredTypes_.front();
    } else {
      return VFW_E_NO_ACCEPTABLE_TYPES;
    }
  }
  // The receiver may call back into this pin, so no lock is held across the call.
  AM_MEDIA_TYPE view = proposal.View();
  hr = receivePin->ReceiveConnection(this, &view);
  if (FAILED(hr)) return hr;
  // Reached only when the receiver accepted, so a refusal leaves this pin unconnected. Its success
  // code is passed on as it came.
  std::lock_guard<std::mutex> lock(mutex_);
  receivePin->AddRef();
  connected_ = receivePin;
  connectionType_ = proposal;
  return hr;
}

HRESULT FakePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) {
  Record("ReceiveConnection", TypeArg(mediaType));
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored before the script answers, so refused proposals show up in ReceivedConnectionTypes too.
  if (mediaType != nullptr) receivedConnectionTypes_.push_back(MediaTypeValue::From(*mediaType));
  HRESULT hr = receiveConnection.Take();
  // Stricter than FAILED: a scripted S_FALSE is returned without connecting.
  if (hr != S_OK) return hr;
  if (connector == nullptr || mediaType == nullptr) return E_POINTER;
  if (connected_ != nullptr) return VFW_E_ALREADY_CONNECTED;
  connector->AddRef();
  connected_ = connector;
  // The last entry is this call's own type: a null type has been turned away and the lock has been
  // held since the push.
  connectionType_ = receivedConnectionTypes_.back();
  return S_OK;
}

// Taking the pointer out under the lock means that of two threads dropping at once only one gets
// it, so the reference is given back once.
bool FakePin::DropConnection() {
  IPin* old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = connected_;
    connected_ = nullptr;
  }
  // Released outside the lock: the last reference may tear down the other pin's filter.
  if (old != nullptr) old->Release();
  // The peer may be gone by now; only the pointer's value is compared.
  return old != nullptr;
}

HRESULT FakePin::Disconnect() {
  Record("Disconnect");
  return DropConnection() ? S_OK : S_FALSE;
}

HRESULT FakePin::ConnectedTo(IPin** pin) {
  Record("ConnectedTo");
  if (pin == nullptr) return E_POINTER;
  // The lock spans both the read and the AddRef, so DropConnection on another thread cannot give
  // back the pin's own reference in between.
  std::lock_guard<std::mutex> lock(mutex_);
  *pin = connected_;
  if (connected_ == nullptr) return VFW_E_NOT_CONNECTED;
  connected_->AddRef();
  return S_OK;
}

HRESULT FakePin::ConnectionMediaType(AM_MEDIA_TYPE* mediaType) {
  Record("ConnectionMediaType");
  if (mediaType == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  if (connected_ == nullptr) {
    // The caller's structure is filled from a default type, so it does not keep stale contents
    // when there is no connection.
    MediaTypeValue().FillTaskRecord(mediaType);
    return VFW_E_NOT_CONNECTED;
  }
  return connectionType_.FillTaskRecord(mediaType) ? S_OK : E_OUTOFMEMORY;
}

HRESULT FakePin::QueryPinInfo(PIN_INFO* info) {
  Record("QueryPinInfo");
  if (info == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  info->pFilter = owner_;
  // This reference belongs to the caller, who must release pFilter.
  if (owner_ != nullptr) owner_->AddRef();
  info->dir = direction_;
  // One element is left for the terminator: a name of MAX_PIN_NAME characters or more is cut to
  // MAX_PIN_NAME - 1.
  size_t length = std::min(pinName_.size(), MAX_PIN_NAME - 1);
  std::memcpy(info->achName, pinName_.data(), length * sizeof(WCHAR));
  info->achName[length] = 0;
  return S_OK;
}

HRESULT FakePin::QueryDirection(PIN_DIRECTION* direction) {
  Record("QueryDirection");
  if (direction == nullptr) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

HRESULT FakePin::QueryId(LPWSTR* id) {
  Record("QueryId");
  if (id == nullptr) return E_POINTER;
  // The extra character is the terminator, which c_str supplies: "Output" takes (6 + 1) * 2 = 14
  // bytes. The caller frees them with CoTaskMemFree.
  size_t bytes = (pinName_.size() + 1) * sizeof(WCHAR);
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*id == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*id, pinName_.c_str(), bytes);
  return S_OK;
}

HRESULT FakePin::QueryAccept(const AM_MEDIA_TYPE* mediaType) {
  queryAcceptEntry.Pass();
  Record("QueryAccept", TypeArg(mediaType));
  if (mediaType == nullptr) return E_POINTER;
  MediaTypeValue type = MediaTypeValue::From(*mediaType);
  std::function<HRESULT(const MediaTypeValue&)> rule;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queriedTypes_.push_back(type);
    // The rule is copied so that it can run after the lock is gone; it may then use this pin's
    // getters without deadlock.
    rule = acceptRule_;
  }
  return rule ? rule(type) : queryAccept.Take();
}

HRESULT FakePin::EnumMediaTypes(IEnumMediaTypes** enumerator) {
  Record("EnumMediaTypes");
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  // The out pointer is already null here, so a scripted failure leaves the caller nothing to
  // release.
  HRESULT hr = enumMediaTypes.Take();
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  *enumerator = new FakeMediaTypeEnumerator(object_ + ".types", offeredTypes_, log_);
  return hr;
}

HRESULT FakePin::QueryInternalConnections(IPin** pins, ULONG* count) {
  Record("QueryInternalConnections");
  return E_NOTIMPL;
}

HRESULT FakePin::EndOfStream() {
  endOfStreamEntry.Pass();
  Record("EndOfStream");
  return endOfStream.Take();
}

HRESULT FakePin::BeginFlush() {
  beginFlushEntry.Pass();
  return BeginFlushPassed();
}

// The flag is set before the call is logged, so a test woken by the log entry already finds
// IsFlushing true. EndFlush clears it in the same order.
HRESULT FakePin::BeginFlushPassed() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flushing_ = true;
  }
  Record("BeginFlush");
  return beginFlush.Take();
}

HRESULT FakePin::EndFlush() {
  endFlushEntry.Pass();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    flushing_ = false;
  }
  Record("EndFlush");
  return endFlush.Take();
}

HRESULT FakePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stored ahead of the log entry, so once WaitForCalls has seen the call, NewSegments contains
    // it.
    newSegments_.push_back({start, stop, rate});
  }
  Record("NewSegment", SegmentArgs(start, stop, rate));
  return newSegment.Take();
}

void FakePin::SetAcceptRule(std::function<HRESULT(const MediaTypeValue&)> rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  acceptRule_ = std::move(rule);
}

void FakePin::SetOfferedTypes(std::vector<MediaTypeValue> types) {
  std::lock_guard<std::mutex> lock(mutex_);
  offeredTypes_ = std::move(types);
}

void FakePin::SetOwner(IBaseFilter* filter) {
  // The new filter is referenced before the old one is released, so setting the same owner again
  // cannot drop its count to zero on the way. Null just clears the owner.
  if (filter != nullptr) filter->AddRef();
  IBaseFilter* old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = owner_;
    owner_ = filter;
  }
  if (old != nullptr) old->Release();
}

IPin* FakePin::ConnectedPin() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connected_;
}

// DropConnection leaves connectionType_ alone, so after a disconnect this still returns the last
// agreed type, while ConnectionMediaType answers VFW_E_NOT_CONNECTED.
MediaTypeValue FakePin::ConnectionType() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connectionType_;
}

std::vector<MediaTypeValue> FakePin::ReceivedConnectionTypes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return receivedConnectionTypes_;
}

std::vector<MediaTypeValue> FakePin::QueriedTypes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queriedTypes_;
}

std::vector<NewSegmentCall> FakePin::NewSegments() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return newSegments_;
}

bool FakePin::IsFlushing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flushing_;
}

testing::AssertionResult FakePin::WaitForCalls(const std::string& method, size_t count) const {
  size_t arrived = 0;
  const bool done = log_->WaitUntil([&](const std::vector<LoggedCall>& calls) {
    // Counted afresh on each check and kept outside the lambda, so the failure text can tell how
    // many came. More calls than asked for also succeed.
    arrived = static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const LoggedCall& call) {
      return call.object == object_ && call.method == method;
    }));
    return arrived >= count;
  });
  if (done) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "waited " << kHangTimeout.count() << " s for " << count << " " << object_ << "."
                                     << method << " call(s); " << arrived << " came";
}

}  // namespace fakes
