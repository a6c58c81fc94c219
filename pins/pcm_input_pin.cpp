#include "pins/pcm_input_pin.h"

#include <utility>

#include "framework/critical_section.h"
#include "framework/filter_base.h"
#include "framework/peer_calls.h"
#include "pins/pcm_output_pin.h"

PcmInputPin::PcmInputPin(FilterBase* filter, CriticalSection* filterLock, PcmInputPinHost& host, HRESULT* result)
    : InputPinBase(filter, filterLock, result, u"Input"), host(host) {}

// A reader still held by a pin that was never disconnected is released first.
PcmInputPin::~PcmInputPin() {
  ReplaceReader(ComRef<IAsyncReader>());
}

ComRef<IAsyncReader> PcmInputPin::HoldReader() const {
  ComRef<IAsyncReader> held;
  CriticalSectionLock lock(&readerLock);
  held.copy_from(reader.get());
  return held;
}

void PcmInputPin::ReplaceReader(ComRef<IAsyncReader> replacement) {
  {
    CriticalSectionLock lock(&readerLock);
    std::swap(reader, replacement);
  }
  // `replacement` now holds the old reader, released outside the lock.
}

HRESULT PcmInputPin::CheckType(const AM_MEDIA_TYPE* type) {
  // A check that comes back on this thread while the downstream pin is being asked is not passed
  // on a second time.
  const DWORD self = GetCurrentThreadId();
  if (typeCheckThread.load(std::memory_order_acquire) == self) return S_OK;
  PcmOutputPin* output = host.OutputPin();
  // Asked without the state lock and with a reference of our own: downstream may take its own lock
  // for the answer, which its streaming thread, ours, may hold while it calls back into us.
  const ComRef<IPin> downstream = output != nullptr ? output->ConnectedPinRef() : ComRef<IPin>();
  if (downstream == nullptr) return S_OK;
  DWORD idle = 0;
  // Only one thread at a time is marked; a second one checking meanwhile asks unmarked.
  const bool marked = typeCheckThread.compare_exchange_strong(idle, self, std::memory_order_acq_rel);
  const HRESULT answer = peer::QueryAccept(downstream.get(), type);
  if (marked) typeCheckThread.store(0, std::memory_order_release);
  // S_FALSE is downstream's refusal.
  if (answer != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT PcmInputPin::SetConnectionType(const AM_MEDIA_TYPE* type) {
  CriticalSectionLock lock(StateLock());
  const HRESULT hr = InputPinBase::SetConnectionType(type);
  if (FAILED(hr)) return hr;
  return S_OK;
}

HRESULT PcmInputPin::BreakConnection() {
  host.ReplaceNotifiedAllocator(nullptr);
  ReplaceReader(ComRef<IAsyncReader>());
  // Otherwise the next source would be reported with this one's length.
  host.ForgetDuration();
  return S_OK;
}

HRESULT PcmInputPin::FinishConnection(IPin* upstream) {
  const HRESULT hr = InputPinBase::FinishConnection(upstream);
  if (FAILED(hr)) return hr;
  // An upstream pin without the interface leaves the pin without a reader; the connection stands.
  ComRef<IAsyncReader> upstreamReader;
  upstreamReader.query_from(upstream, IID_IAsyncReader);
  ReplaceReader(std::move(upstreamReader));
  PcmOutputPin* output = host.OutputPin();
  if (output != nullptr && output->IsConnected() && !Equals(ConnectionType(), output->ConnectionType())) {
    // Whatever the graph makes of it, the input's connection stands.
    Filter()->RequestReconnect(output->PinFace(), &ConnectionType());
  }
  return S_OK;
}

HRESULT PcmInputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT PcmInputPin::EndOfStream() {
  StreamingLockGuard lock(StateLock(), host.StateLockHandOver());
  PeerCallsUnderLock(UnderLock::streamEventPassedOn);
  PcmOutputPin* output = host.OutputPin();
  if (output == nullptr) return VFW_E_NOT_CONNECTED;
  const HRESULT hr = output->SendEndOfStream();
  if (FAILED(hr)) return hr;
  return S_OK;
}

HRESULT PcmInputPin::BeginFlush() {
  StreamingLockGuard lock(StateLock(), host.StateLockHandOver());
  PcmOutputPin* output = host.OutputPin();
  const HRESULT hr = output != nullptr ? output->Delivery().SendBeginFlush() : S_OK;
  if (FAILED(hr)) return hr;
  return InputPinBase::BeginFlush();
}

HRESULT PcmInputPin::EndFlush() {
  StreamingLockGuard lock(StateLock(), host.StateLockHandOver());
  PcmOutputPin* output = host.OutputPin();
  const HRESULT hr = output != nullptr ? output->Delivery().SendEndFlush() : S_OK;
  // The pin's own flush ends whatever downstream answers: a refusal there must not leave this pin
  // refusing samples for good. The refusal is still reported.
  const HRESULT ended = InputPinBase::EndFlush();
  if (FAILED(hr)) return hr;
  return ended;
}

HRESULT PcmInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  StreamingLockGuard lock(StateLock(), host.StateLockHandOver());
  PeerCallsUnderLock(UnderLock::streamEventPassedOn);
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
