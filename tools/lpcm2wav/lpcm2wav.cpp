// lpcm2wav: converts a headerless big-endian LPCM file into a WAV file through a DirectShow graph
// with the Velmora LPCM Parser.
#include <windows.h>
#include <dshow.h>
#include <io.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "converter_options.h"
#include "parser_graph.h"
#include "wav_file_writer.h"

namespace {

// Exit codes: 0 converted; 1 the conversion failed (input, output, start, graph); 2 the command
// line is malformed or asks for an invalid format; 130 interrupted.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// The largest data chunk a WAV file can describe: its RIFF size field has 32 bits.
constexpr uint64_t kMaxWavData = 0xFFFFFFFFull - 44 - 1;

// Set by the console's interrupt handler; read by the conversion loop.
volatile LONG interrupted = 0;

BOOL WINAPI OnConsoleInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  InterlockedExchange(&interrupted, 1);
  return TRUE;
}

std::string Narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
  return out;
}

std::string DescribeError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return "no such file";
    case ERROR_PATH_NOT_FOUND: return "no such directory";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_SHARING_VIOLATION: return "the file is in use";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_WRITE_PROTECT: return "the medium is write-protected";
    case ERROR_FILE_TOO_LARGE: return "more audio than a WAV file can hold (4 GiB)";
    default: break;
  }
  char text[256] = {};
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                     sizeof(text), nullptr)) {
    std::string s(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s;
  }
  return "error " + std::to_string(error);
}

int Fail(const std::string& message, int code = kExitFailure) {
  std::fprintf(stderr, "lpcm2wav: %s\n", message.c_str());
  return code;
}

std::string DescribeFormat(const WAVEFORMATEX& f) {
  return std::to_string(f.nSamplesPerSec) + " Hz " + std::to_string(f.wBitsPerSample) + "-bit " +
         (f.nChannels == 1 ? "mono" : "stereo");
}

// Writes every delivered sample into the WAV file.
class WavSink : public SampleSink {
 public:
  explicit WavSink(WavFileWriter& writer) : writer(writer) {}
  void OnSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data) return;
    const long length = sample->GetActualDataLength();
    if (length > 0) writer.Append(data, static_cast<size_t>(length));
  }

 private:
  WavFileWriter& writer;
};

