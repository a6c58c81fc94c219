// Flushes in a real graph that meet the end of the stream or a call back from downstream: short
// files played to the end and stopped at once, a downstream that seeks or asks the parser for its
// clock and pins from inside Receive (also while the graph stops), and a seek back from the end.
// Every step that a hang would keep from returning runs under a HangLimit, so that a hang fails the
// case that met it and names the step.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graph_test_kit.h"
#include "waiting_renderer.h"
#include "velmora_lpcm.h"

namespace {

using graphkit::DeliveredSample;
using graphkit::HangLimit;
using graphkit::Recording;
using graphkit::SeekTo;

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new graphkit::GraphEnvironment);

// What a step may take before it counts as a hang; a wait of the test's own ends sooner, so that a
// step that merely fails says so.
constexpr DWORD kLimitMs = 20000;
constexpr DWORD kWaitMs = 10000;

struct StreamFile {
  explicit StreamFile(size_t size, uint32_t seed = 21)
      : bytes(graphkit::MakeStream(size, seed)), path(graphkit::WriteTempFile(bytes, L"flush")) {}
  ~StreamFile() { graphkit::RemoveFile(path); }
  std::vector<uint8_t> bytes;
  std::wstring path;
};

// The stream as the parser delivers it, but for the unpaired last byte of an odd length, which is
// the implementer's choice.
testing::AssertionResult SameStream(const std::vector<uint8_t>& stream, std::vector<uint8_t> delivered) {
  std::vector<uint8_t> expected = graphkit::Swapped(stream);
  if (delivered.size() != expected.size()) {
    return testing::AssertionFailure() << delivered.size() << " bytes delivered of a " << expected.size()
                                       << "-byte stream";
  }
  if (expected.size() % 2 != 0) {
    expected.pop_back();
    delivered.pop_back();
  }
  return graphkit::SameBytes(expected, delivered);
}

// The parser's own IMediaSeeking, as a downstream filter or a position slider reaches it.
ComRef<IMediaSeeking> ParserSeeking(ParserGraph& graph) {
  ComRef<IMediaSeeking> seeking;
  seeking.query_from(graph.Parser(), IID_IMediaSeeking);
  return seeking;
}

// Stop right after the completion event is taken: the renderer posts EC_COMPLETE from inside the
// EndOfStream that the parser's delivery thread is making, so the Stop's flush meets that call
// still under way when the scheduler lets the test's thread run first. The interleaving is rare
// and has no point the test could hold, so it is met by number: thousands of tiny files (one byte,
// exactly one packet, three packets and their neighbours), each in a graph of its own, played by
// three threads at once so that the graphs load the machine as a busy host does. A hang ends the
// program, naming the thread and the run.
//
// On a heavily loaded machine the platform's graph now and then posts no EC_COMPLETE for a stream
// that ends within moments of Run, although the parser's EndOfStream went downstream and was
// answered S_OK (seen with the delivery's calls traced: as many end-of-stream notices sent and
// answered as runs, the one without completion included). Such a run is stopped all the same,
// under the same hang limit, and counted; the case fails when they are more than one run in a
// hundred, which a lost end of stream of ours would exceed at once. The deterministic flush tests
// of tests/reliability hold our own end of stream to every flush window.
struct ShortFile {
  size_t bytes;
  int runs;  // by each thread
};

const ShortFile kShortFiles[] = {{1, 80},    {2, 80},    {1023, 80}, {1024, 160}, {1025, 80},
                                 {2048, 80}, {3071, 80}, {3072, 480}, {3073, 80}};

