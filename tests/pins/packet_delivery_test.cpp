// The packet queue and its delivery thread against the fake downstream pin and allocator:
// admission, order, the end-of-stream marker, rate scaling, buffer re-sizing, failure latching and
// the flush operations.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pins/packet_delivery.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_downstream_pin.h"
#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace {

using fakes::ComRef;
using fakes::FakeAllocator;
using fakes::FakeDownstreamPin;
using fakes::kHangTimeout;
using fakes::ReceivedSample;
using fakes::SharedLog;

// The output pin's side of delivery over the fakes: samples from the fake allocator, delivery to the
// fake downstream pin, and a playback rate the test sets.
class TestOutputPin final : public DeliveryPin {
 public:
  explicit TestOutputPin(SharedLog log)
      : downstream(new FakeDownstreamPin(log)), allocator(new FakeAllocator(log)) {
    allocator->SetCurrentProperties({4, 1024, 1, 0});
    allocator->Commit();
  }
  ~TestOutputPin() { delivery.StopDelivery(); }

  HRESULT GetEmptySample(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                         DWORD flags) override {
    return allocator->GetBuffer(sample, start, stop, flags);
  }
  HRESULT DeliverSample(IMediaSample* sample) override {
    return static_cast<IMemInputPin*>(downstream.get())->Receive(sample);
  }
  HRESULT SendEndOfStream() override { return downstream->EndOfStream(); }
  HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
    return downstream->NewSegment(start, stop, rate);
  }
  IMemAllocator* OutputAllocator() override { return allocator.get(); }
  IPin* ConnectedPin() override { return downstream.get(); }
  HRESULT GetRate(double* value) override {
    *value = rate.load();
    return rateAnswer.load();
  }

  ComRef<FakeDownstreamPin> downstream;
  ComRef<FakeAllocator> allocator;
  std::atomic<double> rate{1.0};
  std::atomic<HRESULT> rateAnswer{S_OK};
  PacketDelivery delivery{*this};
};

// A packet whose payload repeats `fill`, so every delivered sample tells which packet it was.
AudioPacket* MakePacket(uint32_t length, BYTE fill, REFERENCE_TIME start = 0, REFERENCE_TIME stop = 1) {
  auto* packet = new AudioPacket;
  packet->length = length;
  packet->start = start;
  packet->stop = stop;
  packet->data = new uint8_t[length];
  for (uint32_t i = 0; i < length; ++i) packet->data[i] = static_cast<uint8_t>(fill + i % 3);
  return packet;
}

std::vector<BYTE> PayloadOf(uint32_t length, BYTE fill) {
  AudioPacket* packet = MakePacket(length, fill);
  std::vector<BYTE> bytes(packet->data, packet->data + length);
  FreePacket(packet);
  return bytes;
}

using fakes::PollUntil;

// The calls of the given objects, in the order they arrived.
std::vector<std::string> EntriesOf(const fakes::CallLog& log, const std::vector<std::string>& objects) {
  std::vector<std::string> entries;
  for (const fakes::LoggedCall& call : log.Calls()) {
    if (std::find(objects.begin(), objects.end(), call.object) != objects.end())
      entries.push_back(call.object + "." + call.method + "(" + call.args + ")");
  }
  return entries;
}

class PacketDeliveryTest : public testing::Test {
 protected:
  void Start() { ASSERT_TRUE(pin.delivery.StartDelivery()); }
  // Delivery of the first packet is held in Receive until released, so later ones wait in the queue.
  void HoldFirstDelivery(BYTE fill = 0x10) {
    pin.downstream->BlockReceive(1);
    ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(500, fill)));
    ASSERT_TRUE(pin.downstream->WaitForBlockedReceive());
  }

  SharedLog log = fakes::NewLog();
  TestOutputPin pin{log};
};

