/*
 * Stops the process at the first failed check, and finds leaks by comparing the hosted platform's
 * object counts with one process-wide snapshot.
 */
#include "tests/fuzz/fuzz_checks.h"

#include <cstdio>
#include <cstdlib>

#include "module/module_entry.h"
#include "platform/hosted/hosted_platform.h"

namespace fuzzing {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void Check(bool holds, const char* what, HRESULT got) {
  if (holds) return;
  // The cast gives %X its unsigned argument: E_FAIL prints as 0x80004005.
  std::fprintf(stderr, "fuzz check failed: %s (got 0x%08X)\n", what, static_cast<unsigned>(got));
  std::abort();
}

void Check(bool holds, const char* what, HRESULT got, HRESULT expected) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s (got 0x%08X, expected 0x%08X)\n", what, static_cast<unsigned>(got),
               static_cast<unsigned>(expected));
  std::abort();
}

namespace {
hosted::ObjectCounts& Baseline() {
  // Initialised on the first call only, so every later input is measured against the same counts.
  static hosted::ObjectCounts baseline = hosted::CurrentCounts();
  return baseline;
}
}  // namespace

void NoteBaseline() { Baseline(); }

void CheckNothingLeft() {
  // Without an earlier NoteBaseline the snapshot would be taken here, hiding whatever the run
  // left.
  const hosted::ObjectCounts& baseline = Baseline();
  // Waits first, since a running thread could still change the counts below.
  Check(hosted::WaitForThreadsToFinish(), "a thread of the module is still running");
  Check(CanUnloadModule() == S_OK, "a module object is still alive");
  const hosted::ObjectCounts now = hosted::CurrentCounts();
  // Equality also catches a surplus release: from a baseline of 2, both 3 and 1 fail.
  Check(now.events == baseline.events, "events leaked");
  Check(now.threadHandles == baseline.threadHandles, "thread handles leaked");
  Check(now.criticalSections == baseline.criticalSections, "critical sections leaked");
  Check(now.taskBlocks == baseline.taskBlocks, "task memory leaked");
  Check(now.timerPeriods == baseline.timerPeriods, "timer resolution requests not ended");
}

}  // namespace fuzzing
