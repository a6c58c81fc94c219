/*
 * Supplies the machinery for tests that drive a DirectShow graph from outside. Samples arrive on a
 * delivery thread in a recorder whose mutex guards what the test thread reads back, and a watcher
 * thread ends the process when a step hangs. Child processes write their output to files, which
 * are read and deleted once the process has been waited for. The module is loaded and its class
 * factories registered after COM starts, and they are revoked before COM is uninitialised. Event
 * helpers drain the queue before a run, so that a completion found afterwards belongs to that run.
 */
#include "graph_test_kit.h"

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace graphkit {

namespace {

// Quotes one argument so that the child's runtime splits it back exactly as given.
std::wstring QuoteArgument(const std::wstring& arg) {
  // An empty argument must be quoted too, or it would vanish from the command line. Backslashes
  // alone need no quoting, because they are special only in front of a quote.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  // Counts a run of backslashes not yet written, since how many to write depends on the character
  // that follows the run.
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A run of n backslashes before a quote becomes 2n + 1: the pairs yield the n originals and
    // the odd one escapes the quote. One backslash and a quote thus become three backslashes and a
    // quote.
    if (c == L'"') quoted.append(backslashes * 2 + 1, L'\\');
    else quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

// Returns the raw bytes of the file, and an empty string when it cannot be opened, so a caller
// cannot tell a missing file from an empty one.
std::string ReadText(const std::wstring& path) {
  std::string text;
  // Sharing for writing lets the open succeed while another process still holds the file open for
  // output.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

// Numbers the output files of the process's program runs, so that runs never share one.
std::atomic<int> programRuns{0};

}  // namespace

// Reads the sample's properties without the lock, then appends record and bytes under one lock, so
// a reader never sees a record whose bytes are still to come.
void Recording::OnSample(IMediaSample* sample) {
  DeliveredSample record;
  // The result is kept beside the times because a sample may carry no times, or a start without a
  // stop; the times mean something only together with it.
  record.timeResult = sample->GetTime(&record.start, &record.stop);
  // These queries answer no with S_FALSE, which is also a success code, so the comparison must be
  // with S_OK itself.
  record.discontinuity = sample->IsDiscontinuity() == S_OK;
  record.preroll = sample->IsPreroll() == S_OK;
  record.syncPoint = sample->IsSyncPoint() == S_OK;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const long length = sample->GetActualDataLength();
  std::unique_lock<std::mutex> lock(mutex);
  // Taken before the append, so it is the index of this sample's first byte: after a first sample
  // of 4096 bytes, the second has offset 4096.
  record.offset = bytes.size();
  record.length = static_cast<size_t>(length);
  if (data && length > 0) bytes.insert(bytes.end(), data, data + length);
  samples.push_back(record);
  std::function<void()> action;
  // The match is exact: index 2 fires as the third sample is recorded, and an index already passed
  // stays pending. Swapping with an empty function disarms the action, so it runs once.
  if (pendingAction && samples.size() == actionIndex + 1) std::swap(action, pendingAction);
  if (holdNext) {
    // Disarmed before waiting, so one call to HoldNextSample holds one sample.
    holdNext = false;
    holding = true;
    changed.notify_all();
    // The wait gives up the mutex, so the test thread can read the recording and call ReleaseHeld
    // while the delivery thread stands here.
    changed.wait(lock, [this] { return !holding; });
  }
  // The mutex is not recursive and the action may call back into this recording or cause another
  // delivery, so it runs unlocked. If the same sample was held, the action runs after the release.
  lock.unlock();
  if (action) action();
}

void Recording::CallAfterSample(size_t index, std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex);
  actionIndex = index;
  pendingAction = std::move(action);
}

void Recording::HoldNextSample() {
  std::lock_guard<std::mutex> lock(mutex);
  holdNext = true;
}

testing::AssertionResult Recording::WaitUntilHeld(DWORD timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex);
  // The predicate is tested before waiting, so a sample held before this call is noticed at once.
  if (changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return holding; })) {
    return testing::AssertionSuccess();
  }
  // The lock is still held here, so the members are read directly; calling Count() would lock the
  // same mutex a second time.
  return testing::AssertionFailure() << "waited " << timeoutMs << " ms for a sample to be held at the sink; "
                                     << samples.size() << " had been recorded, "
                                     << (holdNext ? "the next still to be held" : "no hold armed");
}

// Also disarms a hold that no sample has reached yet, so a sample arriving later does not block
// the delivery thread.
void Recording::ReleaseHeld() {
  std::lock_guard<std::mutex> lock(mutex);
  holdNext = false;
  holding = false;
  changed.notify_all();
}

