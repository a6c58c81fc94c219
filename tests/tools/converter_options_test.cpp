// The converter's command line: what each argument sets, and the one-line reason for each refusal,
// with whether it is worth showing the usage after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_options.h"

namespace {

struct Parsed {
  bool ok = false;
  ConverterOptions options;
  std::string error;
  bool syntax = false;
};

Parsed Parse(const std::vector<std::wstring>& args) {
  Parsed parsed;
  parsed.ok = ParseConverterOptions(args, parsed.options, parsed.error, parsed.syntax);
  return parsed;
}

TEST(ConverterOptions, TwoPathsTakeTheDefaultFormatFromTheStart) {
  const Parsed parsed = Parse({L"in put.pcm", L"out.wav"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(L"in put.pcm", parsed.options.input);
  EXPECT_EQ(L"out.wav", parsed.options.output);
  EXPECT_EQ(44100u, parsed.options.rate);
  EXPECT_EQ(16, parsed.options.bits);
  EXPECT_EQ(2, parsed.options.channels);
  EXPECT_EQ(0.0, parsed.options.startSeconds);
  EXPECT_FALSE(parsed.options.quiet);
}

TEST(ConverterOptions, OptionsMayStandAnywhereAndSetTheirFields) {
  const Parsed parsed = Parse({L"--quiet", L"a.pcm", L"--rate", L"8000", L"--bits", L"8", L"b.wav", L"--channels",
                               L"1", L"--start", L"1.25"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(L"a.pcm", parsed.options.input);
  EXPECT_EQ(L"b.wav", parsed.options.output);
  EXPECT_EQ(8000u, parsed.options.rate);
  EXPECT_EQ(8, parsed.options.bits);
  EXPECT_EQ(1, parsed.options.channels);
  EXPECT_EQ(1.25, parsed.options.startSeconds);
  EXPECT_TRUE(parsed.options.quiet);
}

TEST(ConverterOptions, TheFormatIsThePcmRecordOfTheOptions) {
  const Parsed parsed = Parse({L"a", L"b", L"--rate", L"22050", L"--bits", L"8", L"--channels", L"2"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const WAVEFORMATEX format = parsed.options.Format();
  EXPECT_EQ(WAVE_FORMAT_PCM, format.wFormatTag);
  EXPECT_EQ(2, format.nChannels);
  EXPECT_EQ(22050u, format.nSamplesPerSec);
  EXPECT_EQ(44100u, format.nAvgBytesPerSec);
  EXPECT_EQ(2, format.nBlockAlign);
  EXPECT_EQ(8, format.wBitsPerSample);
  EXPECT_EQ(0, format.cbSize);
}

// The byte rate is rate x block alignment in 32 bits: the largest rates that fit are taken whole.
TEST(ConverterOptions, ByteRatesUpToThirtyTwoBitsAreTaken) {
  const struct {
    const wchar_t* rate;
    const wchar_t* bits;
    const wchar_t* channels;
    DWORD byteRate;
  } cases[] = {
      {L"1073741823", L"16", L"2", 4294967292u},
      {L"2147483647", L"16", L"1", 4294967294u},
      {L"4294967295", L"8", L"1", 4294967295u},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse({L"a", L"b", L"--rate", c.rate, L"--bits", c.bits, L"--channels", c.channels});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(c.byteRate, parsed.options.Format().nAvgBytesPerSec);
  }
}

struct Refusal {
  std::vector<std::wstring> args;
  const char* error;
  bool syntax;  // a malformed command line, shown with the usage
};

// A malformed command line is a syntax error; a well-formed one asking for a format that cannot be
// converted is not.
TEST(ConverterOptions, EachRefusalSaysWhy) {
  const Refusal refusals[] = {
      {{}, "missing INPUT or OUTPUT", true},
      {{L"a.pcm"}, "missing INPUT or OUTPUT", true},
      {{L"a.pcm", L"b.wav", L"c"}, "too many arguments", true},
      {{L"a.pcm", L"b.wav", L"--rate"}, "--rate needs a value", true},
      {{L"a.pcm", L"b.wav", L"--start"}, "--start needs a value", true},
      {{L"a.pcm", L"b.wav", L"--rate", L"44.1k"}, "invalid rate '44.1k': give a whole number", true},
      {{L"a.pcm", L"b.wav", L"--rate", L"-8000"}, "invalid rate '-8000': give a whole number", true},
      {{L"a.pcm", L"b.wav", L"--rate", L"+8000"}, "invalid rate '+8000': give a whole number", true},
      {{L"a.pcm", L"b.wav", L"--bits", L""}, "invalid bits '': give a whole number", true},
      {{L"a.pcm", L"b.wav", L"--channels", L"--quiet"}, "invalid channels '--quiet': give a whole number", true},
      {{L"a.pcm", L"b.wav", L"--rate", L"99999999999999999999"},
       "invalid rate '99999999999999999999': give a whole number", true},
      {{L"a.pcm", L"b.wav", L"--start", L"-1"}, "invalid start '-1': give a number of seconds, 0 or more", true},
      {{L"a.pcm", L"b.wav", L"--start", L"soon"}, "invalid start 'soon': give a number of seconds, 0 or more", true},
      {{L"a.pcm", L"b.wav", L"--start", L"inf"}, "invalid start 'inf': give a number of seconds, 0 or more", true},
      {{L"a.pcm", L"b.wav", L"--start", L"nan"}, "invalid start 'nan': give a number of seconds, 0 or more", true},
      {{L"a.pcm", L"b.wav", L"--volume", L"2"}, "unknown option '--volume'", true},
      // Characters beyond ASCII are shown as '?'.
      {{L"a.pcm", L"b.wav", L"--gr\u00f6\u00dfe"}, "unknown option '--gr??e'", true},
      {{L"a.pcm", L"b.wav", L"--rate", L"0"}, "invalid format: rate 0 Hz (the sample rate must be at least 1 Hz)",
       false},
      {{L"a.pcm", L"b.wav", L"--rate", L"4294967296"}, "invalid format: rate 4294967296 Hz does not fit 32 bits",
       false},
      {{L"a.pcm", L"b.wav", L"--bits", L"24"},
       "invalid format: 24 bits per sample (only 8 or 16 bits are supported)", false},
      {{L"a.pcm", L"b.wav", L"--bits", L"0"}, "invalid format: 0 bits per sample (only 8 or 16 bits are supported)",
       false},
      {{L"a.pcm", L"b.wav", L"--channels", L"3"},
       "invalid format: 3 channels (only 1 or 2 channels are supported)", false},
      // The byte rate would wrap in 32 bits: 2^30 Hz of 16-bit stereo is 2^32 bytes a second.
      {{L"a.pcm", L"b.wav", L"--rate", L"1073741824"},
       "invalid format: rate 1073741824 Hz gives a byte rate that does not fit 32 bits", false},
      {{L"a.pcm", L"b.wav", L"--rate", L"2147483648", L"--channels", L"1"},
       "invalid format: rate 2147483648 Hz gives a byte rate that does not fit 32 bits", false},
      {{L"a.pcm", L"b.wav", L"--rate", L"4294967295", L"--bits", L"8", L"--channels", L"2"},
       "invalid format: rate 4294967295 Hz gives a byte rate that does not fit 32 bits", false},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.error);
    const Parsed parsed = Parse(r.args);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(r.error, parsed.error);
    EXPECT_EQ(r.syntax, parsed.syntax);
  }
}

TEST(ConverterOptions, TheUsageNamesEveryOption) {
  const std::string usage = kConverterUsage;
  EXPECT_EQ(0u, usage.rfind("usage: lpcm2wav INPUT OUTPUT.wav", 0)) << usage;
  for (const char* option : {"--rate", "--bits", "--channels", "--start", "--quiet"})
    EXPECT_NE(std::string::npos, usage.find(option)) << option;
}

}  // namespace