void PlayShortFiles(int thread, const std::vector<StreamFile*>& files, std::atomic<int>& runs,
                    std::atomic<int>& completionsLost) {
  HangLimit limit(kLimitMs);
  int run = 0;
  for (size_t k = 0; k < files.size(); ++k) {
    const size_t size = kShortFiles[k].bytes;
    for (int i = 0; i < kShortFiles[k].runs; ++i, ++run) {
      const std::string what = "thread " + std::to_string(thread) + ", run " + std::to_string(run) + " (a " +
                               std::to_string(size) + "-byte file)";
      Recording recording;
      ParserGraph graph;
      ASSERT_EQ(S_OK, graph.Build(files[k]->path, nullptr, &recording)) << what << ": " << graph.Failure();
      const HRESULT played = limit.Within("Playing " + what, [&] { return graphkit::RunUntilComplete(graph, kWaitMs); });
      ++runs;
      if (played == E_ABORT) {
        ++completionsLost;
        const std::string note = what + ": no completion within " + std::to_string(kWaitMs) + " ms, with " +
                                 std::to_string(recording.Count()) + " samples and " +
                                 std::to_string(recording.Bytes().size()) + " bytes delivered";
        std::printf("%s\n", note.c_str());
      } else {
        ASSERT_EQ(S_OK, played) << what;
      }
      ASSERT_EQ(S_OK, limit.Within("Stop right after the completion of " + what, [&] { return graph.Stop(); }))
          << what;
      ASSERT_TRUE(SameStream(files[k]->bytes, recording.Bytes())) << what;
      ASSERT_EQ((size + 1023) / 1024, recording.Count()) << what;
      limit.Within("Releasing the graph of " + what, [&] {
        graph.ReleaseAll();
        return 0;
      });
    }
  }
}

TEST(FlushGraphTest, ShortFilesPlayedToTheEndAndStoppedAtOnce) {
  std::vector<std::unique_ptr<StreamFile>> owned;
  std::vector<StreamFile*> files;
  for (const ShortFile& f : kShortFiles) {
    owned.emplace_back(new StreamFile(f.bytes, static_cast<uint32_t>(f.bytes)));
    ASSERT_FALSE(owned.back()->path.empty());
    files.push_back(owned.back().get());
  }
  std::atomic<int> runs{0};
  std::atomic<int> completionsLost{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([t, &files, &runs, &completionsLost] {
      const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
      PlayShortFiles(t, files, runs, completionsLost);
      if (com) CoUninitialize();
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::printf("%d runs, %d without a completion from the graph\n", runs.load(), completionsLost.load());
  EXPECT_LE(completionsLost.load() * 100, runs.load()) << "completions lost in more than one run of a hundred";
}

// A downstream that seeks the parser back to the start from inside Receive, on the parser's
// delivery thread, as a looping player's grabber does: the seek neither waits for its own thread
// nor is refused, and what follows the sample that seeked is the new segment, the stream complete
// from its start to its one end. At the last sample the end of the abandoned segment may already
// be queued; it must not complete the run.
struct SeekFromReceive {
  const char* name;
  size_t atSample;
};

class SeekFromTheDeliveryThread : public testing::TestWithParam<SeekFromReceive> {};

TEST_P(SeekFromTheDeliveryThread, RestartsTheStreamCompleteToItsEnd) {
  const size_t n = GetParam().atSample;
  StreamFile file(64 * 1024);  // 64 packets
  HangLimit limit(kLimitMs);
  for (int round = 0; round < 5; ++round) {
    const std::string what = "round " + std::to_string(round);
    std::atomic<HRESULT> seekResult{E_PENDING};  // outlives the graph, which the callback may outlast
    Recording recording;
    ParserGraph graph;
    ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, &recording)) << graph.Failure();
    const ComRef<IMediaSeeking> parserSeeking = ParserSeeking(graph);
    ASSERT_TRUE(parserSeeking);
    IMediaSeeking* const seeking = parserSeeking.get();  // the graph keeps the parser
    recording.CallAfterSample(n, [&seekResult, seeking] { seekResult = SeekTo(seeking, 0); });
    ASSERT_EQ(S_OK, limit.Within("Playing with a seek from sample " + std::to_string(n) + ", " + what,
                                 [&] { return graphkit::RunUntilComplete(graph, kWaitMs); }))
        << what;
    // At the completion every sample has passed the grabber: it is delivered before the end.
    const std::vector<DeliveredSample> samples = recording.Samples();
    const std::vector<uint8_t> bytes = recording.Bytes();
    ASSERT_EQ(S_OK, limit.Within("Stop after the end, " + what, [&] { return graph.Stop(); })) << what;
    ASSERT_EQ(S_OK, seekResult.load()) << what << ": the seek from inside Receive";
    ASSERT_GT(samples.size(), n + 1) << what << ": nothing followed the seek";
    const DeliveredSample& restart = samples[n + 1];
    EXPECT_EQ(0, restart.start) << what << ": the sample after the seek begins the new segment";
    const std::vector<uint8_t> swapped = graphkit::Swapped(file.bytes);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(restart.offset), swapped.begin()))
        << what << ": before the seek, the stream's beginning";
    EXPECT_TRUE(graphkit::SameBytes(
        swapped, std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(restart.offset), bytes.end())))
        << what << ": after the seek, the whole stream";
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, SeekFromTheDeliveryThread,
                         testing::Values(SeekFromReceive{"AtTheSecondSample", 1}, SeekFromReceive{"InTheMiddle", 20},
                                         SeekFromReceive{"AtTheLastSample", 63}),
                         [](const testing::TestParamInfo<SeekFromReceive>& info) { return info.param.name; });

