/*
 * Copies a registration's arguments into a MapperCall, records and logs it, and only then takes
 * the scripted answer. A success is carried into the mapper store; a failure leaves the store
 * alone but stays in Calls(). Pins and pin types are appended under their filter's CLSID, the same
 * key RegisterFilter enters. The store may be shared, while the list of calls belongs to this
 * mapper and is guarded by mutex_.
 */
#include "tests/support/fake_filter_mapper.h"

#include <cstdio>

namespace fakes {

namespace {

// The std::u16string constructor can't take a null pointer, so null becomes an empty name and the
// record doesn't tell the two apart.
std::u16string Copy(LPCWSTR text) { return text == nullptr ? std::u16string() : std::u16string(text); }

std::string MeritText(DWORD merit) {
  char text[16];
  // Eight digits with leading zeros: 0x600000 is written as "0x00600000", 10 characters, which
  // leaves room for the terminator.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(merit));
  return text;
}

}  // namespace

FakeFilterMapper::FakeFilterMapper(SharedLog log, std::string object, SharedMapperStore store)
    : log_(std::move(log)), object_(std::move(object)), store_(store != nullptr ? std::move(store) : NewMapperStore()) {}

HRESULT FakeFilterMapper::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IFilterMapper) {
    *object = static_cast<IFilterMapper*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeFilterMapper::AddRef() { return refs_.Add(); }

ULONG FakeFilterMapper::Release() {
  ULONG count = refs_.Drop();
  if (count == 0) delete this;
  return count;
}

// Adds the call to calls_ before logging it, so a thread that sees the log line finds the record
// too. The lock is dropped before the log is called.
void FakeFilterMapper::Keep(const MapperCall& call, const std::string& args) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  log_->Record(object_, call.method, args);
}

HRESULT FakeFilterMapper::RegisterFilter(CLSID filter, LPCWSTR name, DWORD merit) {
  MapperCall call;
  call.method = "RegisterFilter";
  call.filter = filter;
  call.name = Copy(name);
  call.merit = merit;
  Keep(call, NarrowText(name) + ", " + MeritText(merit));
  const HRESULT answer = registerFilter.Take();
  // Any success code counts, S_FALSE included, and the store is filled whether or not
  // KeepRegistrations was called.
  if (SUCCEEDED(answer)) store_->Enter(filter, FilterLine(name, merit));
  return answer;
}

HRESULT FakeFilterMapper::RegisterFilterInstance(CLSID filter, LPCWSTR name, CLSID*) {
  MapperCall call;
  call.method = "RegisterFilterInstance";
  call.filter = filter;
  call.name = Copy(name);
  Keep(call, NarrowText(name));
  return E_NOTIMPL;
}

HRESULT FakeFilterMapper::RegisterPin(CLSID filter, LPCWSTR name, BOOL rendered, BOOL output, BOOL zero, BOOL many,
                                      CLSID connectsToFilter, LPCWSTR connectsToPin) {
  MapperCall call;
  call.method = "RegisterPin";
  call.filter = filter;
  call.name = Copy(name);
  call.rendered = rendered;
  call.output = output;
  call.zero = zero;
  call.many = many;
  call.connectsToFilter = connectsToFilter;
  call.connectsToPin = Copy(connectsToPin);
  // BOOLs are logged as integers: an output pin named "Out" with the other flags FALSE starts
  // "Out, 0, 1, 0, 0, ".
  Keep(call, NarrowText(name) + ", " + std::to_string(rendered) + ", " + std::to_string(output) + ", " +
                 std::to_string(zero) + ", " + std::to_string(many) + ", " + GuidText(connectsToFilter) + ", " +
                 NarrowText(connectsToPin));
  const HRESULT answer = registerPin.Take();
  if (SUCCEEDED(answer)) store_->Append(filter, PinLine(name, rendered, output, zero, many, &connectsToFilter, connectsToPin));
  return answer;
}

HRESULT FakeFilterMapper::RegisterPinType(CLSID filter, LPCWSTR pinName, CLSID majorType, CLSID subType) {
  MapperCall call;
  call.method = "RegisterPinType";
  call.filter = filter;
  call.name = Copy(pinName);
  call.majorType = majorType;
  call.subType = subType;
  Keep(call, NarrowText(pinName) + ", " + GuidText(majorType) + ", " + GuidText(subType));
  const HRESULT answer = registerPinType.Take();
  if (SUCCEEDED(answer)) store_->Append(filter, PinTypeLine(pinName, &majorType, &subType));
  return answer;
}

HRESULT FakeFilterMapper::UnregisterFilter(CLSID filter) {
  MapperCall call;
  call.method = "UnregisterFilter";
  call.filter = filter;
  Keep(call, "");
  const HRESULT answer = unregisterFilter.Take();
  if (FAILED(answer)) return answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The scripted success is already used up here, even though 0x80070002 replaces it for a
    // filter the store lacks. Until KeepRegistrations is called, the same request returns the
    // script's answer.
    if (keeping_ && !store_->Holds(filter)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  store_->Remove(filter);
  return answer;
}

HRESULT FakeFilterMapper::UnregisterFilterInstance(CLSID instance) {
  MapperCall call;
  call.method = "UnregisterFilterInstance";
  // The instance's CLSID goes into the filter field, as MapperCall has no separate one for it.
  call.filter = instance;
  Keep(call, "");
  return E_NOTIMPL;
}

HRESULT FakeFilterMapper::UnregisterPin(CLSID filter, LPCWSTR name) {
  MapperCall call;
  call.method = "UnregisterPin";
  call.filter = filter;
  call.name = Copy(name);
  Keep(call, NarrowText(name));
  return E_NOTIMPL;
}

HRESULT FakeFilterMapper::EnumMatchingFilters(IEnumRegFilters** enumerator, DWORD, BOOL, CLSID, CLSID, BOOL, BOOL,
                                              CLSID, CLSID) {
  // The search criteria aren't kept: the record carries just the method name.
  if (enumerator != nullptr) *enumerator = nullptr;
  MapperCall call;
  call.method = "EnumMatchingFilters";
  Keep(call, "");
  return E_NOTIMPL;
}

void FakeFilterMapper::KeepRegistrations() {
  std::lock_guard<std::mutex> lock(mutex_);
  keeping_ = true;
}

// Covers the whole store, so with a shared one the text can include entries made through another
// mapper.
std::string FakeFilterMapper::Registrations() const { return RegistrationsText(*store_); }

std::vector<MapperCall> FakeFilterMapper::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

}  // namespace fakes
