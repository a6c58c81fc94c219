#include "tool_program.h"

#include <cstdio>

namespace {

const char* programName = "";

// Set by the console's interrupt handler; read by the work's loop, which `interruptEvent` wakes.
volatile LONG interrupted = 0;
HANDLE interruptEvent = nullptr;
// Set by EndWork; a close of the console waits for it.
HANDLE workEnded = nullptr;
DWORD closeWait = 0;

BOOL WINAPI OnConsoleInterrupt(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      InterlockedExchange(&interrupted, 1);
      SetEvent(interruptEvent);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process is ended as soon as this handler returns: it returns only once the work has
      // stopped and cleaned up (a temporary file removed, the audio device let go).
      InterlockedExchange(&interrupted, 1);
      SetEvent(interruptEvent);
      if (workEnded) WaitForSingleObject(workEnded, closeWait);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

int Fail(const std::string& message, int code) {
  std::fprintf(stderr, "%s: %s\n", programName, message.c_str());
  return code;
}

void WatchInterrupts(DWORD closeWaitMs) {
  closeWait = closeWaitMs;
  interruptEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  workEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleInterrupt, TRUE);
}

bool Interrupted() { return interrupted != 0; }

HANDLE InterruptEvent() { return interruptEvent; }

void EndWork() {
  if (workEnded) SetEvent(workEnded);
}

int RunToolProgram(const ToolProgram& program, int argc, wchar_t** argv, int (*work)(const ConverterOptions&)) {
  programName = program.name;
  const std::vector<std::wstring> args(argv + 1, argv + argc);
  ConverterOptions options;
  std::string error;
  bool syntax = false;
  if (!program.parse(args, options, error, syntax)) {
    Fail(error, kExitUsage);
    if (syntax) std::fprintf(stderr, "%s\n", program.usage);
    return kExitUsage;
  }
  if (options.action == ConverterAction::kHelp) {
    std::fputs(program.help().c_str(), stdout);
    return 0;
  }
  if (options.action == ConverterAction::kVersion) {
    std::printf("%s\n", program.version().c_str());
    return 0;
  }
  return work(options);
}

int RunCommandProgram(const CommandProgram& program, int argc, wchar_t** argv,
                      int (*work)(const std::vector<std::wstring>& args)) {
  programName = program.name;
  const std::vector<std::wstring> args(argv + 1, argv + argc);
  ConverterAction action = ConverterAction::kConvert;
  if (!AsksForHelpOrVersion(args, action)) return work(args);
  if (action == ConverterAction::kHelp)
    std::fputs(program.help().c_str(), stdout);
  else
    std::printf("%s\n", program.version().c_str());
  return 0;
}
