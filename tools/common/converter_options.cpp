/*
 * Turns the arguments of either program into a ConverterOptions or a refusal with its reason, and
 * holds the texts both programs show. A public parser picks a Program, and ParseOptions walks the
 * arguments once: Recognise splits an option from its value, SetValue checks and stores that
 * value, and the rest are paths. Rules that need the whole line (a guess's options, the number of
 * paths, the byte rate) run after the walk, because options stand in any order. The first broken
 * rule ends the parse as a Refusal, which Answer hands to the caller.
 */
#include "converter_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "velmora_version.h"

// The header's extern declaration gives this pointer external linkage; a const at namespace scope
// would otherwise be visible in this file alone.
const char* const kConverterUsage =
    "usage: lpcm2wav INPUT OUTPUT.wav [-r|--rate HZ] [-b|--bits 8|16] [-c|--channels 1|2] [--start SECONDS] "
    "[-q|--quiet] [-n|--no-overwrite] [--via-filter] (--help for more); lpcm2wav --guess INPUT [--rate HZ]";

const char* const kPlayerUsage =
    "usage: lpcmplay INPUT [-r|--rate HZ] [-b|--bits 8|16] [-c|--channels 1|2] [--start SECONDS] (--help for more)";

namespace {

// For messages only: anything outside ASCII becomes '?', one for each wchar_t, so the result can't
// be used to open a path or to compare arguments.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += (c < 0x80) ? static_cast<char>(c) : '?';
  return out;
}

// A leading sign is refused first because wcstoull accepts one and turns "-1" into
// 18446744073709551615. The end pointer must reach the terminator, which refuses "48k" and "abc",
// and errno, cleared beforehand, tells a number beyond 64 bits.
bool ParseUnsigned(const std::wstring& text, unsigned long long& value) {
  if (text.empty() || text[0] == L'-' || text[0] == L'+') return false;
  wchar_t* end = nullptr;
  errno = 0;
  value = std::wcstoull(text.c_str(), &end, 10);
  return errno == 0 && end && *end == 0;
}

// wcstod also accepts "inf" and "nan", hence the isfinite test. A negative number passes here and
// is left to the caller. `value` is written even when the answer is false.
bool ParseSeconds(const std::wstring& text, double& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  errno = 0;
  value = std::wcstod(text.c_str(), &end);
  return errno == 0 && end && *end == 0 && std::isfinite(value);
}

enum class Option { kNone, kRate, kBits, kChannels, kStart, kQuiet, kNoOverwrite, kViaFilter, kGuess, kHelp, kVersion };

// One bit for each option, so that a set of them is a single mask: kRate, the second enumerator,
// gives 1 << 1 = 2.
constexpr unsigned Bit(Option option) { return 1u << static_cast<unsigned>(option); }

// Which options a program takes; any other is unknown to it.
constexpr unsigned kPlayerOptions =
    Bit(Option::kRate) | Bit(Option::kBits) | Bit(Option::kChannels) | Bit(Option::kStart) | Bit(Option::kHelp) |
    Bit(Option::kVersion);
// Built on the player's set, so an option added there is taken by the converter too.
constexpr unsigned kConverterOptions =
    kPlayerOptions | Bit(Option::kQuiet) | Bit(Option::kNoOverwrite) | Bit(Option::kViaFilter) | Bit(Option::kGuess);
// What a guess takes beside its INPUT: the rate, which it cannot find and puts into the command
// lines it prints.
constexpr unsigned kGuessOptions = Bit(Option::kGuess) | Bit(Option::kRate);

struct OptionName {
  Option option;
  const wchar_t* longName;  // with its dashes
  wchar_t shortName;        // 0: none
  bool takesValue;
};

