// The module-wide state the page reads. The module's entry code defines both and writes them once
// at load (DllMain), before any page can exist.
#pragma once

#include "platform/platform_types.h"

// The module's own handle: dialogs and string resources are loaded from it.
extern HINSTANCE ModuleInstance;
// As the version query reports it; strings are loaded wide only on VER_PLATFORM_WIN32_NT.
extern DWORD PlatformId;
