// lpcm2wav: converts a headerless big-endian LPCM file into a WAV file: by default reading the file
// itself with the parser's own conversion, or, with --via-filter, through a DirectShow graph with
// the registered Velmora LPCM Parser.
#include <windows.h>
#include <dshow.h>
#include <io.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "converter_options.h"
#include "direct_conversion.h"
#include "format_guess.h"
#include "module_registration.h"
#include "parser_graph.h"
#include "parser_stream.h"
#include "tool_messages.h"
#include "tool_program.h"
#include "unique_file.h"
#include "wav_file_writer.h"
#include "wav_header.h"

namespace {

// How long a close of the console waits for the conversion to stop and remove its temporary file;
// the system ends the process soon after anyway.
constexpr DWORD kCloseWaitMs = 30000;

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

// Which file a path names, whatever its spelling: the volume and the file's index on it, or, on a
// file system that gives no index (0), the full path.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  std::wstring fullPath;
  bool operator==(const FileIdentity& other) const {
    if (volume != other.volume) return false;
    if ((indexHigh | indexLow) != 0 && (other.indexHigh | other.indexLow) != 0)
      return indexHigh == other.indexHigh && indexLow == other.indexLow;
    return CompareStringOrdinal(fullPath.c_str(), -1, other.fullPath.c_str(), -1, TRUE) == CSTR_EQUAL;
  }
};

// False when the path names no file that can be opened (then it cannot be the input either).
bool IdentifyFile(const std::wstring& path, FileIdentity& identity) {
  // No access asked, every sharing allowed: this works on files that others hold open.
  const UniqueFile file = OwnFile(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!GetFileInformationByHandle(file.get(), &information)) return false;
  identity.volume = information.dwVolumeSerialNumber;
  identity.indexHigh = information.nFileIndexHigh;
  identity.indexLow = information.nFileIndexLow;
  wchar_t full[MAX_PATH * 4] = {};
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 4, full, nullptr);
  identity.fullPath = length > 0 && length < MAX_PATH * 4 ? full : path;
  return true;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string CannotWrite(const std::wstring& output, DWORD error) {
  return "cannot write output '" + Utf8Of(output) + "': " + DescribeError(error);
}

// What a conversion reads: from the start the parser finds for --start to the end of the input.
struct ConversionPlan {
  LONGLONG startTime = 0;      // media time to seek to; 0 reads from the beginning
  uint64_t startByte = 0;      // where the parser begins reading for that time
  uint64_t expectedBytes = 0;  // of audio, from the start to the end of the input
  uint64_t inputBytes = 0;     // the whole input
};

// Where reading starts, as the parser finds it: the start in media time, in bytes, rounded down to
// a whole frame. The comparison in double comes first, so that a huge start is refused before any
// conversion to an integer could overflow.
void FindStart(double startSeconds, double inputSeconds, const WAVEFORMATEX& format, LONGLONG& startTime,
               int64_t& startByte) {
  startTime = startSeconds < inputSeconds ? static_cast<LONGLONG>(std::llround(startSeconds * 10000000.0)) : 0;
  startByte = ParserStartByte(startTime, format.nSamplesPerSec, format.wBitsPerSample, format.nChannels);
}