// A downstream that calls into the parser from inside Receive while the graph is being stopped
// from the test's thread: a seek, or the questions a filter asks its neighbour (the clock, a pin
// by its name). The parser's Stop waits for its delivery thread, which is inside that Receive, so
// none of these may wait for the Stop. The callback holds its sample until the test is about to
// call Stop and then calls again and again for a while, so that some call meets the Stop inside
// the parser whichever thread the scheduler runs first; the verdict does not depend on when. After
// the Stop the graph plays the whole stream again.
enum class CallBack { SetPositions, GetSyncSource, FindPin };

struct CallDuringStop {
  const char* name;
  CallBack call;
};

class CallFromTheDeliveryThreadDuringStop : public testing::TestWithParam<CallDuringStop> {};

TEST_P(CallFromTheDeliveryThreadDuringStop, NeitherHangsAndTheGraphPlaysAgain) {
  const CallBack call = GetParam().call;
  StreamFile file(256 * 1024);
  HangLimit limit(kLimitMs);
  for (int round = 0; round < 3; ++round) {
    const std::string what = "round " + std::to_string(round);
    Recording recording;
    ParserGraph graph;
    ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, &recording)) << graph.Failure();
    const ComRef<IMediaSeeking> parserSeeking = ParserSeeking(graph);
    ASSERT_TRUE(parserSeeking);
    IBaseFilter* parser = graph.Parser();
    IPin* output = graph.ParserOutput();
    LPWSTR id = nullptr;
    ASSERT_EQ(S_OK, output->QueryId(&id));
    const std::wstring outputId = id;
    CoTaskMemFree(id);

    const HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const HANDLE stopping = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, entered);
    ASSERT_NE(nullptr, stopping);
    std::atomic<int> calls{0};
    std::atomic<int> wrongAnswers{0};
    recording.CallAfterSample(8 + round, [&] {
      SetEvent(entered);
      WaitForSingleObject(stopping, kLimitMs);
      const DWORD begin = GetTickCount();
      do {
        switch (call) {
          case CallBack::SetPositions:
            // Any answer: a seek that meets the Stop may be refused.
            SeekTo(parserSeeking.get(), 0);
            break;
          case CallBack::GetSyncSource: {
            IReferenceClock* clock = reinterpret_cast<IReferenceClock*>(&calls);
            // The graph runs without a clock.
            if (parser->GetSyncSource(&clock) != S_OK || clock != nullptr) wrongAnswers.fetch_add(1);
            if (clock != nullptr && clock != reinterpret_cast<IReferenceClock*>(&calls)) clock->Release();
            break;
          }
          case CallBack::FindPin: {
            IPin* pin = nullptr;
            if (parser->FindPin(outputId.c_str(), &pin) != S_OK || pin != output) wrongAnswers.fetch_add(1);
            if (pin != nullptr) pin->Release();
            break;
          }
        }
        calls.fetch_add(1);
        Sleep(1);
      } while (GetTickCount() - begin < 200);
    });
    ASSERT_TRUE(SUCCEEDED(graph.Control()->Run())) << what;
    const bool held = WaitForSingleObject(entered, kWaitMs) == WAIT_OBJECT_0;
    SetEvent(stopping);
    if (!held) recording.CallAfterSample(0, nullptr);  // the callback's state goes with this round
    ASSERT_TRUE(held) << what << ": the callback's sample never arrived";
    EXPECT_EQ(S_OK, limit.Within("Stop while the delivery thread calls " + std::string(GetParam().name) + ", " + what,
                                 [&] { return graph.Stop(); }))
        << what;
    CloseHandle(entered);
    CloseHandle(stopping);
    EXPECT_GT(calls.load(), 0) << what;
    EXPECT_EQ(0, wrongAnswers.load()) << what;

    recording.Clear();
    ASSERT_TRUE(SUCCEEDED(SeekTo(graph.Seeking(), 0))) << what;
    ASSERT_EQ(S_OK, limit.Within("Playing again after the Stop, " + what,
                                 [&] { return graphkit::RunUntilComplete(graph, kWaitMs); }))
        << what;
    ASSERT_EQ(S_OK, limit.Within("Stop after playing again, " + what, [&] { return graph.Stop(); })) << what;
    EXPECT_TRUE(graphkit::SameBytes(graphkit::Swapped(file.bytes), recording.Bytes())) << what;
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, CallFromTheDeliveryThreadDuringStop,
                         testing::Values(CallDuringStop{"SetPositions", CallBack::SetPositions},
                                         CallDuringStop{"GetSyncSource", CallBack::GetSyncSource},
                                         CallDuringStop{"FindPin", CallBack::FindPin}),
                         [](const testing::TestParamInfo<CallDuringStop>& info) { return info.param.name; });

