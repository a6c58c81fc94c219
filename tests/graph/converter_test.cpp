// Black-box tests of lpcm2wav: the converter runs as its own process, as a user runs it, against
// the module registered in the test prefix. It is given its arguments directly (no shell), and
// its exit code, its output and the files it leaves are checked.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graph_test_kit.h"
#include "velmora_version.h"

namespace {

using graphkit::ProcessResult;
using graphkit::ProgramRun;
using graphkit::RunProgram;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    begin = end + 1;
  }
  return lines;
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += static_cast<char>(c);
  return out;
}

// The WAV file at `path` is canonical, describes `f`, and its data are exactly `data`.
void ExpectWavHolds(const std::wstring& path, const WAVEFORMATEX& f, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> wav;
  ASSERT_TRUE(graphkit::ReadFileBytes(path, wav)) << "cannot read " << Narrow(path);
  graphkit::ExpectCanonicalWav(wav, f, data);
}

// What the WAV must hold for a stream read from `startByte`: the bytes swapped pairwise, counted
// from where reading starts, cut to whole frames.
std::vector<uint8_t> ExpectedData(const std::vector<uint8_t>& stream, size_t startByte, const WAVEFORMATEX& f) {
  std::vector<uint8_t> data =
      graphkit::Swapped(std::vector<uint8_t>(stream.begin() + static_cast<ptrdiff_t>(startByte), stream.end()));
  data.resize(data.size() - data.size() % f.nBlockAlign);
  return data;
}

std::wstring ConverterPath() { return WindowsPathOf(LPCM2WAV_PATH); }

// The converter's two ways: reading the file itself (the default) and through the registered
// parser in a graph. Each behaviour below holds for both.
struct ConversionWay {
  const char* name;
  std::vector<std::wstring> args;
};
const ConversionWay kWays[] = {{"read by the converter", {}}, {"via the filter", {L"--via-filter"}}};

std::vector<std::wstring> With(std::vector<std::wstring> args, const ConversionWay& way) {
  args.insert(args.end(), way.args.begin(), way.args.end());
  return args;
}

// Each test works in its own scratch directory.
class ConverterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registered as a user installs it.
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring module = WindowsPathOf(VELMORA_MODULE_PATH);
    wchar_t scratch[MAX_PATH];
    GetTempPathW(MAX_PATH, scratch);
    registration = RunProgram(std::wstring(system) + L"\\regsvr32.exe", {L"/s", module}, scratch);
  }

  void SetUp() override { ASSERT_TRUE(scratch.Created()); }

  std::wstring WriteInput(const wchar_t* name, const std::vector<uint8_t>& bytes) {
    const std::wstring path = directory + name;
    EXPECT_TRUE(graphkit::WriteFileBytes(path, bytes)) << Narrow(path);
    return path;
  }

  ProcessResult Convert(const std::vector<std::wstring>& args) { return RunProgram(ConverterPath(), args, directory); }

  void ExpectRegistered() {
    ASSERT_TRUE(registration.finished && registration.exitCode == 0)
        << "regsvr32 of " << VELMORA_MODULE_PATH << " failed (exit " << registration.exitCode << ")";
  }

  static ProcessResult registration;
  const graphkit::ScratchDirectory scratch{L"convert"};
  const std::wstring directory = scratch.Path();
};

ProcessResult ConverterTest::registration;

struct ConversionCase {
  const char* name;
  WORD channels;
  WORD bits;
  DWORD rate;
  size_t bytes;      // of the input stream
  const wchar_t* start;  // --start, or null
  size_t startByte;  // where the parser begins reading for that start
  bool quiet;
  const char* warning;  // the one line on standard error, {in} for the input's path; null: none
};