// Checks the input, the start and the output before anything is written.
bool PlanConversion(const ConverterOptions& options, const WAVEFORMATEX& format, ConversionPlan& plan,
                    std::string& error) {
  uint64_t inputSize = 0;
  if (!ProbeInput(options.input, inputSize, error)) return false;
  const double inputSeconds = static_cast<double>(inputSize) / format.nAvgBytesPerSec;
  int64_t startByte = 0;
  FindStart(options.startSeconds, inputSeconds, format, plan.startTime, startByte);
  if (options.startSeconds > 0 &&
      (options.startSeconds >= inputSeconds || static_cast<uint64_t>(startByte) >= inputSize)) {
    char text[200];
    std::snprintf(text, sizeof(text), "start %.3f s is beyond the end of the input (%.3f s as %s)",
                  options.startSeconds, inputSeconds, DescribeFormat(format).c_str());
    error = text;
    return false;
  }
  plan.inputBytes = inputSize;
  plan.startByte = static_cast<uint64_t>(startByte);
  plan.expectedBytes = inputSize - static_cast<uint64_t>(startByte);
  if (plan.expectedBytes > kMaxWavDataBytes) {
    error = "cannot convert '" + Utf8Of(options.input) + "': " + DescribeError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  if (IsDirectory(options.output)) {
    error = "cannot write output '" + Utf8Of(options.output) + "': it is a directory";
    return false;
  }
  // The output would replace the input it is read from: compared as files, so that another
  // spelling of the same path, or a link to the file, is caught as well.
  FileIdentity in, out;
  if (IdentifyFile(options.input, in) && IdentifyFile(options.output, out) && in == out) {
    error = "cannot write output '" + Utf8Of(options.output) + "': it is the input file '" + Utf8Of(options.input) + "'";
    return false;
  }
  if (options.noOverwrite && Exists(options.output)) {
    error = "cannot write output '" + Utf8Of(options.output) + "': " + DescribeError(ERROR_FILE_EXISTS);
    return false;
  }
  return true;
}

// Builds the graph that hands every sample to `sink` and seeks it to the plan's start.
bool BuildGraph(ParserGraph& graph, const ConverterOptions& options, const WAVEFORMATEX& format,
                const ConversionPlan& plan, SampleSink& sink, std::string& error) {
  HRESULT hr = graph.Build(options.input, &format, &sink);
  if (hr == REGDB_E_CLASSNOTREG && graph.Source() && !graph.Parser()) {
    error = NotRegisteredMessage("lpcm2wav", hr);
    return false;
  }
  if (FAILED(hr)) {
    error = std::string("cannot ") + graph.Failure() + " (" + HexOf(hr) + ")";
    return false;
  }
  if (plan.startTime == 0) return true;
  LONGLONG start = plan.startTime;
  hr = graph.Seeking()->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  if (FAILED(hr)) {
    error = "cannot seek to the start (" + HexOf(hr) + ")";
    return false;
  }
  return true;
}

// The progress bar on a terminal: nothing otherwise, or with --quiet.
class ProgressDisplay {
 public:
  ProgressDisplay(bool shown, uint64_t totalBytes, const WAVEFORMATEX& format)
      : shown(shown), totalBytes(totalBytes), bytesPerSecond(format.nAvgBytesPerSec) {}
  bool Shown() const { return shown; }
  void Update(uint64_t doneBytes, double wallSeconds) const {
    if (shown) ShowProgress(doneBytes, totalBytes, static_cast<double>(doneBytes) / bytesPerSecond, wallSeconds);
  }
  // The bar once more as the run ended, and the line it stands on closed.
  void End(uint64_t doneBytes, double wallSeconds) const {
    if (!shown) return;
    Update(doneBytes, wallSeconds);
    std::fputc('\n', stderr);
  }

 private:
  const bool shown;
  const uint64_t totalBytes;
  const DWORD bytesPerSecond;
};

// Waits for the running graph's final event, the user's interrupt or the writer's first failed
// write, whichever comes first; answers the last wait's result. The progress shows after each wait.
HRESULT WaitForTheEnd(ParserGraph& graph, const WavFileWriter& writer, const ProgressDisplay& progress,
                      double began, long& eventCode) {
  for (;;) {
    const HRESULT hr = graph.Events()->WaitForCompletion(progress.Shown() ? 100 : 250, &eventCode);
    // E_ABORT: the wait timed out, the graph still runs.
    if (hr != E_ABORT || Interrupted() || writer.WriteError()) return hr;
    progress.Update(writer.BytesReceived(), SecondsNow() - began);
  }
}

// Warnings of a finished conversion, on standard error even with --quiet: audio the input holds
// but the WAV cannot, and an input with no audio at all.
void WarnAboutTheInput(const ConverterOptions& options, const ConversionPlan& plan, const WAVEFORMATEX& format) {
  if (plan.inputBytes == 0) {
    std::fprintf(stderr, "lpcm2wav: warning: the input '%s' is empty; the WAV holds no audio\n",
                 Utf8Of(options.input).c_str());
    return;
  }
  const uint64_t trailing = plan.expectedBytes % format.nBlockAlign;
  if (trailing == 0) return;
  std::fprintf(stderr,
               "lpcm2wav: warning: the last %llu byte%s of '%s' make%s no whole frame (a %s frame is %u bytes) "
               "and %s left out\n",
               static_cast<unsigned long long>(trailing), trailing == 1 ? "" : "s", Utf8Of(options.input).c_str(),
               trailing == 1 ? "s" : "", DescribeFormat(format).c_str(), static_cast<unsigned>(format.nBlockAlign),
               trailing == 1 ? "is" : "are");
}

void PrintSummary(const WavFileWriter& writer, const WAVEFORMATEX& format, double elapsed,
                  const std::wstring& output) {
  const double seconds = static_cast<double>(writer.FramesWritten()) / format.nSamplesPerSec;
  std::printf("lpcm2wav: %llu frames (%.3f s, %s) in %.2f s (%.1fx real time) -> %s\n",
              static_cast<unsigned long long>(writer.FramesWritten()), seconds, DescribeFormat(format).c_str(),
              elapsed, elapsed > 0 ? seconds / elapsed : 0.0, Utf8Of(output).c_str());
}

// Through the registered parser in a graph: every sample the graph delivers goes to the writer.
// Answers 0 when the graph delivered the whole stream, else the exit code after the message.
int ConvertViaFilter(const ConverterOptions& options, const WAVEFORMATEX& format, const ConversionPlan& plan,
                     WavFileWriter& writer, const ProgressDisplay& progress, double& elapsed) {
  WavSink sink(writer);
  ParserGraph graph;
  std::string error;
  if (!BuildGraph(graph, options, format, plan, sink, error)) return Fail(error);
  const double began = SecondsNow();
  HRESULT hr = graph.Control()->Run();
  if (FAILED(hr)) return Fail("cannot run the graph (" + HexOf(hr) + ")");
  long eventCode = 0;
  hr = WaitForTheEnd(graph, writer, progress, began, eventCode);
  elapsed = SecondsNow() - began;
  graph.Stop();
  progress.End(writer.BytesReceived(), elapsed);

  if (Interrupted()) return Fail("interrupted; no output written", kExitInterrupted);
  // The writer's first failure ends the conversion; the writer's destruction removes its file.
  if (const DWORD writeError = writer.WriteError()) return Fail(CannotWrite(options.output, writeError));
  if (FAILED(hr)) return Fail("the conversion did not complete (" + HexOf(hr) + ")");
  if (eventCode != EC_COMPLETE)
    return Fail("the conversion did not complete (" + HexOf(static_cast<HRESULT>(eventCode)) + ")");
  return 0;
}

// The file read here, in large pieces, with the parser's own swap. Answers as ConvertViaFilter.
int ConvertByReading(const ConverterOptions& options, const ConversionPlan& plan, WavFileWriter& writer,
                     const ProgressDisplay& progress, double& elapsed) {
  const double began = SecondsNow();
  DWORD error = 0;
  // Between pieces: the progress, and whether the user interrupted.
  const auto carryOn = [&] {
    progress.Update(writer.BytesReceived(), SecondsNow() - began);
    return !Interrupted();
  };
  const ConversionEnd end = ConvertDirectly(options.input, plan.startByte, plan.inputBytes, writer, carryOn, error);
  elapsed = SecondsNow() - began;
  progress.End(writer.BytesReceived(), elapsed);
  if (Interrupted() || end == ConversionEnd::kStopped) return Fail("interrupted; no output written", kExitInterrupted);
  if (end == ConversionEnd::kWriteFailed) return Fail(CannotWrite(options.output, error));
  if (end == ConversionEnd::kReadFailed)
    return Fail("cannot read input '" + Utf8Of(options.input) + "': " + DescribeError(error));
  return 0;
}

int Convert(const ConverterOptions& options) {
  const WAVEFORMATEX format = options.Format();
  ConversionPlan plan;
  std::string error;
  if (!PlanConversion(options, format, plan, error)) return Fail(error);

  WavFileWriter writer;
  DWORD writeError = 0;
  if (!writer.Open(options.output, format, writeError)) return Fail(CannotWrite(options.output, writeError));
  const ProgressDisplay progress(!options.quiet && _isatty(_fileno(stderr)), plan.expectedBytes, format);
  double elapsed = 0;
  const int code = options.viaFilter ? ConvertViaFilter(options, format, plan, writer, progress, elapsed)
                                     : ConvertByReading(options, plan, writer, progress, elapsed);
  if (code != 0) return code;
  if (!SaveOutput(writer, options, writeError)) return Fail(CannotWrite(options.output, writeError));
  WarnAboutTheInput(options, plan, format);
  if (!options.quiet) PrintSummary(writer, format, elapsed, options.output);
  return 0;
}

// A path as a user types it on a command line: quoted when it holds a space.
std::string CommandLinePath(const std::wstring& path) {
  const std::string text = Utf8Of(path);
  return text.find_first_of(" \t&()^") == std::string::npos && !text.empty() ? text : "\"" + text + "\"";
}

// The places GuessPieces names, read; false with the message when the file cannot be read.
bool ReadPieces(const std::wstring& path, uint64_t size, std::vector<std::vector<uint8_t>>& pieces,
                std::string& error) {
  const UniqueFile file = OwnFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    error = "cannot read input '" + Utf8Of(path) + "': " + DescribeError(GetLastError());
    return false;
  }
  bool ok = true;
  for (const auto& place : GuessPieces(size)) {
    std::vector<uint8_t> piece(place.second);
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(place.first);
    DWORD got = 0;
    if (!SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN) ||
        !ReadFile(file.get(), piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr)) {
      ok = false;
      break;
    }
    piece.resize(got);
    pieces.push_back(std::move(piece));
  }
  if (!ok) error = "cannot read input '" + Utf8Of(path) + "': " + DescribeError(GetLastError());
  return ok;
}

