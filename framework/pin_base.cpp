#include "framework/pin_base.h"

#include "framework/peer_calls.h"

#include "framework/com_ref.h"
#include "framework/critical_section.h"
#include "framework/filter_base.h"
#include "framework/media_type_enumerator.h"
#include "framework/wide_string.h"
#include "platform/heap.h"

namespace {

// The ordinary answers that a type does not suit; they never stand for a whole negotiation's failure.
bool IsOrdinaryRefusal(HRESULT hr) { return hr == E_FAIL || hr == E_INVALIDARG || hr == VFW_E_TYPE_NOT_ACCEPTED; }

// CheckType's answer as a connection step: S_OK, a rejection as VFW_E_TYPE_NOT_ACCEPTED, or the
// failure unchanged.
HRESULT AcceptanceOf(HRESULT checked) {
  if (checked == S_OK) return S_OK;
  if (SUCCEEDED(checked) || checked == E_FAIL || checked == E_INVALIDARG) return VFW_E_TYPE_NOT_ACCEPTED;
  return checked;
}

}  // namespace

PinBase::PinBase(FilterBase* filter, CriticalSection* stateLock, HRESULT* result, const WCHAR* name,
                 PIN_DIRECTION direction)
    : ComObjectBase(nullptr),
      pinName(NewWideCopy(name)),
      direction(direction),
      stateLock(stateLock),
      filter(filter) {
  // A pin whose name was lost could never be found by it, so the failure is reported.
  if (name != nullptr && pinName == nullptr && result != nullptr) *result = E_OUTOFMEMORY;
}

PinBase::~PinBase() {
  // Pins are disconnected before their filter goes; should one not be, its reference is not leaked.
  DropConnectedPin();
  delete[] pinName;
}

HRESULT PinBase::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IPin) return HandOutInterface(static_cast<IPin*>(this), object);
  if (iid == IID_IQualityControl) return HandOutInterface(static_cast<IQualityControl*>(this), object);
  return ComObjectBase::InnerQueryInterface(iid, object);
}

ULONG PinBase::InnerAddRef() { return filter->BaseFilterFace()->AddRef(); }
ULONG PinBase::InnerRelease() { return filter->BaseFilterFace()->Release(); }

HRESULT PinBase::QueryInterface(REFIID iid, void** object) { return OwnerUnknown()->QueryInterface(iid, object); }
ULONG PinBase::AddRef() { return OwnerUnknown()->AddRef(); }
ULONG PinBase::Release() { return OwnerUnknown()->Release(); }

LONG PinBase::TypeListVersion() { return typeVersion; }
HRESULT PinBase::OnActivate() { return S_OK; }
HRESULT PinBase::OnRun(REFERENCE_TIME) { return S_OK; }

HRESULT PinBase::SetConnectionType(const AM_MEDIA_TYPE* type) {
  CriticalSectionLock lock(&typeLock);
  const HRESULT hr = connectionType.Assign(*type);
  if (FAILED(hr)) return hr;
  return S_OK;
}

HRESULT PinBase::CheckPeer(IPin* other) {
  PIN_DIRECTION peerDirection = direction;
  peer::QueryDirection(other, &peerDirection);
  return peerDirection == direction ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT PinBase::FinishConnection(IPin*) { return S_OK; }
HRESULT PinBase::OfferType(int, MediaType*) { return E_UNEXPECTED; }

void PinBase::HoldConnectedPin(IPin* pin) {
  pin->AddRef();
  CriticalSectionLock lock(&typeLock);
  connectedPin.store(pin, std::memory_order_release);
}

void PinBase::DropConnectedPin() {
  ComRef<IPin> old;
  {
    CriticalSectionLock lock(&typeLock);
    old.reset(connectedPin.exchange(nullptr, std::memory_order_acq_rel));
  }
  // Released outside the lock, as `old` goes: the last release may run the peer's teardown.
}

ComRef<IPin> PinBase::ConnectedPinRef() const {
  ComRef<IPin> held;
  CriticalSectionLock lock(&typeLock);
  held.copy_from(connectedPin.load(std::memory_order_acquire));
  return held;
}

HRESULT PinBase::Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) {
  if (receivePin == nullptr) return E_POINTER;
  CriticalSectionLock lock(stateLock);
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  PeerCallsUnderLock(UnderLock::connectionWhileStopped);
  const HRESULT hr = NegotiateType(receivePin, mediaType);
  if (SUCCEEDED(hr)) return S_OK;
  BreakConnection();
  return hr;
}

HRESULT PinBase::NegotiateType(IPin* receiver, const AM_MEDIA_TYPE* mediaType) {
  if (mediaType != nullptr && !IsPartial(*mediaType)) return TryConnection(receiver, mediaType);
  HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
  // The receiver's types first, then this pin's own, through its face so a derived list is used.
  IPin* const sources[] = {receiver, static_cast<IPin*>(this)};
  for (IPin* source : sources) {
    // Adopted only on success: a refused list hands out no reference.
    IEnumMediaTypes* listed = nullptr;
    if (FAILED(peer::EnumMediaTypes(source, &listed)) || listed == nullptr) continue;
    const ComRef<IEnumMediaTypes> types(listed);
    const HRESULT hr = TryTypeList(receiver, mediaType, types.get());
    if (SUCCEEDED(hr)) return S_OK;
    // A list that merely found nothing does not overwrite a telling failure of the other list.
    if (!IsOrdinaryRefusal(hr) && hr != VFW_E_NO_ACCEPTABLE_TYPES) failure = hr;
  }
  return failure;
}

