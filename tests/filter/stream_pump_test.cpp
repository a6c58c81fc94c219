// The stream pump against the fake upstream reader and a recording stand-in for the output pin's
// queue: what it reads, how it cuts, swaps and stamps the pieces, when it announces a segment and
// when it queues the end-of-stream marker.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_format.h"
#include "filter/stream_pump.h"
#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/fake_upstream_pin.h"
#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace {

using fakes::AnswerScript;
using fakes::ComRef;
using fakes::FakeUpstreamPin;
using fakes::kHangTimeout;
using fakes::PollUntil;
using fakes::SharedLog;

struct QueuedPacket {
  bool marker = false;
  uint32_t length = 0;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  std::vector<BYTE> bytes;
};

// A pump that reads from `source` and sends into `sink`, with its own request check given to the
// stand-in, which runs on the pump thread.
class ProbedPump : public StreamPump {
 public:
  ProbedPump(StreamSource& source, PacketSink& sink) : StreamPump(source) { SendTo(sink); }
  using StreamPump::PeekRequest;
};

// Stands in for the filter (the source) and its output pin's delivery (the sink): records every
// notice, flush and packet in the shared log ("output.QueuePacket(length, start, stop)" or
// "output.QueuePacket(marker)") and answers QueuePacket as scripted, freeing every packet as the
// real queue does when it is done with it.
class RecordingOutput final : public StreamSource, public PacketSink {
 public:
  explicit RecordingOutput(SharedLog log) : log(std::move(log)) {}

