/*
 * Real filters and pins for the framework tests, whose hooks can be watched and steered. A hook
 * first records its call in the log and then answers with the next scripted result, so a call that
 * is made to fail still leaves its trace. Where a hook has work to do, as in the output pin, the
 * script is asked first and can cut that work short. Beside them stand sample media types, a
 * shortcut to a connected pin, and fault injection that works in the hosted build alone.
 */
#include "tests/framework/test_filter_kit.h"

#include <gtest/gtest.h>

#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace fwtest {

#if PLATFORM_IS_WIN32
// Without fault injection the calls below do nothing and the counts stay 0, so a test that depends
// on a failure must ask CanInjectFaults first and skip.
bool CanInjectFaults() { return false; }
void FailNthTaskMemory(uint64_t) {}
void FailNthHeap(uint64_t) {}
void ResetFaults() {}
int64_t LiveTaskBlocks() { return 0; }
uint64_t TaskMemoryCalls() { return 0; }
#else
bool CanInjectFaults() { return true; }
void FailNthTaskMemory(uint64_t n) { hosted::FailNth(hosted::Fault::TaskMemory, n); }
void FailNthHeap(uint64_t n) { hosted::FailNth(hosted::Fault::Heap, n); }
void ResetFaults() { hosted::ResetFaults(); }
int64_t LiveTaskBlocks() { return hosted::CurrentCounts().taskBlocks; }
uint64_t TaskMemoryCalls() { return hosted::CallsSeen(hosted::Fault::TaskMemory); }
#endif

HRESULT PinProbe::CheckType(const AM_MEDIA_TYPE* type) const {
  const fakes::MediaTypeValue value = type == nullptr ? fakes::MediaTypeValue() : fakes::MediaTypeValue::From(*type);
  Record("CheckType", type == nullptr ? "null" : value.Summary());
  // An empty `accept` takes any type; a null type reaches a set one as a default value.
  return accept ? accept(value) : S_OK;
}

HRESULT PinProbe::OfferType(int position, MediaType* type) const {
  // S_FALSE tells the caller that the list has ended. With two offered types, positions 0 and 1
  // are answered and position 2 ends it; a negative position gets the same answer.
  if (position < 0 || static_cast<size_t>(position) >= offered.size()) return S_FALSE;
  const fakes::MediaTypeValue& value = offered[static_cast<size_t>(position)];
  AM_MEDIA_TYPE view = value.View();
  return type->Assign(view);
}

std::function<HRESULT(const fakes::MediaTypeValue&)> AcceptOnly(std::vector<fakes::MediaTypeValue> types,
                                                                 HRESULT refusal) {
  // The list is moved into the returned function, which can therefore outlive the caller's vector.
  return [types = std::move(types), refusal](const fakes::MediaTypeValue& candidate) {
    for (const fakes::MediaTypeValue& type : types) {
      if (type == candidate) return S_OK;
    }
    return refusal;
  };
}

HRESULT ProbePin::OnActivate() {
  probe.Record("OnActivate");
  return probe.onActivate.Take();
}

HRESULT ProbePin::OnDeactivate() {
  probe.Record("OnDeactivate");
  return probe.onDeactivate.Take();
}

HRESULT ProbePin::OnRun(REFERENCE_TIME start) {
  probe.Record("OnRun", std::to_string(start));
  return probe.onRun.Take();
}

HRESULT ProbePin::BreakConnection() {
  // Whether the connected pin is still held shows which side of the protocol is tearing down.
  probe.Record("BreakConnection", IsConnected() ? "connected" : "");
  return probe.breakConnection.Take();
}

HRESULT ProbePin::FinishConnection(IPin*) {
  probe.Record("FinishConnection");
  return probe.finishConnection.Take();
}

HRESULT ProbeOutputPin::BreakConnection() {
  probe.Record("BreakConnection");
  const HRESULT scripted = probe.breakConnection.Take();
  // Only a scripted failure skips the base teardown; another success code such as S_FALSE still
  // runs it, but is not passed on.
  if (FAILED(scripted)) return scripted;
  return OutputPinBase::BreakConnection();
}

HRESULT ProbeOutputPin::SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  sizeRequests.push_back(*request);
  probe.Record("SizeBuffers");
  const HRESULT scripted = sizeBuffers.Take();
  // Any answer but S_OK, S_FALSE included, is returned at once and leaves the allocator
  // unconfigured. The request has been stored by then either way.
  if (scripted != S_OK) return scripted;
  ALLOCATOR_PROPERTIES actual{};
  return allocator->SetProperties(request, &actual);
}

HRESULT ProbeOutputPin::CreateAllocator(IMemAllocator** result) {
  probe.Record("CreateAllocator");
  if (!ownAllocator) return OutputPinBase::CreateAllocator(result);
  // This reference is the caller's; the pin keeps its own in `ownAllocator`.
  ownAllocator->AddRef();
  *result = ownAllocator.get();
  return S_OK;
}

HRESULT ProbeInputPin::BreakConnection() {
  probe.Record("BreakConnection");
  return probe.breakConnection.Take();
}

HRESULT ProbeInputPin::EndOfStream() {
  probe.Record("EndOfStream");
  return probe.endOfStream.Take();
}

fakes::ComRef<IBaseFilter> TestFilter::Create(TestFilter** filter, IUnknown* outer) {
  auto* made = new TestFilter(outer);
  // This reference is meant for the returned owner. `*filter` adds none and must not be used once
  // the filter is gone.
  made->NonDelegatingUnknown()->AddRef();
  *filter = made;
  return fakes::ComRef<IBaseFilter>(made->BaseFilterFace());
}

TestFilter::TestFilter(IUnknown* outer) : FilterBase(outer, &lock, CLSID_TestFilter) {}

TestFilter::~TestFilter() {
  // The pins go first: they share the lock.
  pins.clear();
}

LONG TestFilter::PinCount() {
  ++pinCountCalls;
  // Phantom pins make the count larger than what PinAt can deliver: with two pins and one phantom
  // the answer is 3, yet PinAt(2) is null.
  return static_cast<LONG>(pins.size()) + phantomPins;
}

PinBase* TestFilter::PinAt(LONG index) {
  if (index < 0 || static_cast<size_t>(index) >= pins.size()) return nullptr;
  return pins[static_cast<size_t>(index)].get();
}

ULONG RefCountOf(IUnknown* object) {
  // The pair leaves the count as it was, and Release answers that count. It is exact only while no
  // other thread touches the object.
  object->AddRef();
  return object->Release();
}

void ConnectReceiving(PinBase* pin, IPin* peer, const fakes::SharedLog& log) {
  const fakes::MediaTypeValue type = AudioType();
  const AM_MEDIA_TYPE view = type.View();
  // A failed ASSERT leaves this helper but not the calling test, which goes on with an unconnected
  // pin.
  ASSERT_EQ(S_OK, pin->PinFace()->ReceiveConnection(peer, &view));
  ASSERT_TRUE(pin->IsConnected());
  log->Clear();
}

fakes::MediaTypeValue AudioType(BYTE tag) {
  fakes::MediaTypeValue type = fakes::MediaTypeValue::Of(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
  // The tag alone sets two of these types apart. Four bytes are too short for a real wave format,
  // so the block serves for copying and comparing only.
  type.format = {tag, 2, 3, 4};
  return type;
}

fakes::MediaTypeValue VideoType(BYTE tag) {
  fakes::MediaTypeValue type = fakes::MediaTypeValue::Of(MEDIATYPE_Video, MEDIASUBTYPE_None, FORMAT_None);
  type.format = {tag, 9};
  return type;
}

}  // namespace fwtest
