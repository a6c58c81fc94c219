// Small filters and pins built on the framework's bases, for the framework's own tests. Every hook
// a base calls is logged (under the pin's object name) and answers as scripted, so that a test can
// assert which hooks ran, in which order, and what the base made of their answers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/critical_section.h"
#include "framework/filter_base.h"
#include "framework/filter_setup_data.h"
#include "framework/input_pin_base.h"
#include "framework/media_type.h"
#include "framework/output_pin_base.h"
#include "framework/pin_base.h"
#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/media_type_value.h"

namespace fwtest {

// Fault injection and the count of task-memory blocks exist only over the hosted platform; on
// Windows the count reads 0 and tests that need a fault skip themselves.
bool CanInjectFaults();
void FailNthTaskMemory(uint64_t n);
void FailNthHeap(uint64_t n);
void ResetFaults();
int64_t LiveTaskBlocks();
uint64_t TaskMemoryCalls();

constexpr CLSID CLSID_TestFilter = {0x5A0C2E71, 0x3D4B, 0x4F60, {0x9E, 0x21, 0x7B, 0x44, 0x08, 0xC3, 0x1F, 0x92}};

// What every test pin shares: its log, hook scripts, the types it accepts and the types it offers.
struct PinProbe {
  PinProbe(fakes::SharedLog log, std::string object) : log(std::move(log)), object(std::move(object)) {}

  void Record(const std::string& method, const std::string& args = {}) const { log->Record(object, method, args); }
  HRESULT CheckType(const AM_MEDIA_TYPE* type) const;
  HRESULT OfferType(int position, MediaType* type) const;

  const fakes::SharedLog log;
  const std::string object;
  fakes::AnswerScript onActivate, onDeactivate, onRun, breakConnection, finishConnection, endOfStream;
  // CheckType by rule; without one every type is accepted.
  std::function<HRESULT(const fakes::MediaTypeValue&)> accept;
  std::vector<fakes::MediaTypeValue> offered;
};

// A rule that accepts exactly the listed types (by Equals) and answers `refusal` otherwise.
std::function<HRESULT(const fakes::MediaTypeValue&)> AcceptOnly(std::vector<fakes::MediaTypeValue> types,
                                                                 HRESULT refusal = S_FALSE);

// A bare pin of either direction: every PinBase hook is scripted.
class ProbePin final : public PinBase {
 public:
  ProbePin(FilterBase* filter, CriticalSection* lock, const WCHAR* name, PIN_DIRECTION direction,
           fakes::SharedLog log, std::string object)
      : PinBase(filter, lock, nullptr, name, direction), probe(std::move(log), std::move(object)) {}

  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnRun(REFERENCE_TIME start) override;
  HRESULT CheckType(const AM_MEDIA_TYPE* type) override { return probe.CheckType(type); }
  HRESULT BreakConnection() override;
  HRESULT FinishConnection(IPin* receiver) override;
  HRESULT OfferType(int position, MediaType* type) override { return probe.OfferType(position, type); }

  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

  using PinBase::SegmentRate;
  using PinBase::SegmentStart;
  using PinBase::SegmentStop;
  // Overrides the type-list version, for the enumerator's out-of-step cases (0: the base's).
  LONG typeVersionOverride = 0;
  LONG TypeListVersion() override { return typeVersionOverride != 0 ? typeVersionOverride : PinBase::TypeListVersion(); }
  PinProbe probe;
};

// An output pin that sizes buffers by asking the allocator for exactly the request.
class ProbeOutputPin final : public OutputPinBase {
 public:
  ProbeOutputPin(FilterBase* filter, CriticalSection* lock, const WCHAR* name, fakes::SharedLog log,
                 std::string object)
      : OutputPinBase(filter, lock, nullptr, name), probe(std::move(log), std::move(object)) {}

