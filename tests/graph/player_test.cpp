// Black-box tests of lpcmplay: the player runs as its own process, as a user runs it, against the
// module registered in the test prefix, and plays in real time through the platform's DirectSound
// renderer on ALSA's null device (the test's ALSA_CONFIG_PATH makes that the default device).
// Keys are typed into its console, and its status line is read from that console's screen, by
// console_interrupt, which joins the console for the moment.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "converter_options.h"
#include "graph_test_kit.h"

namespace {

using graphkit::ProcessResult;
using graphkit::ProgramRun;
using graphkit::RunProgram;

// What the player wrote on standard error, less the lines of ALSA's own complaint that the test's
// minimal configuration names no MIDI sequencer (Wine asks for one when it lists the devices).
std::vector<std::string> ErrorLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("ALSA lib ", 0) != 0) lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += static_cast<char>(c);
  return out;
}

// Why a console case cannot run: Wine gives a new console a window only on an X display, and only
// a console with a window can be joined by another process. The test runner (wine-run) gives every
// program the prefix's display, so this skips only a program run by hand without one.
constexpr const char* kNoConsoleWindow = "no X display: Wine gives a new console no window that another process can join";

// One second of 8 kHz 16-bit mono: 16000 bytes, so the tests' files stay small.
constexpr DWORD kRate = 8000;
constexpr size_t kBytesPerSecond = kRate * 2;
const std::vector<std::wstring> kFormat = {L"--rate", L"8000", L"--bits", L"16", L"--channels", L"1"};

// The status line: "0:01.2 / 0:08.0  8000 Hz 16-bit mono  paused".
struct Status {
  bool read = false;
  int positionTenths = -1;
  int durationTenths = -1;
  std::string state;
  std::string line;
  DWORD helperExit = 0;  // console_interrupt's exit code (0: the line was read)
};

Status ParseStatus(const std::string& line) {
  static const std::regex pattern(R"((\d+):(\d\d)\.(\d) / (\d+):(\d\d)\.(\d)  8000 Hz 16-bit mono  (\w+))");
  Status status;
  status.line = line;
  std::smatch m;
  if (!std::regex_search(line, m, pattern)) return status;
  status.read = true;
  status.positionTenths = (std::stoi(m[1]) * 60 + std::stoi(m[2])) * 10 + std::stoi(m[3]);
  status.durationTenths = (std::stoi(m[4]) * 60 + std::stoi(m[5])) * 10 + std::stoi(m[6]);
  status.state = m[7];
  return status;
}

class PlayerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    wchar_t scratch[MAX_PATH];
    GetTempPathW(MAX_PATH, scratch);
    registration = RunProgram(std::wstring(system) + L"\\regsvr32.exe", {L"/s", WindowsPathOf(VELMORA_MODULE_PATH)},
                              scratch);
  }

  void SetUp() override {
    ASSERT_TRUE(scratch.Created());
    ASSERT_TRUE(registration.finished && registration.exitCode == 0)
        << "regsvr32 of " << VELMORA_MODULE_PATH << " failed (exit " << registration.exitCode << ")";
  }

  std::wstring WriteInput(const wchar_t* name, size_t bytes) {
    const std::wstring path = directory + name;
    EXPECT_TRUE(graphkit::WriteFileBytes(path, graphkit::MakeStream(bytes, 5))) << Narrow(path);
    return path;
  }

  std::vector<std::wstring> Args(const std::wstring& input) {
    std::vector<std::wstring> args = {input};
    args.insert(args.end(), kFormat.begin(), kFormat.end());
    return args;
  }

  // console_interrupt on the player's console: answers its exit code and what it printed.
  ProcessResult OnConsole(const ProgramRun& player, std::vector<std::wstring> args) {
    args.insert(args.begin(), std::to_wstring(player.ProcessId()));
    return RunProgram(WindowsPathOf(CONSOLE_INTERRUPT_PATH), args, directory);
  }

  Status ReadStatus(const ProgramRun& player) {
    const ProcessResult run = OnConsole(player, {L"screen"});
    Status status = ParseStatus(run.out);
    status.helperExit = run.finished ? run.exitCode : 99;
    status.read = status.read && run.finished && run.exitCode == 0;
    return status;
  }

  // Waits until the status line satisfies `condition`; only a hang takes the time-out.
  template <class Condition>
  Status WaitForStatus(const ProgramRun& player, Condition condition, DWORD timeoutMs = 20000) {
    Status status;
    // The caller judges the status that came last.
    (void)graphkit::WaitFor("the player's status line", [&] {
      status = ReadStatus(player);
      return status.read && condition(status);
    }, timeoutMs);
    return status;
  }

  void Type(const ProgramRun& player, const wchar_t* key) {
    const ProcessResult typed = OnConsole(player, {L"keys", key});
    ASSERT_TRUE(typed.finished && typed.exitCode == 0) << "key " << Narrow(key) << " not typed (exit " << typed.exitCode
                                                       << ")";
  }

  // Waits for the status line of a player started on a console of its own. On a display a console
  // that cannot be joined (console_interrupt exit 4) fails here.
  void WaitUntilPlaying(const ProgramRun& player) {
    const Status playing = WaitForStatus(player, [](const Status& s) { return s.state == "playing"; });
    ASSERT_EQ("playing", playing.state) << "no status line: '" << playing.line << "' (console_interrupt screen: exit "
                                        << playing.helperExit << "; 4: the player's console cannot be joined)";
    EXPECT_EQ(80, playing.durationTenths);
  }

  static ProcessResult registration;
  const graphkit::ScratchDirectory scratch{L"play"};
  const std::wstring directory = scratch.Path();
};

ProcessResult PlayerTest::registration;

// The one timing check: 3 s of audio play in real time, and the player ends by itself at the end.
// Without a console it prints nothing. The margin covers the start of a Wine process and of the
// audio device before the first sample sounds, and the device's buffer after the last: the run
// takes between 2.5 s and 5.5 s.
TEST_F(PlayerTest, ThreeSecondsPlayToTheirEndInThreeSeconds) {
  const std::wstring input = WriteInput(L"three seconds.pcm", 3 * kBytesPerSecond);
  const double began = SecondsNow();
  ProgramRun player(WindowsPathOf(LPCMPLAY_PATH), Args(input), directory, DETACHED_PROCESS);
  ASSERT_TRUE(player.Started());
  const ProcessResult run = player.Wait(60000);
  const double took = SecondsNow() - began;
  std::printf("[ timing   ] 3.0 s of audio played in %.2f s (allowed: 2.5 s to 5.5 s)\n", took);
  ASSERT_TRUE(run.finished) << "still playing after 60 s";
  EXPECT_EQ(0u, run.exitCode) << run.err;
  EXPECT_EQ("", run.out);
  EXPECT_EQ(std::vector<std::string>{}, ErrorLines(run.err));
  EXPECT_GE(took, 2.5);
  EXPECT_LE(took, 5.5);
}

// An empty file has nothing to play: the player ends at once, with the converter's warning.
TEST_F(PlayerTest, AnEmptyFileEndsAtOnce) {
  const std::wstring input = WriteInput(L"empty.pcm", 0);
  const double began = SecondsNow();
  ProgramRun player(WindowsPathOf(LPCMPLAY_PATH), Args(input), directory, DETACHED_PROCESS);
  ASSERT_TRUE(player.Started());
  const ProcessResult run = player.Wait(20000);
  std::printf("[ timing   ] an empty file ended after %.2f s\n", SecondsNow() - began);
  ASSERT_TRUE(run.finished) << "still playing an empty file after 20 s";
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_EQ(std::vector<std::string>{"lpcmplay: warning: the input '" + Narrow(input) +
                                     "' is empty; there was nothing to play"},
            ErrorLines(run.err));
}