// Ten minutes of each supported format, at rates that keep the files between 13 and 20 MB so the
// suite stays fast; then small streams for the cases at the edges.
const ConversionCase kConversions[] = {
    {"8-bit mono, 10 minutes at 22050 Hz", 1, 8, 22050, 600 * 22050, nullptr, 0, false, nullptr},
    {"8-bit stereo, 10 minutes at 11025 Hz", 2, 8, 11025, 600 * 11025 * 2, nullptr, 0, false, nullptr},
    {"16-bit mono, 10 minutes at 11025 Hz", 1, 16, 11025, 600 * 11025 * 2, nullptr, 0, false, nullptr},
    {"16-bit stereo, 10 minutes at 8000 Hz", 2, 16, 8000, 600 * 8000 * 4, nullptr, 0, false, nullptr},
    // Nothing to convert: a WAV with no frames, not a hang or a failure, and a warning.
    {"empty input", 1, 16, 8000, 0, nullptr, 0, false, "lpcm2wav: warning: the input '{in}' is empty; the WAV holds no audio"},
    // An odd number of bytes: the last one has no partner and the WAV data needs a pad byte.
    {"8-bit mono, odd length", 1, 8, 8000, 8001, nullptr, 0, true, nullptr},
    // A trailing partial frame is not a frame: the WAV holds the whole frames before it, and the
    // user learns of the bytes left out, --quiet or not.
    {"16-bit stereo with a partial last frame", 2, 16, 44100, 44100 * 4 + 3, nullptr, 0, true,
     "lpcm2wav: warning: the last 3 bytes of '{in}' make no whole frame (a 44100 Hz 16-bit stereo frame is 4 "
     "bytes) and are left out"},
    // The partial frame at the seam of the converter's first read.
    {"16-bit stereo, one read and 2 bytes over", 2, 16, 44100, (1 << 20) + 2, nullptr, 0, true,
     "lpcm2wav: warning: the last 2 bytes of '{in}' make no whole frame (a 44100 Hz 16-bit stereo frame is 4 "
     "bytes) and are left out"},
    {"16-bit mono with one byte over", 1, 16, 8000, 1001, nullptr, 0, false,
     "lpcm2wav: warning: the last 1 byte of '{in}' makes no whole frame (a 8000 Hz 16-bit mono frame is 2 bytes) "
     "and is left out"},
    // 0.5 s at 32000 bytes per second: reading starts at byte 16000.
    {"16-bit mono from 0.5 s", 1, 16, 16000, 64000, L"0.5", 16000, false, nullptr},
    // 0.1251875 s at 8000 bytes per second is 1001.5 bytes: reading starts at the odd byte 1001, and
    // the pairs are counted from there.
    {"8-bit mono from an odd byte", 1, 8, 8000, 16000, L"0.1251875", 1001, true, nullptr},
};

std::string Substitute(std::string text, const std::string& key, const std::string& value) {
  const size_t at = text.find(key);
  if (at != std::string::npos) text.replace(at, key.size(), value);
  return text;
}

// Both ways, and the two WAVs byte for byte the same.
TEST_F(ConverterTest, WavFramesAreTheByteSwappedStreamInEachFormat) {
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered());
  uint32_t seed = 1;
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE(c.name);
    const WAVEFORMATEX f = VelmoraPcmFormat(c.rate, c.bits, c.channels);
    const std::vector<uint8_t> stream = graphkit::MakeStream(c.bytes, seed++);
    const std::wstring input = WriteInput(L"input.pcm", stream);
    const std::wstring output = directory + L"output file.wav";
    std::vector<std::wstring> args = {input,      output,
                                      L"--rate",  std::to_wstring(c.rate),
                                      L"--bits",  std::to_wstring(c.bits),
                                      L"--channels", std::to_wstring(c.channels)};
    if (c.start) args.insert(args.end(), {L"--start", c.start});
    if (c.quiet) args.push_back(L"--quiet");
    const std::vector<uint8_t> expected = ExpectedData(stream, c.startByte, f);

    std::vector<uint8_t> wavs[2];
    for (int w = 0; w < 2; ++w) {
      SCOPED_TRACE(kWays[w].name);
      const ProcessResult run = Convert(With(args, kWays[w]));
      ASSERT_TRUE(run.finished);
      ASSERT_EQ(0u, run.exitCode) << run.err;
      if (c.warning) {
        EXPECT_EQ(std::vector<std::string>{Substitute(c.warning, "{in}", Narrow(input))}, Lines(run.err));
      } else {
        EXPECT_EQ("", run.err);
      }
      if (c.quiet) {
        EXPECT_EQ("", run.out);
      } else {
        // Not on a terminal: no progress bar, one summary line.
        const std::vector<std::string> lines = Lines(run.out);
        ASSERT_EQ(1u, lines.size()) << run.out;
        const std::string frames = std::to_string(expected.size() / f.nBlockAlign) + " frames";
        EXPECT_EQ(0u, lines[0].rfind("lpcm2wav: " + frames, 0)) << lines[0];
      }
      ExpectWavHolds(output, f, expected);
      ASSERT_TRUE(graphkit::ReadFileBytes(output, wavs[w]));
      EXPECT_EQ(std::vector<std::wstring>{output}, scratch.FilesOtherThan({input})) << "only the WAV is left";
      DeleteFileW(output.c_str());
    }
    EXPECT_TRUE(wavs[0] == wavs[1]) << "the two ways wrote different WAVs";
    DeleteFileW(input.c_str());
  }
}

