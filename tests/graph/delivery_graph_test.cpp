// Delivery through a real graph: Wine's file source reads a generated big-endian file, the parser
// swaps and stamps it, the sample grabber records every sample before the null renderer. The
// format comes from the settings interface or from a saved stream.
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
  EXPECT_TRUE(graphkit::SameBytes(graphkit::Swapped(stream), recording.Bytes(), format.nBlockAlign));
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
  EXPECT_TRUE(graphkit::SameBytes(expected, delivered));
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

  // No second completion follows: the end of the stream reached the renderer once. A seek makes
  // the parser send a new segment behind it; once the new segment's first sample is held at the
  // grabber, whatever the parser sent before has reached the renderer, and its events are queued.
  struct ReleaseOnExit {
    Recording& recording;
    ~ReleaseOnExit() { recording.ReleaseHeld(); }
  } releaseOnExit{recording};
  // Through the parser's own seeking: the graph's passes one seek to the parser twice, and a sample
  // of the first segment held here would keep the second one's flush from completing.
  ComRef<IMediaSeeking> parserSeeking;
  ASSERT_EQ(S_OK, parserSeeking.query_from(graph.Parser(), IID_IMediaSeeking));
  recording.HoldNextSample();
  LONGLONG start = 0;
  ASSERT_TRUE(SUCCEEDED(parserSeeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                                    AM_SEEKING_NoPositioning)));
  ASSERT_TRUE(recording.WaitUntilHeld()) << "the new segment never arrived";
  EXPECT_EQ(0, graphkit::CountEvents(graph.Events(), EC_COMPLETE));
  recording.ReleaseHeld();
  // The new segment ends with one completion of its own.
  EXPECT_EQ(S_OK, graphkit::WaitForCompletion(graph.Events(), kRunTimeoutMs));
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

// A graph built with a 32 kHz 16-bit mono format, for format changes that are refused: the format
// and the output's connection stay, and the stream still plays in that format.
class RefusedFormatChangeTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, graph.Build(file.path, &initial, &recording)) << graph.Failure(); }
  void ExpectFormatAndConnectionKept() {
    WAVEFORMATEX current = {};
    ASSERT_EQ(S_OK, graph.Settings()->GetFormat(&current));
    EXPECT_EQ(0, std::memcmp(&initial, &current, sizeof(initial)));
    WAVEFORMATEX connected = {};
    ASSERT_TRUE(ConnectedFormat(graph.ParserOutput(), &connected));
    EXPECT_EQ(0, std::memcmp(&initial, &connected, sizeof(initial)));
  }
  void ExpectTheStreamPlaysInTheFormatItHad() {
    recording.Clear();
    LONGLONG zero = 0;
    graph.Seeking()->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph, kRunTimeoutMs));
    ExpectWholeStream(recording, file.bytes, initial);
  }

  StreamFile file{16 * 1024};
  Recording recording;
  ParserGraph graph;
  const WAVEFORMATEX initial = VelmoraPcmFormat(32000, 16, 1);
};

TEST_F(RefusedFormatChangeTest, AnInvalidRecordIsRefused) {
  WAVEFORMATEX badAlignment = VelmoraPcmFormat(44100, 16, 2);
  badAlignment.nBlockAlign = 2;
  WAVEFORMATEX extraBytes = VelmoraPcmFormat(44100, 16, 2);
  extraBytes.cbSize = 22;
  struct Case {
    const char* what;
    const WAVEFORMATEX* format;
  };
  for (const Case& c : {Case{"invalid block alignment", &badAlignment}, Case{"cbSize not 0", &extraBytes}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(E_FAIL, graph.Settings()->SetFormat(c.format));
    ExpectFormatAndConnectionKept();
  }
  ExpectTheStreamPlaysInTheFormatItHad();
}

TEST_F(RefusedFormatChangeTest, AValidRecordIsRefusedWhilePaused) {
  ASSERT_TRUE(SUCCEEDED(graph.Control()->Pause()));
  OAFilterState state = State_Stopped;
  graph.Control()->GetState(5000, &state);
  ASSERT_EQ(State_Paused, state);
  const WAVEFORMATEX valid = VelmoraPcmFormat(22050, 8, 2);
  EXPECT_EQ(E_FAIL, graph.Settings()->SetFormat(&valid));
  ExpectFormatAndConnectionKept();
  ASSERT_EQ(S_OK, graph.Stop());
  ExpectTheStreamPlaysInTheFormatItHad();
}

// A parser made through COM for the purpose saves `format` into `stream`, as a graph tool saves a
// graph: it is dirty after the change, and no longer once saved.
void SaveFromANewParser(const WAVEFORMATEX& format, IStream* stream) {
  IBaseFilter* parser = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PcmStreamFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&parser)));
  IPcmFormatSettings* settings = nullptr;
  IPersistStream* persist = nullptr;
  ASSERT_EQ(S_OK, parser->QueryInterface(IID_IPcmFormatSettings, reinterpret_cast<void**>(&settings)));
  ASSERT_EQ(S_OK, parser->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
  EXPECT_EQ(S_FALSE, persist->IsDirty());
  EXPECT_EQ(S_OK, settings->SetFormat(&format));
  EXPECT_EQ(S_OK, persist->IsDirty());
  CLSID classId = GUID_NULL;
  EXPECT_EQ(S_OK, persist->GetClassID(&classId));
  EXPECT_TRUE(IsEqualCLSID(CLSID_PcmStreamFilter, classId));
  ULARGE_INTEGER size = {};
  EXPECT_EQ(S_OK, persist->GetSizeMax(&size));
  EXPECT_EQ(26u, size.QuadPart);
  EXPECT_EQ(S_OK, persist->Save(stream, TRUE));
  EXPECT_EQ(S_FALSE, persist->IsDirty());
  persist->Release();
  settings->Release();
  parser->Release();
}

