// Helpers of the black-box tests: stream files, a sink that records what the parser delivered,
// the process's thread count, child processes, and the registration of the built module, for
// this process alone or with regsvr32 in the test prefix.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "framework/com_ref.h"
#include "parser_graph.h"
#include "tests/support/byte_compare.h"
#include "tests/support/poll.h"

namespace graphkit {

struct DeliveredSample {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  HRESULT timeResult = S_OK;
  size_t offset = 0;  // where its bytes begin in Recording::bytes
  size_t length = 0;
  bool discontinuity = false;
  bool preroll = false;
  bool syncPoint = false;
};

// Records every sample in order; safe to read once the graph has stopped.
class Recording : public SampleSink {
 public:
  void OnSample(IMediaSample* sample) override;
  std::vector<DeliveredSample> Samples();
  size_t Count();
  std::vector<uint8_t> Bytes();
  void Clear();

  // The next sample is recorded and then held on the parser's delivery thread until ReleaseHeld:
  // once it is held, everything the parser delivered before it has reached the sink and whatever
  // stands behind it. WaitUntilHeld fails after the time-out, which only a hang reaches, saying how
  // many samples had come.
  void HoldNextSample();
  testing::AssertionResult WaitUntilHeld(DWORD timeoutMs = 30000);
  void ReleaseHeld();

  // `action` runs once on the parser's delivery thread, right after the sample of index `index`
  // (counted from the last Clear) is recorded, outside the recording's lock: a downstream that
  // calls back into the parser from inside its Receive. It replaces an action not yet run.
  void CallAfterSample(size_t index, std::function<void()> action);

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<DeliveredSample> samples;
  std::vector<uint8_t> bytes;
  bool holdNext = false;  // guarded by mutex
  bool holding = false;   // guarded by mutex
  size_t actionIndex = 0;               // guarded by mutex
  std::function<void()> pendingAction;  // guarded by mutex
};

// A limit on the steps of a test that a hang of the graph would never let return. A step that has
// not returned within the limit fails the running test, naming the step, and ends the process at
// once: the graph's threads are stuck and nothing can be cleaned up, and waiting for the test
// runner's time-out would name nothing.
//   HangLimit limit;  ...  limit.Within("Stop of run 17", [&] { return control->Stop(); })
class HangLimit {
 public:
  explicit HangLimit(DWORD limitMs = 20000);
  ~HangLimit();
  HangLimit(const HangLimit&) = delete;
  HangLimit& operator=(const HangLimit&) = delete;

  void Begin(const std::string& step);
  void End();
  template <class Call>
  auto Within(const std::string& step, Call call) -> decltype(call()) {
    Begin(step);
    auto result = call();
    End();
    return result;
  }

 private:
  void Watch();

  const DWORD limitMs;
  std::mutex mutex;
  std::condition_variable changed;
  std::string current;     // guarded by mutex
  bool open = false;       // guarded by mutex
  unsigned started = 0;    // guarded by mutex: counts the steps begun
  bool quitting = false;   // guarded by mutex
  std::thread watcher;
};

// Whole streams compared so that a failure names the first frame and byte that differ:
// EXPECT_TRUE(graphkit::SameBytes(expected, actual, frameBytes)).
using fakes::SameBytes;

// The WAV file `wav` is canonical (a 44-byte header, one data chunk, a pad byte after odd data),
// describes `format`, and its data are exactly `data`; a failure names the field or the first frame.
void ExpectCanonicalWav(const std::vector<uint8_t>& wav, const WAVEFORMATEX& format, const std::vector<uint8_t>& data);

// A deterministic big-endian stream of `size` bytes.
std::vector<uint8_t> MakeStream(size_t size, uint32_t seed = 1);
// The stream as the parser must deliver it: every byte pair swapped.
std::vector<uint8_t> Swapped(const std::vector<uint8_t>& stream);

// Writes the bytes to a fresh file with that extension in the temporary directory and answers its
// Windows path; the file is removed by RemoveFile.
std::wstring WriteTempFile(const std::vector<uint8_t>& bytes, const wchar_t* tag, const wchar_t* extension = L"pcm");
void RemoveFile(const std::wstring& path);

struct ProcessResult {
  DWORD exitCode = 0;
  std::string out;
  std::string err;
  bool finished = false;
  DWORD startError = 0;  // GetLastError of a start that failed twice
};

// `program` started with `args`, each reaching it as one argument: its standard output and error go
// to files of its own named from the prefix `scratch`, its input is empty. Wait collects its exit
// code and output; a program still running when the object goes is terminated.
class ProgramRun {
 public:
  ProgramRun(const std::wstring& program, const std::vector<std::wstring>& args, const std::wstring& scratch,
             DWORD creationFlags = 0);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool Started() const { return started; }
  DWORD ProcessId() const { return process.dwProcessId; }
  // The files its output goes to until Wait.
  std::vector<std::wstring> OutputFiles() const { return {outPath, errPath}; }
  // Waits for the end, terminating the program after `timeoutMs` (only a hang takes the default).
  ProcessResult Wait(DWORD timeoutMs = 600000);