TEST_F(ConverterTest, ReplacesAnExistingOutput) {
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered());
  for (const ConversionWay& way : kWays) {
    SCOPED_TRACE(way.name);
    const WAVEFORMATEX f = VelmoraPcmFormat(44100, 16, 2);
    const std::vector<uint8_t> stream = graphkit::MakeStream(4096, 7);
    const std::wstring input = WriteInput(L"input.pcm", stream);
    const std::wstring output = WriteInput(L"output.wav", std::vector<uint8_t>(100000, 0xAB));
    const ProcessResult run = Convert(With({input, output, L"--quiet"}, way));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(0u, run.exitCode) << run.err;
    ExpectWavHolds(output, f, ExpectedData(stream, 0, f));
  }
}

// Every failure: one line on standard error naming what is wrong, a non-zero exit code, and no
// output file, partial or temporary, left behind.
struct FailureCase {
  const char* name;
  std::vector<std::wstring> extraArgs;
  int input;   // 0: a 1-second 16-bit mono file at 8000 Hz; 1: no such file; 2: a directory; 3: held open
               // exclusively by another process
  int output;  // 0: a new file; 1: in a directory that does not exist; 2: an existing directory
  DWORD exitCode;
  const char* message;  // {in} and {out} stand for the paths as given
};

const FailureCase kFailures[] = {
    {"missing input", {}, 1, 0, 1, "lpcm2wav: cannot read input '{in}': no such file"},
    {"input is a directory", {}, 2, 0, 1, "lpcm2wav: cannot read input '{in}': it is a directory"},
    {"input held exclusively", {}, 3, 0, 1, "lpcm2wav: cannot read input '{in}': the file is in use"},
    {"24 bits", {L"--bits", L"24"}, 0, 0, 2,
     "lpcm2wav: invalid format: 24 bits per sample (only 8 or 16 bits are supported)"},
    {"3 channels", {L"--channels", L"3"}, 0, 0, 2,
     "lpcm2wav: invalid format: 3 channels (only 1 or 2 channels are supported)"},
    {"rate 0", {L"--rate", L"0"}, 0, 0, 2, "lpcm2wav: invalid format: rate 0 Hz (the sample rate must be at least 1 Hz)"},
    // 2^30 Hz of 16-bit stereo is 2^32 bytes a second: no 32-bit byte rate describes it.
    {"byte rate beyond 32 bits", {L"--rate", L"1073741824", L"--channels", L"2"}, 0, 0, 2,
     "lpcm2wav: invalid format: rate 1073741824 Hz gives a byte rate that does not fit 32 bits"},
    {"output directory missing", {}, 0, 1, 1, "lpcm2wav: cannot write output '{out}': no such directory"},
    {"output is a directory", {}, 0, 2, 1, "lpcm2wav: cannot write output '{out}': it is a directory"},
    {"start beyond the end", {L"--start", L"2"}, 0, 0, 1,
     "lpcm2wav: start 2.000 s is beyond the end of the input (1.000 s as 8000 Hz 16-bit mono)"},
    {"start at the end", {L"--start", L"1"}, 0, 0, 1,
     "lpcm2wav: start 1.000 s is beyond the end of the input (1.000 s as 8000 Hz 16-bit mono)"},
    // Far beyond any integer the start could be converted to.
    {"start 1e30 s", {L"--start", L"1e30"}, 0, 0, 1,
     "lpcm2wav: start 1000000000000000019884624838656.000 s is beyond the end of the input (1.000 s as 8000 Hz "
     "16-bit mono)"},
};

TEST_F(ConverterTest, FailuresSayWhyExitNonZeroAndLeaveNoOutput) {
  for (const ConversionWay& way : kWays) {
    SCOPED_TRACE(way.name);
    for (const FailureCase& c : kFailures) {
      SCOPED_TRACE(c.name);
      const std::wstring file = WriteInput(L"input.pcm", graphkit::MakeStream(16000, 3));
      std::wstring input = file;
      HANDLE holder = INVALID_HANDLE_VALUE;
      if (c.input == 1) input = directory + L"no such input.pcm";
      if (c.input == 2) {
        input = directory + L"a directory";
        ASSERT_TRUE(CreateDirectoryW(input.c_str(), nullptr));
      }
      if (c.input == 3) {
        holder = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, holder);
      }
      std::wstring output = directory + L"output.wav";
      if (c.output == 1) output = directory + L"missing dir\\output.wav";
      if (c.output == 2) {
        output = directory + L"existing dir";
        ASSERT_TRUE(CreateDirectoryW(output.c_str(), nullptr));
      }
      std::vector<std::wstring> args = {input, output, L"--rate", L"8000", L"--bits", L"16", L"--channels", L"1"};
      args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());

      const ProcessResult run = Convert(With(args, way));
      if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
      ASSERT_TRUE(run.finished);
      EXPECT_EQ(c.exitCode, run.exitCode);
      const std::string message = Substitute(Substitute(c.message, "{in}", Narrow(input)), "{out}", Narrow(output));
      EXPECT_EQ(std::vector<std::string>{message}, Lines(run.err));
      EXPECT_EQ("", run.out);
      EXPECT_EQ(std::vector<std::wstring>{}, scratch.FilesOtherThan({file})) << "nothing written";
      if (c.output == 2) {
        EXPECT_TRUE(RemoveDirectoryW(output.c_str())) << "the directory is left as it was, empty";
      }
      if (c.input == 2) RemoveDirectoryW(input.c_str());
      DeleteFileW(file.c_str());
    }
  }
}

