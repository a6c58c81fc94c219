// The module's self-registration exports, called by registration tools: they register and
// unregister the module's own class table, ModuleServerTable().
#pragma once

#include "platform/platform_types.h"

extern "C" HRESULT STDMETHODCALLTYPE DllRegisterServer();
extern "C" HRESULT STDMETHODCALLTYPE DllUnregisterServer();
