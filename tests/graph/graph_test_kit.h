// Helpers of the black-box tests: stream files, a sink that records what the parser delivered,
// the process's thread count, and the test-run registration of the built module.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "parser_graph.h"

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

 private:
  std::mutex mutex;
  std::vector<DeliveredSample> samples;
  std::vector<uint8_t> bytes;
};

// A deterministic big-endian stream of `size` bytes.
std::vector<uint8_t> MakeStream(size_t size, uint32_t seed = 1);
// The stream as the parser must deliver it: every byte pair swapped.
std::vector<uint8_t> Swapped(const std::vector<uint8_t>& stream);

// Writes the bytes to a fresh file in the temporary directory and answers its Windows path; the
// file is removed by RemoveFile.
std::wstring WriteTempFile(const std::vector<uint8_t>& bytes, const wchar_t* tag);
void RemoveFile(const std::wstring& path);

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
  IClassFactory* factories[2] = {};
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

// Waits up to `timeoutMs` until `condition()` holds; answers whether it did.
template <class Condition>
bool WaitFor(Condition condition, DWORD timeoutMs = 30000) {
  const DWORD begin = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - begin > timeoutMs) return false;
    Sleep(1);
  }
  return true;
}

// Drains the graph's event queue and answers how many events of `code` it held.
int CountEvents(IMediaEvent* events, long code);

// Drains the event queue, runs the graph and waits for its next EC_COMPLETE: S_OK, the result of an
// abort event, or E_ABORT on time-out. Wine's IMediaEvent::WaitForCompletion stays signalled from
// an earlier completed run, so a second run of the same graph cannot rely on it.
HRESULT RunUntilComplete(ParserGraph& graph, DWORD timeoutMs = 60000);

}  // namespace graphkit