TEST_F(ConverterTest, AFailedConversionLeavesAnExistingOutputAsItWas) {
  for (const ConversionWay& way : kWays) {
    SCOPED_TRACE(way.name);
    const std::wstring input = WriteInput(L"input.pcm", graphkit::MakeStream(16000, 5));
    const std::vector<uint8_t> previous(1000, 0x5A);
    const std::wstring output = WriteInput(L"output.wav", previous);
    const ProcessResult run = Convert(With({input, output, L"--rate", L"8000", L"--bits", L"16", L"--channels",
                                            L"1", L"--start", L"5"}, way));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(1u, run.exitCode);
    std::vector<uint8_t> after;
    ASSERT_TRUE(graphkit::ReadFileBytes(output, after));
    EXPECT_EQ(previous, after);
    EXPECT_EQ(std::vector<std::wstring>{output}, scratch.FilesOtherThan({input}));
  }
}

// The most audio the converter puts into one WAV file: the whole file, its 44-byte header and a
// pad byte included, stays below 4 GiB.
constexpr LONGLONG kMaxWavData = 0xFFFFFFFFll - 44 - 1;

// More audio than a WAV file can hold is refused before anything is written.
TEST_F(ConverterTest, RefusesMoreAudioThanAWavFileCanHold) {
  for (const ConversionWay& way : kWays) {
    SCOPED_TRACE(way.name);
    for (LONGLONG size : {kMaxWavData + 1, 5ll << 30}) {
      SCOPED_TRACE(size);
      const std::wstring input = directory + L"long input.pcm";
      ASSERT_TRUE(graphkit::WriteHoleFile(input, size));
      const std::wstring output = directory + L"output.wav";
      const ProcessResult run = Convert(With({input, output}, way));
      ASSERT_TRUE(run.finished);
      EXPECT_EQ(1u, run.exitCode);
      EXPECT_EQ(std::vector<std::string>{"lpcm2wav: cannot convert '" + Narrow(input) +
                                         "': more audio than a WAV file can hold (4 GiB)"},
                Lines(run.err));
      EXPECT_EQ("", run.out);
      EXPECT_EQ(std::vector<std::wstring>{}, scratch.FilesOtherThan({input})) << "nothing written";
      DeleteFileW(input.c_str());
    }
  }
}

// Succeeds once a file other than `known` in `scratch` holds audio (more than a WAV header).
testing::AssertionResult AudioReachesAFileBeside(const graphkit::ScratchDirectory& scratch,
                                                 const std::vector<std::wstring>& known) {
  return graphkit::WaitFor("audio in a file beside the target (the conversion to start writing)", [&] {
    for (const std::wstring& file : scratch.FilesOtherThan(known)) {
      WIN32_FILE_ATTRIBUTE_DATA data;
      if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) && (data.nFileSizeLow > 44 || data.nFileSizeHigh))
        return true;
    }
    return false;
  }, [&] { return std::to_string(scratch.FilesOtherThan(known).size()) + " file(s) beside it, none past a header"; },
  60000);
}

// Interrupted while it writes, the converter exits with 130 and leaves no WAV, partial or
// temporary, and an existing output as it was. The input is the longest it converts, so that the
// conversion runs for minutes unless interrupted.
TEST_F(ConverterTest, CtrlCStopsTheConversionWithoutOutput) {
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered());
  for (const ConversionWay& way : kWays) {
    SCOPED_TRACE(way.name);
    const std::wstring input = directory + L"long input.pcm";
    ASSERT_TRUE(graphkit::WriteHoleFile(input, kMaxWavData));
    const std::vector<uint8_t> previous(1000, 0x5A);
    const std::wstring output = WriteInput(L"output.wav", previous);
    // On a console of its own, as on a user's; console_interrupt presses Ctrl+C there.
    ProgramRun converter(ConverterPath(), With({input, output}, way), directory, CREATE_NEW_CONSOLE);
    ASSERT_TRUE(converter.Started());
    std::vector<std::wstring> known = converter.OutputFiles();
    known.insert(known.end(), {input, output});

    // Running: audio has reached the file beside the target.
    ASSERT_TRUE(AudioReachesAFileBeside(scratch, known));
    ProgramRun press(WindowsPathOf(CONSOLE_INTERRUPT_PATH), {std::to_wstring(converter.ProcessId())}, directory,
                     DETACHED_PROCESS);
    const ProcessResult pressed = press.Wait();
    ASSERT_TRUE(pressed.finished && pressed.exitCode == 0) << "Ctrl+C not sent (exit " << pressed.exitCode << ")";

    const ProcessResult run = converter.Wait(60000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(130u, run.exitCode);
    EXPECT_EQ(std::vector<std::string>{"lpcm2wav: interrupted; no output written"}, Lines(run.err));
    EXPECT_EQ("", run.out);
    std::vector<uint8_t> after;
    ASSERT_TRUE(graphkit::ReadFileBytes(output, after));
    EXPECT_EQ(previous, after);
    EXPECT_EQ(std::vector<std::wstring>{output}, scratch.FilesOtherThan({input}));
  }
}

