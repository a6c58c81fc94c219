// The module state the page reads, as the module's entry code would set it at load: the test
// program stands in for the module, so its own resources are the module's.
#include "page/page_module_state.h"
#include "platform/kernel.h"

HINSTANCE ModuleInstance = GetModuleHandleA(nullptr);
DWORD PlatformId = VER_PLATFORM_WIN32_NT;