  HRESULT CheckType(const AM_MEDIA_TYPE* type) override { return probe.CheckType(type); }
  HRESULT OfferType(int position, MediaType* type) override { return probe.OfferType(position, type); }
  HRESULT BreakConnection() override REQUIRES(StateLock(), peerCalls);
  HRESULT SizeBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT CreateAllocator(IMemAllocator** result) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }

  // The activation hooks as the filter calls them: with the state lock held.
  HRESULT Activate() {
    CriticalSectionLock lock(StateLock());
    return OnActivate();
  }
  HRESULT Deactivate() {
    CriticalSectionLock lock(StateLock());
    return OnDeactivate();
  }

  // Every request SizeBuffers was given, as it arrived.
  std::vector<ALLOCATOR_PROPERTIES> sizeRequests;
  // Answers of SizeBuffers that stand in for the allocator's (S_OK: ask the allocator).
  fakes::AnswerScript sizeBuffers;
  // When set, CreateAllocator hands this one out instead of creating a memory allocator.
  fakes::ComRef<IMemAllocator> ownAllocator;
  PinProbe probe;
};

class ProbeInputPin final : public InputPinBase {
 public:
  ProbeInputPin(FilterBase* filter, CriticalSection* lock, const WCHAR* name, fakes::SharedLog log,
                std::string object)
      : InputPinBase(filter, lock, nullptr, name), probe(std::move(log), std::move(object)) {}

  HRESULT CheckType(const AM_MEDIA_TYPE* type) override { return probe.CheckType(type); }
  HRESULT OfferType(int position, MediaType* type) override { return probe.OfferType(position, type); }
  HRESULT BreakConnection() override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override;

  // The deactivation hook as the filter calls it: with the state lock held.
  HRESULT Deactivate() {
    CriticalSectionLock lock(StateLock());
    return OnDeactivate();
  }

  PinProbe probe;
};

// A filter that owns the lock its pins share and the pins a test adds to it.
class TestFilter final : public FilterBase {
 public:
  // Creates the filter with its first reference held by the returned owner.
  static fakes::ComRef<IBaseFilter> Create(TestFilter** filter, IUnknown* outer = nullptr);

  LONG PinCount() override;
  PinBase* PinAt(LONG index) override;
  const FilterSetupData* SetupData() override { return setup; }

  template <class Pin, class... Args>
  Pin* AddPin(Args&&... args) {
    auto pin = std::make_unique<Pin>(this, &lock, std::forward<Args>(args)...);
    Pin* raw = pin.get();
    pins.push_back(std::move(pin));
    return raw;
  }

  // Counts the calls that reach this filter's Pause (Run goes through it from the stopped state).
  size_t pauseCalls = 0;
  HRESULT STDMETHODCALLTYPE Pause() override {
    ++pauseCalls;
    return FilterBase::Pause();
  }
  // Counts the calls of PinCount, which a state change makes once.
  size_t pinCountCalls = 0;
  // Overrides of PinVersion, for the enumerators' out-of-step cases (0: the base's).
  LONG pinVersionOverride = 0;
  LONG PinVersion() override { return pinVersionOverride != 0 ? pinVersionOverride : FilterBase::PinVersion(); }
  // Pins beyond the list that PinAt answers null for (PinCount includes them).
  LONG phantomPins = 0;
  const FilterSetupData* setup = nullptr;

 private:
  explicit TestFilter(IUnknown* outer);
  ~TestFilter() override;

  CriticalSection lock;
  std::vector<std::unique_ptr<PinBase>> pins;
};

// The count an object reports after one more AddRef and its Release.
ULONG RefCountOf(IUnknown* object);

// Connects `pin` as the receiving side to `peer` with a complete audio type, then clears the log:
// the pin is connected without `peer` knowing, so no reference cycle forms.
void ConnectReceiving(PinBase* pin, IPin* peer, const fakes::SharedLog& log);

// A complete type: audio, PCM, wave format, with a small format block.
fakes::MediaTypeValue AudioType(BYTE tag = 1);
fakes::MediaTypeValue VideoType(BYTE tag = 1);

}  // namespace fwtest
