// console_interrupt PROCESS-ID: presses Ctrl+C on the console of that process, as a user's key
// press on it would, and exits 0 when the event went out. Started without a console of its own, it
// joins that one for the moment, so the test program that starts it keeps its console as it was.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const DWORD process = std::wcstoul(argv[1], nullptr, 10);
  FreeConsole();
  if (!AttachConsole(process)) return 1;
  // The event reaches every program on the console, this one too.
  SetConsoleCtrlHandler(nullptr, TRUE);
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : 1;
}