std::vector<DeliveredSample> Recording::Samples() {
  std::lock_guard<std::mutex> lock(mutex);
  return samples;
}

size_t Recording::Count() {
  std::lock_guard<std::mutex> lock(mutex);
  return samples.size();
}

std::vector<uint8_t> Recording::Bytes() {
  std::lock_guard<std::mutex> lock(mutex);
  return bytes;
}

// Empties both containers together so that offsets start again at 0. An armed hold or a pending
// action survives, and the action's index then counts from here.
void Recording::Clear() {
  std::lock_guard<std::mutex> lock(mutex);
  samples.clear();
  bytes.clear();
}

// The thread starts inside the constructor and uses the other members at once. It is declared last
// in the class, so they are all constructed before it runs.
HangLimit::HangLimit(DWORD limitMs) : limitMs(limitMs), watcher([this] { Watch(); }) {}

// The inner scope releases the mutex before the join: Watch must take it again to see the flag and
// return.
HangLimit::~HangLimit() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    quitting = true;
    changed.notify_all();
  }
  watcher.join();
}

void HangLimit::Begin(const std::string& step) {
  std::lock_guard<std::mutex> lock(mutex);
  current = step;
  open = true;
  // The count tells the watcher that a new step has begun even when it missed the end of the
  // previous one.
  ++started;
  changed.notify_all();
}

void HangLimit::End() {
  std::lock_guard<std::mutex> lock(mutex);
  open = false;
  changed.notify_all();
}

// Runs on the watcher thread: sleeps without a limit while no step is open, and otherwise gives
// the open step limitMs to end.
void HangLimit::Watch() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!quitting) {
    if (!open) {
      changed.wait(lock);
      continue;
    }
    // If step 5 ends and step 6 begins before the watcher wakes, open is true again, but started
    // is 6 and not 5, so the loop goes round and step 6 gets a full limit of its own.
    const unsigned step = started;
    // Answers the predicate's value, so false means that the whole limit passed with the same step
    // still open.
    const bool ended = changed.wait_for(lock, std::chrono::milliseconds(limitMs),
                                        [&] { return quitting || !open || started != step; });
    if (ended) continue;
    ADD_FAILURE() << current << " has not returned after " << limitMs / 1000.0
                  << " s: the graph hangs, and the program ends here";
    // TerminateProcess does not flush the C runtime's buffers, so the failure message would be
    // lost without these calls.
    std::fflush(stdout);
    std::fflush(stderr);
    // No clean-up: the stuck threads hold the graph's locks, and a process exit that runs the
    // modules' detach code could wait for them.
    TerminateProcess(GetCurrentProcess(), 3);
  }
}

