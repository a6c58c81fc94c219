// State changes and teardown of a real graph: many cycles of state changes, seeks and rate changes
// leave no thread behind and the data exact, and a graph released while it streams comes apart
// without hanging.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_test_kit.h"
#include "velmora_lpcm.h"

namespace {

using graphkit::Recording;
using graphkit::SeekTo;

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new graphkit::GraphEnvironment);

struct StreamFile {
  explicit StreamFile(size_t size, uint32_t seed = 3)
      : bytes(graphkit::MakeStream(size, seed)), path(graphkit::WriteTempFile(bytes, L"life")) {}
  ~StreamFile() { graphkit::RemoveFile(path); }
  std::vector<uint8_t> bytes;
  std::wstring path;
};

// Threads that end are gone from the snapshot a little after they return.
testing::AssertionResult ThreadsSettleAt(int count) {
  return graphkit::WaitFor(
      "the process's threads to settle at " + std::to_string(count) + " or fewer",
      [count] { return graphkit::ProcessThreadCount() <= count; },
      [] { return std::to_string(graphkit::ProcessThreadCount()) + " threads"; }, 20000);
}

// One cycle through the graph's own IMediaControl and IMediaSeeking, which pass them on to the
// parser: Pause; a seek, while paused on every `pausedSeekEvery`th cycle and while running on the
// others (0: always running); the next rate on the parser's IMediaSeeking, if the scenario has
// rates (the platform's graph does not pass a rate on); a Pause from running on every
// `pauseAgainEvery`th cycle (0: never); Stop.
struct GraphCycles {
  const char* name;
  size_t streamBytes;
  uint32_t seed;
  int cycles;
  int pausedSeekEvery;
  int pauseAgainEvery;
  std::vector<double> rates;  // cycle i sets rates[i % size]
  double lastRate;            // of the run from the start that checks the data
};

const GraphCycles kGraphCycles[] = {
    {"SeeksPausedAndRunning", 2 * 1024 * 1024, 3, 1000, 3, 2, {}, 1.0},
    {"RateChanges", 256 * 1024, 9, 1000, 0, 0, {1.0, 2.0, 0.5, 1.5}, 2.0},
};

class GraphCyclesTest : public testing::TestWithParam<GraphCycles> {};

// The process's thread count (a Toolhelp snapshot) is back where it was afterwards, and a last run
// from the start delivers the whole stream exactly, each piece stamped at its byte position's time
// scaled by the rate.
TEST_P(GraphCyclesTest, LeaveNoExtraThreadAndTheDataExact) {
  const GraphCycles& s = GetParam();
  StreamFile file(s.streamBytes, s.seed);
  ASSERT_FALSE(file.path.empty());
  Recording recording;
  ParserGraph graph;
  ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, &recording)) << graph.Failure();
  IMediaControl* control = graph.Control();
  IMediaSeeking* seeking = graph.Seeking();
  IMediaSeeking* parserSeeking = nullptr;
  ASSERT_EQ(S_OK, graph.Parser()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&parserSeeking)));
  struct Releaser {
    IMediaSeeking* seeking;
    ~Releaser() { seeking->Release(); }
  } releaser{parserSeeking};
  const int baseline = graphkit::ThreadBaselineAfterOneRun(control, recording);
  ASSERT_GT(baseline, 0);

  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
  // No SCOPED_TRACE here: its first use on a thread starts a watcher thread of the test library.
  for (int cycle = 0; cycle < s.cycles; ++cycle) {
    // Positions all over the stream.
    const LONGLONG position = (duration / 997) * ((cycle * 37) % 997);
    const bool seekPaused = s.pausedSeekEvery != 0 && cycle % s.pausedSeekEvery == 0;
    ASSERT_TRUE(SUCCEEDED(control->Pause())) << "cycle " << cycle;
    if (seekPaused) {
      ASSERT_TRUE(SUCCEEDED(SeekTo(seeking, position))) << "cycle " << cycle;
    }
    ASSERT_TRUE(SUCCEEDED(control->Run())) << "cycle " << cycle;
    if (!seekPaused) {
      ASSERT_TRUE(SUCCEEDED(SeekTo(seeking, position))) << "cycle " << cycle;
    }
    if (!s.rates.empty()) {
      ASSERT_EQ(S_OK, parserSeeking->SetRate(s.rates[cycle % s.rates.size()])) << "cycle " << cycle;
    }
    if (s.pauseAgainEvery != 0 && cycle % s.pauseAgainEvery == 0) {
      ASSERT_TRUE(SUCCEEDED(control->Pause())) << "cycle " << cycle;
    }
    ASSERT_EQ(S_OK, control->Stop()) << "cycle " << cycle;
  }
  EXPECT_TRUE(ThreadsSettleAt(baseline));

  recording.Clear();
  ASSERT_TRUE(SUCCEEDED(SeekTo(seeking, 0)));
  ASSERT_EQ(S_OK, parserSeeking->SetRate(s.lastRate));
  ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph));
  ASSERT_EQ(S_OK, control->Stop());
  EXPECT_TRUE(graphkit::SameBytes(graphkit::Swapped(file.bytes), recording.Bytes()));
  const std::vector<graphkit::DeliveredSample> samples = recording.Samples();
  ASSERT_EQ((s.streamBytes + 1023) / 1024, samples.size());
  for (size_t k = 0; k < samples.size(); ++k) {
    const REFERENCE_TIME normal = k == 0 ? 0 : graphkit::StampOf(static_cast<LONGLONG>(samples[k].offset), 176400);
    const REFERENCE_TIME scaled = static_cast<REFERENCE_TIME>(static_cast<double>(normal) / s.lastRate);
    ASSERT_EQ(scaled, samples[k].start) << "piece " << k;
  }
  EXPECT_TRUE(ThreadsSettleAt(baseline));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GraphCyclesTest, testing::ValuesIn(kGraphCycles),
                         [](const testing::TestParamInfo<GraphCycles>& info) { return info.param.name; });