  IAsyncReader* Reader() override { return reader; }
  WAVEFORMATEX CurrentFormat() override { return format; }
  double PlaybackRate() override { return 1.0; }
  bool IsOutputConnected() override {
    // Holding here keeps the pump between the gate and its first action, until a command is posted.
    if (holdAfterGate && pump != nullptr) {
      holdAfterGate = false;
      PollUntil([this] { return pump->PeekRequest(); }, std::chrono::seconds(10));
    }
    return connected;
  }
  HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
    log->Record("output", "NewSegment",
                std::to_string(start) + ", " + std::to_string(stop) + ", " + std::to_string(static_cast<int>(rate)));
    return S_OK;
  }
  HRESULT QueuePacket(AudioPacket* packet) override {
    QueuedPacket record;
    record.marker = packet == nullptr;
    if (packet != nullptr) {
      record.length = packet->length;
      record.start = packet->start;
      record.stop = packet->stop;
      record.bytes.assign(packet->data, packet->data + packet->length);
    }
    log->Record("output", "QueuePacket",
                record.marker ? "marker"
                              : std::to_string(record.length) + ", " + std::to_string(record.start) + ", " +
                                    std::to_string(record.stop));
    FreePacket(packet);
    const HRESULT answer = queueAnswer.Take();
    {
      std::lock_guard<std::mutex> lock(mutex);
      (record.marker ? markers : offered) += 1;
      packets.push_back(std::move(record));
    }
    changed.notify_all();
    return answer;
  }
  HRESULT SendBeginFlush() override {
    log->Record("output", "BeginFlush");
    return S_OK;
  }
  HRESULT SendEndFlush() override {
    log->Record("output", "EndFlush");
    return S_OK;
  }

  // Waits (hang detection only) until this many markers, or packets, have been queued.
  testing::AssertionResult WaitForMarkers(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    if (changed.wait_for(lock, kHangTimeout, [&] { return markers >= count; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "waited for " << count << " end-of-stream marker(s) to be queued; "
                                       << markers << " came";
  }
  testing::AssertionResult WaitForPackets(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    if (changed.wait_for(lock, kHangTimeout, [&] { return offered >= count; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "waited for " << count << " packet(s) to be offered; " << offered << " came";
  }
  std::vector<QueuedPacket> Packets() {
    std::lock_guard<std::mutex> lock(mutex);
    return packets;
  }

  const SharedLog log;
  IAsyncReader* reader = nullptr;
  WAVEFORMATEX format = DefaultPcmFormat();
  bool connected = true;
  AnswerScript queueAnswer;
  // Set by the test before the pump runs; read on the pump thread.
  std::atomic<bool> holdAfterGate{false};
  ProbedPump* pump = nullptr;

 private:
  std::mutex mutex;
  std::condition_variable changed;
  size_t markers = 0;
  size_t offered = 0;
  std::vector<QueuedPacket> packets;
};

// The stream's bytes as the pump must deliver them: every pair exchanged.
std::vector<BYTE> Swapped(const std::vector<BYTE>& bytes, size_t from, size_t count) {
  std::vector<BYTE> out(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                        bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
  for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

std::vector<BYTE> Ramp(size_t size) {
  std::vector<BYTE> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7 + i / 251);
  return bytes;
}

// A pump of its own over a ramp of `streamBytes`, with its own log and output: one row of a table.
struct PumpCase {
  explicit PumpCase(size_t streamBytes) : reader(new FakeUpstreamPin(log, Ramp(streamBytes))) {
    output.reader = reader.get();
  }
  // Runs the pump until it has queued its first marker, then stops it.
  void RunToMarker() {
    ASSERT_TRUE(pump.StartThread());
    ASSERT_TRUE(output.WaitForMarkers(1));
    pump.StopPump();
    EXPECT_FALSE(pump.HasThread());
  }

  SharedLog log = fakes::NewLog();
  RecordingOutput output{log};
  ComRef<FakeUpstreamPin> reader;
  ProbedPump pump{output, output};
};

class StreamPumpTest : public testing::Test {
 protected:
  void UseStream(std::vector<BYTE> data, FakeUpstreamPin::Options options = {}) {
    upstream.reset(new FakeUpstreamPin(log, std::move(data), options));
    output.reader = upstream.get();
  }
  void Start() {
    output.pump = &pump;
    ASSERT_TRUE(pump.StartThread());
  }
  void TearDown() override {
    pump.StopPump();
    EXPECT_FALSE(pump.HasThread());
  }
  std::vector<std::string> Entries() { return log->Entries(); }
  std::vector<std::string> Reads() {
    std::vector<std::string> reads;
    for (const std::string& entry : log->EntriesOf("upstream"))
      if (entry.rfind("SyncRead", 0) == 0) reads.push_back(entry);
    return reads;
  }

  SharedLog log = fakes::NewLog();
  RecordingOutput output{log};
  ComRef<FakeUpstreamPin> upstream;
  ProbedPump pump{output, output};
};

TEST_F(StreamPumpTest, CutsSwapsAndStampsTheStreamThenQueuesTheMarker) {
  const std::vector<BYTE> data = Ramp(2500);
  UseStream(data);
  Start();
  ASSERT_TRUE(output.WaitForMarkers(1));

  EXPECT_EQ((std::vector<std::string>{
                "output.NewSegment(0, 0, 1)",
                "upstream.Length()",
                "upstream.SyncRead(0, 1024)",
                "output.QueuePacket(1024, 0, 1)",
                "upstream.SyncRead(1024, 1024)",
                "output.QueuePacket(1024, 58049, 58050)",
                "upstream.SyncRead(2048, 452)",
                "output.QueuePacket(452, 116099, 116100)",
                "output.QueuePacket(marker)",
            }),
            Entries());
  const std::vector<QueuedPacket> packets = output.Packets();
  ASSERT_EQ(4u, packets.size());
  EXPECT_EQ(Swapped(data, 0, 1024), packets[0].bytes);
  EXPECT_EQ(Swapped(data, 1024, 1024), packets[1].bytes);
  EXPECT_EQ(Swapped(data, 2048, 452), packets[2].bytes);
  EXPECT_EQ(2500, pump.ReadPosition());
}

// Segments that produce no packet still announce themselves and end with the marker.
TEST_F(StreamPumpTest, SegmentsWithoutDataGiveTheNoticeAndTheMarkerOnly) {
  struct Case {
    const char* name;
    size_t streamBytes;
    bool reader;
    HRESULT lengthAnswer;
    REFERENCE_TIME start;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"empty stream", 0, true, S_OK, 0,
       {"output.NewSegment(0, 0, 1)", "upstream.Length()", "output.QueuePacket(marker)"}},
      {"start beyond the end", 2500, true, S_OK, 10000000,
       {"output.NewSegment(10000000, 0, 1)", "upstream.Length()", "output.QueuePacket(marker)"}},
      {"Length fails", 2500, true, E_FAIL, 0,
       {"output.NewSegment(0, 0, 1)", "upstream.Length()", "output.QueuePacket(marker)"}},
      {"no reader", 2500, false, S_OK, 0, {"output.NewSegment(0, 0, 1)", "output.QueuePacket(marker)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PumpCase run(c.streamBytes);
    run.reader->length.SetDefault(c.lengthAnswer);
    if (!c.reader) run.output.reader = nullptr;
    run.pump.SetRequestedPositions(c.start, 0);
    ASSERT_NO_FATAL_FAILURE(run.RunToMarker());

    std::vector<std::string> expected = c.expected;
    // The stop's flush bracket closes every log.
    expected.push_back("output.BeginFlush()");
    expected.push_back("output.EndFlush()");
    EXPECT_EQ(expected, run.log->Entries());
  }
}

TEST_F(StreamPumpTest, SeekWhileDrainedRestartsAtTheNewPositionWithAFreshMarker) {
  const std::vector<BYTE> data = Ramp(2500);
  UseStream(data);
  Start();
  ASSERT_TRUE(output.WaitForMarkers(1));
  log->Clear();

  // 58050 units are 1024.002 bytes: reading resumes at byte 1024, stamps begin at 0 again.
  pump.SeekPump(58050, 20000000);
  ASSERT_TRUE(output.WaitForMarkers(2));
  EXPECT_EQ((std::vector<std::string>{
                "output.BeginFlush()",
                "output.EndFlush()",
                "output.NewSegment(58050, 20000000, 1)",
                "upstream.Length()",
                "upstream.SyncRead(1024, 1024)",
                "output.QueuePacket(1024, 0, 1)",
                "upstream.SyncRead(2048, 452)",
                "output.QueuePacket(452, 58049, 58050)",
                "output.QueuePacket(marker)",
            }),
            Entries());
  EXPECT_EQ(Swapped(data, 1024, 1024), output.Packets()[4].bytes);
  EXPECT_EQ(20000000, pump.SegmentStop());
}

// Every command other than exit acts as a seek and is answered, the first-run value too.
TEST_F(StreamPumpTest, CommandCarryingTheFirstRunValueIsAnsweredAsASeek) {
  UseStream(Ramp(2500));
  Start();
  ASSERT_TRUE(output.WaitForMarkers(1));
  pump.SetRequestedPositions(58050, 0);
  pump.BeginPumpFlush();
  EXPECT_EQ(0u, pump.SendRequest(PumpFirstRun));
  pump.EndPumpFlush();
  ASSERT_TRUE(output.WaitForMarkers(2));
  EXPECT_EQ(7u, output.Packets().size());  // 3 pieces and a marker, then 2 from byte 1024 and a marker
}

TEST_F(StreamPumpTest, TheRequestedStopNeverLimitsReading) {
  // 60 s of the default format, with a stop at 5 s that only the notice carries.
  const size_t streamBytes = 10584000;
  UseStream(std::vector<BYTE>(streamBytes, 0x5A));
  pump.SetRequestedPositions(0, 50000000);
  Start();
  ASSERT_TRUE(output.WaitForMarkers(1));

  const std::vector<QueuedPacket> packets = output.Packets();
  ASSERT_EQ(10337u, packets.size());  // 10336 pieces (the last one 960 bytes) and the marker
  uint64_t total = 0;
  for (size_t i = 0; i + 1 < packets.size(); ++i) total += packets[i].length;
  EXPECT_EQ(streamBytes, total);
  EXPECT_EQ(960u, packets[packets.size() - 2].length);
  EXPECT_EQ(BytesToStampTime(streamBytes - 960, DefaultPcmFormat()), packets[packets.size() - 2].start);
  EXPECT_TRUE(packets.back().marker);
  EXPECT_EQ("output.NewSegment(0, 50000000, 1)", log->Entries().front());
}

TEST_F(StreamPumpTest, AvailableCountEndsTheSegmentBeforeTheTotal) {
  UseStream(Ramp(2500));
  upstream->SetAvailable(2048);
  Start();
  ASSERT_TRUE(output.WaitForMarkers(1));
  EXPECT_EQ((std::vector<std::string>{"SyncRead(0, 1024)", "SyncRead(1024, 1024)"}), Reads());
  EXPECT_EQ(3u, output.Packets().size());
}

TEST_F(StreamPumpTest, FailingReadEndsTheSegmentAfterTheLastGoodPacket) {
  UseStream(Ramp(5000));
  upstream->syncRead.SetNth(3, E_FAIL);
  Start();
  ASSERT_TRUE(output.WaitForMarkers(1));
  EXPECT_EQ((std::vector<std::string>{
                "output.NewSegment(0, 0, 1)",
                "upstream.Length()",
                "upstream.SyncRead(0, 1024)",
                "output.QueuePacket(1024, 0, 1)",
                "upstream.SyncRead(1024, 1024)",
                "output.QueuePacket(1024, 58049, 58050)",
                "upstream.SyncRead(2048, 1024)",
                "output.QueuePacket(marker)",
            }),
            Entries());
  // The failed piece still counts as read.
  EXPECT_EQ(3072, pump.ReadPosition());
}

// A failing queue ends the segment; a refusing one (flush, no delivery) lets the pump go on.
TEST_F(StreamPumpTest, QueueAnswersDecideWhetherTheSegmentGoesOn) {
  struct Case {
    HRESULT answer;
    size_t packetsOffered;
  };
  for (const Case c : {Case{E_FAIL, 1}, Case{S_FALSE, 3}}) {
    SCOPED_TRACE(fakes::HexResult(c.answer));
    PumpCase run(2500);
    run.output.queueAnswer.SetDefault(c.answer);
    ASSERT_NO_FATAL_FAILURE(run.RunToMarker());
    const std::vector<QueuedPacket> packets = run.output.Packets();
    ASSERT_EQ(c.packetsOffered + 1, packets.size());
    EXPECT_TRUE(packets.back().marker);
  }
}

TEST_F(StreamPumpTest, UnconnectedOutputStillReadsEverythingButSendsNoNoticeOrMarker) {
  UseStream(Ramp(2500));
  output.connected = false;
  Start();
  ASSERT_TRUE(output.WaitForPackets(3));
  pump.StopPump();
  EXPECT_EQ((std::vector<std::string>{
                "upstream.Length()",
                "upstream.SyncRead(0, 1024)",
                "output.QueuePacket(1024, 0, 1)",
                "upstream.SyncRead(1024, 1024)",
                "output.QueuePacket(1024, 58049, 58050)",
                "upstream.SyncRead(2048, 452)",
                "output.QueuePacket(452, 116099, 116100)",
                "output.BeginFlush()",
                "output.EndFlush()",
            }),
            Entries());
}

TEST_F(StreamPumpTest, StopBeforeTheSeekedPumpActsSendsNoNoticeReadsNothingAndLeavesNoThread) {
  UseStream(Ramp(2500));
  Start();
  ASSERT_TRUE(output.WaitForMarkers(1));
  log->Clear();

  output.holdAfterGate = true;
  pump.SeekPump(58050, 0);
  // The pump has passed the gate but is held until the stop's command is posted.
  pump.StopPump();
  EXPECT_FALSE(pump.HasThread());
  EXPECT_EQ((std::vector<std::string>{
                "output.BeginFlush()",
                "output.EndFlush()",
                "output.BeginFlush()",
                "output.EndFlush()",
            }),
            Entries());
}

TEST_F(StreamPumpTest, OddLengthPieceKeepsItsUnpairedLastByte) {
  output.format = VelmoraPcmFormat(11025, 8, 1);
  UseStream({0x01, 0x02, 0x03, 0x04, 0x05});
  Start();
  ASSERT_TRUE(output.WaitForMarkers(1));
  EXPECT_EQ((std::vector<BYTE>{0x02, 0x01, 0x04, 0x03, 0x05}), output.Packets()[0].bytes);
}

TEST_F(StreamPumpTest, ReadReportingSuccessWithoutFillingPassesNoStaleMemory) {
  // The reader answers S_FALSE for the part past its data and leaves those bytes untouched.
  FakeUpstreamPin::Options options;
  options.fillPastEnd = false;
  UseStream(Ramp(1000), options);
  upstream->SetAvailable(1024);
  Start();
  ASSERT_TRUE(output.WaitForMarkers(1));
  const std::vector<QueuedPacket> packets = output.Packets();
  ASSERT_EQ(2u, packets.size());
  std::vector<BYTE> expected = Swapped(Ramp(1000), 0, 1000);
  expected.resize(1024, 0);
  EXPECT_EQ(expected, packets[0].bytes);
}

#if !PLATFORM_IS_WIN32
// Each heap block of a piece (record, payload, scratch) may be refused; the segment then ends with
// the marker, and nothing leaks.
TEST_F(StreamPumpTest, AllocationFailureEndsTheSegmentWithTheMarker) {
  struct Case {
    uint64_t failAt;
    size_t goodPackets;
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{4, 1}}) {
    SCOPED_TRACE(c.failAt);
    PumpCase run(2500);
    hosted::FailNth(hosted::Fault::Heap, c.failAt);
    run.RunToMarker();
    hosted::ResetFaults();
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<QueuedPacket> packets = run.output.Packets();
    ASSERT_EQ(c.goodPackets + 1, packets.size());
    EXPECT_TRUE(packets.back().marker);
  }
}
#endif

}  // namespace
