// The filter mapper of the second generation (IFilterMapper2): UnregisterFilter and RegisterFilter
// answer as scripted and are recorded with everything they were given, the whole REGFILTER2 with
// its pins and media types copied by value; what they did with a successful answer is kept in the
// mapper's store. CreateCategory and EnumMatchingFilters are not implemented.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dshow.h"
#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/mapper_store.h"

namespace fakes {

// A GUID pointer's target, or nothing for a null pointer.
using GuidSlot = std::optional<GUID>;
using TextSlot = std::optional<std::u16string>;

struct RecordedPinType {
  GuidSlot majorType;
  GuidSlot subType;
};

// A pin of either registration version; the fields of the other version keep their defaults.
struct RecordedPin {
  // Version 1 (REGFILTERPINS).
  TextSlot name;
  BOOL rendered = FALSE;
  BOOL output = FALSE;
  BOOL zero = FALSE;
  BOOL many = FALSE;
  GuidSlot connectsToFilter;
  TextSlot connectsToPin;
  // Version 2 (REGFILTERPINS2).
  DWORD flags = 0;
  UINT instances = 0;
  GuidSlot category;
  // Both.
  std::vector<RecordedPinType> types;
};

struct RecordedRegistration {
  DWORD version = 0;
  DWORD merit = 0;
  std::vector<RecordedPin> pins;
};

struct Mapper2Call {
  std::string method;
  CLSID filter = GUID_NULL;
  GuidSlot category;
  TextSlot instance;
  std::u16string name;               // RegisterFilter
  bool monikerRequested = false;     // RegisterFilter was given a moniker out-parameter
  std::optional<RecordedRegistration> registration;  // RegisterFilter with a REGFILTER2
};

class FakeFilterMapper2 final : public IFilterMapper2 {
 public:
  // A mapper with a store of its own unless it is given one to share.
  explicit FakeFilterMapper2(SharedLog log, std::string object = "mapper2", SharedMapperStore store = nullptr);
  FakeFilterMapper2(const FakeFilterMapper2&) = delete;
  FakeFilterMapper2& operator=(const FakeFilterMapper2&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID category, DWORD categoryMerit, LPCWSTR description) override;
  // Logged as "UnregisterFilter(category, instance)" with "null" for null pointers.
  HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) override;
  // Logged as "RegisterFilter(name, category, instance, version, merit, pins)"; a requested moniker
  // is answered with null.
  HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                           LPCOLESTR instance, const REGFILTER2* registration) override;
  HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumMoniker** enumerator, DWORD flags, BOOL exactMatch, DWORD merit,
                                                BOOL inputNeeded, DWORD inputTypeCount, const GUID* inputTypes,
                                                const REGPINMEDIUM* inputMedium, const CLSID* inputPinCategory,
                                                BOOL render, BOOL outputNeeded, DWORD outputTypeCount,
                                                const GUID* outputTypes, const REGPINMEDIUM* outputMedium,
                                                const CLSID* outputPinCategory) override;

  AnswerScript unregisterFilter;
  AnswerScript registerFilter;

  std::vector<Mapper2Call> Calls() const;
  ULONG RefCount() const { return refs_.Current(); }
  const SharedMapperStore& Store() const { return store_; }

  // From this call on UnregisterFilter of a filter the store does not hold answers
  // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), as a real mapper does.
  void KeepRegistrations();
  // What the store holds, as RegistrationsText writes it.
  std::string Registrations() const;

 private:
  ~FakeFilterMapper2() = default;

  const SharedLog log_;
  const std::string object_;
  const SharedMapperStore store_;
  FakeRefCount refs_;
  mutable std::mutex mutex_;
  std::vector<Mapper2Call> calls_;  // guarded by mutex_
  bool keeping_ = false;            // guarded by mutex_
};

}  // namespace fakes