// A seek back to the start from the end of the stream, through the graph's IMediaSeeking or the
// parser's own: once the stream has played to its end, with the graph still running or paused for
// the seek, or while the end is on its way to the renderer (the seek as soon as the last sample
// has passed the grabber). The replayed segment plays to an end of its own: the end of the
// abandoned segment, or anything of it, may not cut it short, so a completion comes at which the
// samples since the seek are the whole stream, and after the stream's own end it is the first.
//
// The platform's graph passes one seek to the parser twice (once through each filter downstream of
// it), so a segment may begin and be abandoned inside one graph seek; the grabber records what
// such a segment delivered before the second flush reached the renderer. The replay is therefore
// the samples from the last segment's first (stamped 0) on. The last case holds the platform's
// window open: the first segment's first sample is held at the grabber until the second seek has
// taken the pump back to the start.
enum class SeekMoment { AfterTheEnd, AtTheLastSample, TwiceWithTheFirstSampleHeld };

struct SeekBack {
  const char* name;
  size_t bytes;
  bool throughGraph;
  bool paused;
  SeekMoment moment;
};

class SeekBackFromTheEnd : public testing::TestWithParam<SeekBack> {};

// The index of the last sample stamped 0 at or after `first`: where the last segment begins; the
// number of samples when none is.
size_t LastSegmentStart(const std::vector<DeliveredSample>& samples, size_t first) {
  for (size_t i = samples.size(); i > first; --i) {
    if (samples[i - 1].start == 0) return i - 1;
  }
  return samples.size();
}

