// The generic input pin: IMemInputPin, through which an upstream output pin hands it an allocator
// and pushes samples. Each pushed sample is checked against the filter's state, the flush and a type
// change that the sample carries; a rejected type change stops the stream until the next flush or
// deactivation.
//
// A derived pin supplies CheckType, BreakConnection, EndOfStream and QueryInternalConnections, and
// may wrap Receive (calling this one first), BeginFlush, EndFlush and NotifyAllocator.
#pragma once

#include <atomic>

#include "framework/com_ref.h"
#include "framework/pin_base.h"
#include "platform/thread_annotations.h"

class InputPinBase : public PinBase, public IMemInputPin {
 public:
  ~InputPinBase() override;

  // The non-delegating table, after PinBase's: S_OK when a pushed sample may be taken.
  virtual HRESULT CanReceive();

  // PinBase hooks.
  HRESULT InnerQueryInterface(REFIID iid, void** object) override;
  HRESULT OnDeactivate() override REQUIRES(StateLock());

  // IUnknown of every face, IMemInputPin's included: forwarded to the owning unknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IPin; both take the state lock.
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;

  // IMemInputPin. GetAllocator and NotifyAllocator take the state lock; the receive calls run on
  // the upstream streaming thread without it.
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  // Receive and ReceiveCanBlock may ask peers, so they are never called with the state lock held.
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override EXCLUDES(StateLock());
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override EXCLUDES(StateLock());

  // IQualityControl: quality messages are accepted and not acted on.
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* self, Quality quality) override;

  bool IsFlushing() const { return inputFlushing.load(std::memory_order_relaxed); }
  // Read without the lock: for callers that know no allocator notification runs meanwhile.
  BOOL ReadOnly() const NO_THREAD_SAFETY_ANALYSIS { return readOnly ? TRUE : FALSE; }
  IMemAllocator* Allocator() const NO_THREAD_SAFETY_ANALYSIS { return allocator.get(); }  // no reference added
  // The properties of the last sample received, written by Receive only. A type the sample's getter
  // handed out is freed before Receive returns, and pMediaType is then null.
  const AM_SAMPLE2_PROPERTIES& SampleProperties() const { return sampleProps; }

 protected:
  InputPinBase(FilterBase* filter, CriticalSection* stateLock, HRESULT* result, const WCHAR* name);

 private:
  HRESULT ReadSampleProperties(IMediaSample* sample, AM_MEDIA_TYPE** handedOutType);
  HRESULT CheckSampleType() REQUIRES(peerCalls);

  ComRef<IMemAllocator> allocator GUARDED_BY(StateLock());
  bool readOnly GUARDED_BY(StateLock()) = false;
  // Changed under the state lock by the flush calls; read without it on the streaming thread. A flag
  // that publishes nothing else.
  std::atomic<bool> inputFlushing{false};
  AM_SAMPLE2_PROPERTIES sampleProps{};
};