// With 9 entries queued the producer waits: the first delivery is held in Receive, nine packets
// wait behind it, and a producer thread offers a tenth entry (a packet; the marker in
// HeldMarkerTest). It is held once it has found the queue full and polled again, which the
// delivery counts; a queue that admits it lets the producer return at once, which fails here
// rather than at a time-out.
class HeldProducerTest : public PacketDeliveryTest {
 protected:
  virtual AudioPacket* Offered() { return MakePacket(100, 10); }
  void SetUp() override {
    Start();
    pin.downstream->BlockReceive(1);
    ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(100, 0)));
    ASSERT_TRUE(pin.downstream->WaitForBlockedReceive());
    for (BYTE i = 1; i <= 9; ++i) ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(100, i)));
    ASSERT_EQ(9u, pin.delivery.QueuedCount());
    AudioPacket* offered = Offered();
    producer = std::thread([this, offered] {
      result = pin.delivery.QueuePacket(offered);
      returned = true;
    });
    ASSERT_TRUE(PollUntil([this] { return pin.delivery.AdmissionWaits() >= 2 || returned.load(); }))
        << "the producer neither waited for room nor returned";
    ASSERT_FALSE(returned.load()) << "a full queue (9 entries) admitted a tenth, answering " << result;
  }
  void TearDown() override {
    // Whatever a failed test left: the flush refuses the producer's packet and ends the blocked Receive.
    if (!producer.joinable()) return;
    pin.delivery.SendBeginFlush();
    producer.join();
    pin.delivery.SendEndFlush();
  }
  void ExpectHeld() {
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(9u, pin.delivery.QueuedCount());
  }

  std::thread producer;
  std::atomic<bool> returned{false};
  HRESULT result = E_UNEXPECTED;  // written by the producer before `returned`, read after the join
};

TEST_F(HeldProducerTest, IsLetInWhenAnEntryIsTaken) {
  ExpectHeld();
  pin.downstream->ReleaseBlockedReceive();
  producer.join();
  EXPECT_EQ(S_OK, result);
  ASSERT_TRUE(pin.downstream->WaitForSamples(11));
  const std::vector<ReceivedSample> samples = pin.downstream->Samples();
  for (BYTE i = 0; i <= 10; ++i) EXPECT_EQ(PayloadOf(100, i), samples[i].bytes) << "sample " << int(i);
  pin.delivery.StopDelivery();
}

TEST_F(HeldProducerTest, IsRefusedByAFlush) {
  ExpectHeld();
  pin.delivery.SendBeginFlush();
  producer.join();
  EXPECT_EQ(S_FALSE, result);
  pin.delivery.SendEndFlush();
  EXPECT_EQ(0u, pin.delivery.QueuedCount());
  EXPECT_EQ(1u, pin.downstream->Samples().size());
  pin.delivery.StopDelivery();
}

// The end-of-stream marker waits for room like a packet, and is delivered in its place once there
// is room: it is not dropped because the queue was full when the pump offered it.
class HeldMarkerTest : public HeldProducerTest {
 protected:
  AudioPacket* Offered() override { return nullptr; }
};

TEST_F(HeldMarkerTest, WaitsAndIsDeliveredAfterThePacketsQueuedBeforeIt) {
  ExpectHeld();
  pin.downstream->ReleaseBlockedReceive();
  producer.join();
  EXPECT_EQ(S_OK, result);
  ASSERT_TRUE(pin.downstream->WaitForEndOfStream()) << "waited for the end of the stream after ten samples";
  pin.delivery.StopDelivery();
  const std::vector<std::string> methods = log->MethodsOf("downstream");
  std::vector<std::string> expected(10, "Receive");
  expected.push_back("EndOfStream");
  EXPECT_EQ(expected, methods);
}

TEST_F(PacketDeliveryTest, QueuedMarkerBecomesOneEndOfStreamInItsPlace) {
  Start();
  HoldFirstDelivery();
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(nullptr));
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(200, 0x20)));
  pin.downstream->ReleaseBlockedReceive();
  ASSERT_TRUE(pin.downstream->WaitForSamples(2));
  pin.delivery.StopDelivery();
  EXPECT_EQ((std::vector<std::string>{"Receive", "EndOfStream", "Receive"}), log->MethodsOf("downstream"));
}

