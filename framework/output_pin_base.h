// The generic output pin: pushes samples into the IMemInputPin of the pin it is connected to. When a
// connection completes it chooses the allocator (the peer's first, one of its own second) and has
// the derived pin size its buffers; it commits the allocator when the filter starts and decommits
// it when the filter stops.
//
// A derived pin supplies SizeBuffers (plus PinBase's CheckType, QueryInternalConnections) and uses
// GetEmptySample, DeliverSample, SendEndOfStream and SendNewSegment to stream. Those take no lock:
// they run on the derived pin's delivery thread between OnActivate and OnDeactivate. A flush
// passes downstream along the derived pin's own streaming path, which it empties on the way.
#pragma once

#include "framework/com_ref.h"
#include "framework/peer_calls.h"
#include "framework/pin_base.h"
#include "platform/thread_annotations.h"

class OutputPinBase : public PinBase {
 public:
  ~OutputPinBase() override;

  // The non-delegating table, after PinBase's.
  virtual HRESULT ChooseAllocator(IMemInputPin* receiver, IMemAllocator** result) REQUIRES(peerCalls);
  // Sets the allocator's properties from the request gathered from the peer.
  virtual HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) REQUIRES(peerCalls) = 0;
  virtual HRESULT GetEmptySample(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags)
      REQUIRES(peerCalls);
  virtual HRESULT DeliverSample(IMediaSample* sample) REQUIRES(peerCalls);
  // A memory allocator of the pin's own, for a peer that offers none.
  virtual HRESULT CreateAllocator(IMemAllocator** result);
  virtual HRESULT SendEndOfStream() REQUIRES(peerCalls);
  virtual HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) REQUIRES(peerCalls);

  // PinBase hooks.
  HRESULT CheckPeer(IPin* peer) override REQUIRES(StateLock(), peerCalls);
  HRESULT FinishConnection(IPin* receiver) override REQUIRES(StateLock(), peerCalls);
  HRESULT BreakConnection() override REQUIRES(StateLock(), peerCalls);
  HRESULT OnActivate() override REQUIRES(StateLock());
  HRESULT OnDeactivate() override REQUIRES(StateLock());

  // Nothing is sent into an output pin.
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

  // No reference added. Read without the lock by the delivery thread, which runs only between
  // OnActivate and OnDeactivate, while neither can change.
  IMemAllocator* Allocator() const NO_THREAD_SAFETY_ANALYSIS { return allocator.get(); }
  IMemInputPin* PeerInput() const NO_THREAD_SAFETY_ANALYSIS { return peerInput.get(); }

 protected:
  OutputPinBase(FilterBase* filter, CriticalSection* stateLock, HRESULT* result, const WCHAR* name);

 private:
  // Changed only while the filter is stopped, under the state lock; the delivery thread reads them
  // through the getters above.
  // Sizes `candidate` and offers it to the receiver.
  HRESULT OfferAllocator(IMemInputPin* receiver, IMemAllocator* candidate, ALLOCATOR_PROPERTIES* request)
      REQUIRES(peerCalls);

  ComRef<IMemAllocator> allocator GUARDED_BY(StateLock());
  ComRef<IMemInputPin> peerInput GUARDED_BY(StateLock());
};