// A malformed command line shows the usage after the reason; an invalid format does not.
TEST_F(ConverterTest, MalformedCommandLinesShowTheUsage) {
  const struct {
    std::vector<std::wstring> args;
    const char* reason;
  } cases[] = {
      {{L"only-input.pcm"}, "lpcm2wav: missing INPUT or OUTPUT"},
      {{L"a.pcm", L"b.wav", L"c"}, "lpcm2wav: too many arguments"},
      {{L"a.pcm", L"b.wav", L"--rate"}, "lpcm2wav: --rate needs a value"},
      {{L"a.pcm", L"b.wav", L"--rate", L"44.1k"}, "lpcm2wav: invalid rate '44.1k': give a whole number"},
      {{L"a.pcm", L"b.wav", L"--start", L"-1"}, "lpcm2wav: invalid start '-1': give a number of seconds, 0 or more"},
      {{L"a.pcm", L"b.wav", L"--volume", L"2"}, "lpcm2wav: unknown option '--volume'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    const ProcessResult run = Convert(c.args);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(2u, run.exitCode);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(2u, lines.size()) << run.err;
    EXPECT_EQ(c.reason, lines[0]);
    EXPECT_EQ(0u, lines[1].rfind("usage: lpcm2wav INPUT OUTPUT.wav", 0)) << lines[1];
  }
}

// -h, --help and /? print the same help on standard output and exit 0; -V and --version the
// project's version and the architecture.
TEST_F(ConverterTest, HelpAndVersionGoToStandardOutput) {
  const ProcessResult help = Convert({L"--help"});
  ASSERT_TRUE(help.finished);
  EXPECT_EQ(0u, help.exitCode);
  EXPECT_EQ("", help.err);
  EXPECT_EQ(0u, help.out.rfind("usage: lpcm2wav [options] INPUT OUTPUT.wav", 0)) << help.out;
  for (const char* option : {"--rate", "--bits", "--channels", "--start", "--quiet", "--no-overwrite", "--version"})
    EXPECT_NE(std::string::npos, help.out.find(option)) << option;
  for (const wchar_t* spelling : {L"-h", L"/?"}) {
    const ProcessResult other = Convert({L"in.pcm", spelling});
    ASSERT_TRUE(other.finished);
    EXPECT_EQ(0u, other.exitCode);
    EXPECT_EQ(help.out, other.out);
  }
  const std::string version = std::string("lpcm2wav ") + VELMORA_VERSION + " (Velmora LPCM Parser, " +
                              (sizeof(void*) == 8 ? "64-bit)" : "32-bit)");
  for (const wchar_t* spelling : {L"--version", L"-V"}) {
    const ProcessResult run = Convert({spelling});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(0u, run.exitCode);
    EXPECT_EQ(std::vector<std::string>{version}, Lines(run.out));
    EXPECT_EQ("", run.err);
  }
}

// The program file says what it is, as the module's does, and asks to run as its invoker.
TEST_F(ConverterTest, TheProgramCarriesItsVersionAndAnAsInvokerManifest) {
  const std::wstring path = ConverterPath();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
  const std::string numbers = std::string(VELMORA_VERSION) + ".0";
  const struct {
    const wchar_t* key;
    std::string value;
  } values[] = {
      {L"FileVersion", numbers}, {L"ProductVersion", numbers}, {L"OriginalFilename", "lpcm2wav.exe"},
      {L"ProductName", "Velmora LPCM Parser"}, {L"CompanyName", "Velmora"},
  };
  for (const auto& v : values) {
    SCOPED_TRACE(Narrow(v.key));
    wchar_t* text = nullptr;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + v.key;
    ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length));
    EXPECT_EQ(v.value, Narrow(text));
  }

  HMODULE image = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, image);
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // the program's manifest
  ASSERT_NE(nullptr, found) << "no manifest";
  const char* manifest = static_cast<const char*>(LockResource(LoadResource(image, found)));
  const std::string text(manifest, SizeofResource(image, found));
  FreeLibrary(image);
  EXPECT_NE(std::string::npos, text.find("<requestedExecutionLevel level=\"asInvoker\"")) << text;
}