TEST_F(PacketDeliveryTest, EmptyPacketRequestsNoSample) {
  Start();
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(0, 0)));
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(100, 0x30)));
  ASSERT_TRUE(pin.downstream->WaitForSamples(1));
  pin.delivery.StopDelivery();
  EXPECT_EQ(1u, pin.allocator->SamplesHandedOut());
  EXPECT_EQ(PayloadOf(100, 0x30), pin.downstream->Samples()[0].bytes);
}

// The rate is read for every packet, so each row takes effect with the packet queued after it.
TEST_F(PacketDeliveryTest, StampsAreScaledByTheRateAndNegativeStartsArePreroll) {
  struct Case {
    double rate;
    HRESULT rateAnswer;
    REFERENCE_TIME start, stop;
    REFERENCE_TIME scaledStart, scaledStop;
    bool preroll;
  };
  const std::vector<Case> cases = {
      {2.0, S_OK, 58049, 58050, 29024, 29025, false},
      {2.0, S_OK, 0, 1, 0, 0, false},
      {0.5, S_OK, 58049, 58050, 116098, 116100, false},
      {3.0, S_OK, 58049, 58050, 19349, 19350, false},
      {2.0, E_NOTIMPL, 58049, 58050, 58049, 58050, false},  // no rate: stamps unchanged
      {1.0, S_OK, -1, 0, -1, 0, true},
      {1.0, S_OK, 0, 1, 0, 1, false},
  };
  Start();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    pin.rate = c.rate;
    pin.rateAnswer = c.rateAnswer;
    ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(64, 0, c.start, c.stop)));
    ASSERT_TRUE(pin.downstream->WaitForSamples(i + 1));
  }
  const std::vector<ReceivedSample> samples = pin.downstream->Samples();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].scaledStart, samples[i].start);
    EXPECT_EQ(cases[i].scaledStop, samples[i].stop);
    EXPECT_EQ(cases[i].preroll, samples[i].preroll);
    EXPECT_TRUE(samples[i].syncPoint);
    EXPECT_FALSE(samples[i].discontinuity);
  }
}

TEST_F(PacketDeliveryTest, SampleTooSmallForItsPacketFlushesResizesAndDelivers) {
  pin.allocator->Decommit();
  pin.allocator->SetCurrentProperties({4, 1000, 1, 0});
  pin.allocator->Commit();
  Start();
  HoldFirstDelivery();
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(1024, 0x41)));
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(1024, 0x42)));  // discarded by the re-size
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(1024, 0x43)));  // likewise
  log->Clear();  // the log's Receive count starts again from here
  pin.downstream->ReleaseBlockedReceive();
  ASSERT_TRUE(pin.downstream->WaitForSamples(1));
  ASSERT_TRUE(PollUntil([&] { return pin.delivery.QueuedCount() == 0; }));
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(1024, 0x44)));
  ASSERT_TRUE(pin.downstream->WaitForSamples(2));
  pin.delivery.StopDelivery();

  EXPECT_EQ((std::vector<std::string>{
                "allocator.GetBuffer(null, null, 0)",
                "downstream.BeginFlush()",
                "downstream.EndFlush()",
                "allocator.Decommit()",
                "allocator.GetProperties()",
                "allocator.SetProperties(4, 1536, 1, 0)",
                "allocator.Commit()",
                "allocator.GetBuffer(null, null, 0)",
                "downstream.Receive(1024, 0, 1)",
                "allocator.GetBuffer(null, null, 0)",
                "downstream.Receive(1024, 0, 1)",
            }),
            EntriesOf(*log, {"allocator", "downstream"}));
  const std::vector<ReceivedSample> samples = pin.downstream->Samples();
  EXPECT_EQ(1536, samples[1].size);
  EXPECT_EQ(PayloadOf(1024, 0x41), samples[1].bytes);
  EXPECT_EQ(PayloadOf(1024, 0x44), samples[2].bytes);
  EXPECT_EQ(0, pin.allocator->OutstandingSamples());
}

