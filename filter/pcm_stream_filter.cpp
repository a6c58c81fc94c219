#include "filter/pcm_stream_filter.h"

#include <utility>

#include "framework/critical_section.h"
#include "platform/heap.h"

IUnknown* CreatePcmStreamFilter(IUnknown* outer, HRESULT* result) {
  PcmStreamFilter* filter = NewObject<PcmStreamFilter>(outer, result);
  if (filter == nullptr) return nullptr;
  return filter->NonDelegatingUnknown();
}

PcmStreamFilter::PcmStreamFilter(IUnknown* outer, HRESULT* result)
    : FilterBase(outer, &filterLock, CLSID_PcmStreamFilter),
      inputPin(this, &filterLock, static_cast<PcmInputPinHost&>(*this), result) {
  // A pump without its events could neither be commanded nor stopped: the filter is not made.
  if ((!pump.HasPumpEvents() || !streamingLock.HasEvent()) && result != nullptr && SUCCEEDED(*result)) {
    *result = E_OUTOFMEMORY;
  }
  outputPin.reset(NewObject<PcmOutputPin>(this, &filterLock, static_cast<PcmOutputPinHost&>(*this), result));
  if (outputPin == nullptr) {
    if (result != nullptr) *result = E_OUTOFMEMORY;
    return;
  }
  if (result != nullptr && FAILED(*result)) {
    outputPin.reset();
    return;
  }
  pump.SendTo(outputPin->Delivery());
}

PcmStreamFilter::~PcmStreamFilter() {
  // A filter released while paused or running still has its pump and delivery threads, and the
  // worker teardown would wait for a pump that only ends on request: stop it the ordinary way.
  if (State() != State_Stopped || pump.HasThread() || (outputPin != nullptr && outputPin->Delivery().HasThread())) {
    Stop();
  }
  outputPin.reset();
  // Normally released by the input pin's disconnection; a filter torn down connected still lets go.
  CriticalSectionLock lock(&filterLock);
  ReplaceNotifiedAllocator(nullptr);
  // Every hand-over is made as its holder lets the lock go; nothing is left but in a broken run.
  CriticalSectionLock seeks(&seekLock);
  while (handedOverFirst != nullptr) delete std::exchange(handedOverFirst, handedOverFirst->next);
}

HRESULT PcmStreamFilter::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IMediaSeeking) return HandOutInterface(static_cast<IMediaSeeking*>(this), object);
  if (iid == IID_IPcmFormatSettings) return HandOutInterface(static_cast<IPcmFormatSettings*>(this), object);
  if (iid == IID_ISpecifyPropertyPages) return HandOutInterface(static_cast<ISpecifyPropertyPages*>(this), object);
  if (iid == IID_IPersistStream) return HandOutInterface(static_cast<IPersistStream*>(this), object);
  return FilterBase::InnerQueryInterface(iid, object);
}

HRESULT PcmStreamFilter::QueryInterface(REFIID iid, void** object) { return OwnerUnknown()->QueryInterface(iid, object); }
ULONG PcmStreamFilter::AddRef() { return OwnerUnknown()->AddRef(); }
ULONG PcmStreamFilter::Release() { return OwnerUnknown()->Release(); }

PinBase* PcmStreamFilter::PinAt(LONG index) {
  if (index == 0) return &inputPin;
  if (index == 1) return outputPin.get();
  return nullptr;
}

HRESULT PcmStreamFilter::Stop() {
  // Seeks that a streaming thread hands over while it is being stopped are made as the lock goes:
  // their positions are where the next run begins.
  StreamingLockGuard lock(&filterLock, streamingLock);
  // Also on a stopped filter: the bracket is complete either way, so a downstream pin is never
  // left inside a flush.
  pump.StopPump();
  // Pins that fail to deactivate do not make the filter any less stopped.
  FilterBase::Stop();
  // The filter base deactivates pins only when it leaves a running or paused state; a Pause that
  // failed after the output had started its delivery thread left the filter stopped with the
  // thread running. It ends here, so that Stop always leaves no thread.
  if (outputPin != nullptr && outputPin->Delivery().HasThread()) outputPin->OnDeactivate();
  timerResolution.End();
  return S_OK;
}

HRESULT PcmStreamFilter::Pause() {
  // It starts the threads and, when that fails, ends them.
  StreamingLockGuard lock(&filterLock, streamingLock);
  if (!inputPin.IsConnected()) {
    static_cast<IPin*>(&inputPin)->EndOfStream();
    return S_FALSE;
  }
  const FILTER_STATE before = State();
  // A format whose reconnection is still under way may yet be taken back: a pump started now
  // would play it under the old connection type.
  if (before == State_Stopped && formatChangeOpen) return VFW_E_WRONG_STATE;
  // No pump starts with a format that the output connection does not carry.
  if (before == State_Stopped) {
    const HRESULT settled = SettleFormatForRun();
    if (FAILED(settled)) return settled;
  }
  const HRESULT hr = FilterBase::Pause();
  if (before != State_Stopped || FAILED(hr)) return hr;
  // Only a filter that did leave the stopped state gets a pump: one started by a failed Pause
  // would play its segment into an output without a delivery thread and then sit idle, so that
  // the next Pause found a pump already there and nothing ever flowed.
  if (pump.StartThread() || pump.HasThread()) {
    timerResolution.Begin();
    return hr;
  }
  // No pump thread to be had: nothing would ever be delivered, not even the end of the stream.
  FilterBase::Stop();
  return E_OUTOFMEMORY;
}

HRESULT PcmStreamFilter::Run(REFERENCE_TIME start) {
  StreamingLockGuard lock(&filterLock, streamingLock);
  const HRESULT hr = FilterBase::Run(start);
  if (!inputPin.IsConnected()) static_cast<IPin*>(&inputPin)->EndOfStream();
  return hr;
}

HRESULT PcmStreamFilter::GetPages(CAUUID* pages) {
  if (pages == nullptr) return E_POINTER;
  pages->cElems = 1;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (pages->pElems == nullptr) return E_OUTOFMEMORY;
  pages->pElems[0] = CLSID_PcmFormatPage;
  return S_OK;
}

// The pins call these holding the same lock through their own pointer to it, which the analysis
// cannot tell is filterLock: the assertion says so (and checks it in debug builds).
void PcmStreamFilter::ReplaceNotifiedAllocator(IMemAllocator* allocator) {
  filterLock.AssertHeld();
  notifiedAllocator.copy_from(allocator);
}

IMemAllocator* PcmStreamFilter::NotifiedAllocator() {
  CriticalSectionLock lock(&filterLock);
  return notifiedAllocator.get();
}

HRESULT PcmStreamFilter::GetInputAllocator(IMemAllocator** allocator) {
  return static_cast<IMemInputPin*>(&inputPin)->GetAllocator(allocator);
}

