// lpcm_bench: our LPCM parser on a headerless file against the platform's WAVE parser on a WAV
// file of the same audio, in the same graph (file source, parser, null renderer), in one run.
//   lpcm_bench [--seconds S] [--runs N] [--seeks N] [--playback S] [--dir WINDOWS-DIR]
// For each parser it prints the median time and byte rate of an unclocked run through the whole
// file, the median time from a seek call during real-time playback to the first sample of the new
// segment, and the process CPU time of real-time playback in a player's graph (the platform's
// default audio renderer in place of the null renderer).
#include <windows.h>
#include <dshow.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "arrival_counter.h"
#include "parser_graph.h"
#include "segment_start_watch.h"
#include "velmora_lpcm.h"
#include "wav_file_writer.h"

namespace {

// The platform's WAVE parser.
const CLSID kWaveParser = {0xD51BD5A1, 0x7548, 0x11CF, {0xA5, 0x20, 0x00, 0x80, 0xC7, 0x7E, 0xF5, 0x8A}};

// The delivery thread of our parser empties at most this many bytes per 1 ms sleep: 9 queued
// packets of 1024 bytes.
constexpr double kBytesPerDeliveryPass = 9 * 1024;

// One side of the comparison: a parser and the file it reads. `format` is set through
// IPcmFormatSettings when given (our parser only).
struct ParserUnderTest {
  const char* name;
  ParserGraphOptions graph;
  const WAVEFORMATEX* format;
  std::wstring file;
};

struct Settings {
  double seconds = 60.0;
  int runs = 5;
  int seeks = 9;
  double playback = 10.0;
  std::wstring directory;
};

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  auto seconds = [](const FILETIME& t) {
    return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

double Median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 24));
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

bool WritePcmFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = WriteAll(file, bytes);
  CloseHandle(file);
  return ok;
}

// The WAV file as the converter writes one.
bool WriteWavFile(const std::wstring& path, const WAVEFORMATEX& format, const std::vector<uint8_t>& audio) {
  WavFileWriter writer;
  DWORD error = 0;
  if (!writer.Open(path, format, error)) return false;
  writer.Append(audio.data(), audio.size());
  return writer.Finish(error);
}

// A two-channel tone: the same audio goes big-endian into the headerless file and little-endian
// into the WAV file.
bool WriteInputs(const std::wstring& pcmPath, const std::wstring& wavPath, const WAVEFORMATEX& f, uint32_t frames) {
  std::vector<uint8_t> bigEndian, littleEndian;
  bigEndian.reserve(static_cast<size_t>(frames) * f.nBlockAlign);
  littleEndian.reserve(bigEndian.capacity());
  for (uint32_t n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / f.nSamplesPerSec;
    for (int c = 0; c < f.nChannels; ++c) {
      const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(
          20000.0 * std::sin(2.0 * 3.14159265358979323846 * (440.0 + 220.0 * c) * t))));
      bigEndian.push_back(static_cast<uint8_t>(s >> 8));
      bigEndian.push_back(static_cast<uint8_t>(s));
      littleEndian.push_back(static_cast<uint8_t>(s));
      littleEndian.push_back(static_cast<uint8_t>(s >> 8));
    }
  }
  return WritePcmFile(pcmPath, bigEndian) && WriteWavFile(wavPath, f, littleEndian);
}

// How long Sleep(1) really takes here: the pace of our delivery thread.
double MeasureSleepMs() {
  std::vector<double> samples;
  for (int i = 0; i < 200; ++i) {
    const double t0 = SecondsNow();
    Sleep(1);
    samples.push_back((SecondsNow() - t0) * 1000.0);
  }
  return Median(samples);
}

// What polling costs here: the CPU share of one thread that does nothing but Sleep(1) for `seconds`.
// Our pump and delivery thread each poll like this while they wait.
double MeasurePollingCpuShare(double seconds) {
  const double cpu0 = ProcessCpuSeconds(), t0 = SecondsNow();
  while (SecondsNow() - t0 < seconds) Sleep(1);
  return (ProcessCpuSeconds() - cpu0) / (SecondsNow() - t0);
}

struct Result {
  std::string failure;
  std::vector<double> runSeconds;
  std::vector<double> seekMs;
  double cpuSeconds = NAN;
  double playedSeconds = NAN;
};

// Builds the graph for `side`, with the grabber when `sink` is given; on failure names the step.
bool BuildGraph(ParserGraph& graph, const ParserUnderTest& side, bool clocked, SampleSink* sink, std::string& failure) {
  ParserGraphOptions options = side.graph;
  options.clocked = clocked;
  const HRESULT hr = graph.Build(side.file, side.format, sink, options);
  if (SUCCEEDED(hr)) return true;
  failure = std::string("cannot ") + graph.Failure() + " (" + HexOf(hr) + ")";
  return false;
}

