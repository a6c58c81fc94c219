#include "page/dialog_resources.h"

#include "platform/kernel.h"

namespace {
// Written by the module at load, before any page exists; read by the pages afterwards.
HINSTANCE resourceModule = nullptr;
DWORD resourcePlatformId = VER_PLATFORM_WIN32_WINDOWS;
}  // namespace

void SetPageResourceModule(HINSTANCE module, DWORD platformId) {
  resourceModule = module;
  resourcePlatformId = platformId;
}

HINSTANCE PageResourceModule() { return resourceModule; }

WCHAR* LoadResourceString(WCHAR (&buffer)[kResourceStringCapacity], UINT id) {
  buffer[0] = u'\0';
  if (resourcePlatformId == VER_PLATFORM_WIN32_NT) {
    LoadStringW(resourceModule, id, buffer, kResourceStringCapacity);
    return buffer;
  }
  char ansi[kResourceStringCapacity];
  const int length = LoadStringA(resourceModule, id, ansi, kResourceStringCapacity);
  // The text and its terminator: at most the whole ANSI buffer, which always fits the wide one.
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, ansi, length + 1, buffer, kResourceStringCapacity);
  return buffer;
}

BOOL MeasureDialog(DWORD resourceId, DLGPROC dialogProc, LPARAM initParam, SIZE* size) {
  const HWND dialog = CreateDialogParamA(resourceModule, MakeIntResourceA(resourceId), GetDesktopWindow(),
                                         dialogProc, initParam);
  if (dialog == nullptr) return FALSE;
  RECT rect{};
  GetWindowRect(dialog, &rect);
  size->cx = rect.right - rect.left;
  size->cy = rect.bottom - rect.top;
  DestroyWindow(dialog);
  return TRUE;
}
