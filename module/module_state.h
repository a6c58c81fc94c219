// State of the loaded module, one instance per process: the module handle and the platform
// identifier that DllMain records at load, and the lock count that clients change through
// IClassFactory::LockServer.
#pragma once

#include <atomic>

#include "platform/kernel.h"

// Written once by DllMain at process attach, before any other entry point can run; read afterwards
// by registration (the module path). DllMain hands it to the property pages (dialogs, strings).
extern HINSTANCE ModuleInstance;
// VER_PLATFORM_WIN32_WINDOWS unless the version query answered otherwise at load; handed to the
// property pages with ModuleInstance, which load their strings through the wide function only when
// it is VER_PLATFORM_WIN32_NT. Written like ModuleInstance.
extern DWORD PlatformId;
// Changed by LockServer on any client thread, read by DllCanUnloadNow on any thread. No floor at 0:
// an unbalanced unlock leaves it negative, which counts as unlocked.
extern std::atomic<LONG> ModuleLockCount;