// One unclocked run through the whole file: from Run to the completion event.
bool MeasureRun(const ParserUnderTest& side, Result& result) {
  ParserGraph graph;
  if (!BuildGraph(graph, side, false, nullptr, result.failure)) return false;
  const double t0 = SecondsNow();
  const HRESULT hr = graph.RunToCompletion(600000);
  const double t1 = SecondsNow();
  graph.Control()->Stop();
  if (FAILED(hr)) {
    result.failure = "the unclocked run did not complete (" + HexOf(hr) + ")";
    return false;
  }
  result.runSeconds.push_back(t1 - t0);
  return true;
}

// A seek while the graph plays in real time, as a player seeks: from the call to the first sample
// of the new segment at the grabber. Each seek waits for some playback first, so that the stamps
// of the segment being left are past the new one's start.
bool MeasureSeeks(const ParserUnderTest& side, const Settings& settings, Result& result) {
  constexpr DWORD kPlayBetweenSeeksMs = 300;
  SegmentStartWatch watch;
  ParserGraph graph;
  if (!BuildGraph(graph, side, true, &watch, result.failure)) return false;
  OAFilterState state;
  HRESULT hr = graph.Control()->Run();
  if (SUCCEEDED(hr)) hr = graph.Control()->GetState(10000, &state);
  if (hr != S_OK) {
    result.failure = "the graph did not run (" + HexOf(hr) + ")";
    return false;
  }
  for (int i = 0; i < settings.seeks; ++i) {
    Sleep(kPlayBetweenSeeksMs);
    // Positions spread over the file, alternately forwards and backwards: odd slots upwards from
    // the start, even slots downwards from the last one.
    const int lastEvenSlot = settings.seeks - settings.seeks % 2;
    const int slot = i % 2 ? lastEvenSlot - (i - 1) : i + 1;
    LONGLONG target = static_cast<LONGLONG>(settings.seconds * 1e7 * slot / (settings.seeks + 1));
    const long before = watch.Starts();
    const double t0 = SecondsNow();
    hr = graph.Seeking()->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    if (FAILED(hr)) {
      result.failure = "seek failed (" + HexOf(hr) + ")";
      return false;
    }
    while (watch.Starts() == before) {
      if (SecondsNow() - t0 > 10.0) {
        result.failure = "no sample of the new segment arrived after a seek";
        return false;
      }
      SwitchToThread();
    }
    result.seekMs.push_back((SecondsNow() - t0) * 1000.0);
  }
  graph.Control()->Stop();
  return true;
}

// Real-time playback in a player's graph for `playback` seconds: the parser's output rendered by the
// platform's default audio renderer (its DirectSound renderer), with the graph's clock; the
// process's CPU time meanwhile.
bool MeasurePlayerCpu(const ParserUnderTest& side, const Settings& settings, Result& result) {
  ParserGraph graph;
  ParserUnderTest player = side;
  player.graph.defaultRenderer = true;
  if (!BuildGraph(graph, player, true, nullptr, result.failure)) return false;
  const double cpu0 = ProcessCpuSeconds();
  const double t0 = SecondsNow();
  const HRESULT hr = graph.Control()->Run();
  if (FAILED(hr)) {
    result.failure = "the clocked run did not start (" + HexOf(hr) + ")";
    return false;
  }
  long code = 0;
  const HRESULT wait = graph.Events()->WaitForCompletion(static_cast<long>(settings.playback * 1000), &code);
  result.cpuSeconds = ProcessCpuSeconds() - cpu0;
  result.playedSeconds = SecondsNow() - t0;
  graph.Control()->Stop();
  if (wait != E_ABORT) {
    result.failure = "clocked playback ended early: it does not follow the clock";
    return false;
  }
  return true;
}

