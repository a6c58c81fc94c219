/*
 * Sets up the sample transport of a connection and streams through it. CheckPeer obtains the
 * receiver's IMemInputPin, FinishConnection uses it to agree on an allocator, and BreakConnection
 * gives both up. OnActivate commits that allocator and OnDeactivate decommits it; in between,
 * buffers come from GetEmptySample and go out through DeliverSample. End of stream and new
 * segments travel by the connected IPin instead.
 */
#include "framework/output_pin_base.h"

OutputPinBase::OutputPinBase(FilterBase* filter, CriticalSection* stateLock, HRESULT* result, const WCHAR* name)
    : PinBase(filter, stateLock, result, name, PINDIR_OUTPUT) {}

OutputPinBase::~OutputPinBase() {
  // In the order the connection was made, not the reverse order of the members.
  allocator.reset();
  peerInput.reset();
}

HRESULT OutputPinBase::ChooseAllocator(IMemInputPin* receiver, IMemAllocator** result) {
  *result = nullptr;
  ALLOCATOR_PROPERTIES request{};
  // The result is not checked: the request starts zeroed, so a receiver that states no
  // requirements leaves zeros for SizeBuffers to work from.
  peer::GetAllocatorRequirements(receiver, &request);
  if (request.cbAlign == 0) request.cbAlign = 1;

  // The receiver's allocator first.
  ComRef<IMemAllocator> chosen;
  if (SUCCEEDED(peer::GetAllocator(receiver, chosen.put())) &&
      SUCCEEDED(OfferAllocator(receiver, chosen.get(), &request))) {
    *result = chosen.detach();
    return S_OK;
  }

  // Then one of the pin's own, with the same request record: the first way may have changed it.
  HRESULT hr = CreateAllocator(chosen.put());
  if (FAILED(hr)) return hr;
  // There is no third choice: on the Connect path a failure here makes ConnectWithType disconnect
  // the receiver and TryConnection undo this side.
  hr = OfferAllocator(receiver, chosen.get(), &request);
  if (FAILED(hr)) return hr;
  *result = chosen.detach();
  return hr;
}

HRESULT OutputPinBase::OfferAllocator(IMemInputPin* receiver, IMemAllocator* candidate,
                                      ALLOCATOR_PROPERTIES* request) {
  // Sized before it is offered, so the receiver is never notified of an allocator whose buffers
  // could not be set up.
  const HRESULT hr = SizeBuffers(candidate, request);
  if (FAILED(hr)) return hr;
  return peer::NotifyAllocator(receiver, candidate, FALSE);
}

HRESULT OutputPinBase::GetEmptySample(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                      DWORD flags) {
  IMemAllocator* const current = Allocator();
  if (current == nullptr) return E_NOINTERFACE;
  return peer::GetBuffer(current, sample, start, stop, flags);
}

HRESULT OutputPinBase::DeliverSample(IMediaSample* sample) {
  IMemInputPin* const receiver = PeerInput();
  if (receiver == nullptr) return VFW_E_NOT_CONNECTED;
  // The receiver's answer goes back unchanged, including S_FALSE, by which a DirectShow receiver
  // asks for no more samples.
  return peer::Receive(receiver, sample);
}

HRESULT OutputPinBase::CreateAllocator(IMemAllocator** result) {
  return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                          reinterpret_cast<void**>(result));
}

HRESULT OutputPinBase::SendEndOfStream() {
  IPin* receiver = ConnectedPin();
  if (receiver == nullptr) return VFW_E_NOT_CONNECTED;
  return peer::EndOfStream(receiver);
}

HRESULT OutputPinBase::SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  IPin* receiver = ConnectedPin();
  if (receiver == nullptr) return VFW_E_NOT_CONNECTED;
  return peer::NewSegment(receiver, start, stop, rate);
}

HRESULT OutputPinBase::CheckPeer(IPin* peer) {
  const HRESULT hr = PinBase::CheckPeer(peer);
  if (FAILED(hr)) return hr;
  // A reference left by an attempt whose teardown failed is released, not overwritten.
  const HRESULT queried = peer->QueryInterface(IID_IMemInputPin, peerInput.put_void());
  if (FAILED(queried)) return queried;
  return S_OK;
}

// Whichever side started the connection, SetConnectionType has already run, so SizeBuffers can
// rely on the recorded type.
HRESULT OutputPinBase::FinishConnection(IPin*) {
  return ChooseAllocator(peerInput.get(), allocator.put());
}

HRESULT OutputPinBase::BreakConnection() {
  // Also runs after attempts that failed before an allocator was chosen; then only peerInput is
  // released. If Decommit fails, both references stay and Disconnect leaves the pin connected.
  if (allocator != nullptr) {
    const HRESULT hr = peer::Decommit(allocator.get());
    if (FAILED(hr)) return hr;
    allocator.reset();
  }
  peerInput.reset();
  return S_OK;
}

HRESULT OutputPinBase::OnActivate() {
  PeerCallsUnderLock(UnderLock::allocatorOnStateChange);
  if (allocator == nullptr) return VFW_E_NO_ALLOCATOR;
  return peer::Commit(allocator.get());
}

HRESULT OutputPinBase::OnDeactivate() {
  PeerCallsUnderLock(UnderLock::allocatorOnStateChange);
  // Done before the allocator test, so the error state is cleared even on a pin that has none.
  SetRuntimeError(false);
  if (allocator == nullptr) return VFW_E_NO_ALLOCATOR;
  // Decommitting makes a GetBuffer call that waits for a free buffer return with an error, so a
  // delivery thread blocked there can finish.
  return peer::Decommit(allocator.get());
}

HRESULT OutputPinBase::EndOfStream() { return E_UNEXPECTED; }
HRESULT OutputPinBase::BeginFlush() { return E_UNEXPECTED; }
HRESULT OutputPinBase::EndFlush() { return E_UNEXPECTED; }
