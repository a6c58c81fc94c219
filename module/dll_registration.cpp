#include "module/dll_registration.h"

#include "module/module_registration.h"

extern "C" HRESULT STDMETHODCALLTYPE DllRegisterServer() { return RegisterModule(ModuleServerTable(), TRUE); }

extern "C" HRESULT STDMETHODCALLTYPE DllUnregisterServer() { return RegisterModule(ModuleServerTable(), FALSE); }
