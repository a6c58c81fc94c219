// Walks every allocation of a full scenario (create, connect, run, seek, change the rate, stop, set
// the format with a real reconnection, save it, set another and load the saved one back, ask for
// the pages, bind the property page, run again, release) and fails each in turn: every heap allocation, task-memory block, event, thread and
// timer resolution request the scenario asks the platform for. Every run must end without crash,
// hang or leak, answer the documented code where a call fails, and deliver nothing but correct
// data: a segment may end early (with its end of stream), but every byte it delivers is the byte of
// that position, swapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "module/module_entry.h"
#include "platform/hosted/hosted_platform.h"
#include "tests/reliability/filter_client.h"
#include "tests/reliability/site_names.h"
#include "tests/support/fake_memory_stream.h"

namespace reliability {
namespace {

// Five pieces from the start (the last one short); the seek lands in the fourth.
constexpr size_t kStreamBytes = 4500;
constexpr REFERENCE_TIME kSeekTime = 200000;  // 20 ms: byte 3528 in the default format

struct Step {
  std::string name;
  HRESULT result;
};

struct Trace {
  std::vector<Step> steps;
  std::vector<std::vector<BYTE>> segments;  // what downstream received in each segment played
  std::vector<std::string> faults;           // hangs and references left behind
};

// One segment: `start` begins it, and it ends with downstream's `endCount`th end of stream.
bool PlaySegment(FilterClient& client, Trace& trace, const char* name, size_t endCount,
                 const std::function<HRESULT()>& start) {
  const size_t first = client.SampleCount();
  const HRESULT hr = start();
  trace.steps.push_back({name, hr});
  if (FAILED(hr)) return false;
  if (!client.WaitForEndOfStream(endCount)) {
    trace.faults.push_back(std::string("no end of stream after ") + name);
    return false;
  }
  trace.segments.push_back(client.BytesFrom(first));
  return true;
}

void RunSteps(FilterClient& client, Trace& trace) {
  auto step = [&trace](const char* name, HRESULT hr) {
    trace.steps.push_back({name, hr});
    return SUCCEEDED(hr);
  };
  if (!step("Create", client.Create())) return;
  if (!step("EnumPins", client.FindPins())) return;
  if (!step("ConnectInput", client.ConnectInput())) return;
  if (!step("ConnectOutput", client.ConnectOutput())) return;
  if (!step("QuerySeeking", client.QuerySeeking())) return;
  LONGLONG duration = 0;
  if (!step("GetDuration", client.seeking->GetDuration(&duration))) return;

  IBaseFilter* filter = client.filter.get();
  IMediaSeeking* seeking = client.seeking.get();
  if (!PlaySegment(client, trace, "Run", 1, [filter] { return filter->Run(0); })) return;
  if (!PlaySegment(client, trace, "SetPositions", 2, [seeking] {
        LONGLONG current = kSeekTime;
        return seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      })) {
    return;
  }
  if (!step("SetRate", seeking->SetRate(2.0))) return;
  if (!step("Stop", filter->Stop())) return;

  if (!step("QuerySettings", client.QuerySettings())) return;
  client.ReconnectForReal();
  const WAVEFORMATEX narrow = VelmoraPcmFormat(22050, 8, 1);
  if (!step("SetFormat", client.settings->SetFormat(&narrow))) return;
  fakes::ComRef<IPersistStream> persist;
  if (!step("QueryPersist", filter->QueryInterface(IID_IPersistStream, persist.put_void()))) return;
  fakes::ComRef<fakes::FakeMemoryStream> saved(new fakes::FakeMemoryStream(client.log));
  if (!step("Save", persist->Save(saved.get(), TRUE))) return;
  const WAVEFORMATEX wide = PcmWave(2, 48000, 16);
  if (!step("SetFormat", client.settings->SetFormat(&wide))) return;
  saved->Rewind();
  if (!step("Load", persist->Load(saved.get()))) return;
  fakes::ComRef<ISpecifyPropertyPages> specify;
  if (!step("QueryPages", filter->QueryInterface(IID_ISpecifyPropertyPages, specify.put_void()))) return;
  CAUUID pages{};
  const HRESULT listed = specify->GetPages(&pages);
  CoTaskMemFree(pages.pElems);
  if (!step("GetPages", listed)) return;
  if (!step("Page", ExercisePage(filter, client.log))) return;

  if (!step("SetRate", seeking->SetRate(1.0))) return;
  if (!PlaySegment(client, trace, "Run again", 3, [filter] { return filter->Run(0); })) return;
  step("Stop", filter->Stop());
}

Trace RunScenario() {
  Trace trace;
  {
    FilterClient client(StreamBytes(kStreamBytes));
    RunSteps(client, trace);
    client.Teardown();
    // The client holds one reference on each fake; anything above that is a reference the module
    // kept.
    if (client.upstream->RefCount() != 1) trace.faults.push_back("upstream pin still referenced");
    if (client.downstream->RefCount() != 1) trace.faults.push_back("downstream pin still referenced");
    if (client.inputAllocator->RefCount() != 1) trace.faults.push_back("input allocator still referenced");
    if (client.graph->RefCount() != 1) trace.faults.push_back("graph still referenced");
    // The downstream pin keeps its own allocator and the one it was notified of.
    client.downstream.reset();
    if (client.outputAllocator->RefCount() != 1) trace.faults.push_back("output allocator still referenced");
  }
  if (!hosted::WaitForThreadsToFinish()) trace.faults.push_back("a thread is still running");
  if (CanUnloadModule() != S_OK) trace.faults.push_back("a module object is still alive");
  return trace;
}

// Codes a step may answer when one of its allocations fails, beyond E_OUTOFMEMORY: a type
// negotiation that could not enumerate or copy a type has no type to try.
bool IsDocumentedFailure(const std::string& step, HRESULT hr) {
  if (hr == E_OUTOFMEMORY) return true;
  return step == "ConnectOutput" && hr == VFW_E_NO_ACCEPTABLE_TYPES;
}

std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// What the faulted run did wrong, judged against the run without faults; empty when nothing.
std::vector<std::string> Judge(const Trace& reference, const Trace& run) {
  std::vector<std::string> problems = run.faults;
  for (size_t i = 0; i < run.steps.size(); ++i) {
    const Step& step = run.steps[i];
    if (i >= reference.steps.size() || reference.steps[i].name != step.name) {
      problems.push_back("step " + step.name + " out of order");
      break;
    }
    const HRESULT expected = reference.steps[i].result;
    if (step.result == expected) continue;
    if (FAILED(step.result) && IsDocumentedFailure(step.name, step.result)) continue;
    problems.push_back(step.name + " answered " + Hex(step.result) + " instead of " + Hex(expected));
  }
  for (size_t i = 0; i < run.segments.size() && i < reference.segments.size(); ++i) {
    const std::vector<BYTE>& got = run.segments[i];
    const std::vector<BYTE>& full = reference.segments[i];
    // A segment may end early; what it delivered must be the start of the full one.
    const std::vector<BYTE> start(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), full.size())));
    const testing::AssertionResult same = SameBytes(start, got);
    if (!same) problems.push_back("segment " + std::to_string(i + 1) + " delivered wrong data: " + same.message());
  }
  return problems;
}

