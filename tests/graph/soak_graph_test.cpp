// Soak in a real graph: a thousand cycles of Pause, Run, a seek and Stop through the graph's own
// IMediaControl and IMediaSeeking, which pass them on to the parser, and a rate change on the
// parser's IMediaSeeking (the platform's graph does not pass a rate on to it). The process's
// thread count (a Toolhelp snapshot) is back where it was afterwards, and a last run at twice the
// normal rate delivers the whole stream exactly, stamped at that rate.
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

constexpr double kRates[] = {1.0, 2.0, 0.5, 1.5};

TEST(SoakGraphTest, AThousandCyclesWithRateChangesLeaveNoThreadAndTheDataExact) {
  const std::vector<uint8_t> bytes = graphkit::MakeStream(256 * 1024, 9);
  const std::wstring path = graphkit::WriteTempFile(bytes, L"soak");
  ASSERT_FALSE(path.empty());
  {
    Recording recording;
    ParserGraph graph;
    ASSERT_EQ(S_OK, graph.Build(path, nullptr, &recording)) << graph.Failure();
    IMediaControl* control = graph.Control();
    IMediaSeeking* seeking = graph.Seeking();
    IMediaSeeking* parserSeeking = nullptr;
    ASSERT_EQ(S_OK, graph.Parser()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&parserSeeking)));

    const int baseline = graphkit::ThreadBaselineAfterOneRun(control, recording);
    ASSERT_GT(baseline, 0);

    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, seeking->GetDuration(&duration));
    for (int cycle = 0; cycle < 1000; ++cycle) {
      ASSERT_TRUE(SUCCEEDED(control->Pause())) << "cycle " << cycle;
      ASSERT_TRUE(SUCCEEDED(control->Run())) << "cycle " << cycle;
      LONGLONG position = (duration / 997) * ((cycle * 37) % 997);
      ASSERT_TRUE(SUCCEEDED(seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                  AM_SEEKING_NoPositioning)))
          << "cycle " << cycle;
      const double rate = kRates[cycle % 4];
      ASSERT_EQ(S_OK, parserSeeking->SetRate(rate)) << "cycle " << cycle;
      ASSERT_EQ(S_OK, control->Stop()) << "cycle " << cycle;
    }
    EXPECT_TRUE(graphkit::WaitFor([baseline] { return graphkit::ProcessThreadCount() <= baseline; }, 20000))
        << graphkit::ProcessThreadCount() << " threads, " << baseline << " before";

    // The last run, from the start at twice the rate: every byte, each piece stamped at half its
    // byte position's time.
    recording.Clear();
    LONGLONG start = 0;
    ASSERT_TRUE(SUCCEEDED(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)));
    ASSERT_EQ(S_OK, parserSeeking->SetRate(2.0));
    ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph));
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_TRUE(graphkit::Swapped(bytes) == recording.Bytes());
    const std::vector<graphkit::DeliveredSample> samples = recording.Samples();
    ASSERT_EQ(256u, samples.size());
    for (size_t k = 0; k < samples.size(); ++k) {
      const REFERENCE_TIME normal = k == 0 ? 0 : graphkit::StampOf(static_cast<LONGLONG>(samples[k].offset), 176400);
      const REFERENCE_TIME scaled = static_cast<REFERENCE_TIME>(static_cast<double>(normal) * 0.5);
      ASSERT_EQ(scaled, samples[k].start) << "piece " << k;
    }
    EXPECT_TRUE(graphkit::WaitFor([baseline] { return graphkit::ProcessThreadCount() <= baseline; }, 20000));
    parserSeeking->Release();
  }
  graphkit::RemoveFile(path);
}

}  // namespace
