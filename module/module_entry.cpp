#include "module/module_entry.h"

#include "framework/live_object_counter.h"
#include "module/class_factory.h"
#include "module/module_state.h"
#include "platform/heap.h"

void AttachModule(HINSTANCE instance, const FactoryTemplate* rows, int rowCount) {
  DisableThreadLibraryCalls(instance);
  PlatformId = VER_PLATFORM_WIN32_WINDOWS;
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  if (GetVersionExA(&version)) PlatformId = version.dwPlatformId;
  ModuleInstance = instance;
  for (int i = 0; i < rowCount; ++i)
    if (rows[i].init != nullptr) rows[i].init(TRUE, rows[i].classId);
}

void DetachModule(const FactoryTemplate* rows, int rowCount) {
  for (int i = 0; i < rowCount; ++i)
    if (rows[i].init != nullptr) rows[i].init(FALSE, rows[i].classId);
}

HRESULT GetClassObject(const FactoryTemplate* rows, int rowCount, REFCLSID classId, REFIID iid, void** object) {
  // COM never passes a null out pointer, but a careless direct caller must not crash the host.
  if (object == nullptr) return E_POINTER;
  if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
  const FactoryTemplate* row = nullptr;
  for (int i = 0; i < rowCount && row == nullptr; ++i)
    if (*rows[i].classId == classId) row = &rows[i];
  if (row == nullptr) return CLASS_E_CLASSNOTAVAILABLE;

  ClassFactory* factory = NewObject<ClassFactory>(row);
  *object = static_cast<IClassFactory*>(factory);
  if (factory == nullptr) return E_OUTOFMEMORY;
  factory->AddRef();
  return S_OK;
}

HRESULT CanUnloadModule() {
  if (ModuleLockCount.load(std::memory_order_relaxed) > 0) return S_FALSE;
  return LiveObjectCounter::LiveObjects() != 0 ? S_FALSE : S_OK;
}
