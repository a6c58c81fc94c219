// The hosted build has no window system: a dialog cannot be created, and every call on a window
// handle fails the way Win32 fails it for a handle that names no window. String resources come
// from a table that tests and tools fill (hosted_resources.h).
#include <map>
#include <string>

#include "platform/hosted/hosted_mutex.h"
#include "platform/hosted/hosted_resources.h"
#include "platform/window.h"

namespace {
hosted::HostedMutex stringsMutex;
std::map<uint32_t, std::u16string> strings GUARDED_BY(stringsMutex);

// The string's text, or false when it does not exist.
bool FindString(uint32_t id, std::u16string& text) {
  hosted::HostedLock lock(stringsMutex);
  const auto found = strings.find(id);
  if (found == strings.end()) return false;
  text = found->second;
  return true;
}
}  // namespace

namespace hosted {
void SetStringResource(uint32_t id, const std::u16string& text) {
  hosted::HostedLock lock(stringsMutex);
  strings[id] = text;
}
void ClearStringResources() {
  hosted::HostedLock lock(stringsMutex);
  strings.clear();
}
}  // namespace hosted

extern "C" {

HWND WINAPI CreateDialogParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) { return nullptr; }
BOOL WINAPI DestroyWindow(HWND) { return FALSE; }
HWND WINAPI GetDesktopWindow() { return nullptr; }
LONG WINAPI GetWindowLongA(HWND, int) { return 0; }
LONG WINAPI SetWindowLongA(HWND, int, LONG) { return 0; }
LONG_PTR WINAPI GetWindowLongPtrA(HWND, int) { return 0; }
LONG_PTR WINAPI SetWindowLongPtrA(HWND, int, LONG_PTR) { return 0; }
BOOL WINAPI ShowWindow(HWND, int) { return FALSE; }
BOOL WINAPI InvalidateRect(HWND, const RECT*, BOOL) { return FALSE; }
BOOL WINAPI MoveWindow(HWND, int, int, int, int, BOOL) { return FALSE; }
BOOL WINAPI GetWindowRect(HWND, RECT*) { return FALSE; }
LRESULT WINAPI DefWindowProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT WINAPI SendDlgItemMessageA(HWND, int, UINT, WPARAM, LPARAM) { return 0; }

// As on Windows: at most capacity - 1 characters and a terminator, the count copied returned.
int WINAPI LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int capacity) {
  std::u16string text;
  if (buffer == nullptr || capacity <= 0 || !FindString(id, text)) return 0;
  const size_t count = text.size() < static_cast<size_t>(capacity - 1) ? text.size() : capacity - 1;
  text.copy(buffer, count);
  buffer[count] = u'\0';
  return static_cast<int>(count);
}

// The hosted ANSI code page is Latin-1; a character beyond it becomes '?'.
int WINAPI LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int capacity) {
  std::u16string text;
  if (buffer == nullptr || capacity <= 0 || !FindString(id, text)) return 0;
  const size_t count = text.size() < static_cast<size_t>(capacity - 1) ? text.size() : capacity - 1;
  for (size_t i = 0; i < count; ++i) buffer[i] = text[i] > 0xFF ? '?' : static_cast<char>(text[i]);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

}  // extern "C"
