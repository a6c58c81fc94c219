// The exported entry points over the module's own class table.
#include "module/factory_templates.h"
#include "module/module_entry.h"
#include "module/module_state.h"
#include "page/dialog_resources.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    AttachModule(instance, FactoryTemplates, FactoryTemplateCount);
    // The property pages load their dialogs and strings from this module.
    SetPageResourceModule(ModuleInstance, PlatformId);
  } else if (reason == DLL_PROCESS_DETACH) {
    DetachModule(FactoryTemplates, FactoryTemplateCount);
  }
  return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** object) {
  return GetClassObject(FactoryTemplates, FactoryTemplateCount, classId, iid, object);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return CanUnloadModule(); }