// The bytes of the samples from index `first` on.
std::vector<uint8_t> BytesFrom(Recording& recording, size_t first) {
  const std::vector<DeliveredSample> samples = recording.Samples();
  const std::vector<uint8_t> bytes = recording.Bytes();
  if (samples.size() <= first) return {};
  return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(samples[first].offset), bytes.end());
}

// The parser's seek made twice, as the platform's graph makes it, with the first segment's first
// sample held at the grabber until the second seek has begun its flush and taken the pump back to
// the start: that sample reaches the grabber, then the second segment follows it.
testing::AssertionResult SeekTwiceWithTheFirstSampleHeld(IMediaSeeking* seeking, Recording& recording,
                                                         HangLimit& limit) {
  recording.HoldNextSample();
  if (FAILED(limit.Within("The first of the two seeks", [&] { return SeekTo(seeking, 0); })))
    return testing::AssertionFailure() << "the first of the two seeks failed";
  testing::AssertionResult held = recording.WaitUntilHeld(kWaitMs);
  if (!held) return held;
  HRESULT second = E_PENDING;
  std::thread seeker([&] { second = SeekTo(seeking, 0); });
  // The pump reads ahead of the held sample, so only the second seek brings its position back to 0.
  const testing::AssertionResult rewound = graphkit::WaitFor("the second seek's rewind", [&] {
    LONGLONG position = -1;
    return SUCCEEDED(seeking->GetCurrentPosition(&position)) && position == 0;
  }, kWaitMs);
  recording.ReleaseHeld();
  limit.Within("The second of the two seeks", [&] {
    seeker.join();
    return 0;
  });
  if (!rewound) return rewound;
  if (FAILED(second)) return testing::AssertionFailure() << "the second of the two seeks failed";
  return testing::AssertionSuccess();
}

TEST_P(SeekBackFromTheEnd, ReplaysTheWholeStreamToACompletionOfItsOwn) {
  const SeekBack& p = GetParam();
  const size_t packets = (p.bytes + 1023) / 1024;
  StreamFile file(p.bytes);
  Recording recording;
  ParserGraph graph;
  ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, &recording)) << graph.Failure();
  // Every end of stream the renderer sees reaches the test as its own completion event.
  ComRef<IMediaEventEx> eventsEx;
  ASSERT_EQ(S_OK, eventsEx.query_from(graph.Events(), IID_IMediaEventEx));
  ASSERT_EQ(S_OK, eventsEx->CancelDefaultHandling(EC_COMPLETE));
  const ComRef<IMediaSeeking> parserSeeking = ParserSeeking(graph);
  ASSERT_TRUE(parserSeeking);
  IMediaSeeking* seeking = p.throughGraph ? graph.Seeking() : parserSeeking.get();
  IMediaControl* control = graph.Control();
  const HANDLE lastSample = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(nullptr, lastSample);
  HangLimit limit(kLimitMs);
  ASSERT_EQ(S_OK, limit.Within("Playing to the end", [&] { return graphkit::RunUntilComplete(graph, kWaitMs); }));
  ASSERT_TRUE(SameStream(file.bytes, recording.Bytes())) << "the first run";
  for (int cycle = 0; cycle < 50; ++cycle) {
    const std::string what = "replay " + std::to_string(cycle);
    recording.Clear();
    graphkit::CountEvents(graph.Events(), 0);
    size_t since = 0;  // no sample before it belongs to the seek under test
    if (p.moment == SeekMoment::AtTheLastSample) {
      // From the start again, up to the last sample.
      recording.CallAfterSample(packets - 1, [lastSample] { SetEvent(lastSample); });
      ASSERT_TRUE(SUCCEEDED(limit.Within("The seek before " + what, [&] { return SeekTo(seeking, 0); }))) << what;
      ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(lastSample, kWaitMs)) << what << ": the last sample never came";
      since = packets;
    }
    if (p.paused) {
      ASSERT_TRUE(SUCCEEDED(limit.Within("Pause before " + what, [&] { return control->Pause(); }))) << what;
    }
    if (p.moment == SeekMoment::TwiceWithTheFirstSampleHeld) {
      ASSERT_TRUE(SeekTwiceWithTheFirstSampleHeld(seeking, recording, limit)) << what;
    } else {
      ASSERT_TRUE(SUCCEEDED(limit.Within("The seek of " + what, [&] { return SeekTo(seeking, 0); }))) << what;
    }
    if (p.paused) {
      ASSERT_TRUE(SUCCEEDED(limit.Within("Run for " + what, [&] { return control->Run(); }))) << what;
    }
    // Seeked before its end reached the renderer, the abandoned segment may still complete first.
    const int completions = p.moment == SeekMoment::AtTheLastSample ? 2 : 1;
    HRESULT completed = E_ABORT;
    std::vector<uint8_t> replay;
    size_t replayStart = 0;
    for (int event = 0; event < completions; ++event) {
      completed = limit.Within("Waiting for the end of " + what,
                               [&] { return graphkit::WaitForCompletion(graph.Events(), kWaitMs); });
      if (completed != S_OK) break;
      replayStart = LastSegmentStart(recording.Samples(), since);
      replay = BytesFrom(recording, replayStart);
      if (replay.size() >= file.bytes.size()) break;
    }
    ASSERT_EQ(S_OK, completed) << what << ": no completion came with " << replay.size() << " bytes replayed";
    ASSERT_LT(replayStart, recording.Samples().size()) << what << ": no sample since the seek is stamped 0";
    EXPECT_TRUE(SameStream(file.bytes, replay)) << what << ": the samples since the seek";
    if (HasFailure()) break;
  }
  CloseHandle(lastSample);
  ASSERT_EQ(S_OK, limit.Within("Stop", [&] { return graph.Stop(); }));
}