// Every spelling of the same options converts the same: long, =, short and attached short forms.
TEST_F(ConverterTest, EverySpellingOfTheOptionsConvertsAlike) {
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered());
  const WAVEFORMATEX f = VelmoraPcmFormat(8000, 8, 1);
  const std::vector<uint8_t> stream = graphkit::MakeStream(16000, 11);
  const std::wstring input = WriteInput(L"input.pcm", stream);
  const std::wstring output = directory + L"output.wav";
  const std::vector<std::vector<std::wstring>> spellings = {
      {L"--rate", L"8000", L"--bits", L"8", L"--channels", L"1", L"--start", L"0.5", L"--quiet"},
      {L"--rate=8000", L"--bits=8", L"--channels=1", L"--start=0.5", L"-q"},
      {L"-r", L"8000", L"-b", L"8", L"-c", L"1", L"--start", L"0.5", L"-q"},
      {L"-q", L"-r8000", L"-b8", L"-c1", L"--start=0.5"},
  };
  for (const auto& options : spellings) {
    SCOPED_TRACE(Narrow(options[0]));
    std::vector<std::wstring> args = options;
    args.insert(args.begin() + 2, input);  // options before and after the paths
    args.push_back(output);
    const ProcessResult run = Convert(args);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(0u, run.exitCode) << run.err;
    EXPECT_EQ("", run.out);
    ExpectWavHolds(output, f, ExpectedData(stream, 4000, f));
    DeleteFileW(output.c_str());
  }
}

// An output that is the input, in any spelling or through a link, is refused before anything is
// read or written: the input stays whole.
TEST_F(ConverterTest, RefusesToWriteOverItsInput) {
  for (const ConversionWay& way : kWays) {
    SCOPED_TRACE(way.name);
    const std::vector<uint8_t> stream = graphkit::MakeStream(8000, 13);
    const std::wstring input = WriteInput(L"input.pcm", stream);
    const std::wstring subdirectory = directory + L"sub";
    ASSERT_TRUE(CreateDirectoryW(subdirectory.c_str(), nullptr));
    const std::wstring link = directory + L"link.pcm";
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), input.c_str(), nullptr));
    const std::wstring outputs[] = {
        input,
        directory + L"sub\\..\\.\\INPUT.PCM",  // another spelling, another case
        link,
    };
    for (const std::wstring& output : outputs) {
      SCOPED_TRACE(Narrow(output));
      const ProcessResult run = Convert(With({input, output, L"--quiet"}, way));
      ASSERT_TRUE(run.finished);
      EXPECT_EQ(1u, run.exitCode);
      EXPECT_EQ(std::vector<std::string>{"lpcm2wav: cannot write output '" + Narrow(output) +
                                         "': it is the input file '" + Narrow(input) + "'"},
                Lines(run.err));
      std::vector<uint8_t> after;
      ASSERT_TRUE(graphkit::ReadFileBytes(input, after));
      EXPECT_EQ(stream, after);
      EXPECT_EQ(std::vector<std::wstring>{}, scratch.FilesOtherThan({input, link})) << "nothing written";
    }
    DeleteFileW(link.c_str());
    RemoveDirectoryW(subdirectory.c_str());
  }
}

// -n: an existing output is refused before anything runs and stays; a new one is written.
TEST_F(ConverterTest, NoOverwriteRefusesAnExistingOutputOnly) {
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered());
  for (const ConversionWay& way : kWays) {
    SCOPED_TRACE(way.name);
    const WAVEFORMATEX f = VelmoraPcmFormat(44100, 16, 2);
    const std::vector<uint8_t> stream = graphkit::MakeStream(4096, 17);
    const std::wstring input = WriteInput(L"input.pcm", stream);
    const std::vector<uint8_t> previous(1000, 0x5A);
    const std::wstring existing = WriteInput(L"existing.wav", previous);
    for (const wchar_t* spelling : {L"-n", L"--no-overwrite"}) {
      SCOPED_TRACE(Narrow(spelling));
      const ProcessResult run = Convert(With({spelling, input, existing}, way));
      ASSERT_TRUE(run.finished);
      EXPECT_EQ(1u, run.exitCode);
      EXPECT_EQ(std::vector<std::string>{"lpcm2wav: cannot write output '" + Narrow(existing) +
                                         "': it exists (and --no-overwrite was given)"},
                Lines(run.err));
      std::vector<uint8_t> after;
      ASSERT_TRUE(graphkit::ReadFileBytes(existing, after));
      EXPECT_EQ(previous, after);
    }
    const std::wstring fresh = directory + L"fresh.wav";
    const ProcessResult run = Convert(With({L"-n", L"-q", input, fresh}, way));
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(0u, run.exitCode) << run.err;
    ExpectWavHolds(fresh, f, ExpectedData(stream, 0, f));
    DeleteFileW(fresh.c_str());
  }
}