namespace {
// Little-endian, as WAV fields are stored. The top byte is widened to unsigned first, because
// shifting a value of 128 or more by 24 would reach the sign bit of an int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

void ExpectCanonicalWav(const std::vector<uint8_t>& wav, const WAVEFORMATEX& f, const std::vector<uint8_t>& data) {
  // Chunks are padded to an even length. With 3 data bytes the pad is 1, the RIFF size 36 + 3 + 1
  // = 40 and the file 48 bytes long, while the data chunk's own size stays 3.
  const size_t pad = data.size() & 1;
  // Fatal, because the checks below index fixed header offsets up to byte 43.
  ASSERT_GE(wav.size(), 44u) << "shorter than a WAV header";
  EXPECT_EQ(0, std::memcmp(wav.data(), "RIFF", 4));
  EXPECT_EQ(36 + data.size() + pad, Get32(&wav[4])) << "the RIFF size";
  EXPECT_EQ(0, std::memcmp(&wav[8], "WAVEfmt ", 8));
  EXPECT_EQ(16u, Get32(&wav[16])) << "the fmt chunk's size";
  EXPECT_EQ(WAVE_FORMAT_PCM, Get16(&wav[20]));
  EXPECT_EQ(f.nChannels, Get16(&wav[22]));
  EXPECT_EQ(f.nSamplesPerSec, Get32(&wav[24]));
  EXPECT_EQ(f.nAvgBytesPerSec, Get32(&wav[28]));
  EXPECT_EQ(f.nBlockAlign, Get16(&wav[32]));
  EXPECT_EQ(f.wBitsPerSample, Get16(&wav[34]));
  EXPECT_EQ(0, std::memcmp(&wav[36], "data", 4));
  ASSERT_EQ(data.size(), Get32(&wav[40])) << "the data chunk's size";
  // Fatal as well: the slice below takes data.size() bytes from offset 44, which this equality
  // proves to be there.
  ASSERT_EQ(44 + data.size() + pad, wav.size()) << "the file's size";
  EXPECT_TRUE(SameBytes(data, std::vector<uint8_t>(wav.begin() + 44, wav.begin() + 44 + static_cast<ptrdiff_t>(data.size())),
                        f.nBlockAlign))
      << "the WAV data";
  if (pad) {
    EXPECT_EQ(0, wav.back()) << "the pad byte";
  }
}

std::vector<uint8_t> MakeStream(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  // The multiplier is odd, so different seeds give different starting states. Unsigned arithmetic
  // wraps modulo 2^32, which makes the stream the same on every run.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat quickly; the lowest
    // byte has a period of at most 256.
    out[i] = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

std::vector<uint8_t> Swapped(const std::vector<uint8_t>& stream) {
  std::vector<uint8_t> out(stream);
  // Writing the bound as i + 1 < size keeps an empty stream from underflowing and leaves the last
  // byte of an odd one in place: 1 2 3 4 5 becomes 2 1 4 3 5.
  for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

// The process id and a counter make the name distinct between processes and between calls. An
// empty path reports failure.
std::wstring WriteTempFile(const std::vector<uint8_t>& bytes, const wchar_t* tag, const wchar_t* extension) {
  static std::atomic<int> counter{0};
  wchar_t directory[MAX_PATH];
  GetTempPathW(MAX_PATH, directory);
  std::wstring path = std::wstring(directory) + L"velmora-" + tag + L"-" +
                      std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L"." + extension;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return L"";
  DWORD written = 0;
  const bool ok = bytes.empty() ||
                  (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                   written == bytes.size());
  CloseHandle(file);
  return ok ? path : L"";
}

// Accepts the empty path that a failed WriteTempFile returns.
void RemoveFile(const std::wstring& path) {
  if (!path.empty()) DeleteFileW(path.c_str());
}

ProgramRun::ProgramRun(const std::wstring& program, const std::vector<std::wstring>& args, const std::wstring& scratch,
                       DWORD creationFlags)
    : outPath(scratch + L"stdout " + std::to_wstring(++programRuns) + L".txt"),
      errPath(scratch + L"stderr " + std::to_wstring(programRuns) + L".txt") {
  std::wstring commandLine = QuoteArgument(program);
  for (const std::wstring& arg : args) commandLine += L" " + QuoteArgument(arg);
  // The handles must be inheritable, and CreateProcessW must also be told to inherit, or the child
  // could not use them as its standard streams.
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  // Reading NUL reports end of file at once, so a program that reads its input does not wait for a
  // keyboard.
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE out = CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  // CreateProcessW may modify the command line it is given, so it gets a writable, null-terminated
  // copy.
  std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back(0);
  // A start that fails is tried once more (seen once under Wine while the machine was loaded); a
  // second failure is reported with its code.
  for (int attempt = 0; attempt < 2 && !started; ++attempt) {
    started = CreateProcessW(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, creationFlags, nullptr,
                             nullptr, &startup, &process) != 0;
    if (!started) {
      startError = GetLastError();
      Sleep(200);
    }
  }
  // Drops the code left by a failed first attempt when the second one succeeded.
  if (started) startError = 0;
  // The child has its own inherited handles. Keeping these open would make the later deletion of
  // the output files fail with a sharing violation.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
}

ProgramRun::~ProgramRun() {
  // A zero time-out terminates a program still running; the call also removes the output files,
  // even when the start failed.
  if (!waited) Wait(0);
  if (!started) return;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

ProcessResult ProgramRun::Wait(DWORD timeoutMs) {
  ProcessResult result;
  result.startError = startError;
  // The output files are gone after the first call, so a later one returns just the start error,
  // with the other fields at their defaults.
  if (waited) return result;
  waited = true;
  if (started) {
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0) {
      result.finished = true;
      GetExitCodeProcess(process.hProcess, &result.exitCode);
    } else {
      // The code 99 does not reach the caller: finished stays false and exitCode stays 0, so
      // finished must be looked at first.
      TerminateProcess(process.hProcess, 99);
      // Termination is asynchronous; the process is given up to 10 s to be gone before its output
      // is read and deleted.
      WaitForSingleObject(process.hProcess, 10000);
    }
  }
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  // A program on a console window of its own: the console's host may hold its output files a
  // moment longer than the program lives.
  for (const std::wstring& path : {outPath, errPath}) {
    // Only a sharing violation is retried, up to 200 times 50 ms, or 10 s a file. Another error,
    // such as a file that was never created, ends the loop at once.
    for (int attempt = 0; !DeleteFileW(path.c_str()) && GetLastError() == ERROR_SHARING_VIOLATION && attempt < 200;
         ++attempt)
      Sleep(50);
  }
  return result;
}

ProcessResult RunProgram(const std::wstring& program, const std::vector<std::wstring>& args,
                         const std::wstring& scratch) {
  return ProgramRun(program, args, scratch).Wait();
}

ProcessResult RunRegsvr32(bool unregister) {
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // A prefix and not a directory: ProgramRun appends "stdout", a number and ".txt" straight to it.
  const std::wstring scratch = std::wstring(temp) + L"velmora-regsvr32-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  std::vector<std::wstring> args = {L"/s"};
  if (unregister) args.push_back(L"/u");
  args.push_back(ModuleUnderTest::BuiltModulePath());
  return RunProgram(std::wstring(system) + L"\\regsvr32.exe", args, scratch);
}

bool OnADisplay() {
  wchar_t display[256];
  const DWORD length = GetEnvironmentVariableW(L"DISPLAY", display, 256);
  // The call returns 0 for an unset variable and the size needed when the buffer is too small, so
  // a value of 256 characters or more counts as no display.
  return length > 0 && length < 256;
}

// An empty file succeeds with no bytes. After a failed read, `bytes` keeps its full size with the
// unread part zero, so the result must be checked before using it.
bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size);
  if (ok) bytes.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (ok && done < bytes.size()) {
    DWORD got = 0;
    // Reads at most 16 MiB at a time, which keeps the count within a DWORD: a file of 40 MiB takes
    // reads of 16, 16 and 8 when each is filled.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24));
    // A read of 0 bytes before the expected size means that the file has shrunk; treating it as
    // failure keeps the loop from running forever.
    ok = ReadFile(file, bytes.data() + done, chunk, &got, nullptr) && got > 0;
    done += got;
  }
  CloseHandle(file);
  return ok;
}

bool WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = bytes.empty() ||
                  (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                   written == bytes.size());
  CloseHandle(file);
  return ok;
}

