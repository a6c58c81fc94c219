// Delivery through a real graph: Wine's file source reads a generated big-endian file, the parser
// swaps and stamps it, the sample grabber records every sample before the null renderer.
#include <windows.h>
#include <dshow.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graph_test_kit.h"
#include "velmora_lpcm.h"

namespace {

using graphkit::DeliveredSample;
using graphkit::Recording;

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new graphkit::GraphEnvironment);

constexpr DWORD kRunTimeoutMs = 60000;

std::string Describe(const WAVEFORMATEX& f) {
  return std::to_string(f.nChannels) + " ch, " + std::to_string(f.wBitsPerSample) + " bit, " +
         std::to_string(f.nSamplesPerSec) + " Hz";
}

// A stream file that removes itself.
struct StreamFile {
  explicit StreamFile(size_t size, uint32_t seed = 1)
      : bytes(graphkit::MakeStream(size, seed)), path(graphkit::WriteTempFile(bytes, L"delivery")) {}
  ~StreamFile() { graphkit::RemoveFile(path); }
  std::vector<uint8_t> bytes;
  std::wstring path;
};

// The format of the parser output's connection.
bool ConnectedFormat(IPin* output, WAVEFORMATEX* format) {
  AM_MEDIA_TYPE type = {};
  if (output->ConnectionMediaType(&type) != S_OK) return false;
  const bool ok = type.majortype == MEDIATYPE_Audio && type.subtype == MEDIASUBTYPE_PCM &&
                  type.formattype == FORMAT_WaveFormatEx && type.cbFormat >= sizeof(WAVEFORMATEX) &&
                  type.pbFormat != nullptr;
  if (ok) std::memcpy(format, type.pbFormat, sizeof(WAVEFORMATEX));
  CoTaskMemFree(type.pbFormat);
  if (type.pUnk) type.pUnk->Release();
  return ok;
}

// What a whole run from position 0 must deliver: the swapped stream in 1024-byte samples (the last
// one shorter), the first stamped 0-1 and each later one at its byte position.
void ExpectWholeStream(Recording& recording, const std::vector<uint8_t>& stream, const WAVEFORMATEX& format) {
  EXPECT_EQ(graphkit::Swapped(stream), recording.Bytes());
  const std::vector<DeliveredSample> samples = recording.Samples();
  ASSERT_EQ((stream.size() + 1023) / 1024, samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE("sample " + std::to_string(i));
    const DeliveredSample& s = samples[i];
    EXPECT_EQ(i * 1024, s.offset);
    EXPECT_EQ(i + 1 < samples.size() ? 1024u : stream.size() - i * 1024, s.length);
    EXPECT_EQ(S_OK, s.timeResult);
    const REFERENCE_TIME start = i == 0 ? 0 : graphkit::StampOf(static_cast<LONGLONG>(i) * 1024, format.nAvgBytesPerSec);
    EXPECT_EQ(start, s.start);
    EXPECT_EQ(start + 1, s.stop);
    EXPECT_FALSE(s.discontinuity);
    EXPECT_TRUE(s.syncPoint);
    if (testing::Test::HasFailure()) return;
  }
}

TEST(DeliveryGraphTest, DeliversEveryByteSwappedAndStampedWithOneEndOfStream) {
  // An odd length: the last sample is short and its final byte has no partner.
  StreamFile file(200 * 1024 + 515);
  ASSERT_FALSE(file.path.empty());
  Recording recording;
  ParserGraph graph;
  ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, &recording)) << graph.Failure();
  // Every end of stream the renderer sees reaches this test as its own event.
  IMediaEventEx* eventsEx = nullptr;
  ASSERT_EQ(S_OK, graph.Events()->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&eventsEx)));
  const HRESULT cancelled = eventsEx->CancelDefaultHandling(EC_COMPLETE);
  eventsEx->Release();
  ASSERT_EQ(S_OK, cancelled);
  ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph, kRunTimeoutMs));
  const WAVEFORMATEX defaults = VelmoraPcmFormat(44100, 16, 2);
  std::vector<uint8_t> expected = graphkit::Swapped(file.bytes);
  std::vector<uint8_t> delivered = recording.Bytes();
  ASSERT_EQ(expected.size(), delivered.size());
  // The unpaired last byte is the implementer's choice; every other byte is fixed.
  expected.pop_back();
  delivered.pop_back();
  EXPECT_TRUE(expected == delivered);
  const std::vector<DeliveredSample> samples = recording.Samples();
  ASSERT_EQ(201u, samples.size());
  EXPECT_EQ(515u, samples.back().length);
  EXPECT_EQ(0, samples[0].start);
  EXPECT_EQ(1, samples[0].stop);
  // 1024 bytes of the default format are 58049 units, 2048 are 116099.
  EXPECT_EQ(58049, samples[1].start);
  EXPECT_EQ(116099, samples[2].start);
  EXPECT_EQ(116100, samples[2].stop);
  EXPECT_EQ(graphkit::StampOf(200 * 1024, defaults.nAvgBytesPerSec), samples.back().start);
  // No second completion follows: the end of the stream reached the renderer once.
  Sleep(300);
  EXPECT_EQ(0, graphkit::CountEvents(graph.Events(), EC_COMPLETE));
  ASSERT_EQ(S_OK, graph.Stop());
}

