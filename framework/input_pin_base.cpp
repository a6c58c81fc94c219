#include "framework/input_pin_base.h"

#include "framework/critical_section.h"
#include "framework/filter_base.h"
#include "framework/peer_calls.h"

InputPinBase::InputPinBase(FilterBase* filter, CriticalSection* stateLock, HRESULT* result, const WCHAR* name)
    : PinBase(filter, stateLock, result, name, PINDIR_INPUT) {}

InputPinBase::~InputPinBase() = default;

HRESULT InputPinBase::CanReceive() {
  if (Filter()->State() == State_Stopped) return VFW_E_WRONG_STATE;
  if (IsFlushing()) return S_FALSE;
  if (RuntimeError()) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

HRESULT InputPinBase::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IMemInputPin) return HandOutInterface(static_cast<IMemInputPin*>(this), object);
  return PinBase::InnerQueryInterface(iid, object);
}

HRESULT InputPinBase::OnDeactivate() {
  PeerCallsUnderLock(UnderLock::allocatorOnStateChange);
  SetRuntimeError(false);
  if (allocator == nullptr) return VFW_E_NO_ALLOCATOR;
  inputFlushing.store(false, std::memory_order_relaxed);
  return peer::Decommit(allocator.get());
}

HRESULT InputPinBase::QueryInterface(REFIID iid, void** object) { return OwnerUnknown()->QueryInterface(iid, object); }
ULONG InputPinBase::AddRef() { return OwnerUnknown()->AddRef(); }
ULONG InputPinBase::Release() { return OwnerUnknown()->Release(); }

HRESULT InputPinBase::BeginFlush() {
  CriticalSectionLock lock(StateLock());
  inputFlushing.store(true, std::memory_order_relaxed);
  return S_OK;
}

HRESULT InputPinBase::EndFlush() {
  CriticalSectionLock lock(StateLock());
  inputFlushing.store(false, std::memory_order_relaxed);
  SetRuntimeError(false);
  return S_OK;
}

HRESULT InputPinBase::GetAllocator(IMemAllocator** result) {
  if (result == nullptr) return E_POINTER;
  CriticalSectionLock lock(StateLock());
  *result = nullptr;
  if (allocator == nullptr) {
    IMemAllocator* made = nullptr;
    const HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                        reinterpret_cast<void**>(&made));
    // Adopted only on success: a failed creation hands out no reference.
    if (FAILED(hr)) return hr;
    allocator.reset(made);
  }
  allocator.copy_to(result);
  return S_OK;
}

HRESULT InputPinBase::NotifyAllocator(IMemAllocator* notified, BOOL notifiedReadOnly) {
  if (notified == nullptr) return E_POINTER;
  CriticalSectionLock lock(StateLock());
  allocator.copy_from(notified);
  readOnly = notifiedReadOnly != FALSE;
  return S_OK;
}

HRESULT InputPinBase::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT InputPinBase::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  HRESULT hr = CanReceive();
  // S_FALSE too: a flushing pin refuses the sample without failing.
  if (hr != S_OK) return hr;
  AM_MEDIA_TYPE* handedOutType = nullptr;
  hr = ReadSampleProperties(sample, &handedOutType);
  if (SUCCEEDED(hr)) {
    PeerCall check;
    hr = CheckSampleType();
  }
  // The getter's type record is the receiver's: freed once checked, not leaked.
  if (handedOutType != nullptr) {
    DeleteTypeRecord(handedOutType);
    sampleProps.pMediaType = nullptr;
  }
  return hr;
}

HRESULT InputPinBase::ReadSampleProperties(IMediaSample* sample, AM_MEDIA_TYPE** handedOutType) {
  // Nothing of the previous sample survives into this one's properties.
  sampleProps = AM_SAMPLE2_PROPERTIES{};
  ComRef<IMediaSample2> sample2;
  if (SUCCEEDED(sample2.query_from(sample, IID_IMediaSample2)) && sample2 != nullptr) {
    const HRESULT hr = sample2->GetProperties(sizeof(AM_SAMPLE2_PROPERTIES), reinterpret_cast<BYTE*>(&sampleProps));
    if (FAILED(hr)) return hr;
    return S_OK;
  }
  sampleProps.cbData = sizeof(AM_SAMPLE2_PROPERTIES);
  sampleProps.dwTypeSpecificFlags = 0;
  sampleProps.dwStreamId = AM_STREAM_MEDIA;
  DWORD flags = 0;
  if (sample->IsDiscontinuity() == S_OK) flags |= AM_SAMPLE_DATADISCONTINUITY;
  if (sample->IsPreroll() == S_OK) flags |= AM_SAMPLE_PREROLL;
  if (sample->IsSyncPoint() == S_OK) flags |= AM_SAMPLE_SPLICEPOINT;
  if (SUCCEEDED(sample->GetTime(&sampleProps.tStart, &sampleProps.tStop))) {
    flags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
  }
  AM_MEDIA_TYPE* type = nullptr;
  if (sample->GetMediaType(&type) == S_OK) {
    flags |= AM_SAMPLE_TYPECHANGED;
    sampleProps.pMediaType = type;
  }
  *handedOutType = type;
  sampleProps.dwSampleFlags = flags;
  sample->GetPointer(&sampleProps.pbBuffer);
  sampleProps.lActual = sample->GetActualDataLength();
  sampleProps.cbBuffer = sample->GetSize();
  return S_OK;
}

HRESULT InputPinBase::CheckSampleType() {
  if ((sampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) == 0) return S_OK;
  // A type change that carries no type cannot be accepted.
  if (sampleProps.pMediaType != nullptr && CheckType(sampleProps.pMediaType) == S_OK) return S_OK;
  SetRuntimeError(true);
  // Through the face, so that a derived pin's end-of-stream handling runs.
  static_cast<IPin*>(this)->EndOfStream();
  Filter()->RaiseEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
  return VFW_E_INVALIDMEDIATYPE;
}

HRESULT InputPinBase::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
  // Without a place for the count, nothing is taken.
  if (samples == nullptr || processed == nullptr) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  for (LONG i = 0; i < count; ++i) {
    // Through the face, so that a derived pin's Receive is used.
    hr = static_cast<IMemInputPin*>(this)->Receive(samples[i]);
    // S_FALSE too: a Receive that answers it takes no more samples.
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

HRESULT InputPinBase::ReceiveCanBlock() {
  FilterBase* owner = Filter();
  const LONG count = owner->PinCount();
  LONG connectedOutputs = 0;
  for (LONG i = 0; i < count; ++i) {
    PinBase* pin = owner->PinAt(i);
    if (pin == nullptr) continue;
    PIN_DIRECTION pinDirection = PINDIR_INPUT;
    HRESULT hr = pin->PinFace()->QueryDirection(&pinDirection);
    if (FAILED(hr)) return hr;
    if (pinDirection == PINDIR_INPUT) continue;
    IPin* connected = nullptr;
    if (FAILED(pin->PinFace()->ConnectedTo(&connected)) || connected == nullptr) continue;
    ComRef<IPin> peer(connected);
    ++connectedOutputs;
    ComRef<IMemInputPin> peerInput;
    hr = peerInput.query_from(peer.get(), IID_IMemInputPin);
    peer.reset();
    if (FAILED(hr) || peerInput == nullptr) return S_OK;
    PeerCall downstream;
    if (peer::ReceiveCanBlock(peerInput.get()) != S_FALSE) return S_OK;
  }
  return connectedOutputs > 0 ? S_FALSE : S_OK;
}

HRESULT InputPinBase::Notify(IBaseFilter* self, Quality) { return self == nullptr ? E_POINTER : S_OK; }