// The WAV's directory on a 1 MiB disk, the input far larger: the converter stops at the first
// failed write, says so, and leaves the existing output as it was and no temporary file. The input
// is the longest it converts: were it to carry on to the end, it would run for minutes.
TEST_F(ConverterTest, AFullDiskStopsTheConversionAtOnceAndLeavesNothing) {
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered());
  for (const ConversionWay& way : kWays) {
    SCOPED_TRACE(way.name);
    const std::wstring disk = WindowsPathOf(SMALL_DISK_PATH) + L"\\";
    if (GetFileAttributesW((disk + L".small-disk").c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "no 1 MiB disk at " << SMALL_DISK_PATH << " (tests/graph/small_disk.sh mounts one as root)";
    const std::wstring input = directory + L"long input.pcm";
    ASSERT_TRUE(graphkit::WriteHoleFile(input, kMaxWavData));
    const std::vector<uint8_t> previous(1000, 0x5A);
    const std::wstring output = disk + L"output file.wav";
    ASSERT_TRUE(graphkit::WriteFileBytes(output, previous));
    ProgramRun converter(ConverterPath(), With({input, output}, way), directory);
    ASSERT_TRUE(converter.Started());
    const ProcessResult run = converter.Wait(120000);
    ASSERT_TRUE(run.finished) << "still converting after the disk was full";
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_EQ(std::vector<std::string>{"lpcm2wav: cannot write output '" + Narrow(output) + "': the disk is full"},
              Lines(run.err));
    EXPECT_EQ("", run.out);
    std::vector<uint8_t> after;
    ASSERT_TRUE(graphkit::ReadFileBytes(output, after));
    EXPECT_EQ(previous, after);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((disk + L"*.part*").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, search) << "a temporary file is left: " << Narrow(found.cFileName);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    DeleteFileW(output.c_str());
  }
}

// Killed while it writes, the converter has no say: the system removes the temporary file it
// marked, and an existing output stays as it was.
TEST_F(ConverterTest, AKilledConversionLeavesNoTemporaryFile) {
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered());
  for (const ConversionWay& way : kWays) {
    SCOPED_TRACE(way.name);
    const std::wstring input = directory + L"long input.pcm";
    ASSERT_TRUE(graphkit::WriteHoleFile(input, kMaxWavData));
    const std::vector<uint8_t> previous(1000, 0x5A);
    const std::wstring output = WriteInput(L"output.wav", previous);
    ProgramRun converter(ConverterPath(), With({input, output}, way), directory);
    ASSERT_TRUE(converter.Started());
    std::vector<std::wstring> known = converter.OutputFiles();
    known.insert(known.end(), {input, output});
    ASSERT_TRUE(AudioReachesAFileBeside(scratch, known));
    const ProcessResult run = converter.Wait(0);  // terminates it
    EXPECT_FALSE(run.finished);
    std::vector<uint8_t> after;
    ASSERT_TRUE(graphkit::ReadFileBytes(output, after));
    EXPECT_EQ(previous, after);
    EXPECT_EQ(std::vector<std::wstring>{output}, scratch.FilesOtherThan({input})) << "a temporary file is left";
  }
}

// The console window closed while the converter writes: whatever the system then does to the
// process, no temporary file is left and an existing output stays as it was.
TEST_F(ConverterTest, ClosingTheConsoleWindowLeavesNoTemporaryFile) {
  ASSERT_NO_FATAL_FAILURE(ExpectRegistered());
  // Wine gives a console a window only on an X display, which the test runner gives every program:
  // only a program run by hand without one skips.
  if (!graphkit::OnADisplay()) GTEST_SKIP() << "no X display: Wine gives a new console no window to close";
  const std::wstring input = directory + L"long input.pcm";
  ASSERT_TRUE(graphkit::WriteHoleFile(input, kMaxWavData));
  const std::vector<uint8_t> previous(1000, 0x5A);
  const std::wstring output = WriteInput(L"output.wav", previous);
  ProgramRun converter(ConverterPath(), {input, output}, directory, CREATE_NEW_CONSOLE);
  ASSERT_TRUE(converter.Started());
  std::vector<std::wstring> known = converter.OutputFiles();
  known.insert(known.end(), {input, output});
  ASSERT_TRUE(AudioReachesAFileBeside(scratch, known));
  ProgramRun close(WindowsPathOf(CONSOLE_INTERRUPT_PATH), {std::to_wstring(converter.ProcessId()), L"close"},
                   directory, DETACHED_PROCESS);
  const ProcessResult closed = close.Wait();
  ASSERT_TRUE(closed.finished);
  ASSERT_EQ(0u, closed.exitCode) << "the window was not closed (console_interrupt exit 3: the console has no window)";

  const ProcessResult run = converter.Wait(60000);
  ASSERT_TRUE(run.finished) << "still running after its console window was closed";
  EXPECT_EQ("", run.out);
  std::vector<uint8_t> after;
  ASSERT_TRUE(graphkit::ReadFileBytes(output, after));
  EXPECT_EQ(previous, after);
  EXPECT_EQ(std::vector<std::wstring>{output}, scratch.FilesOtherThan({input})) << "a temporary file is left";
}