// Paused, the position holds; Right and Left move it by 5 s and stop at the end and at the start;
// Home goes to the start; space resumes; q quits at once with exit 0. The steps are made while
// paused, so that every position is exact: the status line truncates to tenths, and a seek of
// exactly 5 s moves the shown position by exactly 50 tenths.
TEST_F(PlayerTest, KeysPauseSeekWithinTheFileAndQuit) {
  const std::wstring input = WriteInput(L"eight seconds.pcm", 8 * kBytesPerSecond);
  if (!graphkit::OnADisplay()) GTEST_SKIP() << kNoConsoleWindow;
  ProgramRun player(WindowsPathOf(LPCMPLAY_PATH), Args(input), directory, CREATE_NEW_CONSOLE);
  ASSERT_TRUE(player.Started());
  ASSERT_NO_FATAL_FAILURE(WaitUntilPlaying(player));

  ASSERT_NO_FATAL_FAILURE(Type(player, L"space"));
  const Status paused = WaitForStatus(player, [](const Status& s) { return s.state == "paused"; });
  ASSERT_EQ("paused", paused.state) << paused.line;
  Sleep(1000);
  const Status stillPaused = ReadStatus(player);
  EXPECT_EQ(paused.positionTenths, stillPaused.positionTenths) << "the position moved while paused";
  ASSERT_LT(paused.positionTenths, 30) << "paused later than the test needs: " << paused.line;

  // Each step: the key, and the position it must lead to.
  const int start = paused.positionTenths;
  const struct {
    const wchar_t* key;
    int tenths;
  } steps[] = {
      {L"right", start + 50},
      {L"right", 80},  // held at the end
      {L"left", 30},
      {L"left", 0},    // held at the start
      {L"right", 50},
      {L"home", 0},
  };
  int shown = paused.positionTenths;
  for (const auto& step : steps) {
    SCOPED_TRACE(Narrow(step.key) + " to " + std::to_string(step.tenths));
    ASSERT_NO_FATAL_FAILURE(Type(player, step.key));
    // A key whose target is where the position already is changes nothing to wait for.
    const Status moved = step.tenths == shown ? ReadStatus(player)
                                              : WaitForStatus(player, [&](const Status& s) {
                                                  return s.positionTenths != shown;
                                                });
    EXPECT_EQ(step.tenths, moved.positionTenths) << moved.line;
    EXPECT_EQ("paused", moved.state) << moved.line;
    shown = moved.positionTenths;
  }

  ASSERT_NO_FATAL_FAILURE(Type(player, L"space"));
  const Status resumed = WaitForStatus(player, [](const Status& s) { return s.state == "playing"; });
  EXPECT_EQ("playing", resumed.state) << resumed.line;
  const double quitAt = SecondsNow();
  ASSERT_NO_FATAL_FAILURE(Type(player, L"q"));
  const ProcessResult run = player.Wait(5000);
  std::printf("[ timing   ] q: the player exited %.2f s after the key was typed\n", SecondsNow() - quitAt);
  ASSERT_TRUE(run.finished) << "still running 5 s after q";
  EXPECT_EQ(0u, run.exitCode);
  EXPECT_EQ(std::vector<std::string>{}, ErrorLines(run.err));
}

// Esc quits as q does.
TEST_F(PlayerTest, EscQuits) {
  const std::wstring input = WriteInput(L"eight seconds.pcm", 8 * kBytesPerSecond);
  if (!graphkit::OnADisplay()) GTEST_SKIP() << kNoConsoleWindow;
  ProgramRun player(WindowsPathOf(LPCMPLAY_PATH), Args(input), directory, CREATE_NEW_CONSOLE);
  ASSERT_TRUE(player.Started());
  ASSERT_NO_FATAL_FAILURE(WaitUntilPlaying(player));
  ASSERT_NO_FATAL_FAILURE(Type(player, L"esc"));
  const ProcessResult run = player.Wait(5000);
  ASSERT_TRUE(run.finished) << "still running 5 s after Esc";
  EXPECT_EQ(0u, run.exitCode);
}

