/*
 * Keeps a by-value record of each UnregisterFilter and RegisterFilter call, logs it, then takes
 * the scripted answer; the mapper store changes only when that answer is a success. A test
 * therefore has two views: Calls() gives the raw arguments whatever the answer was, and
 * Registrations() gives the state the successful calls left behind. mutex_ guards the call list
 * and the keeping_ flag and is released before a call is logged or its answer taken.
 */
#include "tests/support/fake_filter_mapper2.h"

#include <cstdio>

namespace fakes {

namespace {

// The optional keeps a null pointer distinct from a pointer to GUID_NULL, and the copy lets the
// record outlive the caller's GUID.
GuidSlot Slot(const GUID* guid) { return guid == nullptr ? GuidSlot() : GuidSlot(*guid); }
TextSlot Slot(const WCHAR* text) { return text == nullptr ? TextSlot() : TextSlot(std::u16string(text)); }

std::string SlotText(const GuidSlot& guid) { return guid ? GuidText(*guid) : "null"; }
std::string SlotText(const TextSlot& text) { return text ? NarrowText(text->c_str()) : "null"; }

// A null array counts as empty whatever count says: count 2 with null types copies nothing.
std::vector<RecordedPinType> CopyTypes(UINT count, const REGPINTYPES* types) {
  std::vector<RecordedPinType> copies;
  for (UINT i = 0; types != nullptr && i < count; ++i) {
    copies.push_back({Slot(types[i].clsMajorType), Slot(types[i].clsMinorType)});
  }
  return copies;
}

// dwVersion decides which pin array is read, because the two versions lay out their pins
// differently. A version other than 1 or 2 is recorded with its version and merit but no pins.
RecordedRegistration CopyRegistration(const REGFILTER2& registration) {
  RecordedRegistration copy;
  copy.version = registration.dwVersion;
  copy.merit = registration.dwMerit;
  if (registration.dwVersion == 1) {
    for (ULONG i = 0; registration.rgPins != nullptr && i < registration.cPins; ++i) {
      const REGFILTERPINS& pin = registration.rgPins[i];
      RecordedPin recorded;
      recorded.name = Slot(pin.strName);
      recorded.rendered = pin.bRendered;
      recorded.output = pin.bOutput;
      recorded.zero = pin.bZero;
      recorded.many = pin.bMany;
      recorded.connectsToFilter = Slot(pin.clsConnectsToFilter);
      recorded.connectsToPin = Slot(pin.strConnectsToPin);
      recorded.types = CopyTypes(pin.nMediaTypes, pin.lpMediaType);
      copy.pins.push_back(recorded);
    }
  } else if (registration.dwVersion == 2) {
    for (ULONG i = 0; registration.rgPins2 != nullptr && i < registration.cPins2; ++i) {
      const REGFILTERPINS2& pin = registration.rgPins2[i];
      RecordedPin recorded;
      recorded.flags = pin.dwFlags;
      recorded.instances = pin.cInstances;
      recorded.category = Slot(pin.clsPinCategory);
      recorded.types = CopyTypes(pin.nMediaTypes, pin.lpMediaType);
      copy.pins.push_back(recorded);
    }
  }
  return copy;
}

// The store's form of a version 1 registration; a version 2 one keeps only its filter line.
void KeepRegistration(MapperStore& store, REFCLSID filter, LPCWSTR name, const REGFILTER2* registration) {
  store.Enter(filter, FilterLine(name, registration != nullptr ? registration->dwMerit : 0));
  // The order of these tests matters: the pointer is checked before dwVersion is read, and
  // dwVersion before rgPins, which has meaning for version 1 only.
  if (registration == nullptr || registration->dwVersion != 1 || registration->rgPins == nullptr) return;
  for (ULONG i = 0; i < registration->cPins; ++i) {
    const REGFILTERPINS& pin = registration->rgPins[i];
    store.Append(filter, PinLine(pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                                 pin.clsConnectsToFilter, pin.strConnectsToPin));
    // Type lines follow their pin's line and repeat its name, so a pin with two types makes three
    // Append calls.
    for (UINT t = 0; pin.lpMediaType != nullptr && t < pin.nMediaTypes; ++t) {
      store.Append(filter, PinTypeLine(pin.strName, pin.lpMediaType[t].clsMajorType, pin.lpMediaType[t].clsMinorType));
    }
  }
}

}  // namespace

FakeFilterMapper2::FakeFilterMapper2(SharedLog log, std::string object, SharedMapperStore store)
    : log_(std::move(log)), object_(std::move(object)), store_(store != nullptr ? std::move(store) : NewMapperStore()) {}

HRESULT FakeFilterMapper2::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IFilterMapper2) {
    *object = static_cast<IFilterMapper2*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeFilterMapper2::AddRef() { return refs_.Add(); }

ULONG FakeFilterMapper2::Release() {
  // The count is held in a local because refs_ is gone once the object has deleted itself.
  ULONG count = refs_.Drop();
  if (count == 0) delete this;
  return count;
}

HRESULT FakeFilterMapper2::CreateCategory(REFCLSID, DWORD, LPCWSTR description) {
  log_->Record(object_, "CreateCategory", NarrowText(description));
  return E_NOTIMPL;
}

// The call is recorded before anything can fail. Category and instance go into the record and the
// log only; the store is searched and changed by filter alone.
HRESULT FakeFilterMapper2::UnregisterFilter(const CLSID* category, LPCOLESTR instance, REFCLSID filter) {
  Mapper2Call call;
  call.method = "UnregisterFilter";
  call.filter = filter;
  call.category = Slot(category);
  call.instance = Slot(instance);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  log_->Record(object_, call.method, SlotText(call.category) + ", " + SlotText(call.instance));
  // A scripted failure takes precedence over the file-not-found answer and leaves the store
  // untouched.
  const HRESULT answer = unregisterFilter.Take();
  if (FAILED(answer)) return answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Before KeepRegistrations is called, a filter the store lacks still gets the scripted
    // success.
    if (keeping_ && !store_->Holds(filter)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  store_->Remove(filter);
  return answer;
}

HRESULT FakeFilterMapper2::RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker, const CLSID* category,
                                          LPCOLESTR instance, const REGFILTER2* registration) {
  Mapper2Call call;
  call.method = "RegisterFilter";
  call.filter = filter;
  call.name = name == nullptr ? std::u16string() : std::u16string(name);
  call.monikerRequested = moniker != nullptr;
  call.category = Slot(category);
  call.instance = Slot(instance);
  if (registration != nullptr) call.registration = CopyRegistration(*registration);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  std::string args = NarrowText(name) + ", " + SlotText(call.category) + ", " + SlotText(call.instance);
  if (call.registration) {
    // "0x" and eight hex digits take ten characters plus the terminator, so 16 is enough.
    char merit[16];
    std::snprintf(merit, sizeof merit, "0x%08X", static_cast<unsigned>(call.registration->merit));
    // The last number is the count of pins copied, not the count claimed: a null pin array logs 0
    // even if cPins is 3.
    args += ", " + std::to_string(call.registration->version) + ", " + merit + ", " +
            std::to_string(call.registration->pins.size());
  } else {
    args += ", null";
  }
  log_->Record(object_, call.method, args);
  // Cleared before the answer is taken, so a failing call also leaves the caller with null.
  if (moniker != nullptr) *moniker = nullptr;
  const HRESULT answer = registerFilter.Take();
  if (SUCCEEDED(answer)) KeepRegistration(*store_, filter, name, registration);
  return answer;
}

HRESULT FakeFilterMapper2::EnumMatchingFilters(IEnumMoniker** enumerator, DWORD, BOOL, DWORD, BOOL, DWORD,
                                               const GUID*, const REGPINMEDIUM*, const CLSID*, BOOL, BOOL, DWORD,
                                               const GUID*, const REGPINMEDIUM*, const CLSID*) {
  if (enumerator != nullptr) *enumerator = nullptr;
  log_->Record(object_, "EnumMatchingFilters");
  return E_NOTIMPL;
}

// Affects unregistering only; successful registrations reach the store with or without it. Nothing
// switches it off again.
void FakeFilterMapper2::KeepRegistrations() {
  std::lock_guard<std::mutex> lock(mutex_);
  keeping_ = true;
}

std::string FakeFilterMapper2::Registrations() const { return RegistrationsText(*store_); }

std::vector<Mapper2Call> FakeFilterMapper2::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

}  // namespace fakes