// --guess: the ranked table of all eight interpretations on standard output, the command lines of
// the best, and what the data cannot tell (the rate; for a format the parser cannot read, how to
// make it readable). The inputs are fixtures of the guess's unit test, cut from its benchmark corpus.
TEST_F(ConverterTest, GuessRanksTheFormatsAndPrintsTheCommandLines) {
  const std::string fixtures = std::string(GUESS_FIXTURES_DIR) + "/";
  const std::wstring bigEndian = WindowsPathOf(fixtures + "speech-s16be-stereo.raw");
  const ProcessResult run = Convert({L"--guess", bigEndian});
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(0u, run.exitCode) << run.err;
  EXPECT_EQ("", run.err);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(14u, lines.size()) << run.out;
  EXPECT_EQ("lpcm2wav: the format of '" + Narrow(bigEndian) + "', from 38400 of its 38400 bytes:", lines[0]);
  EXPECT_EQ(0u, lines[2].rfind("     1  16-bit big-endian stereo ", 0)) << lines[2];
  EXPECT_NE(std::string::npos, lines[2].find("reads it")) << lines[2];
  EXPECT_EQ(0u, lines[10].rfind("The sample rate cannot be told from the data", 0)) << lines[10];
  EXPECT_EQ("Best: 16-bit big-endian stereo. Convert or listen with:", lines[11]);
  EXPECT_EQ("  lpcm2wav --bits 16 --channels 2 --rate HZ " + Narrow(bigEndian) + " OUTPUT.wav", lines[12]);
  EXPECT_EQ("  lpcmplay --bits 16 --channels 2 --rate HZ " + Narrow(bigEndian), lines[13]);

  // Little-endian: the parser cannot read it, and the rate given goes into the command lines.
  const std::wstring littleEndian = WindowsPathOf(fixtures + "speech-s16le-mono.raw");
  const ProcessResult swapped = Convert({L"-r16000", L"--guess", littleEndian});
  ASSERT_TRUE(swapped.finished);
  ASSERT_EQ(0u, swapped.exitCode) << swapped.err;
  const std::vector<std::string> swappedLines = Lines(swapped.out);
  for (const std::string& line :
       {std::string("Best: 16-bit little-endian mono, which the parser cannot read: it reads big-endian 16-bit samples "
                    "only."),
        "  sox -t raw -r 16000 -e signed -b 16 -L -c 1 " + Narrow(littleEndian) + " -t raw -B SWAPPED.pcm",
        std::string("  lpcm2wav --bits 16 --channels 1 --rate 16000 SWAPPED.pcm OUTPUT.wav"),
        std::string("  lpcmplay --bits 16 --channels 1 --rate 16000 SWAPPED.pcm")})
    EXPECT_NE(swappedLines.end(), std::find(swappedLines.begin(), swappedLines.end(), line)) << line << "\n" << swapped.out;
}

// Silence, too little data and noise: the guess says it cannot tell, with exit 1, and prints no table.
TEST_F(ConverterTest, GuessSaysWhenItCannotTell) {
  std::vector<uint8_t> noise(65536);
  uint32_t state = 7;
  for (uint8_t& b : noise) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  const struct {
    const wchar_t* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {L"silence.pcm", std::vector<uint8_t>(100000, 0), "it is silence (every byte the same)"},
      {L"short.pcm", graphkit::MakeStream(1000, 3), "too little data (1000 bytes of sound; at least 4096 are needed)"},
      {L"noise.pcm", noise,
       "it looks like noise without structure in every format (not audio, or compressed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    const std::wstring input = WriteInput(c.name, c.bytes);
    const ProcessResult run = Convert({L"--guess", input});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(1u, run.exitCode);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(std::vector<std::string>{"lpcm2wav: cannot tell the format of '" + Narrow(input) + "': " + c.reason},
              Lines(run.err));
  }
}

}  // namespace