 private:
  const std::wstring outPath;
  const std::wstring errPath;
  PROCESS_INFORMATION process = {};
  bool started = false;
  bool waited = false;
  DWORD startError = 0;
};

// Runs `program` with `args` to its end (a ProgramRun waited for).
ProcessResult RunProgram(const std::wstring& program, const std::vector<std::wstring>& args,
                         const std::wstring& scratch);

// The system's regsvr32 /s (and /u with `unregister`) on the module this build produced, as a user
// installs it.
ProcessResult RunRegsvr32(bool unregister = false);
// Whether Wine runs this process on an X display (DISPLAY, which Wine passes on from the Unix
// environment). Only there does a new console get a window, and only a console with a window can be
// joined by another process (console_interrupt) or closed. The test runner gives every program the
// prefix's display, so under it this always holds.
bool OnADisplay();
// The whole file at `path` (false when it cannot be read), or a new file of `bytes` there.
bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes);
bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);
// A new file of `size` zero bytes whose length is set without writing them: sparse where the file
// system knows sparse files, and costing no disk to speak of either way.
bool WriteHoleFile(const std::wstring& path, LONGLONG size);

// A fresh directory of this test in the temporary directory, with a space in its name so that every
// path in it must reach a program as one argument. It goes, with everything in it, with the object.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const wchar_t* tag);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  bool Created() const { return created; }
  // Ends with a backslash.
  const std::wstring& Path() const { return path; }
  // The files directly inside, other than `except`, as full paths.
  std::vector<std::wstring> FilesOtherThan(const std::vector<std::wstring>& except) const;

 private:
  std::wstring path;
  bool created = false;
};

// The PCM record in the order the graph tests name formats: channels, width, rate (the one builder,
// VelmoraPcmFormat, underneath).
inline WAVEFORMATEX PcmFormat(WORD channels, WORD bits, DWORD rate) { return VelmoraPcmFormat(rate, bits, channels); }

// Threads of this process, from a Toolhelp snapshot.
int ProcessThreadCount();

// Runs the graph until `recording` holds a sample, stops it, and counts this process's threads:
// the baseline for a leak check, which then includes the threads the runtime starts once and keeps.
// Answers -1 when the graph does not run or stop, or no sample arrives.
int ThreadBaselineAfterOneRun(IMediaControl* control, Recording& recording);

// The stamp of a packet whose first byte lies at `position` (a later packet of a segment that began
// at 0): position x 10^7 / bytes per second in doubles, truncated.
REFERENCE_TIME StampOf(LONGLONG position, DWORD bytesPerSecond);

// The freshly built module, made creatable for this process only: it is loaded by path, its class
// factories taken from DllGetClassObject and registered with COM, so CoCreateInstance finds the
// filter and the page without touching the registry and always reaches the module of this build.
class ModuleUnderTest {
 public:
  // The module's file (a Windows path) as the build placed it.
  static std::wstring BuiltModulePath();
  HRESULT Load(const std::wstring& path);
  void Unload();
  HMODULE Module() const { return module; }

 private:
  HMODULE module = nullptr;
  ComRef<IClassFactory> factories[2];
  DWORD cookies[2] = {};
};

// For the whole test program: COM initialised (multithreaded) and the module loaded.
class GraphEnvironment : public testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  ModuleUnderTest moduleUnderTest;
  bool comInitialised = false;
};

// Waits up to `timeoutMs` until `condition()` holds. A failure says that it waited for `what` and,
// with `progress`, how far it got (the state last seen, as fakes::WaitUntil prints it).
template <class Condition, class Progress, class = std::enable_if_t<std::is_invocable_v<Progress&>>>
testing::AssertionResult WaitFor(const std::string& what, Condition condition, Progress progress,
                                 DWORD timeoutMs = 30000) {
  return fakes::WaitUntil(what, condition, progress, std::chrono::milliseconds(timeoutMs));
}
template <class Condition>
testing::AssertionResult WaitFor(const std::string& what, Condition condition, DWORD timeoutMs = 30000) {
  return fakes::WaitUntil(what, condition, std::chrono::milliseconds(timeoutMs));
}

// The process's thread count once it has stopped changing for half a second: the threads of a
// graph that was stopped or released leave a little after they return, and a baseline taken
// before they are gone would hide a thread that a later round leaks.
int SettledThreadCount();

// An absolute seek of the current position only, as a client's position slider makes it.
HRESULT SeekTo(IMediaSeeking* seeking, LONGLONG position);

// Drains the graph's event queue and answers how many events of `code` it held.
int CountEvents(IMediaEvent* events, long code);

// Waits for the next EC_COMPLETE in the graph's event queue: S_OK, the result of an abort event, or
// E_ABORT on time-out. Other events are taken and passed over.
HRESULT WaitForCompletion(IMediaEvent* events, DWORD timeoutMs = 60000);

// Drains the event queue, runs the graph and waits for its next EC_COMPLETE: S_OK, the result of an
// abort event, or E_ABORT on time-out. Wine's IMediaEvent::WaitForCompletion stays signalled from
// an earlier completed run, so a second run of the same graph cannot rely on it.
HRESULT RunUntilComplete(ParserGraph& graph, DWORD timeoutMs = 60000);

}  // namespace graphkit
