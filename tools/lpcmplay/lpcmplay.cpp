// lpcmplay: plays a headerless big-endian LPCM file in real time through a DirectShow graph with
// the Velmora LPCM Parser, on the platform's default audio device, clocked by the graph.
#include <windows.h>
#include <dshow.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "converter_options.h"
#include "module_registration.h"
#include "parser_graph.h"
#include "tool_messages.h"
#include "tool_program.h"
#include "unique_file.h"

namespace {

constexpr LONGLONG kUnitsPerSecond = 10000000;  // media time: 100 ns units
constexpr LONGLONG kSeekStep = 5 * kUnitsPerSecond;
// How often the status line is drawn anew while nothing else happens.
constexpr DWORD kStatusIntervalMs = 100;
// How long a close of the console waits for the graph to stop and let go of the audio device;
// the system ends the process soon after anyway.
constexpr DWORD kCloseWaitMs = 10000;

enum class Key { kNone, kPause, kBack, kAhead, kHome, kQuit };

// The console the player was started on: its keys and its status line. Absent (Present() false)
// when the process has no console; then the player plays silently.
class Console {
 public:
  Console() {
    input = OwnFile(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    if (!input || !GetConsoleMode(input.get(), &savedMode)) return;
    output = OwnFile(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
    if (!output) return;
    // Keys one by one, not echoed; Ctrl+C stays the interrupt it is.
    SetConsoleMode(input.get(), ENABLE_PROCESSED_INPUT);
    FlushConsoleInputBuffer(input.get());
    present = true;
  }
  ~Console() {
    if (present) SetConsoleMode(input.get(), savedMode);
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool Present() const { return present; }
  HANDLE InputHandle() const { return input.get(); }

  // The next key that steers playback, or kNone once no input is waiting.
  Key NextKey() {
    DWORD waiting = 0;
    while (present && GetNumberOfConsoleInputEvents(input.get(), &waiting) && waiting > 0) {
      INPUT_RECORD record;
      DWORD got = 0;
      if (!ReadConsoleInputW(input.get(), &record, 1, &got) || got == 0) break;
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      switch (key.wVirtualKeyCode) {
        case VK_SPACE: return Key::kPause;
        case VK_LEFT: return Key::kBack;
        case VK_RIGHT: return Key::kAhead;
        case VK_HOME: return Key::kHome;
        case VK_ESCAPE: return Key::kQuit;
        default: break;
      }
      if (key.uChar.UnicodeChar == L'q' || key.uChar.UnicodeChar == L'Q') return Key::kQuit;
      if (key.uChar.UnicodeChar == L' ') return Key::kPause;
    }
    return Key::kNone;
  }

  // Draws the status line anew over the last one.
  void Status(const std::string& text) {
    if (!present) return;
    std::string line = "\r" + text;
    if (text.size() < shown) line.append(shown - text.size(), ' ');
    shown = text.size();
    Write(line);
  }
  // Closes the status line, so that what follows stands below it.
  void EndLine() {
    if (present && shown) Write("\r\n");
    shown = 0;
  }

 private:
  void Write(const std::string& text) {
    DWORD written = 0;
    WriteConsoleA(output.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }

  UniqueFile input;
  UniqueFile output;
  DWORD savedMode = 0;
  bool present = false;
  size_t shown = 0;  // characters of the status line on screen
};

// "1:05.3" (or "1:02:05.3"): a media time, truncated to tenths of a second.
std::string Clock(LONGLONG time) {
  if (time < 0) time = 0;
  const LONGLONG tenths = time / (kUnitsPerSecond / 10);
  const LONGLONG seconds = tenths / 10;
  char text[48];
  if (seconds >= 3600)
    std::snprintf(text, sizeof(text), "%lld:%02lld:%02lld.%lld", seconds / 3600, seconds / 60 % 60, seconds % 60,
                  tenths % 10);
  else
    std::snprintf(text, sizeof(text), "%lld:%02lld.%lld", seconds / 60, seconds % 60, tenths % 10);
  return text;
}

class Player {
 public:
  Player(const ConverterOptions& options, Console& console) : options(options), console(console) {}
  int Play();

 private:
  bool Prepare(std::string& error);
  // Answers true when playback is over (the end, an abort or the user's quit); `code` is the exit code.
  bool TakeGraphEvents(int& code, std::string& error);
  void Steer(Key key, bool& quit);
  void SeekTo(LONGLONG target);
  LONGLONG Position() const;
  void ShowStatus(const char* state);

  const ConverterOptions& options;
  Console& console;
  const WAVEFORMATEX format = options.Format();
  ParserGraph graph;
  uint64_t inputSize = 0;
  LONGLONG duration = 0;
  bool paused = false;
};

bool Player::Prepare(std::string& error) {
  if (!ProbeInput(options.input, inputSize, error)) return false;
  const double inputSeconds = static_cast<double>(inputSize) / format.nAvgBytesPerSec;
  if (options.startSeconds > 0 && options.startSeconds >= inputSeconds) {
    char text[200];
    std::snprintf(text, sizeof(text), "start %.3f s is beyond the end of the input (%.3f s as %s)",
                  options.startSeconds, inputSeconds, DescribeFormat(format).c_str());
    error = text;
    return false;
  }
  ParserGraphOptions graphOptions;
  graphOptions.clocked = true;
  graphOptions.defaultRenderer = true;
  HRESULT hr = graph.Build(options.input, &format, nullptr, graphOptions);
  if (hr == REGDB_E_CLASSNOTREG && graph.Source() && !graph.Parser()) {
    error = NotRegisteredMessage("lpcmplay", hr);
    return false;
  }
  if (FAILED(hr) && graph.ParserOutput()) {
    // Everything up to the parser's output stands; nothing renders it.
    error = "cannot play '" + Utf8Of(options.input) + "': no audio device takes the parser's output (" + HexOf(hr) + ")";
    return false;
  }
  if (FAILED(hr)) {
    error = std::string("cannot ") + graph.Failure() + " (" + HexOf(hr) + ")";
    return false;
  }
  graph.Seeking()->GetDuration(&duration);
  if (options.startSeconds > 0) {
    LONGLONG start = std::llround(options.startSeconds * kUnitsPerSecond);
    hr = graph.Seeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    if (FAILED(hr)) {
      error = "cannot seek to the start (" + HexOf(hr) + ")";
      return false;
    }
  }
  return true;
}

LONGLONG Player::Position() const {
  LONGLONG position = 0;
  if (FAILED(graph.Seeking()->GetCurrentPosition(&position))) return 0;
  return position < 0 ? 0 : position > duration ? duration : position;
}

void Player::ShowStatus(const char* state) {
  console.Status(Clock(Position()) + " / " + Clock(duration) + "  " + DescribeFormat(format) + "  " + state);
}

void Player::SeekTo(LONGLONG target) {
  // Held at both ends: before the start there is nothing, and the end is where playback ends.
  if (target < 0) target = 0;
  if (target > duration) target = duration;
  graph.Seeking()->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

void Player::Steer(Key key, bool& quit) {
  switch (key) {
    case Key::kPause:
      paused = !paused;
      if (paused) graph.Control()->Pause();
      else graph.Control()->Run();
      break;
    case Key::kBack: SeekTo(Position() - kSeekStep); break;
    case Key::kAhead: SeekTo(Position() + kSeekStep); break;
    case Key::kHome: SeekTo(0); break;
    case Key::kQuit: quit = true; break;
    case Key::kNone: break;
  }
}

bool Player::TakeGraphEvents(int& code, std::string& error) {
  long event = 0;
  LONG_PTR first = 0, second = 0;
  // Any answer but S_OK, E_ABORT for an empty queue among them, ends the drain.
  while (graph.Events()->GetEvent(&event, &first, &second, 0) == S_OK) {
    graph.Events()->FreeEventParams(event, first, second);
    if (event == EC_COMPLETE) {
      code = 0;
      return true;
    }
    if (event == EC_ERRORABORT || event == EC_USERABORT || event == EC_ERRORABORTEX) {
      code = kExitFailure;
      error = "playback stopped: the graph reported an error (" + HexOf(static_cast<HRESULT>(first)) + ")";
      return true;
    }
  }
  return false;
}

int Player::Play() {
  std::string error;
  if (!Prepare(error)) return Fail(error);
  if (duration == 0) {
    // Not one frame to play. The graph stands (so the module and the device were found), but it is
    // not run: a renderer given an end of stream before any sample ends its run only after a
    // wait of its own (seconds on the platform's audio renderer).
    ShowStatus("ended");
    console.EndLine();
    if (inputSize == 0)
      std::fprintf(stderr, "lpcmplay: warning: the input '%s' is empty; there was nothing to play\n",
                   Utf8Of(options.input).c_str());
    return 0;
  }
  OAEVENT graphEvent = 0;
  graph.Events()->GetEventHandle(&graphEvent);
  HRESULT hr = graph.Control()->Run();
  if (FAILED(hr)) return Fail("cannot run the graph (" + HexOf(hr) + ")");
  int code = 0;
  for (;;) {
    std::vector<HANDLE> handles = {InterruptEvent()};
    if (graphEvent) handles.push_back(reinterpret_cast<HANDLE>(graphEvent));
    if (console.Present()) handles.push_back(console.InputHandle());
    WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, kStatusIntervalMs);
    if (Interrupted()) {
      code = kExitInterrupted;
      error = "interrupted";
      break;
    }
    if (TakeGraphEvents(code, error)) break;
    bool quit = false;
    for (Key key = console.NextKey(); key != Key::kNone && !quit; key = console.NextKey()) Steer(key, quit);
    if (quit) break;
    ShowStatus(paused ? "paused" : "playing");
  }
  if (code == 0 && !Interrupted()) ShowStatus(Position() >= duration ? "ended" : "stopped");
  graph.Stop();
  console.EndLine();
  if (!error.empty()) return Fail(error, code);
  return code;
}

// Playback that the user may interrupt.
int Work(const ConverterOptions& options) {
  WatchInterrupts(kCloseWaitMs);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("cannot initialise COM");
  int code = 0;
  {
    Console console;
    Player player(options, console);
    code = player.Play();
  }
  // The graph is gone, and with it the audio device: a closing console may end us now.
  EndWork();
  CoUninitialize();
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  return RunToolProgram({"lpcmplay", ParsePlayerOptions, kPlayerUsage, PlayerHelp, PlayerVersion}, argc, argv, Work);
}
