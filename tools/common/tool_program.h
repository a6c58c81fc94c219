// What the package's programs share around their work: the converter's and the player's exit
// codes, every program's messages' prefix and the frame of its wmain (the command line, --help,
// --version), and the console's interrupts.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "converter_options.h"

// Exit codes: 0 done (perhaps with a warning); 1 the work failed; 2 the command line is
// malformed or asks for an invalid format; 130 interrupted.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// One program's command line and its answers to --help and --version.
struct ToolProgram {
  const char* name;  // as its messages begin: "lpcm2wav"
  bool (*parse)(const std::vector<std::wstring>& args, ConverterOptions& options, std::string& error,
                bool& syntax);
  const char* usage;
  std::string (*help)();
  std::string (*version)();
};

// Parses the command line; answers a refusal (with the usage when the line is malformed), the
// help or the version itself, and otherwise runs `work` and answers its exit code.
int RunToolProgram(const ToolProgram& program, int argc, wchar_t** argv, int (*work)(const ConverterOptions&));

// A program whose command line is its own (lpcmdefault's commands): its name, as its messages
// begin, and its answers to --help and --version.
struct CommandProgram {
  const char* name;
  std::string (*help)();
  std::string (*version)();
};

// Answers the help or the version as the other programs do (-h, --help, /?, -V, --version
// anywhere before "--"), and otherwise runs `work` with the arguments after the program's name
// and answers its exit code.
int RunCommandProgram(const CommandProgram& program, int argc, wchar_t** argv,
                      int (*work)(const std::vector<std::wstring>& args));

// "PROGRAM: MESSAGE" on standard error; answers `code`.
int Fail(const std::string& message, int code = kExitFailure);

// From here on Ctrl+C, Ctrl+Break and a closing console interrupt the work instead of ending the
// process. A close, a log-off or a shutdown ends the process as soon as the handler returns: it
// waits up to `closeWaitMs` for EndWork, so that the work can stop and clean up first.
void WatchInterrupts(DWORD closeWaitMs);
// Whether the user has interrupted.
bool Interrupted();
// Set at each interrupt (auto-reset), for a wait that must wake at once.
HANDLE InterruptEvent();
// The work has stopped and cleaned up: a closing console may end the process now.
void EndWork();
