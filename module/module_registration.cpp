#include "module/module_registration.h"

#include "framework/com_ref.h"
#include "framework/filter_setup_data.h"
#include "module/server_registration.h"
#include "platform/dshow.h"
#include "platform/kernel.h"

namespace {

// Hands every row with setup data to the mapper, in table order, and stops at the first failure.
// Rows without setup data leave `result` (the mapper's creation result, a success) as it is.
template <class Mapper, class Walk>
HRESULT WalkRows(const ServerTable& table, Mapper* mapper, Walk walk, BOOL registering, HRESULT result) {
  for (int i = 0; i < table.RowCount(); ++i) {
    const ServerRow row = table.Row(i);
    if (row.setup == nullptr) continue;
    result = walk(row.setup, mapper, registering);
    if (FAILED(result)) return result;
  }
  return result;
}

HRESULT UpdateFilterMapper(const ServerTable& table, BOOL registering) {
  ComRef<IFilterMapper2> mapper2;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                mapper2.put_void());
  if (SUCCEEDED(hr) && mapper2 != nullptr) return WalkRows(table, mapper2.get(), RegisterWithFilterMapper2, registering, hr);
  ComRef<IFilterMapper> mapper;
  hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper, mapper.put_void());
  if (FAILED(hr)) return hr;
  if (mapper == nullptr) return E_NOINTERFACE;  // a success without an object
  return WalkRows(table, mapper.get(), RegisterWithFilterMapper, registering, hr);
}

}  // namespace

HRESULT RegisterModule(const ServerTable& table, BOOL registering) {
  WCHAR path[MAX_PATH];
  HRESULT hr = ReadModulePath(table.Module(), path);
  if (FAILED(hr)) return hr;

  if (registering) {
    hr = UpdateServerKeys(table, path, TRUE);
    if (FAILED(hr)) return hr;
  }

  // Only an initialisation of our own is undone: when the calling thread already lives in a
  // multithreaded apartment, CoInitialize refuses and an unmatched CoUninitialize would take the
  // caller's apartment away.
  const HRESULT initialised = CoInitialize(nullptr);
  hr = UpdateFilterMapper(table, registering);
  CoFreeUnusedLibraries();
  if (SUCCEEDED(initialised)) CoUninitialize();

  if (FAILED(hr)) return hr;
  if (!registering) return UpdateServerKeys(table, path, FALSE);
  return hr;
}