HRESULT SeekStream(IStream* stream, LONGLONG to, DWORD origin, ULONGLONG* position = nullptr) {
  LARGE_INTEGER move = {};
  move.QuadPart = to;
  ULARGE_INTEGER now = {};
  const HRESULT hr = stream->Seek(move, origin, &now);
  if (position) *position = now.QuadPart;
  return hr;
}

// The round trip of a saved graph: the format saved through the platform's own memory stream, then
// loaded into a new parser that the graph plays with, reading no further than its record.
TEST(DeliveryGraphTest, AFormatSavedInAMemoryStreamPlaysInANewParser) {
  const WAVEFORMATEX format = VelmoraPcmFormat(48000, 16, 1);
  IStream* stream = nullptr;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  SaveFromANewParser(format, stream);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  // A graph file holds the next filter's data after the record.
  const BYTE next[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  ULONG written = 0;
  ASSERT_EQ(S_OK, stream->Write(next, sizeof(next), &written));

  HGLOBAL memory = nullptr;
  ASSERT_EQ(S_OK, GetHGlobalFromStream(stream, &memory));
  const BYTE expected[26] = {'V', 'L', 'P', 'F', 1, 0, 0, 0, 1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0x00, 0x77, 0x01, 0,
                             2,   0,   16,  0,   0, 0};
  const void* saved = GlobalLock(memory);
  ASSERT_NE(nullptr, saved);
  EXPECT_EQ(0, std::memcmp(expected, saved, sizeof(expected)));
  GlobalUnlock(memory);
  ASSERT_EQ(S_OK, SeekStream(stream, 0, STREAM_SEEK_SET));

  StreamFile file(40 * 1024 + 6, format.nSamplesPerSec);
  Recording recording;
  ParserGraph graph;
  ParserGraphOptions options;
  options.savedSettings = stream;
  ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, &recording, options)) << graph.Failure();
  ULONGLONG position = 0;
  ASSERT_EQ(S_OK, SeekStream(stream, 0, STREAM_SEEK_CUR, &position));
  EXPECT_EQ(26u, position);
  WAVEFORMATEX connected = {};
  ASSERT_TRUE(ConnectedFormat(graph.ParserOutput(), &connected));
  EXPECT_EQ(0, std::memcmp(&format, &connected, sizeof(format)));
  ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph, kRunTimeoutMs));
  ExpectWholeStream(recording, file.bytes, format);
  ASSERT_EQ(S_OK, graph.Stop());
  stream->Release();
}

// Loaded into a parser whose output is connected, the format has the graph reconnect the output;
// while paused the load is refused.
TEST(DeliveryGraphTest, AFormatLoadedIntoAConnectedParserReconnectsTheOutput) {
  const WAVEFORMATEX format = VelmoraPcmFormat(22050, 8, 2);
  IStream* stream = nullptr;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
  SaveFromANewParser(format, stream);
  ASSERT_FALSE(testing::Test::HasFatalFailure());

  StreamFile file(24 * 1024 + 2, format.nSamplesPerSec);
  Recording recording;
  ParserGraph graph;
  ASSERT_EQ(S_OK, graph.Build(file.path, nullptr, &recording)) << graph.Failure();
  IPersistStream* persist = nullptr;
  ASSERT_EQ(S_OK, graph.Parser()->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));

  ASSERT_TRUE(SUCCEEDED(graph.Control()->Pause()));
  OAFilterState state = State_Stopped;
  graph.Control()->GetState(5000, &state);
  ASSERT_EQ(State_Paused, state);
  ASSERT_EQ(S_OK, SeekStream(stream, 0, STREAM_SEEK_SET));
  EXPECT_EQ(E_FAIL, persist->Load(stream));
  ULONGLONG position = 1;
  ASSERT_EQ(S_OK, SeekStream(stream, 0, STREAM_SEEK_CUR, &position));
  EXPECT_EQ(0u, position) << "a refused load reads nothing";
  ASSERT_EQ(S_OK, graph.Stop());

  ASSERT_EQ(S_OK, persist->Load(stream));
  EXPECT_EQ(S_FALSE, persist->IsDirty());
  persist->Release();
  WAVEFORMATEX connected = {};
  ASSERT_TRUE(ConnectedFormat(graph.ParserOutput(), &connected)) << "the graph reconnected the output";
  EXPECT_EQ(0, std::memcmp(&format, &connected, sizeof(format)));
  LONGLONG zero = 0;
  ASSERT_TRUE(SUCCEEDED(graph.Seeking()->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr,
                                                      AM_SEEKING_NoPositioning)));
  recording.Clear();
  ASSERT_EQ(S_OK, graphkit::RunUntilComplete(graph, kRunTimeoutMs));
  ExpectWholeStream(recording, file.bytes, format);
  ASSERT_EQ(S_OK, graph.Stop());
  stream->Release();
}

}  // namespace
