#include "module/module_state.h"

HINSTANCE ModuleInstance = nullptr;
DWORD PlatformId = VER_PLATFORM_WIN32_WINDOWS;
std::atomic<LONG> ModuleLockCount{0};
