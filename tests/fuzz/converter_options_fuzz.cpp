// Fuzzes the converter's and the player's command lines. The input is the arguments, separated by
// zero bytes; a byte of 0x80 or more stands for a character beyond ASCII (U+0100 up).
// Each line is parsed as both programs take it, and the answers are checked against what the
// parser documents: a line that asks for help or the version answers that alone; an accepted
// conversion holds a format the parser takes (1 Hz or more, 8 or 16 bits, 1 or 2 channels, a
// start of 0 or more, a byte rate in 32 bits); a refusal has a reason, and shows the usage
// unless it is an invalid format; and every line the player takes, the converter takes
// with an OUTPUT added, to the same format.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "converter_options.h"
#include "tests/fuzz/fuzz_checks.h"

using fuzzing::Check;

namespace {

std::vector<std::wstring> Arguments(const uint8_t* data, size_t size) {
  std::vector<std::wstring> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]);
  }
  return args;
}

bool AsksForHelpOrVersion(const std::vector<std::wstring>& args) {
  for (const std::wstring& arg : args) {
    if (arg == L"--") return false;
    if (arg == L"-h" || arg == L"--help" || arg == L"/?" || arg == L"-V" || arg == L"--version") return true;
  }
  return false;
}

struct Parsed {
  bool ok;
  ConverterOptions options;
  std::string error;
  bool syntax;
};

template <class Parse>
Parsed ParseWith(Parse parse, const std::vector<std::wstring>& args) {
  Parsed parsed{false, {}, {}, false};
  parsed.ok = parse(args, parsed.options, parsed.error, parsed.syntax);
  return parsed;
}

void CheckAnswer(const Parsed& parsed, const std::vector<std::wstring>& args) {
  const bool helpOrVersion = AsksForHelpOrVersion(args);
  if (helpOrVersion) {
    Check(parsed.ok, "help and the version are answered whatever else the line holds");
    Check(parsed.options.action == ConverterAction::kHelp || parsed.options.action == ConverterAction::kVersion,
          "a line that asks for help or the version gets that");
    return;
  }
  if (!parsed.ok) {
    Check(!parsed.error.empty(), "a refusal says why");
    Check(parsed.syntax == (parsed.error.compare(0, 15, "invalid format:") != 0),
          "the usage follows every refusal but an invalid format");
    return;
  }
  const ConverterOptions& o = parsed.options;
  Check(o.action == ConverterAction::kConvert || o.action == ConverterAction::kGuess,
        "an accepted line converts or guesses");
  Check(o.rate >= 1, "the rate is 1 Hz or more");
  Check(o.bits == 8 || o.bits == 16, "8 or 16 bits");
  Check(o.channels == 1 || o.channels == 2, "1 or 2 channels");
  Check(std::isfinite(o.startSeconds) && o.startSeconds >= 0, "the start is 0 or more seconds");
  Check(static_cast<uint64_t>(o.rate) * o.Format().nBlockAlign <= 0xFFFFFFFFull, "the byte rate fits 32 bits");
  if (o.action == ConverterAction::kGuess) Check(o.output.empty(), "a guess has no OUTPUT");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::wstring> args = Arguments(data, size);
  const Parsed converter = ParseWith(ParseConverterOptions, args);
  CheckAnswer(converter, args);
  const Parsed player = ParseWith(ParsePlayerOptions, args);
  CheckAnswer(player, args);
  if (player.ok && player.options.action == ConverterAction::kConvert) {
    // An OUTPUT after the player's line: a path whether or not the line ended its options.
    std::vector<std::wstring> withOutput = args;
    withOutput.push_back(L"out.wav");
    const Parsed both = ParseWith(ParseConverterOptions, withOutput);
    Check(both.ok, "the converter takes every line the player takes, with an OUTPUT");
    Check(both.options.input == player.options.input && both.options.rate == player.options.rate &&
              both.options.bits == player.options.bits && both.options.channels == player.options.channels &&
              both.options.startSeconds == player.options.startSeconds,
          "the converter reads the player's line alike");
  }
  return 0;
}