// A flush from outside that has ended leaves no flush open for a later re-size: the queue takes
// the next packet after the re-size.
TEST_F(PacketDeliveryTest, AReSizeAfterAnEndedFlushLeavesTheQueueOpen) {
  pin.allocator->Decommit();
  pin.allocator->SetCurrentProperties({4, 1000, 1, 0});
  pin.allocator->Commit();
  Start();
  ASSERT_EQ(S_OK, pin.delivery.SendBeginFlush());
  ASSERT_EQ(S_OK, pin.delivery.SendEndFlush());
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(1024, 0x45)));
  ASSERT_TRUE(pin.downstream->WaitForSamples(1));
  EXPECT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(1024, 0x46)));
  ASSERT_TRUE(pin.downstream->WaitForSamples(2));
  pin.delivery.StopDelivery();
  EXPECT_EQ(PayloadOf(1024, 0x46), pin.downstream->Samples()[1].bytes);
}

// An allocator that still grants less than a packet needs: the sample gets what it holds and no
// more, and the sample after the cut one is marked as a discontinuity.
TEST_F(PacketDeliveryTest, SampleStillTooSmallAfterResizingGetsOnlyWhatItHolds) {
  pin.allocator->Decommit();
  pin.allocator->SetCurrentProperties({4, 1000, 1, 0});
  pin.allocator->SetGrantLimits(0, 1000);
  pin.allocator->Commit();
  Start();
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(1024, 0x51)));
  ASSERT_TRUE(pin.downstream->WaitForSamples(1));
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(1024, 0x52)));
  ASSERT_TRUE(pin.downstream->WaitForSamples(2));
  pin.delivery.StopDelivery();

  const std::vector<ReceivedSample> samples = pin.downstream->Samples();
  std::vector<BYTE> first = PayloadOf(1024, 0x51);
  first.resize(1000);
  std::vector<BYTE> second = PayloadOf(1024, 0x52);
  second.resize(1000);
  EXPECT_EQ(first, samples[0].bytes);
  EXPECT_FALSE(samples[0].discontinuity);
  EXPECT_EQ(second, samples[1].bytes);
  EXPECT_TRUE(samples[1].discontinuity);
  EXPECT_EQ(S_OK, pin.delivery.QueueStatus());
}

// A failing Receive is latched unless a flush ends before the delivery thread passes the gate. The
// first delivery is held in Receive, which will answer the failure; a second packet and the marker
// wait behind it.
class FailingDeliveryTest : public PacketDeliveryTest, public testing::WithParamInterface<HRESULT> {
 protected:
  void SetUp() override {
    Start();
    pin.downstream->receive.SetNth(1, GetParam());
    pin.downstream->BlockReceive(1);
    ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(100, 0x60)));
    ASSERT_TRUE(pin.downstream->WaitForBlockedReceive());
    ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(100, 0x61)));
    ASSERT_EQ(S_OK, pin.delivery.QueuePacket(nullptr));
  }
  // Once a flush has ended, the next packet flows; what stood behind the failure never went out.
  void ExpectFlowingAfterTheFlush() {
    ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(100, 0x63)));
    ASSERT_TRUE(pin.downstream->WaitForSamples(2));
    pin.delivery.StopDelivery();
    EXPECT_EQ((std::vector<std::string>{"Receive", "BeginFlush", "EndFlush", "Receive"}), log->MethodsOf("downstream"));
    EXPECT_EQ(PayloadOf(100, 0x63), pin.downstream->Samples()[1].bytes);
  }
};

TEST_P(FailingDeliveryTest, IsLatchedUntilAFlushEnds) {
  pin.downstream->ReleaseBlockedReceive();
  ASSERT_TRUE(PollUntil([&] { return pin.delivery.QueueStatus() == GetParam(); }));
  // The entries behind the failed one are taken and discarded without delivery.
  ASSERT_TRUE(PollUntil([&] { return pin.delivery.QueuedCount() == 0; }));
  EXPECT_EQ(GetParam(), pin.delivery.QueuePacket(MakePacket(100, 0x62)));
  pin.delivery.SendBeginFlush();
  pin.delivery.SendEndFlush();
  ExpectFlowingAfterTheFlush();
}

