#include "pins/pcm_input_pin.h"

#include "framework/critical_section_lock.h"
#include "framework/filter_base.h"
#include "pins/pcm_output_pin.h"

PcmInputPin::PcmInputPin(FilterBase* filter, CRITICAL_SECTION* filterLock, PcmInputPinHost& host, HRESULT* result)
    : InputPinBase(filter, filterLock, result, u"Input"), host(host) {}

// The reader's owner releases a reader still held by a pin that was never disconnected.
PcmInputPin::~PcmInputPin() = default;

HRESULT PcmInputPin::CheckType(const AM_MEDIA_TYPE* type) {
  CriticalSectionLock lock(StateLock());
  // A check that comes back on this thread while the downstream pin is being asked is not passed
  // on a second time.
  if (typeCheckBusy == 1) return S_OK;
  typeCheckBusy = 1;
  HRESULT hr = S_OK;
  PcmOutputPin* output = host.OutputPin();
  IPin* downstream = output != nullptr ? output->ConnectedPin() : nullptr;
  if (downstream != nullptr && downstream->QueryAccept(type) != S_OK) hr = VFW_E_TYPE_NOT_ACCEPTED;
  typeCheckBusy = 0;
  return hr;
}

HRESULT PcmInputPin::SetConnectionType(const AM_MEDIA_TYPE* type) {
  CriticalSectionLock lock(StateLock());
  const HRESULT hr = InputPinBase::SetConnectionType(type);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT PcmInputPin::BreakConnection() {
  host.ReplaceNotifiedAllocator(nullptr);
  reader.reset();
  // Otherwise the next source would be reported with this one's length.
  host.ForgetDuration();
  return S_OK;
}

HRESULT PcmInputPin::FinishConnection(IPin* upstream) {
  const HRESULT hr = InputPinBase::FinishConnection(upstream);
  if (FAILED(hr)) return hr;
  reader.reset();
  // An upstream pin without the interface leaves the pin without a reader; the connection stands.
  reader.query_from(upstream, IID_IAsyncReader);
  PcmOutputPin* output = host.OutputPin();
  if (output != nullptr && output->IsConnected() && !Equals(ConnectionType(), output->ConnectionType())) {
    // Whatever the graph makes of it, the input's connection stands.
    Filter()->RequestReconnect(output->PinFace(), &ConnectionType());
  }
  return S_OK;
}

HRESULT PcmInputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT PcmInputPin::EndOfStream() {
  CriticalSectionLock lock(StateLock());
  PcmOutputPin* output = host.OutputPin();
  const HRESULT hr = output != nullptr ? output->SendEndOfStream() : VFW_E_NOT_CONNECTED;
  return FAILED(hr) ? hr : S_OK;
}

HRESULT PcmInputPin::BeginFlush() {
  CriticalSectionLock lock(StateLock());
  PcmOutputPin* output = host.OutputPin();
  const HRESULT hr = output != nullptr ? output->SendBeginFlush() : S_OK;
  if (FAILED(hr)) return hr;
  return InputPinBase::BeginFlush();
}

HRESULT PcmInputPin::EndFlush() {
  CriticalSectionLock lock(StateLock());
  PcmOutputPin* output = host.OutputPin();
  const HRESULT hr = output != nullptr ? output->SendEndFlush() : S_OK;
  // The pin's own flush ends whatever downstream answers: a refusal there must not leave this pin
  // refusing samples for good. The refusal is still reported.
  const HRESULT ended = InputPinBase::EndFlush();
  return FAILED(hr) ? hr : ended;
}

HRESULT PcmInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CriticalSectionLock lock(StateLock());
  PcmOutputPin* output = host.OutputPin();
  const HRESULT hr = output != nullptr ? output->SendNewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
  if (FAILED(hr)) return hr;
  return InputPinBase::NewSegment(start, stop, rate);
}

HRESULT PcmInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (allocator == nullptr) return E_FAIL;
  CriticalSectionLock lock(StateLock());
  host.ReplaceNotifiedAllocator(allocator);
  return InputPinBase::NotifyAllocator(allocator, readOnly);
}