// The commands the guess's suggestions name: the programs' own, or ./run.sh's, which sets
// VELMORA_FRONT_END=run.sh for the programs it runs (a user of it has no lpcm2wav to type).
struct SuggestedCommands {
  const char* convert;
  const char* play;
};

SuggestedCommands CommandsToSuggest() {
  wchar_t value[16] = {};
  const DWORD length = GetEnvironmentVariableW(L"VELMORA_FRONT_END", value, 16);
  if (length > 0 && length < 16 && std::wstring(value) == L"run.sh") return {"./run.sh convert", "./run.sh play"};
  return {"lpcm2wav", "lpcmplay"};
}

// --guess: the ranked table, the command lines of the best and what the data cannot tell.
int Guess(const ConverterOptions& options) {
  uint64_t size = 0;
  std::string error;
  if (!ProbeInput(options.input, size, error)) return Fail(error);
  std::vector<std::vector<uint8_t>> pieces;
  if (!ReadPieces(options.input, size, pieces, error)) return Fail(error);
  const GuessResult result = GuessFormatOf(pieces);
  const std::string input = Utf8Of(options.input);
  switch (result.verdict) {
    case GuessVerdict::kTooLittleData:
      return Fail("cannot tell the format of '" + input + "': too little data (" + std::to_string(result.bytesScored) +
                  " bytes of sound; at least " + std::to_string(kGuessMinimumBytes) + " are needed)");
    case GuessVerdict::kSilence:
      return Fail("cannot tell the format of '" + input + "': it is silence (every byte the same)");
    case GuessVerdict::kNoStructure:
      return Fail("cannot tell the format of '" + input +
                  "': it looks like noise without structure in every format (not audio, or compressed)");
    case GuessVerdict::kTold:
      break;
  }
  size_t read = 0;
  for (const auto& piece : pieces) read += piece.size();
  std::printf("lpcm2wav: the format of '%s', from %zu of its %llu bytes%s:\n", input.c_str(), read,
              static_cast<unsigned long long>(size), pieces.size() > 1 ? " (read in 8 places)" : "");
  std::printf("  rank  format                       confidence  bits/byte  the parser\n");
  int rank = 0;
  for (const GuessScore& score : result.ranked)
    std::printf("  %4d  %-27s  %8.1f %%  %9.2f  %s\n", ++rank, score.format.Name().c_str(), score.confidence * 100.0,
                score.bitsPerByte, score.format.ParserReads() ? "reads it" : "cannot read it");
  const GuessFormat best = result.ranked.front().format;
  // Quiet or noise-like data may not show whether their samples come in pairs.
  const GuessScore& second = result.ranked[1];
  if (second.format.layout == best.layout && result.ranked.front().confidence < 0.6)
    std::printf("Mono and stereo are nearly alike here (the sound is faint or noise-like): if one sounds wrong, "
                "try the other.\n");
  const std::string rate = options.rateGiven ? std::to_string(options.rate) : "HZ";
  const std::string format = "--bits " + std::to_string(best.Bits()) + " --channels " + std::to_string(best.channels) +
                             " --rate " + rate;
  std::printf("The sample rate cannot be told from the data: %s.\n",
              options.rateGiven ? "the command lines use the one you gave"
                                : "put yours for HZ (common ones: 8000, 11025, 16000, 22050, 32000, 44100, 48000)");
  const SuggestedCommands commands = CommandsToSuggest();
  if (best.ParserReads()) {
    std::printf("Best: %s. Convert or listen with:\n", best.Name().c_str());
    std::printf("  %s %s %s OUTPUT.wav\n", commands.convert, format.c_str(), CommandLinePath(options.input).c_str());
    std::printf("  %s %s %s\n", commands.play, format.c_str(), CommandLinePath(options.input).c_str());
    return 0;
  }
  const bool littleEndian = best.layout == SampleLayout::kLittleEndian16;
  std::printf("Best: %s, which the parser cannot read: it reads %s only.\n", best.Name().c_str(),
              littleEndian ? "big-endian 16-bit samples" : "8-bit samples as unsigned");
  std::printf("Made readable (%s), for example with sox:\n", littleEndian ? "the two bytes of every sample swapped"
                                                                      : "the top bit of every byte flipped");
  std::printf("  sox -t raw -r %s -e signed -b %d %s-c %d %s -t raw %s SWAPPED.pcm\n", rate == "HZ" ? "44100" : rate.c_str(),
              best.Bits(), littleEndian ? "-L " : "", best.channels, CommandLinePath(options.input).c_str(),
              littleEndian ? "-B" : "-e unsigned");
  std::printf("it converts or plays with:\n");
  std::printf("  %s %s SWAPPED.pcm OUTPUT.wav\n", commands.convert, format.c_str());
  std::printf("  %s %s SWAPPED.pcm\n", commands.play, format.c_str());
  return 0;
}

// A guess, or a conversion that the user may interrupt.
int Work(const ConverterOptions& options) {
  if (options.action == ConverterAction::kGuess) return Guess(options);
  WatchInterrupts(kCloseWaitMs);
  // Only the graph needs COM.
  if (options.viaFilter && FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return Fail("cannot initialise COM");
  const int code = Convert(options);
  // Convert's writer is gone, and with it any temporary file: a closing console may end us now.
  EndWork();
  if (options.viaFilter) CoUninitialize();
  return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  return RunToolProgram({"lpcm2wav", ParseConverterOptions, kConverterUsage, ConverterHelp, ConverterVersion}, argc,
                        argv, Work);
}
