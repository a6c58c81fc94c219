// Seeking and rate through the graph's own IMediaSeeking, which reaches the parser through the
// renderer and the grabber.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "graph_test_kit.h"
#include "velmora_lpcm.h"

namespace {

using graphkit::DeliveredSample;
using graphkit::Recording;

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new graphkit::GraphEnvironment);

struct StreamFile {
  explicit StreamFile(size_t size) : bytes(graphkit::MakeStream(size, 7)), path(graphkit::WriteTempFile(bytes, L"seek")) {}
  ~StreamFile() { graphkit::RemoveFile(path); }
  std::vector<uint8_t> bytes;
  std::wstring path;
};

TEST(SeekingGraphTest, GraphReportsTheDurationOfTheStream) {
  struct Case {
    WAVEFORMATEX format;
    size_t bytes;
    LONGLONG duration;  // bytes x 10^7 / bytes per second, truncated
  };
  const Case cases[] = {
      {VelmoraPcmFormat(44100, 16, 2), 1764000, 100000000},
      {VelmoraPcmFormat(44100, 16, 2), 1000, 56689},
      {VelmoraPcmFormat(11025, 8, 1), 110251, 100000907},
      {VelmoraPcmFormat(22050, 16, 1), 441000, 100000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format.nAvgBytesPerSec) + " bytes/s, " + std::to_string(c.bytes) + " bytes");
    StreamFile file(c.bytes);
    Recording recording;
    ParserGraph graph;
    ASSERT_EQ(S_OK, graph.Build(file.path, &c.format, &recording)) << graph.Failure();
    LONGLONG duration = 0;
    ASSERT_EQ(S_OK, graph.Seeking()->GetDuration(&duration));
    EXPECT_EQ(c.duration, duration);
  }
}

TEST(SeekingGraphTest, DurationFollowsAFormatChange) {
  StreamFile file(1764000);
  Recording recording;
  ParserGraph graph;
  ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, &recording)) << graph.Failure();
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, graph.Seeking()->GetDuration(&duration));
  EXPECT_EQ(100000000, duration);
  const WAVEFORMATEX half = VelmoraPcmFormat(22050, 16, 2);
  ASSERT_EQ(S_OK, graph.Settings()->SetFormat(&half));
  ASSERT_EQ(S_OK, graph.Seeking()->GetDuration(&duration));
  EXPECT_EQ(200000000, duration);
}

// The samples of the last segment: from the last one stamped at 0.
size_t LastSegmentStart(const std::vector<DeliveredSample>& samples) {
  size_t start = 0;
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i].start == 0) start = i;
  return start;
}

TEST(SeekingGraphTest, SeekWhileRunningRestartsAtTheAlignedByteWithStampsFromZero) {
  const WAVEFORMATEX format = VelmoraPcmFormat(44100, 16, 2);
  StreamFile file(8 * 1024 * 1024);
  Recording recording;
  ParserGraph graph;
  ASSERT_EQ(S_OK, graph.Build(file.path, &format, &recording)) << graph.Failure();
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  ASSERT_TRUE(graphkit::WaitFor("20 samples", [&] { return recording.Count() >= 20; },
                                [&] { return std::to_string(recording.Count()) + " came"; }));

  // 12,345,678 units are byte 217,777 of the stream, aligned down to the block at 217,776.
  const LONGLONG target = 12345678;
  const size_t alignedByte = 217776;
  LONGLONG position = target;
  ASSERT_TRUE(SUCCEEDED(graph.Seeking()->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                      AM_SEEKING_NoPositioning)));
  const size_t beforeSeek = recording.Samples().size();
  ASSERT_LT(beforeSeek, (file.bytes.size() - 1) / 1024) << "the stream ended before the seek";
  ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph));
  ASSERT_EQ(S_OK, graph.Stop());

  const std::vector<DeliveredSample> samples = recording.Samples();
  const size_t first = LastSegmentStart(samples);
  ASSERT_GT(first, 0u) << "no restart was delivered";
  const std::vector<uint8_t> all = recording.Bytes();
  const std::vector<uint8_t> swapped = graphkit::Swapped(file.bytes);
  const std::vector<uint8_t> delivered(all.begin() + samples[first].offset, all.end());
  const std::vector<uint8_t> expected(swapped.begin() + alignedByte, swapped.end());
  ASSERT_EQ(expected.size(), delivered.size());
  EXPECT_TRUE(graphkit::SameBytes(expected, delivered)) << "the restart delivers the stream from the aligned byte on";
  // What came before the seek is the stream's beginning, in order.
  EXPECT_TRUE(std::equal(all.begin(), all.begin() + samples[first].offset, swapped.begin()));
  EXPECT_EQ(1, samples[first].stop);
  // The second packet starts at byte 218,800: 57,950 units after the requested position.
  ASSERT_GT(samples.size(), first + 1);
  EXPECT_EQ(57950, samples[first + 1].start);
  for (size_t i = first + 1; i < samples.size(); ++i) {
    const LONGLONG byte = static_cast<LONGLONG>(alignedByte + (i - first) * 1024);
    ASSERT_EQ(graphkit::StampOf(byte, format.nAvgBytesPerSec) - target, samples[i].start) << "sample " << i;
  }
}