// Three packets, as the host that hung played them, and two hundred.
INSTANTIATE_TEST_SUITE_P(
    Cases, SeekBackFromTheEnd,
    testing::Values(
        SeekBack{"ThreePacketsThroughTheGraphRunning", 3072, true, false, SeekMoment::AfterTheEnd},
        SeekBack{"ThreePacketsThroughTheParserRunning", 3072, false, false, SeekMoment::AfterTheEnd},
        SeekBack{"ThreePacketsThroughTheGraphPaused", 3072, true, true, SeekMoment::AfterTheEnd},
        SeekBack{"ThreePacketsThroughTheParserPaused", 3072, false, true, SeekMoment::AfterTheEnd},
        SeekBack{"ManyPacketsThroughTheGraphRunning", 200 * 1024, true, false, SeekMoment::AfterTheEnd},
        SeekBack{"ManyPacketsThroughTheParserPaused", 200 * 1024, false, true, SeekMoment::AfterTheEnd},
        SeekBack{"ThreePacketsAtTheLastSampleThroughTheGraph", 3072, true, false, SeekMoment::AtTheLastSample},
        SeekBack{"ThreePacketsAtTheLastSampleThroughTheParser", 3072, false, false, SeekMoment::AtTheLastSample},
        SeekBack{"ManyPacketsAtTheLastSampleThroughTheParser", 200 * 1024, false, false, SeekMoment::AtTheLastSample},
        SeekBack{"ThreePacketsSoughtTwiceThroughTheParser", 3072, false, false, SeekMoment::TwiceWithTheFirstSampleHeld}),
    [](const testing::TestParamInfo<SeekBack>& info) { return info.param.name; });

// A renderer of the test's own whose BeginFlush and Stop wait for a Receive under way, as the
// platform's renderers do, and whose Receive seeks the parser back to the start: alone, inside a
// seek that the test's thread makes meanwhile, or inside a Stop. Each time the stream plays from
// its start to EC_COMPLETE, and the graph stops cleanly.
enum class AroundTheSeek { Nothing, AGraphThreadSeek, AStop };