bool WriteHoleFile(const std::wstring& path, LONGLONG size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD returned = 0;
  // The result is ignored because sparseness only saves space; the length is set below either way.
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = size;
  // SetEndOfFile cuts or extends the file at the current pointer, so the pointer has to be moved
  // first.
  const bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  return ok;
}

namespace {
// `directory` must end with a backslash, since names are appended directly. Contents go before the
// directory itself, because RemoveDirectoryW removes only an empty one.
void RemoveTree(const std::wstring& directory) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((directory + L"*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // Without this the recursion would enter the same directory again or climb into its parent.
      if (name == L"." || name == L"..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(directory + name + L"\\");
      else DeleteFileW((directory + name).c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(directory.c_str());
}
}  // namespace

ScratchDirectory::ScratchDirectory(const wchar_t* tag) {
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  path = std::wstring(temp) + L"velmora " + tag + L" " + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++) + L"\\";
  created = CreateDirectoryW(path.c_str(), nullptr) != 0;
}

ScratchDirectory::~ScratchDirectory() {
  // A directory that this object did not create, for instance one that already existed under the
  // name, is left alone.
  if (created) RemoveTree(path);
}

std::vector<std::wstring> ScratchDirectory::FilesOtherThan(const std::vector<std::wstring>& except) const {
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return found;
  do {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring file = path + entry.cFileName;
    // Compared as exact, case-sensitive strings, so `except` must spell its paths as Path()
    // followed by the file's name.
    if (std::find(except.begin(), except.end(), file) == except.end()) found.push_back(file);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return found;
}

// Returns -1 when no snapshot can be taken.
int ProcessThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry = {};
  // Thread32First fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof(entry);
  const DWORD self = GetCurrentProcessId();
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snapshot);
  return count;
}

REFERENCE_TIME StampOf(LONGLONG position, DWORD bytesPerSecond) {
  // With 176400 bytes per second, position 1000 gives 56689.34 and so the stamp 56689, in units of
  // 100 ns.
  return static_cast<REFERENCE_TIME>(static_cast<double>(position) * 10000000.0 / static_cast<double>(bytesPerSecond));
}

std::wstring ModuleUnderTest::BuiltModulePath() { return WindowsPathOf(VELMORA_MODULE_FILE); }

// A failure part of the way leaves earlier registrations in place; their cookies are stored, so
// Unload can still revoke them.
HRESULT ModuleUnderTest::Load(const std::wstring& path) {
  module = LoadLibraryW(path.c_str());
  if (!module) return HRESULT_FROM_WIN32(GetLastError());
  using GetClassObjectFunction = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
  auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
  if (!getClassObject) return HRESULT_FROM_WIN32(GetLastError());
  const CLSID* classes[2] = {&CLSID_PcmStreamFilter, &CLSID_PcmFormatPage};
  for (int i = 0; i < 2; ++i) {
    HRESULT hr = getClassObject(*classes[i], IID_IClassFactory, factories[i].put_void());
    if (FAILED(hr)) return hr;
    hr = CoRegisterClassObject(*classes[i], factories[i].get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[i]);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Has to run while COM is still initialised. A zero cookie means nothing is registered, and
// clearing each one makes a second call harmless.
void ModuleUnderTest::Unload() {
  for (int i = 0; i < 2; ++i) {
    if (cookies[i]) CoRevokeClassObject(cookies[i]);
    cookies[i] = 0;
    factories[i].reset();
  }
  // The module stays loaded: the graph manager may still hold objects until COM is uninitialised.
}

void GraphEnvironment::SetUp() {
  comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  ASSERT_TRUE(comInitialised);
  const std::wstring path = ModuleUnderTest::BuiltModulePath();
  const HRESULT hr = moduleUnderTest.Load(path);
  ASSERT_EQ(S_OK, hr) << "loading the module from " << std::string(path.begin(), path.end());
}

void GraphEnvironment::TearDown() {
  moduleUnderTest.Unload();
  // Balances the successful CoInitializeEx of SetUp, and comes after Unload, which needs COM to
  // revoke the factories.
  if (comInitialised) CoUninitialize();
}

HRESULT SeekTo(IMediaSeeking* seeking, LONGLONG position) {
  return seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

int CountEvents(IMediaEvent* events, long code) {
  int count = 0;
  long event = 0;
  LONG_PTR first = 0, second = 0;
  // The zero time-out makes GetEvent return at once when the queue is empty, which ends the loop.
  while (events->GetEvent(&event, &first, &second, 0) == S_OK) {
    if (event == code) ++count;
    // Parameters may own resources such as strings or interface references, so each event taken is
    // freed, counted or not.
    events->FreeEventParams(event, first, second);
  }
  return count;
}

HRESULT RunUntilComplete(ParserGraph& graph, DWORD timeoutMs) {
  IMediaEvent* events = graph.Events();
  // Discards what an earlier run left, so an old EC_COMPLETE is not taken for the end of this one;
  // the count itself is not needed.
  CountEvents(events, 0);
  const HRESULT hr = graph.Control()->Run();
  if (FAILED(hr)) return hr;
  return WaitForCompletion(events, timeoutMs);
}

HRESULT WaitForCompletion(IMediaEvent* events, DWORD timeoutMs) {
  const DWORD begin = GetTickCount();
  for (;;) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    const DWORD spent = GetTickCount() - begin;
    if (spent >= timeoutMs) return E_ABORT;
    long event = 0;
    LONG_PTR first = 0, second = 0;
    // Waits only for the time that remains, so a stream of other events cannot stretch the limit.
    if (events->GetEvent(&event, &first, &second, static_cast<long>(timeoutMs - spent)) != S_OK) continue;
    events->FreeEventParams(event, first, second);
    if (event == EC_COMPLETE) return S_OK;
    // The first parameter of EC_ERRORABORT is the failing HRESULT. When it holds no failure code,
    // E_FAIL stands in, so an abort is never reported as success.
    if (event == EC_ERRORABORT || event == EC_USERABORT) return FAILED(static_cast<HRESULT>(first)) ? static_cast<HRESULT>(first) : E_FAIL;
  }
}

int ThreadBaselineAfterOneRun(IMediaControl* control, Recording& recording) {
  if (FAILED(control->Run())) return -1;
  // Pass a recording that is still empty: samples from an earlier run would satisfy this at once,
  // before the graph has delivered anything.
  if (!WaitFor("a first sample", [&] { return !recording.Samples().empty(); })) return -1;
  if (control->Stop() != S_OK) return -1;
  // Counted after the stop, once the graph's departing threads have had time to leave.
  return SettledThreadCount();
}

int SettledThreadCount() {
  return fakes::SettledValue([] { return ProcessThreadCount(); }, std::chrono::milliseconds(500), std::chrono::seconds(20));
}

}  // namespace graphkit
