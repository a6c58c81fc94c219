// The filter's output pin, "Output". It offers one type, PCM audio described by the filter's
// format record, and accepts only a type with that very format; it sizes its buffers from the
// input pin's allocator, and it hosts the packet queue and the delivery thread, starting the
// thread when it is activated and ending it when it is deactivated. A query for IMediaSeeking is
// answered with the filter's own. It can be connected, and its types listed, only while the
// filter's input is connected.
#pragma once

#include "framework/output_pin_base.h"
#include "pins/packet_delivery.h"
#include "platform/wave_format.h"

// What the output pin needs of the filter it sits in. The filter offers it. The connection state,
// the format and the rate take no lock of the filter: a peer may ask for the pin's types on a
// streaming thread, and the delivery thread reads the rate, while Stop holds the filter's lock and
// waits for that thread.
class PcmOutputPinHost {
 public:
  virtual bool IsInputConnected() = 0;
  // The input pin's IMemInputPin::GetAllocator: one reference for the caller.
  virtual HRESULT GetInputAllocator(IMemAllocator** allocator) = 0;
  // The stream's format record, read whole.
  virtual WAVEFORMATEX CurrentFormat() = 0;
  // The filter's playback rate, always above 0.
  virtual double PlaybackRate() = 0;

 protected:
  ~PcmOutputPinHost() = default;
};

class PcmOutputPin final : public OutputPinBase {
 public:
  // `filter` and its `filterLock` are the pin's owner and state lock; `result` receives a failure
  // of the base's construction.
  PcmOutputPin(FilterBase* filter, CriticalSection* filterLock, PcmOutputPinHost& host, HRESULT* result);
  ~PcmOutputPin() override;

  // The type the pin offers for `format`, built into a record that owns nothing. E_OUTOFMEMORY
  // when the format block cannot be had; the record then has none.
  static HRESULT BuildPcmType(MediaType& type, const WAVEFORMATEX& format);

  HRESULT InnerQueryInterface(REFIID iid, void** object) override;

  // PinBase hooks.
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT CheckType(const AM_MEDIA_TYPE* type) override;
  HRESULT SetConnectionType(const AM_MEDIA_TYPE* type) override;
  HRESULT OfferType(int position, MediaType* type) override;

  // OutputPinBase hook.
  HRESULT SizeBuffers(IMemAllocator* candidate, ALLOCATOR_PROPERTIES* request) override REQUIRES(peerCalls);

  // IPin.
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;

  // The packet queue and the delivery thread: the pump's sink, and the flushes of the output side
  // (they empty the queue on their way downstream).
  PacketDelivery& Delivery() { return delivery; }

 private:
  // What the delivery thread takes from the pin: the base's streaming calls and the connection's
  // allocator and peer. None of these takes a lock.
  class DeliverySide final : public DeliveryPin {
   public:
    explicit DeliverySide(PcmOutputPin& pin) : pin(pin) {}
    HRESULT GetEmptySample(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                           DWORD flags) override REQUIRES(peerCalls) {
      return pin.GetEmptySample(sample, start, stop, flags);
    }
    HRESULT DeliverSample(IMediaSample* sample) override REQUIRES(peerCalls) { return pin.DeliverSample(sample); }
    HRESULT SendEndOfStream() override REQUIRES(peerCalls) { return pin.SendEndOfStream(); }
    HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override REQUIRES(peerCalls) {
      return pin.SendNewSegment(start, stop, rate);
    }
    IMemAllocator* OutputAllocator() override { return pin.Allocator(); }
    IPin* ConnectedPin() override { return pin.ConnectedPin(); }
    HRESULT GetRate(double* rate) override;

   private:
    PcmOutputPin& pin;
  };

  bool InputConnected() const;

  PcmOutputPinHost& host;  // the filter, which owns the pin
  DeliverySide deliverySide{*this};
  PacketDelivery delivery{deliverySide};
};
