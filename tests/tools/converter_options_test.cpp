// The converter's command line: what each argument sets, and the one-line reason for each refusal,
// with whether it is worth showing the usage after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter_options.h"
#include "velmora_version.h"

namespace {

// Calls the argument parsers of the converter and the player in process and compares what they
// hand back, along with the usage, help and version texts. A command line goes through Parse or
// ParsePlayer, which return the verdict, the options, the error text and the syntax flag together
// as one Parsed. Accepted lines then have their fields compared; refused ones are mostly rows of
// Refusal, matched on the whole message and the flag. The tests share no mutable state, so they
// can run in any order. Because messages are compared whole, a changed wording in a parser needs
// the same change here.
struct Parsed {
  bool ok = false;
  ConverterOptions options;
  std::string error;
  // Starts false, so a row that expects true proves that the parser set it, while a row that
  // expects false also holds when the parser leaves it alone.
  bool syntax = false;
};

// Builds a new Parsed for each call, so nothing set by one command line can show up in the next.
// The arguments start with the first real one; no program name is passed in front.
Parsed Parse(const std::vector<std::wstring>& args) {
  Parsed parsed;
  parsed.ok = ParseConverterOptions(args, parsed.options, parsed.error, parsed.syntax);
  return parsed;
}

TEST(ConverterOptions, TwoPathsTakeTheDefaultFormatFromTheStart) {
  // The space in the input name is part of one argument: the parser gets a list that is already
  // split and must not split it again.
  const Parsed parsed = Parse({L"in put.pcm", L"out.wav"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(L"in put.pcm", parsed.options.input);
  EXPECT_EQ(L"out.wav", parsed.options.output);
  EXPECT_EQ(44100u, parsed.options.rate);
  EXPECT_EQ(16, parsed.options.bits);
  EXPECT_EQ(2, parsed.options.channels);
  EXPECT_EQ(0.0, parsed.options.startSeconds);
  EXPECT_FALSE(parsed.options.quiet);
  EXPECT_FALSE(parsed.options.noOverwrite) << "an existing output is replaced by default";
  EXPECT_FALSE(parsed.options.viaFilter) << "the converter reads the file itself by default";
  EXPECT_EQ(ConverterAction::kConvert, parsed.options.action);
}

// Every spelling a sox or getopt user reaches for sets the same fields.
TEST(ConverterOptions, LongShortAttachedAndEqualsFormsSetTheSameFields) {
  // The rows give the same values in long, equals, short and attached form; --start and
  // --via-filter keep their long names throughout. The values differ from the defaults (8000
  // rather than 44100, 8 rather than 16, 1 rather than 2), so an option that was silently dropped
  // would fail the comparison.
  const std::vector<std::vector<std::wstring>> spellings = {
      {L"--rate", L"8000", L"--bits", L"8", L"--channels", L"1", L"--start", L"1.5", L"--quiet", L"--no-overwrite",
       L"--via-filter"},
      {L"--rate=8000", L"--bits=8", L"--channels=1", L"--start=1.5", L"--quiet", L"--no-overwrite", L"--via-filter"},
      {L"-r", L"8000", L"-b", L"8", L"-c", L"1", L"--start", L"1.5", L"-q", L"-n", L"--via-filter"},
      {L"--via-filter", L"-r8000", L"-b8", L"-c1", L"--start=1.5", L"-n", L"-q"},
  };
  for (const auto& options : spellings) {
    std::vector<std::wstring> args = {L"in.pcm"};
    // The options go between the two paths, so a value such as 8000 that was mistaken for a path,
    // or a flag that swallowed the argument after it, would show up as a wrong output or a
    // refusal.
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(L"out.wav");
    // Copying wide characters one by one into a narrow string works here because the options are
    // plain ASCII. The first option differs from row to row, so it is enough to identify the row
    // that failed.
    SCOPED_TRACE(std::string(options[0].begin(), options[0].end()));
    const Parsed parsed = Parse(args);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(L"in.pcm", parsed.options.input);
    EXPECT_EQ(L"out.wav", parsed.options.output);
    EXPECT_EQ(8000u, parsed.options.rate);
    EXPECT_EQ(8, parsed.options.bits);
    EXPECT_EQ(1, parsed.options.channels);
    // Exact comparison of a double is fine for 1.5, which binary floating point holds without
    // rounding; a value such as 0.1 would depend on how it was converted.
    EXPECT_EQ(1.5, parsed.options.startSeconds);
    EXPECT_TRUE(parsed.options.quiet);
    EXPECT_TRUE(parsed.options.noOverwrite);
    EXPECT_TRUE(parsed.options.viaFilter);
  }
}

// After "--" every argument is a path, even one that looks like an option.
TEST(ConverterOptions, DoubleDashEndsTheOptions) {
  // The -q stands before the "--" and still counts as an option, while the --help after it becomes
  // the output path and must not change the action.
  const Parsed parsed = Parse({L"-q", L"--", L"-in.pcm", L"--help"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(ConverterAction::kConvert, parsed.options.action);
  EXPECT_EQ(L"-in.pcm", parsed.options.input);
  EXPECT_EQ(L"--help", parsed.options.output);
  EXPECT_TRUE(parsed.options.quiet);
}

// Help and version answer alone, wherever they stand and whatever else is wrong on the line.
TEST(ConverterOptions, HelpAndVersionAnswerAloneFromAnywhere) {
  // Several rows would be refused without their help or version argument: 24 bits, the unknown
  // --volume, three paths. The parser therefore cannot return at the first error it meets; it has
  // to take the rest of the line into account.
  const struct {
    std::vector<std::wstring> args;
    ConverterAction action;
  } cases[] = {
      {{L"--help"}, ConverterAction::kHelp},
      {{L"-h"}, ConverterAction::kHelp},
      {{L"/?"}, ConverterAction::kHelp},
      {{L"a.pcm", L"--bits", L"24", L"-h"}, ConverterAction::kHelp},
      {{L"--volume", L"/?"}, ConverterAction::kHelp},
      {{L"--version"}, ConverterAction::kVersion},
      {{L"-V"}, ConverterAction::kVersion},
      {{L"a.pcm", L"b.wav", L"c.wav", L"--version"}, ConverterAction::kVersion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args.size()) + " arguments");
    const Parsed parsed = Parse(c.args);
    // Success here does not mean that there are paths to work on: "--help" alone is accepted with
    // no INPUT or OUTPUT. A caller has to look at the action before it uses them.
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(c.action, parsed.options.action);
  }
}

// Paths are told apart by their order alone: options stand before, between and after them here,
// and the first path is still the input and the second the output.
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
  // The derived fields follow from the three options: 8 bits x 2 channels is a block of 2 bytes,
  // and 22050 blocks a second make 44100 bytes a second. The rate and the byte rate differ, so
  // swapping them would be noticed.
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
  // Each row sits right at the limit. For 16-bit stereo, 1073741823 x 4 is 4294967292, and one
  // more hertz would give 2^32; for 16-bit mono, 2147483647 x 2 is 4294967294. In 8-bit mono the
  // rate itself is the largest 32-bit number.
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

// One command line that must be refused, with the exact message and kind of refusal expected. The
// tables for the converter, for --guess and for the player all use it.
struct Refusal {
  std::vector<std::wstring> args;
  const char* error;
  bool syntax;  // a malformed command line, shown with the usage
};

// A malformed command line is a syntax error; a well-formed one asking for a format that cannot be
// converted is not.
TEST(ConverterOptions, EachRefusalSaysWhy) {
  // A missing value is reported under the spelling that was typed ("-r needs a value"), a bad one
  // under the name of the field ("invalid rate"). An empty value after "=" counts as bad, not
  // missing, and an option that needs a value takes the next argument even if it looks like an
  // option. 4294967296 is read as a number and refused as a format, while the twenty-digit rate,
  // too large even for 64 bits, is refused as no whole number.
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
      {{L"a.pcm", L"b.wav", L"-x"}, "unknown option '-x'", true},
      {{L"-5", L"a.pcm", L"b.wav"}, "unknown option '-5'", true},
      // Flags are not bundled: -qn is no option.
      {{L"a.pcm", L"b.wav", L"-qn"}, "unknown option '-qn'", true},
      {{L"a.pcm", L"b.wav", L"--rates=8000"}, "unknown option '--rates'", true},
      {{L"a.pcm", L"b.wav", L"-r"}, "-r needs a value", true},
      {{L"a.pcm", L"b.wav", L"-c"}, "-c needs a value", true},
      {{L"a.pcm", L"b.wav", L"--rate="}, "invalid rate '': give a whole number", true},
      {{L"a.pcm", L"b.wav", L"-r44.1k"}, "invalid rate '44.1k': give a whole number", true},
      {{L"a.pcm", L"b.wav", L"--start=-2"}, "invalid start '-2': give a number of seconds, 0 or more", true},
      {{L"a.pcm", L"b.wav", L"--quiet=yes"}, "--quiet takes no value", true},
      {{L"a.pcm", L"b.wav", L"--no-overwrite="}, "--no-overwrite takes no value", true},
      {{L"a.pcm", L"b.wav", L"--via-filter=yes"}, "--via-filter takes no value", true},
      {{L"--", L"a.pcm", L"b.wav", L"-q"}, "too many arguments", true},
      // Characters beyond ASCII are shown as '?'.
      {{L"a.pcm", L"b.wav", L"--gr\u00f6\u00dfe"}, "unknown option '--gr??e'", true},
      {{L"a.pcm", L"b.wav", L"--rate", L"0"}, "invalid format: rate 0 Hz (the sample rate must be at least 1 Hz)",
       false},
      {{L"a.pcm", L"b.wav", L"--rate", L"4294967296"}, "invalid format: rate 4294967296 Hz does not fit 32 bits",
       false},
      {{L"a.pcm", L"b.wav", L"--bits", L"24"},
       "invalid format: 24 bits per sample (only 8 or 16 bits are supported)", false},
      {{L"a.pcm", L"b.wav", L"-b24"}, "invalid format: 24 bits per sample (only 8 or 16 bits are supported)", false},
      {{L"a.pcm", L"b.wav", L"--channels=6"}, "invalid format: 6 channels (only 1 or 2 channels are supported)",
       false},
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
    // One side is a C string and the other a std::string, so this compares the characters, not the
    // pointers.
    EXPECT_EQ(r.error, parsed.error);
    EXPECT_EQ(r.syntax, parsed.syntax);
  }
}

TEST(ConverterOptions, TheUsageNamesEveryOption) {
  const std::string usage = kConverterUsage;
  // With a start position of 0, rfind can match only at the very beginning, so a result of 0 means
  // that the text starts with this line.
  EXPECT_EQ(0u, usage.rfind("usage: lpcm2wav INPUT OUTPUT.wav", 0)) << usage;
  for (const char* option :
       {"--rate", "--bits", "--channels", "--start", "--quiet", "--no-overwrite", "--via-filter", "--help"})
    EXPECT_NE(std::string::npos, usage.find(option)) << option;
}

// The line of `text` that holds `needle`, or "" when none does.
std::string LineWith(const std::string& text, const std::string& needle) {
  // Takes the first match, so a needle that also occurs earlier in the text finds the wrong line;
  // callers have to pass something specific enough. In "a\nbc\n" the needle "c" is at 3, the line
  // begins at 2, the next newline is at 4, and the result is "bc".
  const size_t at = text.find(needle);
  if (at == std::string::npos) return "";
  const size_t begin = text.rfind('\n', at) + 1;  // npos + 1 is 0: the first line
  // On a last line without a newline, find returns npos and the length becomes huge; substr cuts
  // it at the end of the text, so the whole line still comes back.
  return text.substr(begin, text.find('\n', at) - begin);
}

// --help names every option in both spellings on one line with its default, and every exit code.
TEST(ConverterOptions, TheHelpGivesEveryOptionItsDefaultAndTheExitCodes) {
  const std::string help = ConverterHelp();
  EXPECT_EQ(0u, help.rfind("usage: lpcm2wav [options] INPUT OUTPUT.wav\n", 0)) << help;
  // The defaults are matched as parts of a line, and some leave the parenthesis open so that the
  // help may say more after them.
  const struct {
    const char* option;
    const char* default_;  // what the line says of the default, or null for an action
  } options[] = {
      {"-r, --rate HZ", "(default 44100)"},
      {"-b, --bits 8|16", "(default 16)"},
      {"-c, --channels 1|2", "(default 2)"},
      {"--start SECONDS", "(default 0"},
      {"-q, --quiet", nullptr},
      {"-n, --no-overwrite", "(default: an existing OUTPUT is replaced"},
      {"--via-filter  ", "(default: the file is read here"},  // the option's own line, not the text above
      {"-h, --help, /?", nullptr},
      {"-V, --version", nullptr},
  };
  for (const auto& o : options) {
    SCOPED_TRACE(o.option);
    const std::string line = LineWith(help, o.option);
    // Stops the test when the option is not found at all, rather than going on to look for a
    // default in an empty line.
    ASSERT_NE("", line);
    // Rows without a default must skip the search, since std::string::find may not be given a null
    // pointer.
    if (o.default_) {
      EXPECT_NE(std::string::npos, line.find(o.default_)) << line;
    }
  }
  // The newline and indent in front and the space behind tie the number to the start of a line and
  // to its full length: "\n  1 " does not match the line for 130.
  for (const char* code : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  130 "})
    EXPECT_NE(std::string::npos, help.find(code)) << "exit code" << code;
}

// --guess reads one INPUT and takes only --rate beside it, which goes into the command lines it
// prints; every other format option is refused, since the guess finds those itself.
TEST(ConverterOptions, GuessTakesOneInputAndAtMostTheRate) {
  // Covers both spellings, and the option before as well as after the input.
  for (const auto& args : std::vector<std::vector<std::wstring>>{{L"--guess", L"in.pcm"}, {L"in.pcm", L"-g"}}) {
    const Parsed parsed = Parse(args);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(ConverterAction::kGuess, parsed.options.action);
    EXPECT_EQ(L"in.pcm", parsed.options.input);
    // This flag records whether --rate was typed, which the rate field alone cannot show once it
    // holds a default.
    EXPECT_FALSE(parsed.options.rateGiven);
  }
  // The rate comes before --guess here, so whether an option may accompany the guess cannot depend
  // on which of them is read first.
  const Parsed withRate = Parse({L"-r8000", L"--guess", L"in.pcm"});
  ASSERT_TRUE(withRate.ok) << withRate.error;
  EXPECT_TRUE(withRate.options.rateGiven);
  EXPECT_EQ(8000u, withRate.options.rate);
  // A refused companion is named by its long form even when the short one was typed: -q is
  // reported as --quiet. With --guess a second path is already one too many, and the message for
  // no path speaks of INPUT alone.
  const Refusal refusals[] = {
      {{L"--guess"}, "missing INPUT", true},
      {{L"--guess", L"a.pcm", L"b.wav"}, "too many arguments", true},
      {{L"--guess", L"a.pcm", L"--bits", L"8"},
       "--guess finds the format itself and takes no --bits (only --rate, for the command lines it prints)", true},
      {{L"--guess", L"a.pcm", L"-q"},
       "--guess finds the format itself and takes no --quiet (only --rate, for the command lines it prints)", true},
      {{L"--guess=yes", L"a.pcm"}, "--guess takes no value", true},
      {{L"--guess", L"a.pcm", L"--via-filter"},
       "--guess finds the format itself and takes no --via-filter (only --rate, for the command lines it prints)", true},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.error);
    const Parsed parsed = Parse(r.args);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(r.error, parsed.error);
    EXPECT_EQ(r.syntax, parsed.syntax);
  }
}

// The counterpart of Parse for the player: it fills the same Parsed and ConverterOptions through
// the player's own parser, so both programs can be checked with the same comparisons.
Parsed ParsePlayer(const std::vector<std::wstring>& args) {
  Parsed parsed;
  parsed.ok = ParsePlayerOptions(args, parsed.options, parsed.error, parsed.syntax);
  return parsed;
}

// The player takes the converter's format options in the same forms, and one INPUT; the
// converter's output options are unknown to it.
TEST(PlayerOptions, OneInputAndTheFormatInEveryForm) {
  // Mixes attached, equals and separate forms in one line, with the input in the middle.
  const Parsed parsed = ParsePlayer({L"-r8000", L"in put.pcm", L"--bits=8", L"-c", L"1", L"--start", L"2.5"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // The player shares the converter's set of actions, so an ordinary request to play also comes
  // back as kConvert.
  EXPECT_EQ(ConverterAction::kConvert, parsed.options.action);
  EXPECT_EQ(L"in put.pcm", parsed.options.input);
  EXPECT_EQ(8000u, parsed.options.rate);
  EXPECT_EQ(8, parsed.options.bits);
  EXPECT_EQ(1, parsed.options.channels);
  EXPECT_EQ(2.5, parsed.options.startSeconds);
  EXPECT_EQ(ConverterAction::kHelp, ParsePlayer({L"in.pcm", L"/?"}).options.action);
  EXPECT_EQ(ConverterAction::kVersion, ParsePlayer({L"-V"}).options.action);
  // The second path, which the converter takes as its output, is too many here. The row with 24
  // bits expects the same message as the converter's and likewise no syntax error.
  const Refusal refusals[] = {
      {{}, "missing INPUT", true},
      {{L"a.pcm", L"b.wav"}, "too many arguments", true},
      {{L"a.pcm", L"-q"}, "unknown option '-q'", true},
      {{L"a.pcm", L"--no-overwrite"}, "unknown option '--no-overwrite'", true},
      {{L"a.pcm", L"--guess"}, "unknown option '--guess'", true},
      {{L"a.pcm", L"--via-filter"}, "unknown option '--via-filter'", true},
      {{L"a.pcm", L"--bits", L"24"}, "invalid format: 24 bits per sample (only 8 or 16 bits are supported)", false},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.error);
    const Parsed refused = ParsePlayer(r.args);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(r.error, refused.error);
    EXPECT_EQ(r.syntax, refused.syntax);
  }
}

TEST(PlayerOptions, HelpUsageAndVersionNameThePlayer) {
  EXPECT_EQ(0u, std::string(kPlayerUsage).rfind("usage: lpcmplay INPUT", 0));
  const std::string help = PlayerHelp();
  EXPECT_EQ(0u, help.rfind("usage: lpcmplay [options] INPUT\n", 0)) << help;
  // Besides the options, the help has to name the keys and the exit codes; the codes carry a
  // newline and spaces so that 1 cannot match inside 130.
  for (const char* text : {"-r, --rate HZ", "-b, --bits 8|16", "-c, --channels 1|2", "--start SECONDS", "space",
                           "Left, Right", "Home", "q, Esc", "\n  0 ", "\n  1 ", "\n  2 ", "\n  130 "})
    EXPECT_NE(std::string::npos, help.find(text)) << text;
  // The expected architecture comes from the pointer size of this test's own build, 8 bytes for
  // 64-bit. The parentheses around the choice are needed because + binds tighter than the
  // conditional operator.
  EXPECT_EQ(std::string("lpcmplay ") + VELMORA_VERSION + " (Velmora LPCM Parser, " +
                (sizeof(void*) == 8 ? "64-bit)" : "32-bit)"),
            PlayerVersion());
}

// Expects the same pattern as the player's version text, with the converter's name in front.
TEST(ConverterOptions, TheVersionIsTheProjectsWithTheArchitecture) {
  EXPECT_EQ(std::string("lpcm2wav ") + VELMORA_VERSION + " (Velmora LPCM Parser, " +
                (sizeof(void*) == 8 ? "64-bit)" : "32-bit)"),
            ConverterVersion());
}

}  // namespace
