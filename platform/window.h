// Win32 windows, dialogs and string resources, as the property page uses them: a modeless child
// dialog built from a dialog resource, its styles and user slot, the button messages of its
// controls, and string loading. The hosted build has no window system (see platform/hosted).
#pragma once

#include "platform_types.h"

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPCRECT = const RECT*;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

// What WM_STYLECHANGING offers for inspection and change, and WM_STYLECHANGED reports.
struct STYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
};

using DLGPROC = INT_PTR(WINAPI*)(HWND window, UINT message, WPARAM first, LPARAM second);

// A resource named by a 16-bit integer instead of a string.
inline LPCSTR MakeIntResourceA(uint32_t id) {
  return reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id)));
}

constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;

constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
// The dialog's user slot: after the message result and the dialog procedure, each pointer-sized
// (offset 8 on i686, 16 on x86-64). It holds a whole pointer: read and write it with the
// pointer-sized functions below.
constexpr int DWLP_USER = static_cast<int>(sizeof(LRESULT) + sizeof(DLGPROC));

constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_VISIBLE = 0x10000000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000u;
constexpr DWORD DS_SETFONT = 0x00000040u;
constexpr DWORD BS_GROUPBOX = 0x00000007u;
constexpr DWORD BS_AUTORADIOBUTTON = 0x00000009u;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;

PLATFORM_IMPORT HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent,
                                               DLGPROC dialogProc, LPARAM initParam);
PLATFORM_IMPORT BOOL WINAPI DestroyWindow(HWND window);
PLATFORM_IMPORT HWND WINAPI GetDesktopWindow();
// 32-bit window values (styles) on every build.
PLATFORM_IMPORT LONG WINAPI GetWindowLongA(HWND window, int index);
PLATFORM_IMPORT LONG WINAPI SetWindowLongA(HWND window, int index, LONG value);
// Pointer-sized window values. user32 of x86-64 exports these; i686 user32 has no such exports,
// because there its 32-bit functions already are pointer-sized.
#if PLATFORM_IS_WIN32 && defined(__i386__)
inline LONG_PTR GetWindowLongPtrA(HWND window, int index) { return GetWindowLongA(window, index); }
inline LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  return SetWindowLongA(window, index, value);
}
#else
PLATFORM_IMPORT LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
PLATFORM_IMPORT LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
#endif

// The pointer a dialog keeps in its user slot (null until one is stored), whole on every build.
inline void* DialogUserPointer(HWND dialog) {
  return reinterpret_cast<void*>(GetWindowLongPtrA(dialog, DWLP_USER));
}
inline void SetDialogUserPointer(HWND dialog, void* pointer) {
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(pointer));
}
PLATFORM_IMPORT BOOL WINAPI ShowWindow(HWND window, int command);
PLATFORM_IMPORT BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
PLATFORM_IMPORT BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
PLATFORM_IMPORT BOOL WINAPI GetWindowRect(HWND window, RECT* rect);
PLATFORM_IMPORT LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM first, LPARAM second);
PLATFORM_IMPORT LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int itemId, UINT message, WPARAM first,
                                                   LPARAM second);

// Copy string resource `id` into `buffer` (at most capacity - 1 characters and a terminator);
// returns the characters copied, 0 when the string does not exist.
PLATFORM_IMPORT int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int capacity);
PLATFORM_IMPORT int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity);

static_assert(sizeof(STYLESTRUCT) == 8, "STYLESTRUCT is 8 bytes");
static_assert(sizeof(POINT) == 8 && sizeof(SIZE) == 8 && sizeof(RECT) == 16, "POINT, SIZE and RECT are LONGs");
#if defined(__i386__)
static_assert(sizeof(MSG) == 28, "i686 MSG is 28 bytes");
static_assert(offsetof(MSG, wParam) == 8 && offsetof(MSG, lParam) == 12 && offsetof(MSG, time) == 16,
              "i686 MSG fields");
static_assert(DWLP_USER == 8, "i686 DWLP_USER is 8");
#elif defined(__x86_64__)
static_assert(sizeof(MSG) == 48, "x86-64 MSG is 48 bytes");
static_assert(offsetof(MSG, wParam) == 16 && offsetof(MSG, lParam) == 24 && offsetof(MSG, time) == 32,
              "x86-64 MSG fields");
static_assert(DWLP_USER == 16, "x86-64 DWLP_USER is 16");
#endif