void ShowProgress(uint64_t done, uint64_t total, double audioSeconds, double wallSeconds) {
  const double fraction = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  const int width = 30;
  const int filled = static_cast<int>(fraction * width + 0.5);
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[width] = 0;
  const double speed = wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0;
  std::fprintf(stderr, "\r[%s] %5.1f%%  %8.1fx real time", bar, fraction * 100.0, speed);
  std::fflush(stderr);
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

struct InputFile {
  uint64_t size = 0;
};

bool ProbeInput(const std::wstring& path, InputFile& input, std::string& error) {
  if (IsDirectory(path)) {
    error = "cannot read input '" + Narrow(path) + "': it is a directory";
    return false;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot read input '" + Narrow(path) + "': " + DescribeError(GetLastError());
    return false;
  }
  LARGE_INTEGER size = {};
  uint8_t probe = 0;
  DWORD got = 0;
  const bool ok = GetFileSizeEx(file, &size) && ReadFile(file, &probe, size.QuadPart ? 1 : 0, &got, nullptr);
  const DWORD readError = GetLastError();
  CloseHandle(file);
  if (!ok) {
    error = "cannot read input '" + Narrow(path) + "': " + DescribeError(readError);
    return false;
  }
  input.size = static_cast<uint64_t>(size.QuadPart);
  return true;
}

int Convert(const ConverterOptions& options) {
  const WAVEFORMATEX format = options.Format();
  InputFile input;
  std::string error;
  if (!ProbeInput(options.input, input, error)) return Fail(error);

  // Where reading starts, as the parser finds it: the start in media time, in bytes, rounded
  // down to a whole frame. The comparison in double comes first, so that a huge start is
  // refused before any conversion to an integer could overflow.
  const double inputSeconds = static_cast<double>(input.size) / format.nAvgBytesPerSec;
  const LONGLONG startTime = options.startSeconds < inputSeconds
                                 ? static_cast<LONGLONG>(std::llround(options.startSeconds * 10000000.0))
                                 : 0;
  int64_t startByte = static_cast<int64_t>(static_cast<double>(startTime) * format.nAvgBytesPerSec * 1e-7);
  startByte -= startByte % format.nBlockAlign;
  if (options.startSeconds > 0 &&
      (options.startSeconds >= inputSeconds || static_cast<uint64_t>(startByte) >= input.size)) {
    char text[200];
    std::snprintf(text, sizeof(text), "start %.3f s is beyond the end of the input (%.3f s as %s)",
                  options.startSeconds, inputSeconds, DescribeFormat(format).c_str());
    return Fail(text);
  }
  const uint64_t expected = input.size - static_cast<uint64_t>(startByte);
  if (expected > kMaxWavData)
    return Fail("cannot convert '" + Narrow(options.input) + "': " + DescribeError(ERROR_FILE_TOO_LARGE));
  if (IsDirectory(options.output))
    return Fail("cannot write output '" + Narrow(options.output) + "': it is a directory");

  WavFileWriter writer;
  DWORD writeError = 0;
  if (!writer.Open(options.output, format, writeError))
    return Fail("cannot write output '" + Narrow(options.output) + "': " + DescribeError(writeError));

  WavSink sink(writer);
  ParserGraph graph;
  HRESULT hr = graph.Build(options.input, &format, &sink);
  if (FAILED(hr)) return Fail(std::string("cannot ") + graph.Failure() + " (" + HexOf(hr) + ")");

  if (startTime > 0) {
    LONGLONG start = startTime;
    hr = graph.Seeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    if (FAILED(hr)) return Fail("cannot seek to the start (" + HexOf(hr) + ")");
  }

  const bool interactive = !options.quiet && _isatty(_fileno(stderr));
  const double began = SecondsNow();
  hr = graph.Control()->Run();
  if (FAILED(hr)) return Fail("cannot run the graph (" + HexOf(hr) + ")");
  long eventCode = 0;
  for (;;) {
    hr = graph.Events()->WaitForCompletion(interactive ? 100 : 250, &eventCode);
    if (hr != E_ABORT || interrupted) break;  // E_ABORT: the wait timed out, the graph still runs
    if (interactive) {
      const uint64_t done = writer.BytesReceived();
      ShowProgress(done, expected, static_cast<double>(done) / format.nAvgBytesPerSec, SecondsNow() - began);
    }
  }
  const double elapsed = SecondsNow() - began;
  graph.Stop();
  if (interactive) {
    ShowProgress(writer.BytesReceived(), expected, static_cast<double>(writer.BytesReceived()) / format.nAvgBytesPerSec,
                 elapsed);
    std::fputc('\n', stderr);
  }
  if (interrupted) return Fail("interrupted; no output written", kExitInterrupted);
  if (FAILED(hr) || eventCode != EC_COMPLETE)
    return Fail("the conversion did not complete (" + HexOf(FAILED(hr) ? hr : static_cast<HRESULT>(eventCode)) + ")");
  if (!writer.Finish(writeError))
    return Fail("cannot write output '" + Narrow(options.output) + "': " + DescribeError(writeError));

  if (!options.quiet) {
    const double seconds = static_cast<double>(writer.FramesWritten()) / format.nSamplesPerSec;
    std::printf("lpcm2wav: %llu frames (%.3f s, %s) in %.2f s (%.1fx real time) -> %s\n",
                static_cast<unsigned long long>(writer.FramesWritten()), seconds, DescribeFormat(format).c_str(),
                elapsed, elapsed > 0 ? seconds / elapsed : 0.0, Narrow(options.output).c_str());
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == L"--help" || args[0] == L"-h")) {
    std::printf("%s\n", kConverterUsage);
    return 0;
  }
  ConverterOptions options;
  std::string error;
  bool syntax = false;
  if (!ParseConverterOptions(args, options, error, syntax)) {
    Fail(error, kExitUsage);
    if (syntax) std::fprintf(stderr, "%s\n", kConverterUsage);
    return kExitUsage;
  }
  SetConsoleCtrlHandler(OnConsoleInterrupt, TRUE);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("cannot initialise COM");
  const int code = Convert(options);
  CoUninitialize();
  return code;
}
