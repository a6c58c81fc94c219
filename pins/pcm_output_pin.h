// The filter's output pin, "Output". It offers one type, PCM audio described by the filter's
// format record, and accepts only a type with that very format; it sizes its buffers from the
// input pin's allocator, and it hosts the packet queue and the delivery thread, starting the
// thread when it is activated and ending it when it is deactivated. A query for IMediaSeeking is
// answered with the filter's own. It can be connected, and its types listed, only while the
// filter's input is connected.
#pragma once

#include "framework/output_pin_base.h"
#include "pins/packet_delivery.h"

class PcmStreamFilter;

class PcmOutputPin final : public OutputPinBase, public PacketDelivery, private DeliveryPin {
 public:
  // `result` receives a failure of the base's construction.
  PcmOutputPin(PcmStreamFilter* owner, HRESULT* result);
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

  // OutputPinBase hooks. GetEmptySample, DeliverSample and SendEndOfStream are the base's; they
  // are named here because the delivery thread reaches them too.
  HRESULT ChooseAllocator(IMemInputPin* peer, IMemAllocator** result) override;
  HRESULT SizeBuffers(IMemAllocator* candidate, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetEmptySample(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override;
  HRESULT DeliverSample(IMediaSample* sample) override;
  HRESULT SendEndOfStream() override;
  HRESULT SendBeginFlush() override { return PacketDelivery::SendBeginFlush(); }
  HRESULT SendEndFlush() override { return PacketDelivery::SendEndFlush(); }

  // IPin.
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;

  // The downstream pin, or null; no reference added.
  IPin* ConnectedPin() override { return PinBase::ConnectedPin(); }

 private:
  // DeliveryPin: what the delivery thread takes from the pin. None of these takes a lock.
  IMemAllocator* OutputAllocator() override { return Allocator(); }
  HRESULT GetRate(double* rate) override;

  bool InputConnected() const;

  PcmStreamFilter* const parserFilter;  // no reference: the filter owns the pin
};
