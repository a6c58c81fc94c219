// What the ui tests do to real windows, the way a user and a property frame would: make a parent
// window, find the page's dialog and its buttons, click them, read checks and styles, watch style
// changes, read the dialog template as the module carries it, and open the platform's property
// frame. Implemented against the Windows SDK headers in its own translation unit, so this header
// speaks only plain types: a window is an opaque pointer, a GUID or interface pointer is passed
// as `const void*` / `void*`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace uidriver {

using Window = void*;

struct Rect {
  int32_t left, top, right, bottom;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

// Moves the calling thread (which must have no windows yet) onto a desktop of this process's own,
// created on first use. The shared default desktop belongs to whichever Wine program made it
// first, possibly one without a display, and then no window of ours could be created on it;
// a desktop of our own is served on this process's display.
bool EnterOwnDesktop();

// A visible top-level window to host a page, and its end.
Window CreateHostWindow(int32_t width, int32_t height);
void DestroyHostWindow(Window window);
// Delivers every message waiting for this thread.
void PumpMessages();

// The first child dialog of `parent` (the page's dialog), or null.
Window ChildDialogOf(Window parent);
// The first window below `ancestor` (at any depth) with this control id and the button class.
Window FindButton(Window ancestor, int32_t id);
bool IsChecked(Window button);
// A real click (BM_CLICK), as the user makes it.
void Click(Window button);

bool IsWindowAlive(Window window);
bool IsVisible(Window window);
uint32_t ExtendedStyleOf(Window window);
void SetExtendedStyle(Window window, uint32_t style);
// A dialog's user slot, read and written the way the SDK spells it for this architecture.
uintptr_t DialogUserSlotOf(Window dialog);
void SetDialogUserSlot(Window dialog, uintptr_t value);
Rect WindowRectOf(Window window);  // screen coordinates
Rect RectInParent(Window window);
std::u16string TextOf(Window window);
// The size in pixels that `cx` x `cy` dialog units take in `dialog` (its font's units).
void DialogUnitsToPixels(Window dialog, int32_t& cx, int32_t& cy);

// Records the extended styles `window` is given (WM_STYLECHANGED for GWL_EXSTYLE) on this thread
// while it lives.
class ExtendedStyleRecorder {
 public:
  explicit ExtendedStyleRecorder(Window window);
  ~ExtendedStyleRecorder();
  ExtendedStyleRecorder(const ExtendedStyleRecorder&) = delete;
  ExtendedStyleRecorder& operator=(const ExtendedStyleRecorder&) = delete;
  std::vector<uint32_t> Changes() const;

 private:
  void* hook_;
};

// A dialog template as found in the module's resources.
struct DialogItem {
  uint32_t style = 0;
  uint32_t extendedStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  uint16_t classOrdinal = 0;  // 0 when the class is named by a string
  std::u16string className;
  std::u16string caption;
};
struct DialogTemplate {
  bool found = false;
  uint32_t style = 0;
  uint32_t extendedStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  bool hasMenu = false;
  bool hasClass = false;
  std::u16string caption;
  uint16_t pointSize = 0;
  std::u16string fontName;
  std::vector<DialogItem> items;
};
// Reads dialog `id` of language `language` from `module` (null: the program itself).
DialogTemplate ReadDialogTemplate(void* module, uint16_t id, uint16_t language);
// Whether `module` (null: the program itself) has resource `id` of the numbered `type`.
bool HasResource(void* module, uint16_t type, uint16_t id, uint16_t language);
// Whether string `id` exists in language `language`, and its text.
bool ReadStringResource(void* module, uint16_t id, uint16_t language, std::u16string& text);

// COM on this thread, with the OLE services the property frame needs.
bool InitializeOle();
void UninitializeOle();
// Makes `factory` (an IClassFactory) the class object of `classId` in this process.
bool RegisterClassObject(const void* classId, void* factory, uint32_t& cookie);
void RevokeClassObject(uint32_t cookie);

// Opens the platform's property frame on `object` (an IUnknown) with the one page `pageClassId`;
// returns when the frame is closed, with the frame's result.
int32_t OpenPropertyFrame(Window owner, const char16_t* caption, void* object, const void* pageClassId);
uint32_t CurrentThreadId();
// The property frame (a top-level dialog) that thread `threadId` shows, waiting for it; null when
// none appears in time.
Window WaitForFrame(uint32_t threadId);
// The titles of the tabs of the frame's tab control.
std::vector<std::u16string> TabTitles(Window frame);
// Repaints `window` and its children now.
void Repaint(Window window);
// Ends the frame as its Cancel button does.
void CancelFrame(Window frame);

// Has the X server's root window saved as a PNG at `unixPath` by ImageMagick's import, run on the
// Linux side, and waits until the file is complete. False with a reason when that fails.
bool SaveScreenshot(const std::string& unixPath, std::string& failure);

}  // namespace uidriver