HRESULT PinBase::TryTypeList(IPin* receiver, const AM_MEDIA_TYPE* pattern, IEnumMediaTypes* types) {
  HRESULT hr = types->Reset();
  if (FAILED(hr)) return hr;
  HRESULT firstFailure = VFW_E_NO_ACCEPTABLE_TYPES;
  bool failureRecorded = false;
  for (;;) {
    AM_MEDIA_TYPE* type = nullptr;
    ULONG fetched = 0;
    // S_FALSE: the list has ended.
    if (types->Next(1, &type, &fetched) != S_OK || type == nullptr) break;
    HRESULT outcome = VFW_E_NO_ACCEPTABLE_TYPES;
    if (pattern == nullptr || MatchesPattern(*type, *pattern)) {
      outcome = TryConnection(receiver, type);
      if (FAILED(outcome) && !failureRecorded && !IsOrdinaryRefusal(outcome)) {
        firstFailure = outcome;
        failureRecorded = true;
      }
    }
    DeleteTypeRecord(type);
    if (outcome == S_OK) return S_OK;
  }
  return firstFailure;
}

HRESULT PinBase::TryConnection(IPin* receiver, const AM_MEDIA_TYPE* type) {
  HRESULT hr = CheckPeer(receiver);
  if (FAILED(hr)) {
    BreakConnection();
    return hr;
  }
  hr = ConnectWithType(receiver, type);
  // Every success is S_OK, so that a type list never tries another type on a connected pin.
  if (SUCCEEDED(hr)) return S_OK;
  BreakConnection();
  DropConnectedPin();
  return hr;
}

HRESULT PinBase::ConnectWithType(IPin* receiver, const AM_MEDIA_TYPE* type) {
  HRESULT hr = AcceptanceOf(CheckType(type));
  if (FAILED(hr)) return hr;
  HoldConnectedPin(receiver);
  hr = SetConnectionType(type);
  if (FAILED(hr)) return hr;
  hr = peer::ReceiveConnection(receiver, static_cast<IPin*>(this), type);
  if (FAILED(hr)) return hr;
  hr = FinishConnection(receiver);
  // The receiver took the connection: it is told that it is gone.
  if (FAILED(hr)) peer::Disconnect(receiver);
  return hr;
}

HRESULT PinBase::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) {
  if (connector == nullptr || mediaType == nullptr) return E_POINTER;
  CriticalSectionLock lock(stateLock);
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  PeerCallsUnderLock(UnderLock::connectionWhileStopped);
  HRESULT hr = CheckPeer(connector);
  if (FAILED(hr)) {
    BreakConnection();
    return hr;
  }
  hr = AcceptanceOf(CheckType(mediaType));
  if (FAILED(hr)) {
    BreakConnection();
    return hr;
  }
  HoldConnectedPin(connector);
  hr = RecordConnection(connector, mediaType);
  if (SUCCEEDED(hr)) return S_OK;
  DropConnectedPin();
  BreakConnection();
  return hr;
}

HRESULT PinBase::RecordConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  const HRESULT hr = SetConnectionType(type);
  if (FAILED(hr)) return hr;
  return FinishConnection(connector);
}

HRESULT PinBase::Disconnect() {
  CriticalSectionLock lock(stateLock);
  if (filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
  if (!IsConnected()) return S_FALSE;
  PeerCallsUnderLock(UnderLock::connectionWhileStopped);
  const HRESULT hr = BreakConnection();
  if (FAILED(hr)) return hr;
  DropConnectedPin();
  return S_OK;
}

HRESULT PinBase::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  *pin = ConnectedPinRef().detach();
  return *pin != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT PinBase::ConnectionMediaType(AM_MEDIA_TYPE* mediaType) {
  if (mediaType == nullptr) return E_POINTER;
  CriticalSectionLock lock(&typeLock);
  if (!IsConnected()) {
    ResetType(*mediaType);
    return VFW_E_NOT_CONNECTED;
  }
  const HRESULT hr = CopyType(*mediaType, connectionType);
  if (SUCCEEDED(hr)) return hr;
  // A copy that lost its format block is reported as the failure it is, not as the type, and
  // leaves the caller nothing to free: not even the reference the copy took on pUnk.
  ClearType(*mediaType);
  return hr;
}

HRESULT PinBase::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  IBaseFilter* owner = filter->BaseFilterFace();
  owner->AddRef();
  info->pFilter = owner;
  info->dir = direction;
  CopyWideTruncated(info->achName, MAX_PIN_NAME, pinName);
  return S_OK;
}

HRESULT PinBase::QueryDirection(PIN_DIRECTION* pinDirection) {
  if (pinDirection == nullptr) return E_POINTER;
  *pinDirection = direction;
  return S_OK;
}

HRESULT PinBase::QueryId(LPWSTR* id) {
  if (id == nullptr) return E_POINTER;
  // A pin without a name answers an empty one.
  *id = NewTaskWideCopy(pinName);
  return *id != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT PinBase::QueryAccept(const AM_MEDIA_TYPE* mediaType) {
  if (mediaType == nullptr) return E_POINTER;
  PeerCall check;
  const HRESULT hr = CheckType(mediaType);
  // Any failure is a refusal, which QueryAccept answers as S_FALSE.
  if (FAILED(hr)) return S_FALSE;
  return hr;
}

HRESULT PinBase::EnumMediaTypes(IEnumMediaTypes** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = NewObject<MediaTypeEnumerator>(this, nullptr);
  return *enumerator != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT PinBase::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  newSegmentStart.store(start, std::memory_order_relaxed);
  newSegmentStop.store(stop, std::memory_order_relaxed);
  newSegmentRate.store(rate, std::memory_order_relaxed);
  return S_OK;
}

HRESULT PinBase::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT PinBase::SetSink(IQualityControl* sink) {
  CriticalSectionLock lock(stateLock);
  qualitySink = sink;
  return S_OK;
}
