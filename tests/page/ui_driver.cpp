// The ui tests' hands and eyes, written against the Windows SDK like any client program. Nothing
// of the module is included here.
#include "tests/page/ui_driver.h"

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <olectl.h>

#include <cstring>
#include <mutex>

namespace uidriver {
namespace {

HWND H(Window window) { return static_cast<HWND>(window); }

constexpr char kHostClass[] = "VelmoraPageHost";

// Default handling is enough for a host. WM_DESTROY posts no quit message here, so the thread can
// go on pumping and create another host afterwards.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM first, LPARAM second) {
  return DefWindowProcA(window, message, first, second);
}

// Copies unit by unit, since wchar_t has 16 bits on Windows and surrogate pairs pass through
// unchanged. A null pointer gives an empty string.
std::u16string WideToU16(const wchar_t* text) {
  std::u16string result;
  for (; text != nullptr && *text != L'\0'; ++text) result.push_back(static_cast<char16_t>(*text));
  return result;
}

// A string or ordinal field of a dialog template; advances `cursor` past it.
void ReadNameOrOrdinal(const WORD*& cursor, uint16_t& ordinal, std::u16string& name) {
  ordinal = 0;
  name.clear();
  // The field takes one of three forms: 0xFFFF followed by an ordinal, a zero-terminated string,
  // or a single zero word when it is absent. The words FFFF 0080 give ordinal 0x80 and move the
  // cursor by two.
  if (*cursor == 0xFFFF) {
    ordinal = cursor[1];
    cursor += 2;
    return;
  }
  while (*cursor != 0) name.push_back(static_cast<char16_t>(*cursor++));
  // Steps over the terminator. For an absent field that zero is the whole field, and both outputs
  // stay empty.
  ++cursor;
}

// Rounds up to a multiple of four bytes counted from the start of the template: offset 46 becomes
// 48, and 48 stays 48.
const WORD* AlignToDword(const WORD* cursor, const void* base) {
  const auto offset = reinterpret_cast<const BYTE*>(cursor) - static_cast<const BYTE*>(base);
  return reinterpret_cast<const WORD*>(static_cast<const BYTE*>(base) + ((offset + 3) & ~3));
}

// What the hook procedure needs to know. Windows passes no user pointer to a hook, so the
// procedure reaches this through activeHook.
struct StyleHook {
  HWND window = nullptr;
  std::vector<uint32_t> changes;
};
std::mutex hookMutex;
StyleHook* activeHook = nullptr;  // one recorder at a time, guarded by hookMutex

// A WH_CALLWNDPROCRET hook runs after the window procedure has handled the message. The
// STYLESTRUCT belongs to that call, so the new style is copied out at once.
LRESULT CALLBACK RecordStyleChange(int code, WPARAM first, LPARAM second) {
  if (code == HC_ACTION) {
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(second);
    std::lock_guard<std::mutex> lock(hookMutex);
    // GWL_EXSTYLE is negative while wParam is unsigned, so the cast to int is needed for the
    // comparison to match in a 64-bit build.
    if (activeHook != nullptr && call->hwnd == activeHook->window && call->message == WM_STYLECHANGED &&
        static_cast<int>(call->wParam) == GWL_EXSTYLE) {
      activeHook->changes.push_back(reinterpret_cast<const STYLESTRUCT*>(call->lParam)->styleNew);
    }
  }
  return CallNextHookEx(nullptr, code, first, second);
}

// Carries the wanted id in and the match out through the single parameter of the enumeration.
struct ButtonSearch {
  int id;
  HWND found;
};

BOOL CALLBACK MatchButton(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<ButtonSearch*>(parameter);
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  // The id alone is not enough, as other kinds of control may share it. Window class names ignore
  // case, hence lstrcmpiA.
  if (GetDlgCtrlID(window) == search->id && lstrcmpiA(className, "Button") == 0) {
    search->found = window;
    // Returning FALSE ends the enumeration, so the first match is the one kept.
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK MatchFrame(HWND window, LPARAM parameter) {
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  // Requiring visibility skips dialogs that exist but are not shown yet; WaitForFrame then looks
  // again.
  if (IsWindowVisible(window) && std::strcmp(className, "#32770") == 0) {
    *reinterpret_cast<HWND*>(parameter) = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK MatchTabControl(HWND window, LPARAM parameter) {
  char className[32] = {};
  GetClassNameA(window, className, sizeof className);
  if (std::strcmp(className, "SysTabControl32") == 0) {
    *reinterpret_cast<HWND*>(parameter) = window;
    return FALSE;
  }
  return TRUE;
}

// The tail every complete PNG file ends with: an empty IEND chunk and its checksum.
bool IsCompletePng(const std::string& windowsPath) {
  // Sharing for writing lets the file be opened while its producer still has it open. A file that
  // cannot be opened counts as incomplete, and SaveScreenshot retries.
  const HANDLE file = CreateFileA(windowsPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static const BYTE kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  BYTE head[8] = {}, tail[12] = {};
  DWORD read = 0;
  bool complete = false;
  const DWORD size = GetFileSize(file, nullptr);
  // The file must exceed 20 bytes, so the 8-byte head and 12-byte tail cannot overlap and the seek
  // stays inside it. ReadFile can succeed with fewer bytes than asked, so the count is checked
  // after each read.
  if (size != INVALID_FILE_SIZE && size > sizeof head + sizeof tail && ReadFile(file, head, sizeof head, &read, nullptr) &&
      read == sizeof head && SetFilePointer(file, -static_cast<LONG>(sizeof tail), nullptr, FILE_END) != INVALID_SET_FILE_POINTER &&
      ReadFile(file, tail, sizeof tail, &read, nullptr) && read == sizeof tail) {
    complete = std::memcmp(head, kSignature, sizeof head) == 0 && std::memcmp(tail, kEnd, sizeof tail) == 0;
  }
  CloseHandle(file);
  return complete;
}

// Expects an absolute path and relies on Wine's Z: drive standing for the Linux root: "/tmp/a.png"
// becomes "Z:\tmp\a.png".
std::string WindowsPathOf(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace

bool EnterOwnDesktop() {
  // The initializer runs once per process, so later threads join the same desktop, and a failed
  // creation is remembered as null. The process id in the name keeps concurrent test programs
  // apart.
  static HDESK desktop = [] {
    char name[64];
    wsprintfA(name, "velmora-ui-%lu", GetCurrentProcessId());
    return CreateDesktopA(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  }();
  return desktop != nullptr && SetThreadDesktop(desktop);
}

Window CreateHostWindow(int32_t width, int32_t height) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  // A class background given as a system colour has to be the colour index plus one.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kHostClass;
  RegisterClassA(&windowClass);  // fails harmlessly when already registered
  // Width and height are the outer size, including caption and borders, so the client area is
  // smaller. WS_CLIPCHILDREN keeps the host from painting over the page's dialog.
  HWND window = CreateWindowExA(0, kHostClass, "Page host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 20, 20,
                                width, height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  PumpMessages();
  return window;
}

// Must run on the thread that created the window, since DestroyWindow refuses others. Child
// windows go with it.
void DestroyHostWindow(Window window) {
  if (window != nullptr) DestroyWindow(H(window));
  PumpMessages();
}

void PumpMessages() {
  MSG message;
  // PeekMessageA returns at once when the queue is empty, so this drains the queue without
  // blocking.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// 0x8002 is 32770, the dialog class atom whose text form "#32770" MatchFrame compares. Only direct
// children are searched, not deeper ones.
Window ChildDialogOf(Window parent) { return FindWindowExA(H(parent), nullptr, reinterpret_cast<LPCSTR>(0x8002), nullptr); }

// EnumChildWindows also visits grandchildren, which is what reaches buttons inside a page within a
// frame. The result stays null when nothing matches.
Window FindButton(Window ancestor, int32_t id) {
  ButtonSearch search{id, nullptr};
  EnumChildWindows(H(ancestor), MatchButton, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool IsChecked(Window button) { return SendMessageA(H(button), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The button's parent is notified within the SendMessageA call; the pump afterwards delivers
// whatever its handler posted to this thread.
void Click(Window button) {
  SendMessageA(H(button), BM_CLICK, 0, 0);
  PumpMessages();
}

bool IsWindowAlive(Window window) { return IsWindow(H(window)) != FALSE; }
bool IsVisible(Window window) { return IsWindowVisible(H(window)) != FALSE; }
uint32_t ExtendedStyleOf(Window window) { return static_cast<uint32_t>(GetWindowLongA(H(window), GWL_EXSTYLE)); }
// This sends WM_STYLECHANGED like any other style change, so a live ExtendedStyleRecorder on the
// window records it too.
void SetExtendedStyle(Window window, uint32_t style) { SetWindowLongA(H(window), GWL_EXSTYLE, static_cast<LONG>(style)); }
uintptr_t DialogUserSlotOf(Window dialog) { return static_cast<uintptr_t>(GetWindowLongPtrA(H(dialog), DWLP_USER)); }
void SetDialogUserSlot(Window dialog, uintptr_t value) {
  SetWindowLongPtrA(H(dialog), DWLP_USER, static_cast<LONG_PTR>(value));
}

Rect WindowRectOf(Window window) {
  RECT rect = {};
  GetWindowRect(H(window), &rect);
  return {rect.left, rect.top, rect.right, rect.bottom};
}

Rect RectInParent(Window window) {
  RECT rect = {};
  GetWindowRect(H(window), &rect);
  // Converts the rectangle as two points, from screen coordinates to the parent's client area.
  // With that area starting at (100, 80), a left top corner of (120, 95) becomes (20, 15).
  MapWindowPoints(HWND_DESKTOP, GetParent(H(window)), reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right, rect.bottom};
}

std::u16string TextOf(Window window) {
  // The buffer includes the terminator, so longer text is cut to 255 characters.
  wchar_t text[256] = {};
  GetWindowTextW(H(window), text, 256);
  return WideToU16(text);
}

// Both sizes are replaced in place. Starting the rectangle at 0, 0 makes its right and bottom the
// converted size: with base units of 6 by 13 pixels, 40 x 16 becomes 60 x 26.
void DialogUnitsToPixels(Window dialog, int32_t& cx, int32_t& cy) {
  RECT rect = {0, 0, cx, cy};
  MapDialogRect(H(dialog), &rect);
  cx = rect.right;
  cy = rect.bottom;
}

ExtendedStyleRecorder::ExtendedStyleRecorder(Window window) {
  auto* state = new StyleHook;
  state->window = H(window);
  {
    std::lock_guard<std::mutex> lock(hookMutex);
    // Set before the hook is installed, so the first recorded call already finds its recorder.
    activeHook = state;
  }
  // Tied to the current thread, which is why no module handle is needed. The watched window must
  // therefore belong to the constructing thread.
  hook_ = SetWindowsHookExA(WH_CALLWNDPROCRET, RecordStyleChange, nullptr, GetCurrentThreadId());
}

ExtendedStyleRecorder::~ExtendedStyleRecorder() {
  // Unhook before the state is freed, so that no new call is started for it. The handle is null if
  // installation failed.
  if (hook_ != nullptr) UnhookWindowsHookEx(static_cast<HHOOK>(hook_));
  std::lock_guard<std::mutex> lock(hookMutex);
  delete activeHook;
  activeHook = nullptr;
}

// Returns a copy made under the lock, so the caller's list does not change while recording goes
// on.
std::vector<uint32_t> ExtendedStyleRecorder::Changes() const {
  std::lock_guard<std::mutex> lock(hookMutex);
  return activeHook != nullptr ? activeHook->changes : std::vector<uint32_t>{};
}

DialogTemplate ReadDialogTemplate(void* module, uint16_t id, uint16_t language) {
  DialogTemplate result;
  HMODULE instance = module != nullptr ? static_cast<HMODULE>(module) : GetModuleHandleA(nullptr);
  HRSRC resource = FindResourceExA(instance, reinterpret_cast<LPCSTR>(RT_DIALOG), MAKEINTRESOURCEA(id), language);
  if (resource == nullptr) return result;
  // This points into the loaded module and needs no release. Everything kept in the result is
  // copied, so the result does not depend on the module staying loaded.
  const void* base = LockResource(LoadResource(instance, resource));
  if (base == nullptr) return result;
  const auto* header = static_cast<const WORD*>(base);
  // `found` is still false here, so callers see an extended template just as they see a missing
  // one.
  if (header[0] == 1 && header[1] == 0xFFFF) return result;  // an extended template: not what we ship
  result.found = true;
  const auto* dialog = static_cast<const DLGTEMPLATE*>(base);
  result.style = dialog->style;
  result.extendedStyle = dialog->dwExtendedStyle;
  result.x = dialog->x;
  result.y = dialog->y;
  result.cx = dialog->cx;
  result.cy = dialog->cy;
  // The fixed part is two 4-byte styles and five 2-byte fields, 18 bytes. Menu, class and caption
  // follow in that order, each of variable length, so they must be read in sequence.
  const WORD* cursor = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(base) + 18);
  uint16_t ordinal = 0;
  std::u16string name;
  ReadNameOrOrdinal(cursor, ordinal, name);
  result.hasMenu = ordinal != 0 || !name.empty();
  ReadNameOrOrdinal(cursor, ordinal, name);
  result.hasClass = ordinal != 0 || !name.empty();
  ReadNameOrOrdinal(cursor, ordinal, result.caption);
  // Size and font name are present only with DS_SETFONT. Reading them without the flag would
  // consume the first item's data.
  if (result.style & DS_SETFONT) {
    result.pointSize = *cursor++;
    ReadNameOrOrdinal(cursor, ordinal, result.fontName);
  }
  for (WORD i = 0; i < dialog->cdit; ++i) {
    // Each item starts on a 4-byte boundary, but the strings and extra data before it can end
    // between two.
    cursor = AlignToDword(cursor, base);
    const auto* item = reinterpret_cast<const DLGITEMTEMPLATE*>(cursor);
    DialogItem entry;
    entry.style = item->style;
    entry.extendedStyle = item->dwExtendedStyle;
    entry.x = item->x;
    entry.y = item->y;
    entry.cx = item->cx;
    entry.cy = item->cy;
    entry.id = item->id;
    // Again 18 bytes: two 4-byte styles, then position, size and id in five 2-byte fields.
    cursor = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(item) + 18);
    ReadNameOrOrdinal(cursor, entry.classOrdinal, entry.className);
    // A caption given as an ordinal leaves entry.caption empty; the ordinal itself is not kept.
    ReadNameOrOrdinal(cursor, ordinal, entry.caption);
    // The extra data is counted in bytes, not words, hence the step through a byte pointer.
    const WORD extra = *cursor++;
    cursor = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(cursor) + extra);
    result.items.push_back(entry);
  }
  return result;
}

bool HasResource(void* module, uint16_t type, uint16_t id, uint16_t language) {
  HMODULE instance = module != nullptr ? static_cast<HMODULE>(module) : GetModuleHandleA(nullptr);
  return FindResourceExA(instance, MAKEINTRESOURCEA(type), MAKEINTRESOURCEA(id), language) != nullptr;
}

bool ReadStringResource(void* module, uint16_t id, uint16_t language, std::u16string& text) {
  HMODULE instance = module != nullptr ? static_cast<HMODULE>(module) : GetModuleHandleA(nullptr);
  // Strings are stored sixteen to a block; block n + 1 holds ids 16n to 16n + 15.
  HRSRC resource = FindResourceExA(instance, reinterpret_cast<LPCSTR>(RT_STRING), MAKEINTRESOURCEA(id / 16 + 1), language);
  if (resource == nullptr) return false;
  const auto* cursor = static_cast<const WORD*>(LockResource(LoadResource(instance, resource)));
  if (cursor == nullptr) return false;
  // Each string is a length word followed by that many characters, without a terminator. Id 37
  // lies in block 3, where five strings are skipped.
  for (int i = 0; i < id % 16; ++i) cursor += 1 + *cursor;
  const WORD length = *cursor++;
  text.assign(reinterpret_cast<const char16_t*>(cursor), length);
  // An unused id within an existing block has length 0, so an empty string is reported as missing.
  // `text` is then empty, whereas a missing block leaves it untouched.
  return length != 0;
}

// S_FALSE, for a thread already initialized, also counts as success. Every success needs its own
// UninitializeOle on the same thread.
bool InitializeOle() { return SUCCEEDED(OleInitialize(nullptr)); }
void UninitializeOle() { OleUninitialize(); }

// The cookie is what RevokeClassObject takes to end the registration. REGCLS_MULTIPLEUSE lets one
// registration serve repeated creations.
bool RegisterClassObject(const void* classId, void* factory, uint32_t& cookie) {
  DWORD registration = 0;
  const HRESULT hr = CoRegisterClassObject(*static_cast<const CLSID*>(classId), static_cast<IUnknown*>(factory),
                                           CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &registration);
  cookie = registration;
  return SUCCEEDED(hr);
}

void RevokeClassObject(uint32_t cookie) { CoRevokeClassObject(cookie); }

// The frame is modal and runs its own message loop, so this thread is busy until it closes.
// Another thread has to find it with WaitForFrame, given this thread's id, and end it with
// CancelFrame.
int32_t OpenPropertyFrame(Window owner, const char16_t* caption, void* object, const void* pageClassId) {
  IUnknown* objects[1] = {static_cast<IUnknown*>(object)};
  CLSID page = *static_cast<const CLSID*>(pageClassId);
  return OleCreatePropertyFrame(H(owner), 10, 10, reinterpret_cast<LPCOLESTR>(caption), 1, objects, 1, &page,
                                MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT), 0, nullptr);
}

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

Window WaitForFrame(uint32_t threadId) {
  // Generous: only a hang ends this early.
  for (int attempt = 0; attempt < 300; ++attempt) {
    // Starts from null on each try, up to 300 tries 100 ms apart, or about 30 seconds.
    HWND frame = nullptr;
    EnumThreadWindows(threadId, MatchFrame, reinterpret_cast<LPARAM>(&frame));
    if (frame != nullptr) return frame;
    Sleep(100);
  }
  return nullptr;
}

std::vector<std::u16string> TabTitles(Window frame) {
  HWND tabs = nullptr;
  EnumChildWindows(H(frame), MatchTabControl, reinterpret_cast<LPARAM>(&tabs));
  std::vector<std::u16string> titles;
  // A frame without a tab control gives an empty list.
  if (tabs == nullptr) return titles;
  const LRESULT count = SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    // The control writes the title into this buffer, cut to 127 characters and a terminator.
    item.pszText = text;
    item.cchTextMax = 128;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    titles.push_back(WideToU16(text));
  }
  return titles;
}

void Repaint(Window window) {
  // RDW_UPDATENOW paints before the call returns, so a screenshot taken next need not wait for a
  // queued WM_PAINT.
  RedrawWindow(H(window), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Posted, not sent, so the caller does not wait while the frame closes on its own thread.
void CancelFrame(Window frame) { PostMessageA(H(frame), WM_COMMAND, IDCANCEL, 0); }

bool SaveScreenshot(const std::string& unixPath, std::string& failure) {
  static const char kImport[] = "/usr/bin/import";
  if (GetFileAttributesA("Z:\\usr\\bin\\import") == INVALID_FILE_ATTRIBUTES) {
    failure = std::string(kImport) + " (ImageMagick) is not installed";
    return false;
  }
  const std::string windowsPath = WindowsPathOf(unixPath);
  // A picture left by an earlier run would otherwise pass the completeness check below at once.
  DeleteFileA(windowsPath.c_str());
  // Wine starts a Linux program for a Linux path; it sees the same X display as this process.
  std::string command = std::string(kImport) + " -window root \"" + unixPath + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcess takes a writable command line, so the string's own buffer is passed instead of
  // c_str().
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    failure = "could not start " + command;
    return false;
  }
  // Closing the handles does not end the program, which goes on writing the file.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The handle of a Linux process cannot be waited on: wait for the finished file instead.
  for (int attempt = 0; attempt < 300; ++attempt) {
    // Polls for about 30 seconds. Checking the tail as well as the signature keeps a half-written
    // picture from being taken as done.
    if (IsCompletePng(windowsPath)) return true;
    Sleep(100);
  }
  failure = "no complete PNG appeared at " + unixPath;
  return false;
}

}  // namespace uidriver
