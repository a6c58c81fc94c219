#include "page/dialog_resources.h"

#include "page/page_module_state.h"
#include "platform/kernel.h"

WCHAR* LoadResourceString(WCHAR (&buffer)[kResourceStringCapacity], UINT id) {
  buffer[0] = u'\0';
  if (PlatformId == VER_PLATFORM_WIN32_NT) {
    LoadStringW(ModuleInstance, id, buffer, kResourceStringCapacity);
    return buffer;
  }
  char ansi[kResourceStringCapacity];
  const int length = LoadStringA(ModuleInstance, id, ansi, kResourceStringCapacity);
  // The text and its terminator: at most the whole ANSI buffer, which always fits the wide one.
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, ansi, length + 1, buffer, kResourceStringCapacity);
  return buffer;
}

BOOL MeasureDialog(DWORD resourceId, DLGPROC dialogProc, LPARAM initParam, SIZE* size) {
  const HWND dialog = CreateDialogParamA(ModuleInstance, MakeIntResourceA(resourceId), GetDesktopWindow(),
                                         dialogProc, initParam);
  if (dialog == nullptr) return FALSE;
  RECT rect{};
  GetWindowRect(dialog, &rect);
  size->cx = rect.right - rect.left;
  size->cy = rect.bottom - rect.top;
  DestroyWindow(dialog);
  return TRUE;
}
