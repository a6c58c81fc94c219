// The old filter mapper (IFilterMapper): every call is recorded with its arguments copied by value,
// and the four register/unregister methods answer as scripted, keeping what a successful answer did
// in the mapper's store; the rest are not implemented.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow.h"
#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/mapper_store.h"

namespace fakes {

// One call; the fields the method does not take keep their defaults.
struct MapperCall {
  std::string method;
  CLSID filter = GUID_NULL;
  std::u16string name;  // filter name (RegisterFilter) or pin name (RegisterPin, RegisterPinType)
  DWORD merit = 0;
  BOOL rendered = FALSE;
  BOOL output = FALSE;
  BOOL zero = FALSE;
  BOOL many = FALSE;
  CLSID connectsToFilter = GUID_NULL;
  std::u16string connectsToPin;
  CLSID majorType = GUID_NULL;
  CLSID subType = GUID_NULL;
};

class FakeFilterMapper final : public IFilterMapper {
 public:
  // A mapper with a store of its own unless it is given one to share.
  explicit FakeFilterMapper(SharedLog log, std::string object = "mapper", SharedMapperStore store = nullptr);
  FakeFilterMapper(const FakeFilterMapper&) = delete;
  FakeFilterMapper& operator=(const FakeFilterMapper&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Logged without the filter's CLSID (it is in the record): "RegisterFilter(name, merit)",
  // "RegisterPin(name, rendered, output, zero, many, connectsToFilter, connectsToPin)",
  // "RegisterPinType(pin, major, sub)", "UnregisterFilter()".
  HRESULT STDMETHODCALLTYPE RegisterFilter(CLSID filter, LPCWSTR name, DWORD merit) override;
  HRESULT STDMETHODCALLTYPE RegisterFilterInstance(CLSID filter, LPCWSTR name, CLSID* instance) override;
  HRESULT STDMETHODCALLTYPE RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero, BOOL many,
                                        CLSID connectsToFilter, LPCWSTR connectsToPin) override;
  HRESULT STDMETHODCALLTYPE RegisterPinType(CLSID filter, LPCWSTR pinName, CLSID majorType, CLSID subType) override;
  HRESULT STDMETHODCALLTYPE UnregisterFilter(CLSID filter) override;
  HRESULT STDMETHODCALLTYPE UnregisterFilterInstance(CLSID instance) override;
  HRESULT STDMETHODCALLTYPE UnregisterPin(CLSID filter, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumRegFilters** enumerator, DWORD merit, BOOL inputNeeded,
                                                CLSID inMajor, CLSID inSub, BOOL render, BOOL outputNeeded,
                                                CLSID outMajor, CLSID outSub) override;

  AnswerScript registerFilter;
  AnswerScript registerPin;
  AnswerScript registerPinType;
  AnswerScript unregisterFilter;

  std::vector<MapperCall> Calls() const;
  ULONG RefCount() const { return refs_.Current(); }
  const SharedMapperStore& Store() const { return store_; }

  // From this call on UnregisterFilter of a filter the store does not hold answers
  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), as a real mapper does.
  void KeepRegistrations();
  // What the store holds, as RegistrationsText writes it.
  std::string Registrations() const;

 private:
  ~FakeFilterMapper() = default;
  void Keep(const MapperCall& call, const std::string& args);

  const SharedLog log_;
  const std::string object_;
  const SharedMapperStore store_;
  FakeRefCount refs_;
  mutable std::mutex mutex_;
  std::vector<MapperCall> calls_;  // guarded by mutex_
  bool keeping_ = false;           // guarded by mutex_
};

}  // namespace fakes
