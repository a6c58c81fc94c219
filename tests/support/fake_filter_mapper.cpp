#include "tests/support/fake_filter_mapper.h"

#include <cstdio>

namespace fakes {

namespace {

std::u16string Copy(LPCWSTR text) { return text == nullptr ? std::u16string() : std::u16string(text); }

std::string MeritText(DWORD merit) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(merit));
  return text;
}

}  // namespace

FakeFilterMapper::FakeFilterMapper(SharedLog log, std::string object) : log_(std::move(log)), object_(std::move(object)) {}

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
  const std::string args = NarrowText(name) + ", " + MeritText(merit);
  Keep(call, args);
  const HRESULT hr = registerFilter.Take();
  if (hr == S_OK) Hold(filter, "RegisterFilter(" + args + ")", true);
  return hr;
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
  const std::string args = NarrowText(name) + ", " + std::to_string(rendered) + ", " + std::to_string(output) + ", " +
                           std::to_string(zero) + ", " + std::to_string(many) + ", " + GuidText(connectsToFilter) +
                           ", " + NarrowText(connectsToPin);
  Keep(call, args);
  const HRESULT hr = registerPin.Take();
  if (hr == S_OK) Hold(filter, "RegisterPin(" + args + ")", false);
  return hr;
}

HRESULT FakeFilterMapper::RegisterPinType(CLSID filter, LPCWSTR pinName, CLSID majorType, CLSID subType) {
  MapperCall call;
  call.method = "RegisterPinType";
  call.filter = filter;
  call.name = Copy(pinName);
  call.majorType = majorType;
  call.subType = subType;
  const std::string args = NarrowText(pinName) + ", " + GuidText(majorType) + ", " + GuidText(subType);
  Keep(call, args);
  const HRESULT hr = registerPinType.Take();
  if (hr == S_OK) Hold(filter, "RegisterPinType(" + args + ")", false);
  return hr;
}

HRESULT FakeFilterMapper::UnregisterFilter(CLSID filter) {
  MapperCall call;
  call.method = "UnregisterFilter";
  call.filter = filter;
  Keep(call, "");
  const HRESULT hr = unregisterFilter.Take();
  return hr == S_OK ? Forget(filter) : hr;
}

HRESULT FakeFilterMapper::UnregisterFilterInstance(CLSID instance) {
  MapperCall call;
  call.method = "UnregisterFilterInstance";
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

void FakeFilterMapper::Hold(const CLSID& filter, const std::string& line, bool fresh) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!keeping_) return;
  std::vector<std::string>& entry = held_[GuidText(filter)];
  if (fresh) entry.clear();
  entry.push_back(line);
}

HRESULT FakeFilterMapper::Forget(const CLSID& filter) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!keeping_) return S_OK;
  return held_.erase(GuidText(filter)) == 1 ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

std::string FakeFilterMapper::Registrations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string text;
  for (const auto& entry : held_) {
    for (const std::string& line : entry.second) text += entry.first + " " + line + "\n";
  }
  return text;
}

std::vector<MapperCall> FakeFilterMapper::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

}  // namespace fakes