// The one table behind recognition, messages and the guess's refusal. Each long name must begin
// with two dashes, since ValueName skips two characters, and an option missing here is unknown to
// both programs whatever their masks say.
const OptionName kOptions[] = {
    {Option::kRate, L"--rate", L'r', true},
    {Option::kBits, L"--bits", L'b', true},
    {Option::kChannels, L"--channels", L'c', true},
    {Option::kStart, L"--start", 0, true},
    {Option::kQuiet, L"--quiet", L'q', false},
    {Option::kNoOverwrite, L"--no-overwrite", L'n', false},
    {Option::kViaFilter, L"--via-filter", 0, false},
    {Option::kGuess, L"--guess", L'g', false},
    {Option::kHelp, L"--help", L'h', false},
    {Option::kVersion, L"--version", L'V', false},
};

// One option as the command line spells it: which one, the spelling (for messages), and a value
// given in the same argument.
struct Spelled {
  const OptionName* name = nullptr;
  std::wstring spelling;
  // Kept apart from `value` because a given value may be empty: "--rate=" is refused for its empty
  // number and doesn't take the next argument instead.
  bool hasValue = false;
  std::wstring value;
};

// Answers false for an argument that is no option (a path). An option that the program does not
// take is unknown to it.
bool Recognise(const std::wstring& arg, unsigned allowed, Spelled& spelled, std::string& error) {
  if (arg == L"/?") {
    for (const OptionName& name : kOptions)
      if (name.option == Option::kHelp) spelled.name = &name;
    spelled.spelling = arg;
    return true;
  }
  // A lone "-" is too short for an option and counts as a path.
  if (arg.size() < 2 || arg[0] != L'-') return false;
  if (arg[1] == L'-') {
    // Only the first '=' splits, so a value may hold more of them. Without one, find answers npos
    // and substr keeps the whole argument.
    const size_t equals = arg.find(L'=');
    spelled.spelling = arg.substr(0, equals);
    if (equals != std::wstring::npos) {
      spelled.hasValue = true;
      spelled.value = arg.substr(equals + 1);
    }
    for (const OptionName& name : kOptions)
      if (spelled.spelling == name.longName) spelled.name = &name;
  } else {
    // A short option's value starts right after its letter and '=' is no separator here: "-r48000"
    // gives "48000", but "-r=48000" gives "=48000", which is then refused as a number.
    spelled.spelling = arg.substr(0, 2);
    if (arg.size() > 2) {
      spelled.hasValue = true;
      spelled.value = arg.substr(2);
    }
    for (const OptionName& name : kOptions)
      if (name.shortName && arg[1] == name.shortName) spelled.name = &name;
    // A flag's letter followed by more letters is no option of ours (-qn, -help).
    if (spelled.name && !spelled.name->takesValue && spelled.hasValue) spelled.name = nullptr;
    // The message quotes the whole argument, "-help" rather than "-h".
    if (!spelled.name) spelled.spelling = arg;
  }
  // An option known to the table but not to this program ends as unknown, as "--quiet" does for
  // the player. It still answers true, so that it is refused rather than taken for a path.
  if (spelled.name && !(allowed & Bit(spelled.name->option))) spelled.name = nullptr;
  if (!spelled.name) error = "unknown option '" + Narrow(spelled.spelling) + "'";
  return true;
}

// The long name without dashes, as the value's messages call it: "rate", "bits", ...
std::string ValueName(const OptionName& name) { return Narrow(name.longName + 2); }

// Why a command line is refused: the one-line reason, and whether the line is malformed (worth
// showing the usage) or well formed but asks for an invalid format.
struct Refusal {
  bool refused = false;
  std::string reason;
  // Reaches the caller as `syntax`; it carries meaning only when `refused` is set.
  bool malformed = true;
};

Refusal Malformed(std::string reason) { return {true, std::move(reason), true}; }
Refusal InvalidFormat(std::string reason) { return {true, "invalid format: " + std::move(reason), false}; }

