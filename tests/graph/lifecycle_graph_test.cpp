// State changes and teardown of a real graph: many cycles leave no thread behind, and a graph
// released while it streams comes apart without hanging.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph_test_kit.h"
#include "velmora_lpcm.h"

namespace {

using graphkit::Recording;

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new graphkit::GraphEnvironment);

struct StreamFile {
  explicit StreamFile(size_t size) : bytes(graphkit::MakeStream(size, 3)), path(graphkit::WriteTempFile(bytes, L"life")) {}
  ~StreamFile() { graphkit::RemoveFile(path); }
  std::vector<uint8_t> bytes;
  std::wstring path;
};

// Threads that end are gone from the snapshot a little after they return.
bool ThreadsSettleAt(int count) {
  return graphkit::WaitFor([count] { return graphkit::ProcessThreadCount() <= count; }, 20000);
}

HRESULT SeekTo(IMediaSeeking* seeking, LONGLONG position) {
  return seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

TEST(LifecycleGraphTest, AThousandCyclesAndSeeksLeaveNoExtraThread) {
  StreamFile file(2 * 1024 * 1024);
  Recording recording;
  ParserGraph graph;
  ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, &recording)) << graph.Failure();
  IMediaControl* control = graph.Control();
  IMediaSeeking* seeking = graph.Seeking();
  const int baseline = graphkit::ThreadBaselineAfterOneRun(control, recording);
  ASSERT_GT(baseline, 0);

  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
  // No SCOPED_TRACE here: its first use on a thread starts a watcher thread of the test library.
  for (int cycle = 0; cycle < 1000; ++cycle) {
    // Seeks while paused and while running, to positions all over the stream.
    ASSERT_TRUE(SUCCEEDED(control->Pause())) << "cycle " << cycle;
    if (cycle % 3 == 0) {
      ASSERT_TRUE(SUCCEEDED(SeekTo(seeking, (duration / 1000) * cycle))) << "cycle " << cycle;
    }
    ASSERT_TRUE(SUCCEEDED(control->Run())) << "cycle " << cycle;
    if (cycle % 3 != 0) {
      ASSERT_TRUE(SUCCEEDED(SeekTo(seeking, (duration / 1000) * (1000 - cycle)))) << "cycle " << cycle;
    }
    if (cycle % 2 == 0) {
      ASSERT_TRUE(SUCCEEDED(control->Pause())) << "cycle " << cycle;
    }
    ASSERT_EQ(S_OK, control->Stop()) << "cycle " << cycle;
  }
  EXPECT_TRUE(ThreadsSettleAt(baseline)) << graphkit::ProcessThreadCount() << " threads, " << baseline << " before";

  // The filter still plays the whole stream correctly afterwards.
  recording.Clear();
  ASSERT_TRUE(SUCCEEDED(SeekTo(seeking, 0)));
  ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph));
  ASSERT_EQ(S_OK, control->Stop());
  EXPECT_TRUE(graphkit::Swapped(file.bytes) == recording.Bytes());
  EXPECT_TRUE(ThreadsSettleAt(baseline));
}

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

TEST(LifecycleGraphTest, ReleasingAStreamingGraphDoesNotHang) {
  StreamFile file(16 * 1024 * 1024);
  struct Case {
    const char* what;
    bool run;
  };
  const Case cases[] = {{"running", true}, {"paused", false}, {"running again", true}};
  int baseline = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Source, parser and null renderer: no grabber.
    ParserGraph graph;
    ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, nullptr)) << graph.Failure();
    ASSERT_TRUE(SUCCEEDED(c.run ? graph.Control()->Run() : graph.Control()->Pause()));
    ASSERT_TRUE(graphkit::WaitFor([&] { return ReadPosition(graph.Parser()) > 0; })) << "the parser never read";
    // Released from another thread, so that a hang shows as a time-out here.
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
    // The first round's threads that the runtime keeps make the baseline of the next rounds.
    if (baseline < 0) {
      Sleep(300);
      baseline = graphkit::ProcessThreadCount();
    } else {
      EXPECT_TRUE(ThreadsSettleAt(baseline)) << graphkit::ProcessThreadCount() << " threads, " << baseline << " before";
    }
  }
}

}  // namespace