// The cost of what our pump does per packet upstream: a 1024-byte SyncRead of the platform's file
// source, through the whole file. Answers microseconds per read, or NaN.
double MeasureSyncReadMicros(const std::wstring& file, double audioBytes) {
  IBaseFilter* source = nullptr;
  if (FAILED(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&source))))
    return NAN;
  double micros = NAN;
  IFileSourceFilter* fileSource = nullptr;
  IAsyncReader* reader = nullptr;
  IPin* out = nullptr;
  AM_MEDIA_TYPE type = {};
  type.majortype = MEDIATYPE_Stream;
  type.subtype = MEDIASUBTYPE_LpcmStream;
  if (SUCCEEDED(source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fileSource))) &&
      SUCCEEDED(fileSource->Load(file.c_str(), &type)) && (out = FindPinOf(source, PINDIR_OUTPUT)) &&
      SUCCEEDED(out->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader)))) {
    std::vector<BYTE> buffer(1024);
    const LONGLONG total = static_cast<LONGLONG>(audioBytes);
    long reads = 0;
    const double t0 = SecondsNow();
    for (LONGLONG at = 0; at < total; at += 1024, ++reads)
      if (reader->SyncRead(at, static_cast<LONG>(std::min<LONGLONG>(1024, total - at)), buffer.data()) != S_OK) break;
    micros = (SecondsNow() - t0) * 1e6 / reads;
  }
  if (reader) reader->Release();
  if (out) out->Release();
  if (fileSource) fileSource->Release();
  source->Release();
  return micros;
}

struct PassProfile {
  bool measured = false;
  size_t packets = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double spanSeconds = 0;   // from the first arrival to the last
  size_t sleeps = 0;        // gaps between two arrivals as long as a sleep
  double sleepSeconds = 0;  // their time in all
  double longestOtherGapMs = 0;  // the longest gap shorter than a sleep
};

// One unclocked run of our parser with the grabber logging each arrival. The delivery thread
// sleeps 1 ms when its queue is empty and then delivers what is queued back to back. Only a gap as
// long as a measured sleep can hold one: shorter gaps are deliveries that took longer, not sleeps,
// and count as delivering.
PassProfile ProfilePasses(const ParserUnderTest& side, double audioBytes, double sleepMs) {
  PassProfile profile;
  ArrivalCounter log(static_cast<size_t>(audioBytes / 1024) + 64);
  ParserGraph graph;
  std::string failure;
  if (!BuildGraph(graph, side, false, &log, failure)) return profile;
  const double cpu0 = ProcessCpuSeconds(), t0 = SecondsNow();
  const HRESULT hr = graph.RunToCompletion(600000);
  profile.wallSeconds = SecondsNow() - t0;
  profile.cpuSeconds = ProcessCpuSeconds() - cpu0;
  graph.Control()->Stop();
  const std::vector<double> times = log.Times();
  if (FAILED(hr) || times.size() < 2) return profile;
  const double gapSeconds = 0.9 * sleepMs / 1000.0;  // a sleep, less its jitter
  for (size_t i = 1; i < times.size(); ++i) {
    const double gap = times[i] - times[i - 1];
    if (gap >= gapSeconds) {
      ++profile.sleeps;
      profile.sleepSeconds += gap;
    } else {
      profile.longestOtherGapMs = std::max(profile.longestOtherGapMs, gap * 1000.0);
    }
  }
  profile.measured = true;
  profile.packets = times.size();
  profile.spanSeconds = times.back() - times.front();
  return profile;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof(text), std::isnan(s) ? "-" : "%.3f s", s);
  return text;
}
std::string Rate(double bytesPerSecond) {
  char text[32];
  std::snprintf(text, sizeof(text), std::isnan(bytesPerSecond) ? "-" : "%.2f MB/s", bytesPerSecond / 1e6);
  return text;
}
std::string Millis(double ms) {
  char text[32];
  std::snprintf(text, sizeof(text), std::isnan(ms) ? "-" : "%.2f ms", ms);
  return text;
}
std::string Ratio(double ours, double theirs) {
  char text[32];
  if (std::isnan(ours) || std::isnan(theirs) || theirs == 0) return "-";
  std::snprintf(text, sizeof(text), "%.2f", ours / theirs);
  return text;
}

bool ParseSettings(int argc, wchar_t** argv, Settings& s) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (i + 1 >= argc) return false;
    const wchar_t* v = argv[++i];
    wchar_t* end = nullptr;
    if (a == L"--seconds") s.seconds = std::wcstod(v, &end);
    else if (a == L"--runs") s.runs = static_cast<int>(std::wcstol(v, &end, 10));
    else if (a == L"--seeks") s.seeks = static_cast<int>(std::wcstol(v, &end, 10));
    else if (a == L"--playback") s.playback = std::wcstod(v, &end);
    else if (a == L"--dir") s.directory = v, end = const_cast<wchar_t*>(L"");
    else return false;
    if (!end || *end) return false;
  }
  if (s.directory.empty()) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    s.directory = temp;
  }
  if (s.directory.back() != L'\\') s.directory += L'\\';
  return s.seconds >= 1 && s.seconds <= 3600 && s.runs >= 1 && s.seeks >= 1 && s.playback > 0 &&
         s.playback < s.seconds;
}

