#include "pins/pcm_output_pin.h"

#include <cstring>

#include "framework/critical_section.h"
#include "framework/filter_base.h"
#include "framework/peer_calls.h"

namespace {
// The pump's pieces: the buffer size asked for when the input's allocator names none.
constexpr LONG kDefaultBufferBytes = 1024;
}  // namespace

PcmOutputPin::PcmOutputPin(FilterBase* filter, CriticalSection* filterLock, PcmOutputPinHost& host,
                           HRESULT* result)
    : OutputPinBase(filter, filterLock, result, u"Output"), host(host) {
  // A pin whose delivery has no events could never be stopped once started.
  if (!delivery.HasDeliveryEvents() && result != nullptr && SUCCEEDED(*result)) *result = E_OUTOFMEMORY;
}

// The stop sequence has emptied the queue and ended the delivery thread before the pin goes.
PcmOutputPin::~PcmOutputPin() = default;

HRESULT PcmOutputPin::BuildPcmType(MediaType& type, const WAVEFORMATEX& format) {
  ResetType(type);
  BYTE* block = type.ReserveFormatBlock(sizeof(WAVEFORMATEX));
  // Nothing is copied into a block that could not be had.
  if (block == nullptr) return E_OUTOFMEMORY;
  std::memcpy(block, &format, sizeof(WAVEFORMATEX));
  type.SetMajorType(MEDIATYPE_Audio);
  type.SetSubtype(MEDIASUBTYPE_PCM);
  type.SetFormatType(FORMAT_WaveFormatEx);
  return S_OK;
}

HRESULT PcmOutputPin::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IMediaSeeking) return Filter()->BaseFilterFace()->QueryInterface(iid, object);
  return OutputPinBase::InnerQueryInterface(iid, object);
}

bool PcmOutputPin::InputConnected() const { return host.IsInputConnected(); }

HRESULT PcmOutputPin::OnActivate() {
  CriticalSectionLock lock(StateLock());
  // The delivery thread runs before the allocator is committed. Without it no packet and no end of
  // stream would ever reach downstream while the filter reported itself paused, so a thread the
  // platform refuses fails the activation.
  if (IsConnected() && !delivery.StartDelivery() && !delivery.HasThread()) return E_OUTOFMEMORY;
  return OutputPinBase::OnActivate();
}

HRESULT PcmOutputPin::OnDeactivate() {
  CriticalSectionLock lock(StateLock());
  // The delivery thread never takes the filter's lock, so it can answer while this one is held.
  delivery.StopDelivery();
  return OutputPinBase::OnDeactivate();
}

HRESULT PcmOutputPin::CheckType(const AM_MEDIA_TYPE* type) {
  // No state lock: downstream may ask on the delivery thread (a format change proposed in GetBuffer
  // or Receive) while Stop holds the lock and waits for that thread. The record is read whole.
  if (!InputConnected()) return VFW_E_TYPE_NOT_ACCEPTED;
  if (type->majortype != MEDIATYPE_Audio) return VFW_E_TYPE_NOT_ACCEPTED;
  if (type->formattype != FORMAT_WaveFormatEx) return VFW_E_TYPE_NOT_ACCEPTED;
  if (type->pbFormat == nullptr || type->cbFormat < sizeof(WAVEFORMATEX)) return VFW_E_TYPE_NOT_ACCEPTED;
  // The subtype and anything after the 18 bytes are not looked at.
  const WAVEFORMATEX format = host.CurrentFormat();
  if (std::memcmp(type->pbFormat, &format, sizeof(WAVEFORMATEX)) != 0) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT PcmOutputPin::SetConnectionType(const AM_MEDIA_TYPE* type) {
  CriticalSectionLock lock(StateLock());
  if (!InputConnected()) return VFW_E_NOT_CONNECTED;
  const HRESULT hr = OutputPinBase::SetConnectionType(type);
  if (FAILED(hr)) return hr;
  return S_OK;
}

HRESULT PcmOutputPin::OfferType(int position, MediaType* type) {
  if (type == nullptr) return E_POINTER;
  // No state lock, like CheckType: the list may be asked for on a streaming thread.
  if (position < 0) return E_INVALIDARG;
  if (position >= 1) return VFW_S_NO_MORE_ITEMS;
  return BuildPcmType(*type, host.CurrentFormat());
}

HRESULT PcmOutputPin::SizeBuffers(IMemAllocator* candidate, ALLOCATOR_PROPERTIES* request) {
  if (!InputConnected()) return E_UNEXPECTED;
  if (candidate == nullptr || request == nullptr) return E_POINTER;
  request->cBuffers = 1;
  request->cbAlign = 1;

  ComRef<IMemAllocator> inputAllocator;
  HRESULT hr = host.GetInputAllocator(inputAllocator.put());
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES inputProperties{};
  hr = peer::GetProperties(inputAllocator.get(), &inputProperties);
  inputAllocator.reset();
  if (FAILED(hr)) return hr;
  request->cbBuffer = inputProperties.cbBuffer != 0 ? inputProperties.cbBuffer : kDefaultBufferBytes;

  ALLOCATOR_PROPERTIES actual{};
  hr = peer::SetProperties(candidate, request, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer) return E_FAIL;
  return S_OK;
}

HRESULT PcmOutputPin::EnumMediaTypes(IEnumMediaTypes** enumerator) {
  if (!InputConnected()) return VFW_E_NOT_CONNECTED;
  return OutputPinBase::EnumMediaTypes(enumerator);
}

HRESULT PcmOutputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT PcmOutputPin::DeliverySide::GetRate(double* rate) {
  *rate = pin.host.PlaybackRate();
  return S_OK;
}
