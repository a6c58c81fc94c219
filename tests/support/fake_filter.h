// A minimal filter to own fake pins: it answers QueryFilterInfo, GetClassID and GetState, keeps the
// graph it joined (without a reference, as filters do) and the clock it was given (with one), and
// logs every call. It has no pins of its own: EnumPins is not implemented and FindPin finds nothing.
#pragma once

#include <mutex>
#include <string>

#include "platform/dshow.h"
#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"

namespace fakes {

class FakeFilter final : public IBaseFilter {
 public:
  FakeFilter(SharedLog log, std::string object = "filter", std::u16string name = u"Fake Filter",
             CLSID classId = GUID_NULL);
  FakeFilter(const FakeFilter&) = delete;
  FakeFilter& operator=(const FakeFilter&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** enumerator) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) override;

  // A failing answer leaves the state unchanged.
  AnswerScript stop;
  AnswerScript pause;
  AnswerScript run;

  FILTER_STATE State() const;
  IFilterGraph* Graph() const;  // no reference
  ULONG RefCount() const { return refs_.Current(); }

 private:
  ~FakeFilter();
  HRESULT Change(AnswerScript& script, FILTER_STATE next);

  const SharedLog log_;
  const std::string object_;
  const CLSID classId_;
  FakeRefCount refs_;
  mutable std::mutex mutex_;
  // All guarded by mutex_.
  std::u16string name_;
  FILTER_STATE state_ = State_Stopped;
  IFilterGraph* graph_ = nullptr;     // no reference: the graph owns the filter
  IReferenceClock* clock_ = nullptr;  // one reference while set
};

}  // namespace fakes