struct KindName {
  hosted::Fault kind;
  const char* name;
};
constexpr KindName kKinds[] = {
    {hosted::Fault::Heap, "heap allocation"},
    {hosted::Fault::TaskMemory, "task memory"},
    {hosted::Fault::EventCreation, "event creation"},
    {hosted::Fault::ThreadCreation, "thread creation"},
    {hosted::Fault::TimerPeriod, "timer resolution request"},
};

TEST(FaultWalk, EveryAllocationOfAFullScenarioFailsSoundly) {
  const hosted::ObjectCounts baseline = hosted::CurrentCounts();
  const Trace reference = RunScenario();
  ASSERT_TRUE(reference.faults.empty()) << reference.faults.front() << " after " << reference.steps.size()
                                        << " steps, the last " << reference.steps.back().name << " "
                                        << Hex(reference.steps.back().result);
  for (const Step& step : reference.steps) ASSERT_TRUE(SUCCEEDED(step.result)) << step.name << " " << Hex(step.result);
  ASSERT_EQ(3u, reference.segments.size());
  const std::vector<BYTE> stream = StreamBytes(kStreamBytes);
  auto swappedFrom = [&stream](size_t byte) { return Swapped(std::vector<BYTE>(stream.begin() + byte, stream.end())); };
  EXPECT_TRUE(SameBytes(swappedFrom(0), reference.segments[0]));
  EXPECT_TRUE(SameBytes(swappedFrom(3528), reference.segments[1]));
  // The run after the format was loaded back starts again at the requested 20 ms: byte 441 at
  // 22050 Hz 8 bit.
  EXPECT_TRUE(SameBytes(swappedFrom(441), reference.segments[2], 1));

  std::map<std::string, std::set<const void*>> points;
  size_t runs = 0;
  size_t failures = 0;
  for (const KindName& kind : kKinds) {
    for (uint64_t n = 1;; ++n) {
      hosted::FailNth(kind.kind, n);
      const Trace run = RunScenario();
      const void* site = hosted::FailedCallSite(kind.kind);
      hosted::ResetFaults();
      // The scenario no longer reaches an nth call of this kind: every one has been failed.
      if (site == nullptr) break;
      ++runs;
      points[kind.name].insert(site);
      const std::vector<std::string> problems = Judge(reference, run);
      const hosted::ObjectCounts after = hosted::CurrentCounts();
      const bool leaked = !(after == baseline);
      if (problems.empty() && !leaked) continue;
      ++failures;
      ADD_FAILURE() << "failing " << kind.name << " #" << n << " at " << SiteName(site) << ":"
                    << (leaked ? "\n  platform objects leaked" : "")
                    << [&] {
                         std::string all;
                         for (const std::string& p : problems) all += "\n  " + p;
                         return all;
                       }();
      ASSERT_LT(failures, 20u) << "too many faulty runs to go on";
    }
  }

  size_t distinct = 0;
  for (const auto& kind : points) distinct += kind.second.size();
  std::printf("fault walk: %zu runs, %zu distinct allocation points failed\n", runs, distinct);
  for (const auto& kind : points) {
    std::printf("  %s: %zu points\n", kind.first.c_str(), kind.second.size());
    for (const void* site : kind.second) std::printf("    %s\n", SiteName(site).c_str());
  }
  EXPECT_GT(distinct, 0u);
}

}  // namespace
}  // namespace reliability