struct RendererSeekCase {
  const char* name;
  AroundTheSeek around;
};

class ARendererThatWaitsForItsReceive : public testing::TestWithParam<RendererSeekCase> {};

TEST_P(ARendererThatWaitsForItsReceive, SeeksFromItAndPlaysToTheEnd) {
  const AroundTheSeek around = GetParam().around;
  constexpr size_t kPackets = 64;
  StreamFile file(kPackets * 1024);
  HangLimit limit(kLimitMs);
  for (int round = 0; round < 3; ++round) {
    const std::string what = std::string(GetParam().name) + ", round " + std::to_string(round);
    ComRef<WaitingRenderer> renderer(new WaitingRenderer);
    ParserGraph graph;
    ParserGraphOptions options;
    options.renderer = renderer.get();
    ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, nullptr, options)) << graph.Failure();
    const ComRef<IMediaSeeking> parserSeeking = ParserSeeking(graph);
    ASSERT_TRUE(parserSeeking);
    IMediaSeeking* const seeking = parserSeeking.get();
    const HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, entered);
    std::atomic<HRESULT> seekResult{E_PENDING};
    renderer->Arm(8 + 10 * round, [&seekResult, seeking] { seekResult = SeekTo(seeking, 0); },
                  around != AroundTheSeek::Nothing, entered);
    if (around == AroundTheSeek::Nothing) {
      ASSERT_EQ(S_OK, limit.Within("Playing with a seek from Receive, " + what,
                                   [&] { return graphkit::RunUntilComplete(graph, kWaitMs); }));
    } else {
      ASSERT_TRUE(SUCCEEDED(graph.Control()->Run())) << what;
      ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(entered, kWaitMs)) << what;
      if (around == AroundTheSeek::AGraphThreadSeek) {
        ASSERT_EQ(S_OK, limit.Within("A seek while Receive seeks, " + what, [&] { return SeekTo(seeking, 0); }));
        ASSERT_EQ(S_OK, limit.Within("Playing on after both seeks, " + what,
                                     [&] { return graphkit::RunUntilComplete(graph, kWaitMs); }));
      } else {
        ASSERT_EQ(S_OK, limit.Within("Stop while Receive seeks, " + what, [&] { return graph.Stop(); }));
        EXPECT_TRUE(renderer->WaitedForAReceive()) << what << ": the Stop met the Receive";
        ASSERT_EQ(S_OK, limit.Within("Playing again after the Stop, " + what,
                                     [&] { return graphkit::RunUntilComplete(graph, kWaitMs); }));
      }
    }
    // From the last flush on (the last seek's, or the Stop's), the stream from its start: every
    // packet once, the first stamped 0. Read before the Stop, whose flush starts the count again.
    const size_t packetsSinceFlush = renderer->ReceivedSinceFlush();
    const REFERENCE_TIME firstStart = renderer->FirstStartSinceFlush();
    ASSERT_EQ(S_OK, limit.Within("Stop after the end, " + what, [&] { return graph.Stop(); })) << what;
    CloseHandle(entered);
    EXPECT_EQ(S_OK, seekResult.load()) << what << ": the seek from inside Receive";
    if (around == AroundTheSeek::AGraphThreadSeek) {
      EXPECT_TRUE(renderer->WaitedForAReceive()) << what << ": the seek's BeginFlush met the Receive";
    }
    EXPECT_EQ(kPackets, packetsSinceFlush) << what;
    EXPECT_EQ(0, firstStart) << what;
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ARendererThatWaitsForItsReceive,
                         testing::Values(RendererSeekCase{"Alone", AroundTheSeek::Nothing},
                                         RendererSeekCase{"InsideAGraphThreadSeek", AroundTheSeek::AGraphThreadSeek},
                                         RendererSeekCase{"InsideAStop", AroundTheSeek::AStop}),
                         [](const testing::TestParamInfo<RendererSeekCase>& info) { return info.param.name; });

}  // namespace
