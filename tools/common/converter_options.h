// The command lines of the converter and of the player, and their checks, kept apart from the
// graphs so they can be tested. Both take the same options in the same forms.
#pragma once

#include <string>
#include <vector>

#include "tool_wave_format.h"

// What the command line asks for: a conversion (or playback), a guess of the input's format, or
// only the help or the version.
enum class ConverterAction { kConvert, kGuess, kHelp, kVersion };

struct ConverterOptions {
  ConverterAction action = ConverterAction::kConvert;
  std::wstring input;
  std::wstring output;
  DWORD rate = 44100;
  WORD bits = 16;
  WORD channels = 2;
  double startSeconds = 0.0;
  bool quiet = false;
  bool noOverwrite = false;  // an existing output is refused rather than replaced
  bool viaFilter = false;    // through the registered parser in a graph, not read here
  bool rateGiven = false;    // --rate was on the command line (a guess then uses it)

  WAVEFORMATEX Format() const;
};

// Parses the arguments after the program name. Options stand anywhere; a value follows its option
// as the next argument or after '=' (long forms) or directly (short forms: -r48000). "--" ends the
// options. -h, --help or /? (and -V, --version) anywhere before "--" ask for that alone.
// On failure answers false with a one-line reason in `error` (which rule is broken, or which
// argument is wrong); `syntax` tells a malformed command line (worth showing the usage) from a
// well-formed one that asks for an invalid format.
bool ParseConverterOptions(const std::vector<std::wstring>& args, ConverterOptions& options, std::string& error,
                           bool& syntax);

// The player's command line: one INPUT, the format options and --start (no --quiet, no
// --no-overwrite, no --guess), in the same forms and with the same messages.
bool ParsePlayerOptions(const std::vector<std::wstring>& args, ConverterOptions& options, std::string& error,
                        bool& syntax);

// The one-line usage shown after a malformed command line.
extern const char* const kConverterUsage;
// What --help prints: the usage, every option with its default, and the exit codes.
std::string ConverterHelp();
// What --version prints: the program, its version (the project's) and its architecture.
std::string ConverterVersion();

// Whether the arguments ask for the help or the version alone: -h, --help or /? (-V, --version)
// anywhere before "--", whatever else the line holds. Every program of the package answers them so.
bool AsksForHelpOrVersion(const std::vector<std::wstring>& args, ConverterAction& action);
// "PROGRAM 1.0.0 (Velmora LPCM Parser, 32-bit)": what --version prints.
std::string ToolVersion(const char* program);

// The player's usage, help and version, as the converter's.
extern const char* const kPlayerUsage;
std::string PlayerHelp();
std::string PlayerVersion();