// Checks one value and stores it; a repeated option overwrites the earlier value, though each one
// is checked. A refused start may already have been written to `options`, so after a failure its
// contents must not be used.
Refusal SetValue(const OptionName& name, const std::wstring& value, ConverterOptions& options) {
  unsigned long long number = 0;
  if (name.option == Option::kStart) {
    if (!ParseSeconds(value, options.startSeconds) || options.startSeconds < 0)
      return Malformed("invalid start '" + Narrow(value) + "': give a number of seconds, 0 or more");
    return {};
  }
  if (!ParseUnsigned(value, number))
    return Malformed("invalid " + ValueName(name) + " '" + Narrow(value) + "': give a whole number");
  switch (name.option) {
    case Option::kRate:
      if (number == 0) return InvalidFormat("rate 0 Hz (the sample rate must be at least 1 Hz)");
      // The rate field has 32 bits; the byte rate is checked once the whole format is known.
      if (number > 0xFFFFFFFFull) return InvalidFormat("rate " + Narrow(value) + " Hz does not fit 32 bits");
      options.rate = static_cast<DWORD>(number);
      options.rateGiven = true;
      break;
    case Option::kBits:
      if (number != 8 && number != 16)
        return InvalidFormat(Narrow(value) + " bits per sample (only 8 or 16 bits are supported)");
      options.bits = static_cast<WORD>(number);
      break;
    // Channels are the only option left here that takes a value. A new one needs its own case, or
    // its number would be stored as the channels.
    default:
      if (number != 1 && number != 2)
        return InvalidFormat(Narrow(value) + " channels (only 1 or 2 channels are supported)");
      options.channels = static_cast<WORD>(number);
      break;
  }
  return {};
}

}  // namespace

WAVEFORMATEX ConverterOptions::Format() const { return VelmoraPcmFormat(rate, bits, channels); }

namespace {

// What one program's command line may hold.
struct Program {
  unsigned allowed;   // the options it takes
  bool twoPaths;      // INPUT and OUTPUT (the converter's conversion), or INPUT alone
};

// The options that a guess refuses, named in its reason.
Refusal RefuseForGuess(unsigned given) {
  // Names the first offending option in the table's order, not the line's: "--guess -q -b 8" is
  // refused for --bits.
  for (const OptionName& name : kOptions)
    if (given & ~kGuessOptions & Bit(name.option))
      return Malformed(std::string("--guess finds the format itself and takes no ") + Narrow(name.longName) +
                       " (only --rate, for the command lines it prints)");
  return Malformed("");
}

// Expects `options` with its default values, as it sets only what the line names. The closing byte
// rate check multiplies in 64 bits: for 16-bit stereo, 4 bytes a frame, 1073741823 Hz passes and
// 1073741824 Hz is refused.
Refusal ParseOptions(const std::vector<std::wstring>& args, const Program& program, ConverterOptions& options) {
  // Comes first so that a line with other mistakes still gets its help. The paths stay unset then,
  // so the caller must look at `action` before `input`.
  if (AsksForHelpOrVersion(args, options.action)) return {};
  std::vector<std::wstring> positional;
  unsigned given = 0;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    Spelled spelled;
    std::string unknown;
    if (optionsEnded || !Recognise(arg, program.allowed, spelled, unknown)) {
      positional.push_back(arg);
      continue;
    }
    // Recognise finds no long name for "--" and reports it as unknown, so this test must stand
    // before the refusal below.
    if (arg == L"--") {
      optionsEnded = true;
      continue;
    }
    if (!spelled.name) return Malformed(unknown);
    const OptionName& name = *spelled.name;
    given |= Bit(name.option);
    if (!name.takesValue) {
      // Reached by long forms such as "--quiet=1"; Recognise has already made "-q1" unknown.
      if (spelled.hasValue) return Malformed(Narrow(spelled.spelling) + " takes no value");
      if (name.option == Option::kQuiet) options.quiet = true;
      if (name.option == Option::kNoOverwrite) options.noOverwrite = true;
      if (name.option == Option::kViaFilter) options.viaFilter = true;
      if (name.option == Option::kGuess) options.action = ConverterAction::kGuess;
      continue;
    }
    if (!spelled.hasValue) {
      if (i + 1 >= args.size()) return Malformed(Narrow(spelled.spelling) + " needs a value");
      // The next argument is taken as it stands, even with a leading dash, and skipped by the
      // loop: "--start -5" is refused for its value, not as an unknown option.
      spelled.value = args[++i];
    }
    const Refusal refusal = SetValue(name, spelled.value, options);
    if (refusal.refused) return refusal;
  }
  const bool guess = options.action == ConverterAction::kGuess;
  // Waits for the end of the walk because --guess may follow the options it refuses.
  if (guess && (given & ~kGuessOptions)) return RefuseForGuess(given);
  const size_t paths = program.twoPaths && !guess ? 2 : 1;
  if (positional.size() > paths) return Malformed("too many arguments");
  if (positional.size() < paths) return Malformed(paths == 2 ? "missing INPUT or OUTPUT" : "missing INPUT");
  options.input = positional[0];
  if (paths == 2) options.output = positional[1];
  // The byte rate in 32 bits: rate x block alignment must not wrap.
  if (static_cast<unsigned long long>(options.rate) * options.Format().nBlockAlign > 0xFFFFFFFFull)
    return InvalidFormat("rate " + std::to_string(options.rate) + " Hz gives a byte rate that does not fit 32 bits");
  return {};
}

