// console_interrupt PROCESS-ID [close]: presses Ctrl+C on the console of that process, as a user's
// key press on it would, or with `close` closes that console's window, as a user's click on its
// close box would; exits 0 when the event or the close went out, 3 when the console has no window
// (Wine gives a console a window only on a display). Started without a console of its own, it joins
// that one for the moment, so the test program that starts it keeps its console as it was.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && !(argc == 3 && std::wcscmp(argv[2], L"close") == 0)) return 2;
  const DWORD process = std::wcstoul(argv[1], nullptr, 10);
  FreeConsole();
  if (!AttachConsole(process)) return 1;
  if (argc == 3) {
    HWND window = GetConsoleWindow();
    if (!window) return 3;
    return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  // The event reaches every program on the console, this one too.
  SetConsoleCtrlHandler(nullptr, TRUE);
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : 1;
}
