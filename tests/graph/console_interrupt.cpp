// console_interrupt PROCESS-ID [close | keys KEY... | screen]: acts on the console of that process
// as its user would.
//   (nothing)   presses Ctrl+C there
//   close       closes that console's window, as a click on its close box would; exits 3 when the
//               console has no window (Wine gives a console a window only on a display)
//   keys KEY... types the keys (space, left, right, home, q, esc), each pressed and released, into
//               that console's input
//   screen      prints the line of that console's screen that the cursor stands on
// Exits 0 when it was done, 4 when it cannot join that console. Started without a console of its own, it joins that one for the
// moment, so the test program that starts it keeps its console as it was.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// A key as the console reports it: the virtual key and the character it types.
bool KeyNamed(const wchar_t* name, WORD& virtualKey, wchar_t& character) {
  const struct {
    const wchar_t* name;
    WORD key;
    wchar_t character;
  } keys[] = {
      {L"space", VK_SPACE, L' '}, {L"left", VK_LEFT, 0},    {L"right", VK_RIGHT, 0},
      {L"home", VK_HOME, 0},      {L"q", 'Q', L'q'},        {L"esc", VK_ESCAPE, 0x1B},
  };
  for (const auto& k : keys)
    if (std::wcscmp(name, k.name) == 0) {
      virtualKey = k.key;
      character = k.character;
      return true;
    }
  return false;
}

int TypeKeys(int count, wchar_t** names) {
  std::vector<INPUT_RECORD> records;
  for (int i = 0; i < count; ++i) {
    WORD key = 0;
    wchar_t character = 0;
    if (!KeyNamed(names[i], key, character)) return 2;
    for (BOOL down : {TRUE, FALSE}) {
      INPUT_RECORD record = {};
      record.EventType = KEY_EVENT;
      record.Event.KeyEvent.bKeyDown = down;
      record.Event.KeyEvent.wRepeatCount = 1;
      record.Event.KeyEvent.wVirtualKeyCode = key;
      record.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(key, 0));
      record.Event.KeyEvent.uChar.UnicodeChar = character;
      records.push_back(record);
    }
  }
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const BOOL ok = WriteConsoleInputW(input, records.data(), static_cast<DWORD>(records.size()), &written);
  CloseHandle(input);
  return ok && written == records.size() ? 0 : 1;
}

int PrintScreenLine(HANDLE out) {
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (screen == INVALID_HANDLE_VALUE) return 1;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) {
    CloseHandle(screen);
    return 1;
  }
  std::vector<char> line(info.dwSize.X);
  COORD at = {0, info.dwCursorPosition.Y};
  DWORD read = 0;
  const BOOL ok = ReadConsoleOutputCharacterA(screen, line.data(), static_cast<DWORD>(line.size()), at, &read);
  CloseHandle(screen);
  if (!ok) return 1;
  std::string text(line.data(), read);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  text += "\n";
  DWORD written = 0;
  return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const DWORD process = std::wcstoul(argv[1], nullptr, 10);
  const std::wstring action = argc > 2 ? argv[2] : L"";
  if (!(action.empty() && argc == 2) && !(action == L"close" && argc == 3) && !(action == L"screen" && argc == 3) &&
      !(action == L"keys" && argc > 3))
    return 2;
  // The output the test reads, before joining the other console replaces the standard handles.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  FreeConsole();
  if (!AttachConsole(process)) return 4;
  if (action == L"close") {
    HWND window = GetConsoleWindow();
    if (!window) return 3;
    return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  if (action == L"keys") return TypeKeys(argc - 3, argv + 3);
  if (action == L"screen") return PrintScreenLine(out);
  // The event reaches every program on the console, this one too.
  SetConsoleCtrlHandler(nullptr, TRUE);
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : 1;
}