// The same audio for both parsers: headerless big-endian for ours, a WAV file for theirs.
struct BenchInputs {
  WAVEFORMATEX format = VelmoraPcmFormat(44100, 16, 2);
  uint32_t frames = 0;
  double audioBytes = 0;
  std::wstring pcmPath;
  std::wstring wavPath;
};

bool WriteBenchInputs(const Settings& settings, BenchInputs& inputs) {
  inputs.frames = static_cast<uint32_t>(settings.seconds * inputs.format.nSamplesPerSec);
  inputs.audioBytes = static_cast<double>(inputs.frames) * inputs.format.nBlockAlign;
  inputs.pcmPath = settings.directory + L"velmora-bench.pcm";
  inputs.wavPath = settings.directory + L"velmora-bench.wav";
  return WriteInputs(inputs.pcmPath, inputs.wavPath, inputs.format, inputs.frames);
}

// What the platform itself costs here, measured beside the parsers.
struct PlatformFigures {
  double sleepMs = NAN;
  double pollingShare = NAN;
  double syncReadMicros = NAN;
  PassProfile passes;
};

// Every measurement, in an order that keeps them apart: the platform's pace, warm-up runs, the
// unclocked runs, the seeks, upstream reads and the arrival profile, and the player's graph last.
void MeasureEverything(const ParserUnderTest (&sides)[2], const Settings& settings, const BenchInputs& inputs,
                       Result (&results)[2], PlatformFigures& figures) {
  figures.sleepMs = MeasureSleepMs();
  figures.pollingShare = MeasurePollingCpuShare(2.0);
  // One run each that is not counted: it loads the modules and lets the platform build its caches
  // (GStreamer scans its plug-ins on first use) and the files settle in the page cache.
  for (int s = 0; s < 2; ++s) {
    Result warmUp;
    if (!MeasureRun(sides[s], warmUp)) results[s].failure = warmUp.failure;
  }
  // The runs alternate between the two parsers, so that a slow moment of the machine falls on both.
  for (int run = 0; run < settings.runs; ++run)
    for (int s = 0; s < 2; ++s)
      if (results[s].failure.empty()) MeasureRun(sides[s], results[s]);
  for (int s = 0; s < 2; ++s)
    if (results[s].failure.empty()) MeasureSeeks(sides[s], settings, results[s]);
  figures.syncReadMicros = MeasureSyncReadMicros(inputs.pcmPath, inputs.audioBytes);
  if (results[0].failure.empty()) figures.passes = ProfilePasses(sides[0], inputs.audioBytes, figures.sleepMs);
  for (int s = 0; s < 2; ++s)
    if (results[s].failure.empty()) MeasurePlayerCpu(sides[s], settings, results[s]);
}

// One row of the table: the medians of a parser's measurements.
struct Row {
  double seconds;
  double rate;
  double seek;
  double cpu;
  double playedSeconds;
};

Row RowOf(const Result& result, double audioBytes) {
  const double seconds = Median(result.runSeconds);
  return {seconds, audioBytes / seconds, Median(result.seekMs), result.cpuSeconds, result.playedSeconds};
}

void PrintTable(const ParserUnderTest (&sides)[2], const Row (&rows)[2], const Settings& settings) {
  std::printf("\n| parser | unclocked run (median) | bytes/s (median) | "
              "seek while playing, to the first sample (median) | CPU for %.0f s playback in a player's graph |\n"
              "|---|---|---|---|---|\n",
              settings.playback);
  for (int s = 0; s < 2; ++s) {
    const Row& r = rows[s];
    char cpuText[48] = "-";
    if (!std::isnan(r.cpu))
      std::snprintf(cpuText, sizeof(cpuText), "%.3f s (%.1f%% of one core)", r.cpu, 100.0 * r.cpu / r.playedSeconds);
    std::printf("| %s | %s | %s | %s | %s |\n", sides[s].name, Seconds(r.seconds).c_str(), Rate(r.rate).c_str(),
                Millis(r.seek).c_str(), cpuText);
  }
  std::printf("| ratio ours/theirs | %s | %s | %s | %s |\n", Ratio(rows[0].seconds, rows[1].seconds).c_str(),
              Ratio(rows[0].rate, rows[1].rate).c_str(), Ratio(rows[0].seek, rows[1].seek).c_str(),
              Ratio(rows[0].cpu, rows[1].cpu).c_str());
}