// The answer of the public parsers: false with the reason, and whether to show the usage.
bool Answer(const Refusal& refusal, std::string& error, bool& syntax) {
  // A success also leaves `syntax` true, from Refusal's default, so callers read it only after a
  // false answer; `error` is untouched on success.
  syntax = refusal.malformed;
  if (refusal.refused) error = refusal.reason;
  return !refusal.refused;
}

// Tells the running build's pointer size, not the system's: a 32-bit program on 64-bit Windows
// says "32-bit".
std::string Architecture() { return sizeof(void*) == 8 ? "64-bit" : "32-bit"; }

}  // namespace

// Help and version answer alone, whatever else the line holds, as users of other tools expect.
bool AsksForHelpOrVersion(const std::vector<std::wstring>& args, ConverterAction& action) {
  // The first match wins, so "-V -h" asks for the version. Arguments are compared whole, without
  // regard to their place: "--rate -h" shows the help, while in "-- -h" it is a path. `action`
  // changes only on a match.
  for (const std::wstring& arg : args) {
    if (arg == L"--") break;
    if (arg == L"-h" || arg == L"--help" || arg == L"/?" || arg == L"-V" || arg == L"--version") {
      action = (arg == L"-V" || arg == L"--version") ? ConverterAction::kVersion : ConverterAction::kHelp;
      return true;
    }
  }
  return false;
}

bool ParseConverterOptions(const std::vector<std::wstring>& args, ConverterOptions& options, std::string& error,
                           bool& syntax) {
  return Answer(ParseOptions(args, Program{kConverterOptions, true}, options), error, syntax);
}

bool ParsePlayerOptions(const std::vector<std::wstring>& args, ConverterOptions& options, std::string& error,
                        bool& syntax) {
  return Answer(ParseOptions(args, Program{kPlayerOptions, false}, options), error, syntax);
}

// Both programs' help: how options are written, and the format's options.
const char* const kFormatOptionsHelp =
    "Options may stand anywhere. A value follows its option (--rate 48000), or stands after '='\n"
    "(--rate=48000), or directly after a short option (-r48000). After -- every argument is a path.\n"
    "  -r, --rate HZ        the input's sample rate, 1 Hz or more (default 44100)\n"
    "  -b, --bits 8|16      bits per sample (default 16)\n"
    "  -c, --channels 1|2   channels (default 2)\n"
    "      --start SECONDS  begin that many seconds into the input (default 0: the beginning)\n";