TEST(DeliveryGraphTest, FormatsSetBeforeTheOutputConnects) {
  const WAVEFORMATEX formats[] = {
      VelmoraPcmFormat(8000, 8, 1),   VelmoraPcmFormat(22050, 8, 1),  VelmoraPcmFormat(11025, 16, 1),
      VelmoraPcmFormat(48000, 16, 1), VelmoraPcmFormat(32000, 16, 2), VelmoraPcmFormat(12345, 16, 2),
  };
  for (const WAVEFORMATEX& format : formats) {
    SCOPED_TRACE(Describe(format));
    StreamFile file(64 * 1024 + 2 * 7, format.nSamplesPerSec);
    Recording recording;
    ParserGraph graph;
    ASSERT_EQ(S_OK, graph.Build(file.path, &format, &recording)) << graph.Failure();
    WAVEFORMATEX connected = {};
    ASSERT_TRUE(ConnectedFormat(graph.ParserOutput(), &connected));
    EXPECT_EQ(0, std::memcmp(&format, &connected, sizeof(format)));
    ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph, kRunTimeoutMs));
    ExpectWholeStream(recording, file.bytes, format);
  }
}

TEST(DeliveryGraphTest, FormatChangedWhileConnectedReconnectsTheOutput) {
  StreamFile file(48 * 1024 + 6);
  Recording recording;
  ParserGraph graph;
  ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, &recording)) << graph.Failure();
  const WAVEFORMATEX changes[] = {VelmoraPcmFormat(22050, 16, 1), VelmoraPcmFormat(11025, 8, 1), VelmoraPcmFormat(48000, 16, 2)};
  for (const WAVEFORMATEX& format : changes) {
    SCOPED_TRACE(Describe(format));
    ASSERT_EQ(S_OK, graph.Settings()->SetFormat(&format));
    WAVEFORMATEX connected = {};
    ASSERT_TRUE(ConnectedFormat(graph.ParserOutput(), &connected)) << "the graph reconnected the output";
    EXPECT_EQ(0, std::memcmp(&format, &connected, sizeof(format)));
    recording.Clear();
    ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph, kRunTimeoutMs));
    ExpectWholeStream(recording, file.bytes, format);
    ASSERT_EQ(S_OK, graph.Stop());
    // From the start again for the next format.
    LONGLONG zero = 0;
    ASSERT_TRUE(SUCCEEDED(graph.Seeking()->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                                        AM_SEEKING_NoPositioning)));
  }
}

TEST(DeliveryGraphTest, RefusedFormatChangeLeavesFormatAndConnection) {
  StreamFile file(16 * 1024);
  Recording recording;
  ParserGraph graph;
  const WAVEFORMATEX initial = VelmoraPcmFormat(32000, 16, 1);
  ASSERT_EQ(S_OK, graph.Build(file.path, &initial, &recording)) << graph.Failure();

  WAVEFORMATEX badAlignment = VelmoraPcmFormat(44100, 16, 2);
  badAlignment.nBlockAlign = 2;
  WAVEFORMATEX extraBytes = VelmoraPcmFormat(44100, 16, 2);
  extraBytes.cbSize = 22;
  const WAVEFORMATEX valid = VelmoraPcmFormat(22050, 8, 2);
  struct Case {
    const char* what;
    const WAVEFORMATEX* format;
    bool paused;  // a valid record is refused while the filter is not stopped
  };
  const Case cases[] = {
      {"invalid block alignment", &badAlignment, false},
      {"cbSize not 0", &extraBytes, false},
      {"valid record while paused", &valid, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.paused) {
      ASSERT_TRUE(SUCCEEDED(graph.Control()->Pause()));
      OAFilterState state = State_Stopped;
      graph.Control()->GetState(5000, &state);
      ASSERT_EQ(State_Paused, state);
    }
    EXPECT_EQ(E_FAIL, graph.Settings()->SetFormat(c.format));
    WAVEFORMATEX current = {};
    ASSERT_EQ(S_OK, graph.Settings()->GetFormat(&current));
    EXPECT_EQ(0, std::memcmp(&initial, &current, sizeof(initial)));
    WAVEFORMATEX connected = {};
    ASSERT_TRUE(ConnectedFormat(graph.ParserOutput(), &connected));
    EXPECT_EQ(0, std::memcmp(&initial, &connected, sizeof(initial)));
    ASSERT_EQ(S_OK, graph.Stop());
  }
  // The graph still plays the stream in the format it had.
  recording.Clear();
  LONGLONG zero = 0;
  graph.Seeking()->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph, kRunTimeoutMs));
  ExpectWholeStream(recording, file.bytes, initial);
}

}  // namespace