TEST(SeekingGraphTest, RateTwoHalvesTheStamps) {
  const WAVEFORMATEX format = VelmoraPcmFormat(48000, 16, 1);
  StreamFile file(40 * 1024 + 10);
  Recording recording;
  ParserGraph graph;
  ASSERT_EQ(S_OK, graph.Build(file.path, &format, &recording)) << graph.Failure();
  // Wine's graph answers SetRate without passing the rate on, so the rate goes the way the graph
  // would send it: through the renderer's seeking, which the grabber passes upstream to the parser.
  IBaseFilter* renderer = nullptr;
  ASSERT_EQ(S_OK, graph.Graph()->FindFilterByName(L"Null Renderer", &renderer));
  IMediaSeeking* rendererSeeking = nullptr;
  const HRESULT found = renderer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&rendererSeeking));
  renderer->Release();
  ASSERT_EQ(S_OK, found);
  const HRESULT set = rendererSeeking->SetRate(2.0);
  rendererSeeking->Release();
  ASSERT_EQ(S_OK, set);
  IMediaSeeking* parserSeeking = nullptr;
  ASSERT_EQ(S_OK, graph.Parser()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&parserSeeking)));
  double rate = 0;
  EXPECT_EQ(S_OK, parserSeeking->GetRate(&rate));
  parserSeeking->Release();
  EXPECT_EQ(2.0, rate);
  ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph));
  ASSERT_EQ(S_OK, graph.Stop());

  EXPECT_TRUE(graphkit::SameBytes(graphkit::Swapped(file.bytes), recording.Bytes()));
  const std::vector<DeliveredSample> samples = recording.Samples();
  ASSERT_EQ(41u, samples.size());
  // The first packet's 0-1 becomes 0-0.
  EXPECT_EQ(0, samples[0].start);
  EXPECT_EQ(0, samples[0].stop);
  for (size_t i = 1; i < samples.size(); ++i) {
    const REFERENCE_TIME start = graphkit::StampOf(static_cast<LONGLONG>(i) * 1024, format.nAvgBytesPerSec);
    ASSERT_EQ(static_cast<REFERENCE_TIME>(static_cast<double>(start) * 0.5), samples[i].start) << "sample " << i;
    ASSERT_EQ(static_cast<REFERENCE_TIME>(static_cast<double>(start + 1) * 0.5), samples[i].stop) << "sample " << i;
  }
}

// A downstream that calls back into the parser's output pin on the streaming thread, as a filter
// does that proposes a format change in GetBuffer or Receive: for every sample it asks for the
// connection type and whether the pin would accept it.
class CallingBackRecording : public Recording {
 public:
  void OnSample(IMediaSample* sample) override {
    IPin* pin = output.load();
    if (pin != nullptr) {
      AM_MEDIA_TYPE type{};
      const HRESULT hr = pin->ConnectionMediaType(&type);
      if (hr != S_OK || pin->QueryAccept(&type) != S_OK) wrongAnswers.fetch_add(1);
      if (hr == S_OK) {
        CoTaskMemFree(type.pbFormat);
        if (type.pUnk != nullptr) type.pUnk->Release();
      }
      callBacks.fetch_add(1);
    }
    Recording::OnSample(sample);
  }
  std::atomic<IPin*> output{nullptr};  // no reference: the graph outlives the calls
  std::atomic<int> callBacks{0};
  std::atomic<int> wrongAnswers{0};
};