// Position of the parser's reading, in media time.
LONGLONG ReadPosition(IBaseFilter* parser) {
  IMediaSeeking* seeking = nullptr;
  if (FAILED(parser->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)))) return -1;
  LONGLONG position = -1;
  seeking->GetCurrentPosition(&position);
  seeking->Release();
  return position;
}

// Drops the graph without stopping it.
DWORD WINAPI ReleaseGraph(void* graph) {
  static_cast<ParserGraph*>(graph)->ReleaseAll();
  return 0;
}

// Builds source, parser and null renderer (no grabber), starts it running or paused, waits until
// the parser has read, and releases the graph without stopping it from another thread, so that a
// hang shows as a time-out here.
void ReleaseWhileStreaming(const std::wstring& path, bool run) {
  ParserGraph graph;
  ASSERT_EQ(S_OK, graph.Build(path, nullptr, nullptr)) << graph.Failure();
  ASSERT_TRUE(SUCCEEDED(run ? graph.Control()->Run() : graph.Control()->Pause()));
  ASSERT_TRUE(graphkit::WaitFor("the parser to read", [&] { return ReadPosition(graph.Parser()) > 0; }));
  HANDLE releaser = CreateThread(nullptr, 0, ReleaseGraph, &graph, 0, nullptr);
  ASSERT_NE(nullptr, releaser);
  const DWORD waited = WaitForSingleObject(releaser, 30000);
  CloseHandle(releaser);
  if (waited != WAIT_OBJECT_0) {
    ADD_FAILURE() << "releasing the graph hangs";
    // The graph's threads cannot be recovered; end the program rather than wait for them.
    fflush(stdout);
    ExitProcess(1);
  }
}

TEST(LifecycleGraphTest, ReleasingAStreamingGraphDoesNotHang) {
  StreamFile file(16 * 1024 * 1024);
  // The first round's threads that the runtime keeps make the baseline of the next rounds.
  {
    SCOPED_TRACE("running");
    ASSERT_NO_FATAL_FAILURE(ReleaseWhileStreaming(file.path, true));
  }
  const int baseline = graphkit::SettledThreadCount();
  struct Case {
    const char* what;
    bool run;
  };
  for (const Case& c : {Case{"paused", false}, Case{"running again", true}}) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(ReleaseWhileStreaming(file.path, c.run));
    EXPECT_TRUE(ThreadsSettleAt(baseline));
  }
}

}  // namespace