TEST_P(FailingDeliveryTest, IsNotLatchedWhenAFlushExplainsIt) {
  pin.delivery.SendBeginFlush();  // lets the blocked Receive return its failure
  pin.delivery.SendEndFlush();
  EXPECT_EQ(S_OK, pin.delivery.QueueStatus());
  ExpectFlowingAfterTheFlush();
}

INSTANTIATE_TEST_SUITE_P(Answers, FailingDeliveryTest, testing::Values(E_FAIL, S_FALSE),
                         [](const testing::TestParamInfo<HRESULT>& info) {
                           return info.param == S_FALSE ? std::string("SFalse") : std::string("EFail");
                         });

TEST_F(PacketDeliveryTest, RefusedPacketsAreFreedAndAnsweredFalse) {
  // No delivery thread yet.
  EXPECT_EQ(S_FALSE, pin.delivery.QueuePacket(MakePacket(100, 0)));
  EXPECT_EQ(S_FALSE, pin.delivery.QueuePacket(nullptr));
  Start();
  pin.delivery.SendBeginFlush();
  EXPECT_EQ(S_FALSE, pin.delivery.QueuePacket(MakePacket(100, 0)));
  EXPECT_EQ(S_FALSE, pin.delivery.QueuePacket(nullptr));
  EXPECT_EQ(0u, pin.delivery.QueuedCount());
  pin.delivery.SendEndFlush();
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(100, 0x70)));
  ASSERT_TRUE(pin.downstream->WaitForSamples(1));
}

// A flush that downstream refuses must not hold the delivery thread at the gate.
TEST_F(PacketDeliveryTest, RefusedDownstreamFlushLeavesTheGateOpen) {
  Start();
  // The held Receive fails: a failure inside the flush is the flush's, not latched.
  pin.downstream->receive.SetNth(1, E_FAIL);
  HoldFirstDelivery();
  pin.downstream->beginFlush.SetDefault(E_FAIL);
  EXPECT_EQ(E_FAIL, pin.delivery.SendBeginFlush());  // also lets the held Receive return
  EXPECT_EQ(S_FALSE, pin.delivery.QueueStatus());
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    pin.delivery.StopDelivery();
    stopped = true;
  });
  const bool passedTheGate = PollUntil([&] { return stopped.load(); });
  if (!passedTheGate) pin.delivery.SendEndFlush();  // frees the thread so that the test can end
  stopper.join();
  EXPECT_TRUE(passedTheGate) << "the delivery thread stayed at the gate of a refused flush";
  if (passedTheGate) {
    EXPECT_EQ(S_FALSE, pin.delivery.QueueStatus()) << "the failed Receive was latched";
  }
}

// Without a delivery thread the end of a flush still reaches downstream, so a flush passed on
// is never left open there.
TEST_F(PacketDeliveryTest, FlushWithoutDeliveryThreadIsCompletedDownstream) {
  EXPECT_EQ(S_OK, pin.delivery.SendBeginFlush());
  EXPECT_EQ(S_OK, pin.delivery.SendEndFlush());
  EXPECT_EQ((std::vector<std::string>{"BeginFlush", "EndFlush"}), log->MethodsOf("downstream"));
  EXPECT_FALSE(pin.downstream->IsFlushing());
}

#if !PLATFORM_IS_WIN32
TEST_F(PacketDeliveryTest, AppendWithoutStorageFreesThePacketAndFails) {
  Start();
  AudioPacket* packet = MakePacket(100, 0);
  hosted::FailNth(hosted::Fault::Heap, 1);  // the queue's first storage
  EXPECT_EQ(E_OUTOFMEMORY, pin.delivery.QueuePacket(packet));
  hosted::ResetFaults();
  ASSERT_EQ(S_OK, pin.delivery.QueuePacket(MakePacket(100, 0x80)));
  ASSERT_TRUE(pin.downstream->WaitForSamples(1));
}
#endif

}  // namespace