struct CallBackCase {
  const char* name;
  bool clocked;
  // Through the graph's IMediaSeeking (which pauses and runs the graph again around each seek) or
  // straight to the parser's, while the graph keeps running.
  bool throughGraph;
};

// Hundreds of seeks from the test's thread while downstream calls back on the streaming thread,
// and now and then a Stop in the middle of it: no call hangs, the graph stops cleanly, and the
// segment after the last seek is the stream from its aligned byte on.
class SeekingWhileDownstreamCallsBack : public testing::TestWithParam<CallBackCase> {};

TEST_P(SeekingWhileDownstreamCallsBack, NothingHangsAndTheLastSegmentIsExact) {
  const WAVEFORMATEX format = VelmoraPcmFormat(44100, 16, 2);
  StreamFile file(1764000 + 520);  // ten seconds and a short last piece
  CallingBackRecording recording;
  ParserGraph graph;
  ParserGraphOptions options;
  options.clocked = GetParam().clocked;
  ASSERT_EQ(S_OK, graph.Build(file.path, &format, &recording, options)) << graph.Failure();
  recording.output = graph.ParserOutput();
  IMediaSeeking* seeking = graph.Seeking();
  IMediaSeeking* parserSeeking = nullptr;
  ASSERT_EQ(S_OK, graph.Parser()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&parserSeeking)));
  if (!GetParam().throughGraph) seeking = parserSeeking;
  auto seekTo = [&](LONGLONG position) {
    return seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  };
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Run()));
  for (int seek = 0; seek < 300; ++seek) {
    const size_t before = recording.Count();
    ASSERT_TRUE(SUCCEEDED(seekTo((seek % 9 + 1) * 8000000))) << "seek " << seek;
    ASSERT_TRUE(graphkit::WaitFor(std::to_string(before + 2) + " samples", [&] { return recording.Count() >= before + 2; },
                                  [&] { return std::to_string(recording.Count()) + " came"; }))
        << "seek " << seek;
    if (seek % 100 == 99) {
      // Stopped while samples flow and downstream calls back, then played on.
      ASSERT_EQ(S_OK, graph.Stop()) << "seek " << seek;
      ASSERT_TRUE(SUCCEEDED(graph.Control()->Run())) << "seek " << seek;
    }
  }
  // 9 s is byte 1,587,600: a whole block.
  ASSERT_TRUE(SUCCEEDED(seekTo(90000000)));
  ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph));
  ASSERT_EQ(S_OK, graph.Stop());
  recording.output = nullptr;
  parserSeeking->Release();

  const std::vector<DeliveredSample> samples = recording.Samples();
  const size_t first = LastSegmentStart(samples);
  ASSERT_GT(first, 0u);
  const std::vector<uint8_t> all = recording.Bytes();
  const std::vector<uint8_t> swapped = graphkit::Swapped(file.bytes);
  const std::vector<uint8_t> delivered(all.begin() + samples[first].offset, all.end());
  const std::vector<uint8_t> expected(swapped.begin() + 1587600, swapped.end());
  ASSERT_EQ(expected.size(), delivered.size());
  EXPECT_TRUE(graphkit::SameBytes(expected, delivered)) << "the segment after the last seek";
  EXPECT_GT(recording.callBacks.load(), 600);
  EXPECT_EQ(0, recording.wrongAnswers.load());
}

// Through the graph, a clocked run restarts 200 ms late after every seek; the clocked case seeks the
// parser itself, as a graph tool's position slider may, so that hundreds of seeks take seconds.
INSTANTIATE_TEST_SUITE_P(Cases, SeekingWhileDownstreamCallsBack,
                         testing::Values(CallBackCase{"NoClockThroughTheGraph", false, true},
                                         CallBackCase{"SystemClockThroughTheParser", true, false}),
                         [](const testing::TestParamInfo<CallBackCase>& info) { return std::string(info.param.name); });

}  // namespace
