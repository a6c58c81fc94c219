// Reading the module's own resources for the property pages: a string as wide text, and the size
// a dialog template takes on screen.
#pragma once

#include "platform/window.h"

constexpr int kResourceStringCapacity = 256;  // wide characters, terminator included

// The module the pages load their dialogs and strings from, and the platform identifier that
// decides how strings are loaded (wide only on VER_PLATFORM_WIN32_NT). The module gives both when
// it is loaded, before any page can exist; until then the module is null and strings are ANSI.
void SetPageResourceModule(HINSTANCE module, DWORD platformId);
HINSTANCE PageResourceModule();

// Loads string resource `id` into `buffer`; a missing string leaves it empty. Wide on NT; elsewhere
// through the ANSI function, converted with the process's ANSI code page. Returns `buffer`.
WCHAR* LoadResourceString(WCHAR (&buffer)[kResourceStringCapacity], UINT id);

// Creates dialog `resourceId` (low 16 bits) under the desktop with `dialogProc` and `initParam`,
// stores its window size in pixels in `size` and destroys it again. FALSE, with `size` untouched,
// when the dialog cannot be created.
BOOL MeasureDialog(DWORD resourceId, DLGPROC dialogProc, LPARAM initParam, SIZE* size);