// The defaults in the shared options text are written out by hand, so a change to
// ConverterOptions' initial values must be repeated there.
std::string ConverterHelp() {
  return std::string(
      "usage: lpcm2wav [options] INPUT OUTPUT.wav\n"
      "       lpcm2wav --guess INPUT [--rate HZ]\n"
      "\n"
      "Converts a headerless big-endian LPCM file into a WAV file, exactly as the Velmora LPCM Parser\n"
      "delivers it: by default it reads the file itself with the parser's own conversion;\n"
      "--via-filter runs it through the parser, whose module of this converter's architecture must\n"
      "then be registered.\n"
      "\n") + kFormatOptionsHelp + std::string(
      "  -q, --quiet          no progress bar and no summary line; warnings and errors are still shown\n"
      "  -n, --no-overwrite   refuse an OUTPUT that exists (default: an existing OUTPUT is replaced,\n"
      "                       but only once the conversion is complete)\n"
      "      --via-filter     convert through the registered parser (default: the file is read here)\n"
      "  -g, --guess          read INPUT (a few MB of it at most) and rank the formats it may be in, with\n"
      "                       a confidence each and the command line of the best; the sample rate\n"
      "                       cannot be found (--rate puts yours into that command line)\n"
      "  -h, --help, /?       show this help\n"
      "  -V, --version        show the version\n"
      "\n"
      "The WAV appears only when the conversion is complete: a failed or interrupted conversion leaves\n"
      "no partial file and an existing OUTPUT as it was. Trailing bytes that make no whole frame, and an\n"
      "empty input, are converted with a warning.\n"
      "\n"
      "Exit codes:\n"
      "  0    the WAV file was written (perhaps with a warning); --guess: a format was found\n"
      "  1    the conversion failed: the input cannot be read, the output cannot be written (it is the\n"
      "       input, it exists with --no-overwrite, the disk is full, ...), --start is at or beyond the\n"
      "       end, the audio is larger than a WAV file can hold (4 GiB), or (--via-filter) the parser is not\n"
      "       registered; --guess: the input cannot be read, or its format cannot be told (silence, too\n"
      "       little data, noise without structure)\n"
      "  2    a malformed command line or an invalid format\n"
      "  130  interrupted (Ctrl+C, Ctrl+Break, the console closed); no output written\n");
}

std::string ToolVersion(const char* program) {
  return std::string(program) + " " + VELMORA_VERSION + " (Velmora LPCM Parser, " + Architecture() + ")";
}

std::string ConverterVersion() { return ToolVersion("lpcm2wav"); }

// The first literal is wrapped in a std::string because two character pointers can't be added.
std::string PlayerHelp() {
  return std::string(
      "usage: lpcmplay [options] INPUT\n"
      "\n"
      "Plays a headerless big-endian LPCM file in real time through the Velmora LPCM Parser, whose\n"
      "module of this player's architecture must be registered, on the system's default audio device.\n"
      "\n") + kFormatOptionsHelp + std::string(
      "  -h, --help, /?       show this help\n"
      "  -V, --version        show the version\n"
      "\n"
      "On a console one status line shows the position, the duration and the format, and keys steer:\n"
      "  space        pause / resume\n"
      "  Left, Right  5 seconds back / ahead (held at the start and at the end)\n"
      "  Home         back to the start\n"
      "  q, Esc       quit\n"
      "Playback ends by itself at the end of the input. Without a console it plays to the end and\n"
      "prints nothing but errors.\n"
      "\n"
      "Exit codes:\n"
      "  0    played to the end, or quit with q or Esc\n"
      "  1    playback failed: the input cannot be read, --start is at or beyond the end, the parser\n"
      "       is not registered, or there is no audio device\n"
      "  2    a malformed command line or an invalid format\n"
      "  130  interrupted (Ctrl+C, Ctrl+Break, the console closed)\n");
}

std::string PlayerVersion() { return ToolVersion("lpcmplay"); }
