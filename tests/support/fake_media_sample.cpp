/*
 * Keeps a media sample's bytes, times, flags and attached type in memory, so that a test can drive
 * code that consumes or fills samples and then look at the outcome. The sample methods that return
 * an HRESULT start with Enter, which logs the call and may cut it short with a failure set through
 * FailCall; only then do they check pointers and touch the state under the mutex. The separate
 * setters and the SetProperties record write the same state, so what one path stores the other
 * reports. Fill and Snapshot are the test's own way in and out and leave no log entries.
 */
#include "tests/support/fake_media_sample.h"

#include <algorithm>
#include <cstring>

namespace fakes {

namespace {

// Any nonzero BOOL is logged as "1", so a caller passing -1 and one passing TRUE leave the same
// log text.
std::string Flag(BOOL value) { return value ? "1" : "0"; }

}  // namespace

// The buffer is sized from the member options_, not from the parameter, which has been moved from
// by then; this works because options_ is declared before buffer_. A negative size gives an empty
// buffer, while GetSize still reports the negative number.
FakeMediaSample::FakeMediaSample(SharedLog log, Options options, std::shared_ptr<std::atomic<int>> live)
    : log_(std::move(log)), options_(std::move(options)), live_(std::move(live)),
      buffer_(static_cast<size_t>(std::max<LONG>(options_.size, 0))) {
  state_.size = options_.size;
  if (live_) live_->fetch_add(1);
}

// Private, so a sample can only be destroyed through Release; the shared live count drops at that
// moment.
FakeMediaSample::~FakeMediaSample() {
  if (live_) live_->fetch_sub(1);
}

HRESULT FakeMediaSample::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // With offerSample2 off, the request for IID_IMediaSample2 falls through to E_NOINTERFACE, which
  // lets a test exercise a caller's path for plain IMediaSample.
  if (iid == IID_IUnknown || iid == IID_IMediaSample || (iid == IID_IMediaSample2 && options_.offerSample2)) {
    *object = static_cast<IMediaSample2*>(this);
  } else if (iid == IID_FakeMediaSample) {
    *object = this;
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Both successful branches meet here, so the private identifier also costs the caller a
  // reference that it must release.
  AddRef();
  return S_OK;
}

ULONG FakeMediaSample::AddRef() { return refs_.Add(); }

ULONG FakeMediaSample::Release() {
  // The count is kept in a local because the members are gone once the object has deleted itself.
  ULONG count = refs_.Drop();
  if (count == 0) delete this;
  return count;
}

// The lock is taken here and dropped on return. Callers must therefore call this before locking
// mutex_ themselves, as std::mutex is not recursive and a nested lock would hang. Logging comes
// first, so a call that is set to fail still shows up in the log.
HRESULT FakeMediaSample::Enter(SampleCall call, const char* method, const std::string& args) {
  log_->Record(options_.object, method, args);
  std::lock_guard<std::mutex> lock(mutex_);
  auto failure = failures_.find(call);
  return failure == failures_.end() ? S_OK : failure->second;
}

HRESULT FakeMediaSample::GetPointer(BYTE** buffer) {
  HRESULT hr = Enter(SampleCall::GetPointer, "GetPointer");
  // Anything but S_OK ends the call, so a configured success code such as S_FALSE is also returned
  // without the method doing its work.
  if (hr != S_OK) return hr;
  if (buffer == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *buffer = options_.nullBuffer || buffer_.empty() ? nullptr : buffer_.data();
  return S_OK;
}

// Returns a plain LONG, so there is no failure to inject and Enter is not used. No lock is needed
// either, because options_ is const.
LONG FakeMediaSample::GetSize() {
  log_->Record(options_.object, "GetSize");
  return options_.size;
}

HRESULT FakeMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  HRESULT hr = Enter(SampleCall::GetTime, "GetTime");
  if (hr != S_OK) return hr;
  if (start == nullptr || end == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // The outputs are left untouched when no time is set.
  if (!state_.timeValid) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = state_.start;
  // A start without a stop is reported as one unit long: a start of 100 gives an end of 101 with
  // VFW_S_NO_STOP_TIME, which is a success code, so callers testing with SUCCEEDED accept it.
  if (!state_.stopValid) {
    *end = state_.start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *end = state_.stop;
  return S_OK;
}

HRESULT FakeMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  HRESULT hr = Enter(SampleCall::SetTime, "SetTime", TimeText(start) + ", " + TimeText(end));
  if (hr != S_OK) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  state_.timeValid = start != nullptr;
  // A stop counts only together with a start; with a null start both times are cleared, whatever
  // the end pointer holds.
  state_.stopValid = start != nullptr && end != nullptr;
  state_.start = start != nullptr ? *start : 0;
  state_.stop = state_.stopValid ? *end : 0;
  return S_OK;
}

// The answer is in the success code: S_OK for yes, S_FALSE for no. SUCCEEDED is true for both, so
// callers must compare with S_OK.
HRESULT FakeMediaSample::IsSyncPoint() {
  HRESULT hr = Enter(SampleCall::IsSyncPoint, "IsSyncPoint");
  if (hr != S_OK) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.syncPoint ? S_OK : S_FALSE;
}

HRESULT FakeMediaSample::SetSyncPoint(BOOL isSyncPoint) {
  HRESULT hr = Enter(SampleCall::SetSyncPoint, "SetSyncPoint", Flag(isSyncPoint));
  if (hr != S_OK) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  state_.syncPoint = isSyncPoint != FALSE;
  return S_OK;
}

HRESULT FakeMediaSample::IsPreroll() {
  HRESULT hr = Enter(SampleCall::IsPreroll, "IsPreroll");
  if (hr != S_OK) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.preroll ? S_OK : S_FALSE;
}

HRESULT FakeMediaSample::SetPreroll(BOOL isPreroll) {
  HRESULT hr = Enter(SampleCall::SetPreroll, "SetPreroll", Flag(isPreroll));
  if (hr != S_OK) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  state_.preroll = isPreroll != FALSE;
  return S_OK;
}

LONG FakeMediaSample::GetActualDataLength() {
  log_->Record(options_.object, "GetActualDataLength");
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.actual;
}

// Together with the range check in SetProperties and the clipping in Fill, this keeps the actual
// length between 0 and the buffer size, which Snapshot relies on.
HRESULT FakeMediaSample::SetActualDataLength(LONG length) {
  HRESULT hr = Enter(SampleCall::SetActualDataLength, "SetActualDataLength", std::to_string(length));
  if (hr != S_OK) return hr;
  // As the runtime's samples do: a length beyond the buffer is refused.
  if (length < 0 || length > options_.size) return VFW_E_BUFFER_OVERFLOW;
  std::lock_guard<std::mutex> lock(mutex_);
  state_.actual = length;
  return S_OK;
}

HRESULT FakeMediaSample::GetMediaType(AM_MEDIA_TYPE** mediaType) {
  HRESULT hr = Enter(SampleCall::GetMediaType, "GetMediaType");
  if (hr != S_OK) return hr;
  if (mediaType == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *mediaType = nullptr;
  // No attached type is S_FALSE with a null pointer, not a failure.
  if (!state_.mediaType) return S_FALSE;
  *mediaType = state_.mediaType->NewTaskRecord();
  return *mediaType == nullptr ? E_OUTOFMEMORY : S_OK;
}

HRESULT FakeMediaSample::SetMediaType(AM_MEDIA_TYPE* mediaType) {
  HRESULT hr = Enter(SampleCall::SetMediaType, "SetMediaType",
                     mediaType == nullptr ? "null" : MediaTypeValue::From(*mediaType).Summary());
  if (hr != S_OK) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  if (mediaType == nullptr) {
    state_.mediaType.reset();
    // The view borrows the bytes of the type just dropped, so it is emptied along with it.
    typeView_ = AM_MEDIA_TYPE{};
  } else {
    state_.mediaType = MediaTypeValue::From(*mediaType);
    // The view must be taken from the stored value, after the assignment; a view of a temporary
    // would point at freed bytes.
    typeView_ = state_.mediaType->View();
  }
  return S_OK;
}

HRESULT FakeMediaSample::IsDiscontinuity() {
  HRESULT hr = Enter(SampleCall::IsDiscontinuity, "IsDiscontinuity");
  if (hr != S_OK) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.discontinuity ? S_OK : S_FALSE;
}

HRESULT FakeMediaSample::SetDiscontinuity(BOOL isDiscontinuity) {
  HRESULT hr = Enter(SampleCall::SetDiscontinuity, "SetDiscontinuity", Flag(isDiscontinuity));
  if (hr != S_OK) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  state_.discontinuity = isDiscontinuity != FALSE;
  return S_OK;
}

HRESULT FakeMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  HRESULT hr = Enter(SampleCall::GetMediaTime, "GetMediaTime");
  if (hr != S_OK) return hr;
  if (start == nullptr || end == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // Media times are kept apart from the stream times of SetTime: setting or clearing one pair
  // leaves the other alone.
  if (!state_.mediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
  *start = state_.mediaStart;
  *end = state_.mediaStop;
  return S_OK;
}

HRESULT FakeMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
  HRESULT hr = Enter(SampleCall::SetMediaTime, "SetMediaTime", TimeText(start) + ", " + TimeText(end));
  if (hr != S_OK) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  // A null start clears the media times; a null stop counts as start + 1.
  state_.mediaTimeValid = start != nullptr;
  state_.mediaStart = start != nullptr ? *start : 0;
  state_.mediaStop = start == nullptr ? 0 : end != nullptr ? *end : *start + 1;
  return S_OK;
}

// Reads the state without locking, so the caller must hold mutex_. The type-changed flag follows
// from an attached type or from the option that fakes one; it is not stored.
DWORD FakeMediaSample::SampleFlags() const {
  DWORD flags = 0;
  if (state_.syncPoint) flags |= AM_SAMPLE_SPLICEPOINT;
  if (state_.preroll) flags |= AM_SAMPLE_PREROLL;
  if (state_.discontinuity) flags |= AM_SAMPLE_DATADISCONTINUITY;
  if (state_.mediaType || options_.typeChangeWithoutType) flags |= AM_SAMPLE_TYPECHANGED;
  if (state_.timeValid) flags |= AM_SAMPLE_TIMEVALID;
  if (state_.stopValid) flags |= AM_SAMPLE_STOPVALID;
  return flags;
}

HRESULT FakeMediaSample::GetProperties(DWORD size, BYTE* properties) {
  HRESULT hr = Enter(SampleCall::GetProperties, "GetProperties", std::to_string(size));
  if (hr != S_OK) return hr;
  if (properties == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  AM_SAMPLE2_PROPERTIES all{};
  // The record is cut to what the caller has room for, and cbData says how much was filled. With a
  // size of 8 only cbData and dwTypeSpecificFlags are copied, and cbData is 8.
  all.cbData = std::min<DWORD>(size, sizeof all);
  all.dwSampleFlags = SampleFlags();
  all.lActual = state_.actual;
  all.tStart = state_.start;
  all.tStop = state_.stop;
  all.dwStreamId = AM_STREAM_MEDIA;
  // Lent, not copied: the pointer is good only until the next SetMediaType or the end of the
  // sample, and the caller must not free it.
  all.pMediaType = state_.mediaType ? &typeView_ : nullptr;
  all.pbBuffer = options_.nullBuffer || buffer_.empty() ? nullptr : buffer_.data();
  all.cbBuffer = options_.size;
  std::memcpy(properties, &all, all.cbData);
  return S_OK;
}

HRESULT FakeMediaSample::SetProperties(DWORD size, const BYTE* properties) {
  HRESULT hr = Enter(SampleCall::SetProperties, "SetProperties", std::to_string(size));
  if (hr != S_OK) return hr;
  if (properties == nullptr) return E_POINTER;
  AM_SAMPLE2_PROPERTIES given{};
  // A shorter record is accepted; fields beyond its size stay zero from the initialisation above.
  std::memcpy(&given, properties, std::min<DWORD>(size, sizeof given));
  std::lock_guard<std::mutex> lock(mutex_);
  state_.syncPoint = (given.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0;
  state_.preroll = (given.dwSampleFlags & AM_SAMPLE_PREROLL) != 0;
  state_.discontinuity = (given.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0;
  state_.timeValid = (given.dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
  state_.stopValid = (given.dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
  state_.start = given.tStart;
  state_.stop = given.tStop;
  // An actual length outside the buffer is ignored while the other fields are still applied, and
  // the call answers S_OK. SetActualDataLength refuses the same value with an error.
  if (given.lActual >= 0 && given.lActual <= options_.size) state_.actual = given.lActual;
  return S_OK;
}

void FakeMediaSample::FailCall(SampleCall call, HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second setting for the same call replaces the first, and S_OK restores normal behaviour.
  failures_[call] = result;
}

void FakeMediaSample::Fill(const std::vector<BYTE>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Excess bytes are dropped: 10 bytes for a 4-byte buffer copy 4 and set the actual length to 4.
  // With fewer bytes, the rest of the buffer keeps its old contents.
  size_t count = std::min(bytes.size(), buffer_.size());
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), buffer_.begin());
  state_.actual = static_cast<LONG>(count);
}

SampleSnapshot FakeMediaSample::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  SampleSnapshot snapshot = state_;
  // state_.data stays empty in the sample itself, so the bytes are added to the copy here, under
  // the same lock as the other fields.
  snapshot.data.assign(buffer_.begin(), buffer_.begin() + state_.actual);
  return snapshot;
}

}  // namespace fakes