// Ctrl+C stops the graph and ends the player with the converter's code for an interruption.
TEST_F(PlayerTest, CtrlCStopsPlayback) {
  const std::wstring input = WriteInput(L"eight seconds.pcm", 8 * kBytesPerSecond);
  if (!graphkit::OnADisplay()) GTEST_SKIP() << kNoConsoleWindow;
  ProgramRun player(WindowsPathOf(LPCMPLAY_PATH), Args(input), directory, CREATE_NEW_CONSOLE);
  ASSERT_TRUE(player.Started());
  ASSERT_NO_FATAL_FAILURE(WaitUntilPlaying(player));
  const ProcessResult pressed = OnConsole(player, {});
  ASSERT_TRUE(pressed.finished && pressed.exitCode == 0) << "Ctrl+C not sent (exit " << pressed.exitCode << ")";
  const ProcessResult run = player.Wait(10000);
  ASSERT_TRUE(run.finished) << "still running 10 s after Ctrl+C";
  EXPECT_EQ(130u, run.exitCode);
  EXPECT_EQ(std::vector<std::string>{"lpcmplay: interrupted"}, ErrorLines(run.err));
}

// The console window closed: whatever the system then does (Wine ends the process without a close
// event), the player does not play on.
TEST_F(PlayerTest, ClosingTheConsoleWindowEndsPlayback) {
  const std::wstring input = WriteInput(L"eight seconds.pcm", 8 * kBytesPerSecond);
  if (!graphkit::OnADisplay()) GTEST_SKIP() << kNoConsoleWindow;
  ProgramRun player(WindowsPathOf(LPCMPLAY_PATH), Args(input), directory, CREATE_NEW_CONSOLE);
  ASSERT_TRUE(player.Started());
  ASSERT_NO_FATAL_FAILURE(WaitUntilPlaying(player));
  const ProcessResult closed = OnConsole(player, {L"close"});
  ASSERT_TRUE(closed.finished);
  ASSERT_EQ(0u, closed.exitCode) << "the window was not closed (console_interrupt exit 3: the console has no window)";
  const ProcessResult run = player.Wait(5000);
  EXPECT_TRUE(run.finished) << "still playing 5 s after its console window was closed (3 s of audio were left)";
}

// Errors as the converter gives them: one line, exit 1 for a file or format that cannot be played,
// 2 for a malformed command line (with the usage). (No audio device is the test
// player_no_audio_device: ALSA reads its configuration from the Unix environment that Wine gives a
// process when it starts, which a Windows program cannot change for its children.)
TEST_F(PlayerTest, RefusalsSayWhy) {
  const std::wstring input = WriteInput(L"one second.pcm", kBytesPerSecond);
  const std::wstring missing = directory + L"missing.pcm";
  const struct {
    std::vector<std::wstring> args;
    DWORD exitCode;
    std::vector<std::string> lines;
  } cases[] = {
      {{missing}, 1, {"lpcmplay: cannot read input '" + Narrow(missing) + "': no such file"}},
      {{input, L"--start", L"2", L"-r8000", L"-b16", L"-c1"}, 1,
       {"lpcmplay: start 2.000 s is beyond the end of the input (1.000 s as 8000 Hz 16-bit mono)"}},
      {{input, L"--bits", L"24"}, 2, {"lpcmplay: invalid format: 24 bits per sample (only 8 or 16 bits are supported)"}},
      {{input, L"out.wav"}, 2, {"lpcmplay: too many arguments", kPlayerUsage}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    const ProcessResult run = RunProgram(WindowsPathOf(LPCMPLAY_PATH), c.args, directory);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(c.exitCode, run.exitCode);
    EXPECT_EQ(c.lines, ErrorLines(run.err));
    EXPECT_EQ("", run.out);
  }
}

}  // namespace