// What the figures say about our parser: its ceiling, where its time goes, polling and upstream costs.
void PrintNotes(const Row& ours, const PlatformFigures& figures, double audioBytes) {
  const double ceiling = kBytesPerDeliveryPass / (figures.sleepMs / 1000.0);
  std::printf("\nDesign ceiling of our parser: 9 packets of 1024 bytes per delivery pass; Sleep(1) takes %.3f ms "
              "here, so at most %s.\n",
              figures.sleepMs, Rate(ceiling).c_str());
  if (!std::isnan(ours.rate))
    std::printf("Ours reaches %.1f%% of that ceiling (%.2f packets of 1024 bytes per measured 1 ms sleep).\n",
                100.0 * ours.rate / ceiling, ours.rate / 1024.0 * figures.sleepMs / 1000.0);
  const PassProfile& passes = figures.passes;
  if (passes.measured) {
    const double delivering = passes.spanSeconds - passes.sleepSeconds;
    std::printf("Where our time goes (one unclocked run, a grabber logging each arrival): %zu packets in %.3f s. "
                "%zu gaps as long as a sleep (%.0f%% of the time, %.2f ms each): the delivery thread found its queue "
                "empty. The rest, %.3f s, is delivery back to back: %.0f us a packet from one arrival to the next "
                "(the longest such gap %.3f ms). CPU %.3f s in the %.3f s run (%.0f%% of one core).\n",
                passes.packets, passes.spanSeconds, passes.sleeps, 100.0 * passes.sleepSeconds / passes.spanSeconds,
                passes.sleeps ? passes.sleepSeconds * 1000.0 / passes.sleeps : 0.0, delivering,
                delivering * 1e6 / (passes.packets - 1), passes.longestOtherGapMs, passes.cpuSeconds,
                passes.wallSeconds, 100.0 * passes.cpuSeconds / passes.wallSeconds);
  }
  std::printf("Polling: a thread that only sleeps 1 ms in a loop uses %.1f%% of one core here; our pump and "
              "delivery thread both poll so during clocked playback.\n",
              100.0 * figures.pollingShare);
  if (!std::isnan(figures.syncReadMicros))
    std::printf("Upstream, per packet: a 1024-byte SyncRead of the platform's file source takes %.0f us here "
                "(the whole file in 1024-byte reads: %.3f s); the run takes %.0f us per packet.\n",
                figures.syncReadMicros, figures.syncReadMicros * audioBytes / 1024 / 1e6,
                ours.seconds * 1e6 / (audioBytes / 1024));
}

// Prints why a side has no figures; answers how many failed.
int ReportFailures(const ParserUnderTest (&sides)[2], const Result (&results)[2]) {
  int failed = 0;
  for (int s = 0; s < 2; ++s) {
    if (results[s].failure.empty()) continue;
    std::printf("%s: %s\n", sides[s].name, results[s].failure.c_str());
    ++failed;
  }
  return failed;
}

int RunBench(const Settings& settings) {
  BenchInputs inputs;
  if (!WriteBenchInputs(settings, inputs)) {
    std::fprintf(stderr, "lpcm_bench: cannot write the input files\n");
    return 1;
  }
  ParserGraphOptions waveGraph;
  waveGraph.parser = kWaveParser;
  waveGraph.streamSubtype = MEDIASUBTYPE_WAVE;
  const ParserUnderTest sides[2] = {
      {"ours: Velmora LPCM Parser, headerless file", ParserGraphOptions(), &inputs.format, inputs.pcmPath},
      {"theirs: WAVE parser, WAV file", waveGraph, nullptr, inputs.wavPath}};

  std::printf("lpcm_bench: %.1f s of 44100 Hz 16-bit stereo (%.0f audio bytes), %d unclocked runs each, %d seeks, "
              "%.1f s of playback in a player's graph\n",
              settings.seconds, inputs.audioBytes, settings.runs, settings.seeks, settings.playback);
  std::fflush(stdout);
  Result results[2];
  PlatformFigures figures;
  MeasureEverything(sides, settings, inputs, results, figures);

  const Row rows[2] = {RowOf(results[0], inputs.audioBytes), RowOf(results[1], inputs.audioBytes)};
  PrintTable(sides, rows, settings);
  PrintNotes(rows[0], figures, inputs.audioBytes);
  const int failed = ReportFailures(sides, results);
  DeleteFileW(inputs.pcmPath.c_str());
  DeleteFileW(inputs.wavPath.c_str());
  return failed ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Settings settings;
  if (!ParseSettings(argc, argv, settings)) {
    std::fprintf(stderr,
                 "usage: lpcm_bench [--seconds S (1-3600)] [--runs N] [--seeks N] [--playback S (< seconds)] "
                 "[--dir WINDOWS-DIR]\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
    std::fprintf(stderr, "lpcm_bench: cannot initialise COM\n");
    return 1;
  }
  const int code = RunBench(settings);
  CoUninitialize();
  return code;
}
