// The races of flushes, seeks, stops, format changes and disconnections, each with its threads put
// exactly in its window by a hold point of the fakes rather than found by luck. A call that does not
// return is a deadlock: the case fails at once by its own limit and the program ends, since threads
// stuck in a deadlock cannot be cleaned up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <thread>

#include "audio/audio_format.h"
#include "tests/support/flush_order.h"
#include "tests/support/parser_rig.h"
#include "tests/support/poll.h"

namespace fakes {
namespace {

constexpr LONGLONG kOneSecond = 10000000;
using Strings = std::vector<std::string>;

// A deadlock cannot be cleaned up after: the case fails under `what` and the program ends at once.
[[noreturn]] void EndOnDeadlock(const std::string& what) {
  ADD_FAILURE() << what << " has not returned: a deadlock";
  std::fflush(stdout);
  std::_Exit(1);
}

// Work on a thread of its own, for the call that the window is about.
class Concurrent {
 public:
  explicit Concurrent(std::function<void()> work) : done_(std::async(std::launch::async, std::move(work))) {}
  ~Concurrent() {
    if (done_.valid()) Finish("the call");
  }
  bool Finished() { return done_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Waits for the work; a hang is reported under `what` and ends the program.
  void Finish(const std::string& what) {
    if (done_.wait_for(kHangTimeout) != std::future_status::ready) EndOnDeadlock(what);
    done_.get();
  }

 private:
  std::future<void> done_;
};

// How long a test waits for what happens only with the fault (an EndFlush that comes too early,
// packets that a late flush drops): whether it happened is the verdict, not the time.
constexpr std::chrono::milliseconds kTooEarlyWindow{300};

size_t Calls(const ParserRig& rig, const char* method) { return rig.log->Count("downstream", method); }

HRESULT SeekTo(ParserRig& rig, LONGLONG position) {
  return rig.Seeking()->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

// The samples that arrived after the last NewSegment, joined.
std::vector<BYTE> BytesOfLastSegment(const ParserRig& rig) {
  const std::vector<ReceivedSample> samples = rig.downstream->Samples();
  size_t received = 0;
  size_t firstOfSegment = 0;
  for (const LoggedCall& call : rig.log->Calls()) {
    if (call.object != "downstream") continue;
    if (call.method == "NewSegment") firstOfSegment = received;
    if (call.method == "Receive") ++received;
  }
  std::vector<BYTE> bytes;
  for (size_t i = firstOfSegment; i < samples.size(); ++i) {
    bytes.insert(bytes.end(), samples[i].bytes.begin(), samples[i].bytes.end());
  }
  return bytes;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// Downstream is inside one of the calls that delivery makes (and will not come out of it until the
// test lets it) when a stop, a seek or a format change comes. Downstream has BeginFlush at once; the
// EndFlush waits until the call has returned; what the operation must do then is done.
enum class HeldCall { EndOfStream, Receive, GetBuffer };
enum class Operation { Stop, SeekToStart, SetFormat };

struct InsideCallCase {
  const char* name;
  HeldCall held;
  Operation operation;
};

class FlushWhileDownstreamIsInsideACall : public testing::TestWithParam<InsideCallCase> {};

TEST_P(FlushWhileDownstreamIsInsideACall, SendsEndFlushOnlyOnceTheCallHasReturned) {
  const InsideCallCase& row = GetParam();
  ParserRig::Options options;
  // Three pieces: the end of the stream comes at once.
  options.stream = StreamBytes(3 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  HoldPoint& point = row.held == HeldCall::EndOfStream ? rig.downstream->endOfStreamEntry
                     : row.held == HeldCall::Receive  ? rig.downstream->receiveEntry
                                                      : rig.outputAllocator->getBufferEntry;
  // The end of the stream, or the second piece's sample.
  point.HoldAt(row.held == HeldCall::EndOfStream ? 1 : 2);
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(point.WaitUntilHeld());

  const size_t beginsBefore = Calls(rig, "BeginFlush");
  const size_t endsBefore = Calls(rig, "EndFlush");
  const size_t segmentsBefore = Calls(rig, "NewSegment");
  const size_t eosBefore = Calls(rig, "EndOfStream");
  HRESULT answer = E_UNEXPECTED;
  WAVEFORMATEX eightBitMono = VelmoraPcmFormat(8000, 8, 1);
  Concurrent operation([&] {
    if (row.operation == Operation::Stop) answer = rig.Base()->Stop();
    if (row.operation == Operation::SeekToStart) answer = SeekTo(rig, 0);
    if (row.operation == Operation::SetFormat) answer = rig.Settings()->SetFormat(&eightBitMono);
  });
  if (row.operation == Operation::SetFormat) {
    // Refused at once while the filter runs: no flush, nothing to wait for.
    operation.Finish("SetFormat");
    EXPECT_EQ(E_FAIL, answer);
    EXPECT_EQ(beginsBefore, Calls(rig, "BeginFlush"));
    point.Release();
    return;
  }
  ASSERT_TRUE(PollUntil([&] { return Calls(rig, "BeginFlush") > beginsBefore; }))
      << "downstream is told of the flush first";
  const bool endFlushWhileInside = PollUntil([&] { return Calls(rig, "EndFlush") > endsBefore; }, kTooEarlyWindow);
  EXPECT_FALSE(endFlushWhileInside) << "EndFlush reached downstream while its call was still under way";
  EXPECT_FALSE(operation.Finished()) << "the operation did not wait for the call under way";
  point.Release();
  operation.Finish(row.name);
  EXPECT_EQ(S_OK, answer);
  EXPECT_EQ(endsBefore + 1, Calls(rig, "EndFlush"));
  EXPECT_EQ(Strings(), StaleAfterFlush(*rig.log, "downstream"));

  if (row.operation == Operation::SeekToStart) {
    // The replayed segment plays to its end: all of the stream, then one end of stream.
    ASSERT_TRUE(rig.downstream->WaitForEndOfStream(eosBefore + (row.held == HeldCall::EndOfStream ? 2 : 1)));
    EXPECT_EQ(segmentsBefore + 1, Calls(rig, "NewSegment"));
    EXPECT_TRUE(SameBytes(Swapped(options.stream), BytesOfLastSegment(rig), 4)) << "the segment after the seek";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FlushWhileDownstreamIsInsideACall,
    testing::Values(InsideCallCase{"StopInEndOfStream", HeldCall::EndOfStream, Operation::Stop},
                    InsideCallCase{"StopInReceive", HeldCall::Receive, Operation::Stop},
                    InsideCallCase{"StopInGetBuffer", HeldCall::GetBuffer, Operation::Stop},
                    InsideCallCase{"SeekBackFromTheEnd", HeldCall::EndOfStream, Operation::SeekToStart},
                    InsideCallCase{"SeekInReceive", HeldCall::Receive, Operation::SeekToStart},
                    InsideCallCase{"SeekInGetBuffer", HeldCall::GetBuffer, Operation::SeekToStart},
                    InsideCallCase{"SetFormatInEndOfStream", HeldCall::EndOfStream, Operation::SetFormat}),
    [](const testing::TestParamInfo<InsideCallCase>& info) { return info.param.name; });

// A sample already past the delivery's last look at the flush when a seek begins: it must reach
// downstream before the seek's EndFlush, never as the first sample of the new segment.
TEST(FlushWindow, ASampleOnItsWayWhenASeekBeginsArrivesBeforeItsEndFlush) {
  ParserRig::Options options;
  options.stream = StreamBytes(64 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  // Held on entry to Receive: the sample of byte 2048 has been checked against the flush and sent.
  rig.downstream->receiveEntry.HoldAt(3);
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.downstream->receiveEntry.WaitUntilHeld());
  const size_t segmentsBefore = Calls(rig, "NewSegment");
  Concurrent seek([&] { EXPECT_EQ(S_OK, SeekTo(rig, kOneSecond / 10)); });
  // With the fault the seek ends, and the new segment begins, while the old sample is held.
  PollUntil([&] { return Calls(rig, "NewSegment") > segmentsBefore; }, kTooEarlyWindow);
  rig.downstream->receiveEntry.Release();
  seek.Finish("the seek");
  ASSERT_TRUE(rig.downstream->WaitForSamples(rig.downstream->SampleCount() + 2));
  ASSERT_EQ(S_OK, rig.Base()->Stop());
  EXPECT_EQ(Strings(), StaleAfterFlush(*rig.log, "downstream")) << Joined(rig.log->EntriesOf("downstream"));
}

// GetDuration holds the reader while it asks for the length: a disconnection on another thread
// meanwhile cannot free it under the call. ConnectedTo likewise for the pin it hands out.
TEST(FlushWindow, GetDurationKeepsTheReaderAliveAcrossADisconnection) {
  ParserRig rig;
  SharedLog log = rig.log;
  auto* fresh = new FakeUpstreamPin(log, StreamBytes(4096));
  const std::shared_ptr<HoldPoint> length = fresh->lengthEntry;
  {
    ComRef<FakeUpstreamPin> owner(fresh);
    TypeRecord type(StreamType());
    ASSERT_EQ(S_OK, fresh->Connect(rig.InputFace(), type));
  }
  // Only the connection keeps the source alive now.
  length->HoldAt(1);
  LONGLONG duration = 0;
  Concurrent query([&] { EXPECT_EQ(S_OK, rig.Seeking()->GetDuration(&duration)); });
  ASSERT_TRUE(length->WaitUntilHeld());
  fresh->Disconnect();
  EXPECT_EQ(S_OK, rig.InputFace()->Disconnect());
  length->Release();
  query.Finish("GetDuration");
  EXPECT_EQ(BytesToMediaTime(4096, DefaultPcmFormat()), duration);
}

TEST(FlushWindow, ConnectedToKeepsThePinAliveAcrossADisconnection) {
  ParserRig rig;
  auto* fresh = new FakeUpstreamPin(rig.log, StreamBytes(4096));
  const std::shared_ptr<HoldPoint> addRef = fresh->addRefEntry;
  {
    ComRef<FakeUpstreamPin> owner(fresh);
    TypeRecord type(StreamType());
    ASSERT_EQ(S_OK, fresh->Connect(rig.InputFace(), type));
  }
  addRef->HoldAt(1);
  IPin* peer = nullptr;
  Concurrent query([&] { EXPECT_EQ(S_OK, rig.InputFace()->ConnectedTo(&peer)); });
  ASSERT_TRUE(addRef->WaitUntilHeld());
  Concurrent disconnect([&] {
    fresh->Disconnect();
    EXPECT_EQ(S_OK, rig.InputFace()->Disconnect());
  });
  // With the fault the disconnection frees the pin while its AddRef is held.
  PollUntil([&] { return disconnect.Finished(); }, kTooEarlyWindow);
  addRef->Release();
  query.Finish("ConnectedTo");
  disconnect.Finish("the disconnection");
  ASSERT_NE(nullptr, peer);
  EXPECT_EQ(0u, peer->Release()) << "the reference ConnectedTo handed out was the last one";
}

// A Pause between SetFormat's new record and the graph's reconnection would start a pump with a
// record that the failed reconnection then takes back: the run would play a format that neither
// the connection nor GetFormat names. Such a Pause is refused; the format change goes through.
TEST(FlushWindow, APauseDuringAFormatChangesReconnectionIsRefused) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  rig.ReconnectForReal();
  const WAVEFORMATEX eightBitMono = VelmoraPcmFormat(8000, 8, 1);
  // SetFormat asks downstream whether it takes the new type before the graph reconnects.
  rig.downstream->queryAcceptEntry.HoldAt(1);
  HRESULT changed = E_UNEXPECTED;
  Concurrent setFormat([&] { changed = rig.Settings()->SetFormat(&eightBitMono); });
  ASSERT_TRUE(rig.downstream->queryAcceptEntry.WaitUntilHeld());
  EXPECT_EQ(VFW_E_WRONG_STATE, rig.Base()->Pause());
  EXPECT_EQ(State_Stopped, rig.State());
  rig.downstream->queryAcceptEntry.Release();
  setFormat.Finish("SetFormat");
  EXPECT_EQ(S_OK, changed);

  // Whatever the outcome, a run plays the format that GetFormat and the connection name.
  WAVEFORMATEX current{};
  ASSERT_EQ(S_OK, rig.Settings()->GetFormat(&current));
  const MediaTypeValue connection = rig.downstream->ConnectionType();
  ASSERT_EQ(sizeof(WAVEFORMATEX), connection.format.size());
  EXPECT_EQ(0, std::memcmp(&current, connection.format.data(), sizeof(WAVEFORMATEX)));
  if (rig.State() == State_Stopped) {
    ASSERT_TRUE(SUCCEEDED(rig.Base()->Pause()));
  }
  ASSERT_TRUE(rig.downstream->WaitForSamples(2));
  ASSERT_EQ(S_OK, rig.Base()->Stop());
  const std::vector<ReceivedSample> samples = rig.downstream->Samples();
  EXPECT_EQ(BytesToStampTime(1024, current), samples[1].start) << "the second sample's stamp";
}

// A peer calling back on one of our streaming threads while Stop holds the filter's lock and waits
// for that thread: the call must not wait for the lock. A seek made so is not lost: the next run
// begins where it says.
enum class PeerThread { Delivery, Pump };
enum class PeerAsks { SetPositions, GetSyncSource, FindPin };

struct CallBackCase {
  const char* name;
  PeerThread thread;
  PeerAsks call;
};

class CallBackDuringStop : public testing::TestWithParam<CallBackCase> {};

TEST_P(CallBackDuringStop, NeitherWaitsForTheOther) {
  const CallBackCase& row = GetParam();
  ParserRig::Options options;
  options.stream = StreamBytes(256 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  std::atomic<bool> armed{false};
  std::atomic<bool> entered{false};
  std::atomic<bool> called{false};
  HRESULT answer = E_UNEXPECTED;
  HoldPoint& point = row.thread == PeerThread::Delivery ? rig.downstream->receiveEntry : *rig.upstream->syncReadEntry;
  point.SetAction([&] {
    if (!armed.load() || entered.exchange(true)) return;
    // Called once the stop has begun: downstream has had its BeginFlush, and the lock's holder is
    // on its way to wait for this thread.
    EXPECT_TRUE(rig.log->WaitUntil([&](const std::vector<LoggedCall>& calls) {
      for (const LoggedCall& c : calls) if (c.object == "downstream" && c.method == "BeginFlush") return true;
      return false;
    }));
    if (row.call == PeerAsks::SetPositions) answer = SeekTo(rig, kOneSecond);
    if (row.call == PeerAsks::GetSyncSource) {
      IReferenceClock* clock = reinterpret_cast<IReferenceClock*>(1);
      answer = rig.Base()->GetSyncSource(&clock);
      if (clock != nullptr) clock->Release();
    }
    if (row.call == PeerAsks::FindPin) {
      IPin* pin = nullptr;
      answer = rig.Base()->FindPin(u"Output", &pin);
      if (pin != nullptr) pin->Release();
    }
    called.store(true);
  });
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.downstream->WaitForSamples(2));
  // The streaming thread waits in its call for the stop to begin.
  armed.store(true);
  ASSERT_TRUE(WaitUntil("the streaming thread to enter the peer's call", [&] { return entered.load(); }));
  Concurrent stop([&] { EXPECT_EQ(S_OK, rig.Base()->Stop()); });
  stop.Finish(std::string("Stop with a peer calling ") + row.name);
  point.SetAction(nullptr);
  EXPECT_TRUE(called.load()) << "the peer's call came during the stop";
  EXPECT_EQ(S_OK, answer);
  if (row.call != PeerAsks::SetPositions) return;
  LONGLONG current = 0;
  ASSERT_EQ(S_OK, rig.Seeking()->GetPositions(&current, nullptr));
  EXPECT_EQ(kOneSecond, current);
  // The next run begins at the seek's position: 1 s is byte 176400 of the default format.
  const size_t before = rig.downstream->SampleCount();
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.downstream->WaitForSamples(before + 1));
  ASSERT_EQ(S_OK, rig.Base()->Stop());
  const std::vector<BYTE> swapped = Swapped(options.stream);
  const std::vector<BYTE> expected(swapped.begin() + 176400, swapped.begin() + 176400 + 1024);
  EXPECT_EQ(expected, rig.downstream->Samples()[before].bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CallBackDuringStop,
    testing::Values(CallBackCase{"SetPositionsInReceive", PeerThread::Delivery, PeerAsks::SetPositions},
                    CallBackCase{"GetSyncSourceInReceive", PeerThread::Delivery, PeerAsks::GetSyncSource},
                    CallBackCase{"FindPinInReceive", PeerThread::Delivery, PeerAsks::FindPin},
                    CallBackCase{"SetPositionsInSyncRead", PeerThread::Pump, PeerAsks::SetPositions},
                    CallBackCase{"GetSyncSourceInSyncRead", PeerThread::Pump, PeerAsks::GetSyncSource},
                    CallBackCase{"FindPinInSyncRead", PeerThread::Pump, PeerAsks::FindPin}),
    [](const testing::TestParamInfo<CallBackCase>& info) { return info.param.name; });

// A peer that seeks on one of our streaming threads while nobody else holds the filter's lock: the
// seek is made at once, without the thread waiting for itself, and the stream goes on from there.
struct SeekFromStreamCase {
  const char* name;
  PeerThread thread;
};

class SeekFromAStreamingThread : public testing::TestWithParam<SeekFromStreamCase> {};

TEST_P(SeekFromAStreamingThread, RestartsTheStreamThere) {
  ParserRig::Options options;
  options.stream = StreamBytes(256 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  std::atomic<int> passes{0};
  std::atomic<bool> sought{false};
  HRESULT answer = E_UNEXPECTED;
  HoldPoint& point =
      GetParam().thread == PeerThread::Delivery ? rig.downstream->receiveEntry : *rig.upstream->syncReadEntry;
  point.SetAction([&] {
    if (passes.fetch_add(1) != 3) return;
    answer = SeekTo(rig, kOneSecond);
    sought.store(true);
  });
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  if (!WaitUntil("the seek", [&] { return sought.load(); }))
    EndOnDeadlock(std::string("the seek on the ") + GetParam().name + " thread");
  EXPECT_EQ(S_OK, answer);
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream(1));
  ASSERT_EQ(S_OK, rig.Base()->Stop());
  point.SetAction(nullptr);
  const std::vector<BYTE> swapped = Swapped(options.stream);
  const std::vector<BYTE> expected(swapped.begin() + 176400, swapped.end());
  // From the new segment's first sample on, the last one stamped 0: the sample that downstream was
  // taking in when it sought may be logged after the new segment's notice.
  const std::vector<ReceivedSample> samples = rig.downstream->Samples();
  size_t first = samples.size();
  while (first > 0 && samples[first - 1].start != 0) --first;
  ASSERT_GT(first, 0u);
  EXPECT_EQ(2u, Calls(rig, "NewSegment")) << "the first segment and the seek's";
  std::vector<BYTE> segment;
  for (size_t i = first - 1; i < samples.size(); ++i) segment.insert(segment.end(), samples[i].bytes.begin(), samples[i].bytes.end());
  EXPECT_TRUE(SameBytes(expected, segment, 4)) << "the segment the seek began";
}

INSTANTIATE_TEST_SUITE_P(Rows, SeekFromAStreamingThread,
                         testing::Values(SeekFromStreamCase{"Delivery", PeerThread::Delivery},
                                         SeekFromStreamCase{"Pump", PeerThread::Pump}),
                         [](const testing::TestParamInfo<SeekFromStreamCase>& info) { return info.param.name; });

// The delivery re-sizes its buffers (a flush of its own) while a seek comes: the seek's flush must
// neither overlap the re-size's calls downstream nor lose the new segment's first packets to it.
TEST(FlushWindow, AResizeThatOverlapsASeekLosesNothingOfTheNewSegment) {
  ParserRig::Options options;
  options.stream = StreamBytes(512 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  // Buffers smaller than a piece: the first delivery re-sizes them. Its EndFlush is held.
  rig.outputAllocator->SetCurrentProperties({1, 1000, 1, 0});
  rig.downstream->endFlushEntry.HoldAt(1);
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.downstream->endFlushEntry.WaitUntilHeld());
  const size_t beginsBefore = Calls(rig, "BeginFlush");
  Concurrent seek([&] { EXPECT_EQ(S_OK, SeekTo(rig, kOneSecond)); });
  // With the fault the seek flushes past the held re-size and the pump fills the queue again.
  PollUntil([&] { return rig.Output().Delivery().QueuedCount() >= 9; }, kTooEarlyWindow);
  EXPECT_EQ(beginsBefore, Calls(rig, "BeginFlush")) << "downstream had a BeginFlush while inside EndFlush";
  rig.downstream->endFlushEntry.Release();
  seek.Finish("the seek");
  ASSERT_TRUE(rig.downstream->WaitForSamples(rig.downstream->SampleCount() + 3));
  ASSERT_EQ(S_OK, rig.Base()->Stop());
  const std::vector<BYTE> segment = BytesOfLastSegment(rig);
  const std::vector<BYTE> swapped = Swapped(options.stream);
  ASSERT_GE(segment.size(), 1024u);
  const std::vector<BYTE> expected(swapped.begin() + 176400, swapped.begin() + 176400 + segment.size());
  EXPECT_TRUE(SameBytes(expected, segment, 4)) << "the new segment from the seek's byte 176400 on";
}

// Seeks that a peer makes on one of our streaming threads while the lock's holder waits for that
// thread (a Stop joining it, a graph thread's seek commanding the pump): each answered S_OK, so each
// is made, in the order in which they were made.
struct PeerSeek {
  bool current;  // else the stop
  LONGLONG value;
  DWORD how;
};
enum class Holder { Stop, GraphSeekToTwoSeconds };

struct HandOverCase {
  const char* name;
  PeerThread thread;
  Holder holder;
  std::vector<PeerSeek> seeks;
  LONGLONG expectedCurrent;
  LONGLONG expectedStop;  // the stop the next segment begins with
};

HRESULT MakeSeek(ParserRig& rig, const PeerSeek& seek) {
  LONGLONG value = seek.value;
  return seek.current ? rig.Seeking()->SetPositions(&value, seek.how, nullptr, AM_SEEKING_NoPositioning)
                      : rig.Seeking()->SetPositions(nullptr, AM_SEEKING_NoPositioning, &value, seek.how);
}

void PrintTo(const HandOverCase& row, std::ostream* out) { *out << row.name; }

class SeeksHandedOver : public testing::TestWithParam<HandOverCase> {};

TEST_P(SeeksHandedOver, AreAllMadeInTheirOrder) {
  const HandOverCase& row = GetParam();
  ParserRig::Options options;
  options.stream = StreamBytes(256 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  std::atomic<bool> armed{false};
  std::atomic<bool> entered{false};
  std::atomic<bool> made{false};
  std::vector<HRESULT> answers;
  size_t beginsBefore = 0;
  HoldPoint& point = row.thread == PeerThread::Delivery ? rig.downstream->receiveEntry : *rig.upstream->syncReadEntry;
  point.SetAction([&] {
    if (!armed.load() || entered.exchange(true)) return;
    // Once the holder has begun: downstream has had its BeginFlush, the holder is on its way to
    // wait for this thread.
    EXPECT_TRUE(WaitUntil("the holder's BeginFlush", [&] { return Calls(rig, "BeginFlush") > beginsBefore; }));
    for (const PeerSeek& seek : row.seeks) answers.push_back(MakeSeek(rig, seek));
    made.store(true);
  });
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.downstream->WaitForSamples(2));
  beginsBefore = Calls(rig, "BeginFlush");
  armed.store(true);
  ASSERT_TRUE(WaitUntil("the streaming thread to enter the peer's call", [&] { return entered.load(); }));
  Concurrent holder([&] {
    const HRESULT hr = row.holder == Holder::Stop ? rig.Base()->Stop() : SeekTo(rig, 2 * kOneSecond);
    EXPECT_EQ(S_OK, hr);
  });
  holder.Finish(row.name);
  ASSERT_TRUE(WaitUntil("the peer's seeks", [&] { return made.load(); }));
  point.SetAction(nullptr);
  EXPECT_EQ(std::vector<HRESULT>(row.seeks.size(), S_OK), answers);
  LONGLONG current = -1;
  ASSERT_EQ(S_OK, rig.Seeking()->GetPositions(&current, nullptr));
  EXPECT_EQ(row.expectedCurrent, current);
  EXPECT_EQ(row.expectedCurrent, rig.Filter().Pump().RequestedStart());
  EXPECT_EQ(row.expectedStop, rig.Filter().Pump().RequestedStop());
}

constexpr LONGLONG kHalfSecond = kOneSecond / 2;
const PeerSeek kHalfOn{true, kHalfSecond, AM_SEEKING_RelativePositioning};

INSTANTIATE_TEST_SUITE_P(
    Rows, SeeksHandedOver,
    testing::Values(
        HandOverCase{"TwoRelativeInSyncReadDuringStop", PeerThread::Pump, Holder::Stop, {kHalfOn, kHalfOn}, kOneSecond, 0},
        HandOverCase{"TwoRelativeInReceiveDuringStop", PeerThread::Delivery, Holder::Stop, {kHalfOn, kHalfOn},
                     kOneSecond, 0},
        HandOverCase{"StopThenCurrentInReceiveDuringStop", PeerThread::Delivery, Holder::Stop,
                     {{false, 3 * kOneSecond, AM_SEEKING_AbsolutePositioning},
                      {true, kOneSecond, AM_SEEKING_AbsolutePositioning}},
                     kOneSecond, 3 * kOneSecond},
        HandOverCase{"TwoRelativeInSyncReadDuringAGraphSeek", PeerThread::Pump, Holder::GraphSeekToTwoSeconds,
                     {kHalfOn, kHalfOn}, 3 * kOneSecond, 0},
        HandOverCase{"TwoRelativeInReceiveDuringAGraphSeek", PeerThread::Delivery, Holder::GraphSeekToTwoSeconds,
                     {kHalfOn, kHalfOn}, 3 * kOneSecond, 0}),
    [](const testing::TestParamInfo<HandOverCase>& info) { return info.param.name; });

// How long a seek on a streaming thread may take to come back while the lock's holder is held in a
// peer's call: it hands its seek over and returns, or it never returns at all.
constexpr std::chrono::milliseconds kSeekReturnLimit{10000};

// Both streaming threads seek at once while Stop is inside downstream's BeginFlush: neither waits
// for the lock, and neither seek is lost.
TEST(FlushWindow, TwoStreamingThreadsSeekingDuringAStopsBeginFlushBothReturnAndBothCount) {
  ParserRig::Options options;
  options.stream = StreamBytes(256 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  std::atomic<bool> armed{false}, go{false};
  std::atomic<bool> pumpEntered{false}, deliveryEntered{false};
  std::atomic<int> returned{0};
  HRESULT pumpAnswer = E_UNEXPECTED, deliveryAnswer = E_UNEXPECTED;
  auto seekOnGo = [&](std::atomic<bool>& in, HRESULT& answer) {
    if (in.exchange(true)) return;
    EXPECT_TRUE(WaitUntil("the go", [&] { return go.load(); }));
    answer = MakeSeek(rig, kHalfOn);
    returned.fetch_add(1);
  };
  // The pump stays in a read while packets are queued (so it is not waiting for room in the
  // queue), and the delivery takes one of those into its Receive.
  rig.upstream->syncReadEntry->SetAction([&] {
    if (armed.load() && rig.Output().Delivery().QueuedCount() > 0) seekOnGo(pumpEntered, pumpAnswer);
  });
  rig.downstream->receiveEntry.SetAction([&] {
    if (pumpEntered.load()) seekOnGo(deliveryEntered, deliveryAnswer);
  });
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.downstream->WaitForSamples(2));
  armed.store(true);
  ASSERT_TRUE(WaitUntil("the pump in SyncRead", [&] { return pumpEntered.load(); }));
  ASSERT_TRUE(WaitUntil("the delivery in Receive", [&] { return deliveryEntered.load(); }));
  rig.downstream->beginFlushEntry.HoldAt(1);
  Concurrent stop([&] { EXPECT_EQ(S_OK, rig.Base()->Stop()); });
  ASSERT_TRUE(rig.downstream->beginFlushEntry.WaitUntilHeld());
  go.store(true);
  EXPECT_TRUE(WaitUntil("both seeks to return while Stop is in BeginFlush", [&] { return returned.load() == 2; },
                        kSeekReturnLimit));
  rig.downstream->beginFlushEntry.Release();
  stop.Finish("Stop");
  ASSERT_TRUE(WaitUntil("both seeks", [&] { return returned.load() == 2; }));
  rig.upstream->syncReadEntry->SetAction(nullptr);
  rig.downstream->receiveEntry.SetAction(nullptr);
  EXPECT_EQ(S_OK, pumpAnswer);
  EXPECT_EQ(S_OK, deliveryAnswer);
  LONGLONG current = -1;
  ASSERT_EQ(S_OK, rig.Seeking()->GetPositions(&current, nullptr));
  EXPECT_EQ(kOneSecond, current) << "two relative seeks of half a second each";
}

// A renderer's BeginFlush (and Stop) waits for its Receive under way, and that Receive seeks: the
// seek is handed to the lock's holder inside the flush call, Receive returns, and so the flush does.
enum class RendererHolder { Stop, GraphSeek };
struct RendererCase {
  const char* name;
  RendererHolder holder;
};

void PrintTo(const RendererCase& row, std::ostream* out) { *out << row.name; }

class ARendererWaitingForItsReceive : public testing::TestWithParam<RendererCase> {};

TEST_P(ARendererWaitingForItsReceive, GetsItsFlushAndItsSeekIsMade) {
  ParserRig::Options options;
  options.stream = StreamBytes(256 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  rig.downstream->SetBeginFlushWaitsForReceive(true);
  std::atomic<bool> armed{false}, entered{false}, flushBegun{false}, sought{false};
  HRESULT answer = E_UNEXPECTED;
  rig.downstream->beginFlushEntry.SetAction([&] { flushBegun.store(true); });
  rig.downstream->SetReceiveHook([&] {
    if (!armed.load() || entered.exchange(true)) return;
    EXPECT_TRUE(WaitUntil("the renderer's BeginFlush", [&] { return flushBegun.load(); }));
    answer = SeekTo(rig, kOneSecond);
    sought.store(true);
  });
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.downstream->WaitForSamples(2));
  armed.store(true);
  ASSERT_TRUE(WaitUntil("the delivery in Receive", [&] { return entered.load(); }));
  Concurrent holder([&] {
    const HRESULT hr =
        GetParam().holder == RendererHolder::Stop ? rig.Base()->Stop() : SeekTo(rig, kOneSecond / 10);
    EXPECT_EQ(S_OK, hr);
  });
  holder.Finish(GetParam().name);
  ASSERT_TRUE(WaitUntil("the renderer's seek", [&] { return sought.load(); }));
  EXPECT_EQ(0u, Calls(rig, "BeginFlushGaveUp")) << "BeginFlush waited for its Receive until its limit";
  EXPECT_EQ(S_OK, answer);
  LONGLONG current = -1;
  ASSERT_EQ(S_OK, rig.Seeking()->GetPositions(&current, nullptr));
  EXPECT_EQ(kOneSecond, current);
  if (GetParam().holder == RendererHolder::GraphSeek) {
    // The renderer's seek came after the graph's: the stream plays on from 1 s to its end.
    ASSERT_TRUE(rig.downstream->WaitForEndOfStream(1));
    EXPECT_EQ(kOneSecond, rig.downstream->NewSegments().back().start);
  }
  ASSERT_EQ(S_OK, rig.Base()->Stop());
  rig.downstream->SetReceiveHook(nullptr);
  rig.downstream->beginFlushEntry.SetAction(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, ARendererWaitingForItsReceive,
                         testing::Values(RendererCase{"Stop", RendererHolder::Stop},
                                         RendererCase{"Seek", RendererHolder::GraphSeek}),
                         [](const testing::TestParamInfo<RendererCase>& info) { return info.param.name; });

// The delivery re-sizes its buffers and is inside downstream's EndFlush, holding the flush-call
// lock, when downstream seeks; meanwhile a graph thread's seek holds the filter's lock and waits to
// flush. The peer's seek is handed over, EndFlush returns, and both seeks are made.
TEST(FlushWindow, ASeekInsideTheResizesEndFlushWhileAGraphSeekWaitsToFlushIsHandedOver) {
  ParserRig::Options options;
  options.stream = StreamBytes(512 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  rig.outputAllocator->SetCurrentProperties({1, 1000, 1, 0});
  std::atomic<bool> entered{false}, graphSeekBegun{false}, sought{false};
  HRESULT answer = E_UNEXPECTED;
  rig.downstream->endFlushEntry.SetAction([&] {
    if (entered.exchange(true)) return;
    // The graph's seek has the lock and is on its way to the flush-call lock.
    EXPECT_TRUE(WaitUntil("the graph's seek", [&] { return graphSeekBegun.load(); }));
    EXPECT_TRUE(WaitUntil("the graph's seek to hold the lock", [&] {
      LONGLONG current = 0;
      rig.Seeking()->GetPositions(&current, nullptr);
      return current == kHalfSecond;
    }));
    PollUntil([] { return false; }, kTooEarlyWindow);
    answer = SeekTo(rig, kOneSecond);
    sought.store(true);
  });
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(WaitUntil("the re-size's EndFlush", [&] { return entered.load(); }));
  Concurrent graphSeek([&] {
    graphSeekBegun.store(true);
    EXPECT_EQ(S_OK, SeekTo(rig, kHalfSecond));
  });
  if (!WaitUntil("the seek inside EndFlush", [&] { return sought.load(); }, kSeekReturnLimit)) {
    EndOnDeadlock("the seek inside the re-size's EndFlush");
  }
  graphSeek.Finish("the graph's seek");
  rig.downstream->endFlushEntry.SetAction(nullptr);
  EXPECT_EQ(S_OK, answer);
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream(1));
  ASSERT_EQ(S_OK, rig.Base()->Stop());
  LONGLONG current = -1;
  ASSERT_EQ(S_OK, rig.Seeking()->GetPositions(&current, nullptr));
  EXPECT_EQ(kOneSecond, current);
  EXPECT_EQ(kOneSecond, rig.downstream->NewSegments().back().start);
}

// A flush from upstream on the input, and a seek's flush inside it: the queue stays closed until
// the last of them ends, so nothing of the new segment flows, or is queued to be freed, while
// upstream's flush is open.
TEST(FlushWindow, ASeeksFlushInsideAnUpstreamFlushLeavesItOpen) {
  ParserRig::Options options;
  options.stream = StreamBytes(256 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.downstream->WaitForSamples(2));
  ASSERT_EQ(S_OK, rig.InputFace()->BeginFlush());
  ASSERT_EQ(S_OK, SeekTo(rig, kOneSecond / 10));
  EXPECT_EQ(S_FALSE, rig.Output().Delivery().QueueStatus()) << "upstream's flush is still open";
  const size_t samples = rig.downstream->SampleCount();
  const bool flowed = PollUntil([&] { return rig.downstream->SampleCount() > samples; }, kTooEarlyWindow);
  EXPECT_FALSE(flowed) << "samples reached downstream inside upstream's flush";
  EXPECT_EQ(0u, rig.Output().Delivery().QueuedCount());
  ASSERT_EQ(S_OK, rig.InputFace()->EndFlush());
  EXPECT_EQ(S_OK, rig.Output().Delivery().QueueStatus());
  ASSERT_EQ(S_OK, rig.Base()->Stop());
}

// The run's first delivery is between GetBuffer and its re-size (1000-byte buffers, 1024-byte
// pieces) when a seek begins: the re-size keeps its packet only if no flush made it stale, so the
// first sample downstream is the seek's, byte 176,400 on.
TEST(FlushWindow, ASeekWhileTheFirstDeliveryWaitsToReSizeDropsThatDelivery) {
  ParserRig::Options options;
  options.stream = StreamBytes(512 * 1024);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  rig.outputAllocator->SetCurrentProperties({1, 1000, 1, 0});
  rig.outputAllocator->getBufferEntry.HoldAt(1);
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  ASSERT_TRUE(rig.outputAllocator->getBufferEntry.WaitUntilHeld());
  const size_t beginsBefore = Calls(rig, "BeginFlush");
  Concurrent seek([&] { EXPECT_EQ(S_OK, SeekTo(rig, kOneSecond)); });
  ASSERT_TRUE(WaitUntil("the seek's BeginFlush", [&] { return Calls(rig, "BeginFlush") > beginsBefore; }));
  rig.outputAllocator->getBufferEntry.Release();
  seek.Finish("the seek");
  ASSERT_TRUE(rig.downstream->WaitForSamples(1));
  ASSERT_EQ(S_OK, rig.Base()->Stop());
  const std::vector<BYTE> swapped = Swapped(options.stream);
  const std::vector<BYTE> expected(swapped.begin() + 176400, swapped.begin() + 176400 + 1024);
  EXPECT_EQ(expected, rig.downstream->Samples().at(0).bytes) << "the first sample delivered";
}

// The graph reconnects the output on a thread of its own after ReconnectEx has answered, as the
// platform documents it. A Pause that comes first starts no pump with the new format, which the
// connection does not carry: the change is undone as a failed one, and the graph's late Disconnect
// fails. A Pause after the reconnection plays the new format.
struct LateReconnectionCase {
  const char* name;
  bool reconnectedBeforePause;
};

void PrintTo(const LateReconnectionCase& row, std::ostream* out) { *out << row.name; }

class AReconnectionOnTheGraphsThread : public testing::TestWithParam<LateReconnectionCase> {};

TEST_P(AReconnectionOnTheGraphsThread, NeverLetsAPumpRunAFormatTheConnectionDoesNotCarry) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  IPin* output = rig.OutputFace();
  FakeDownstreamPin* peer = rig.downstream.get();
  // As a graph does: a Disconnect that fails ends the reconnection there.
  rig.graph->SetReconnectAction([output, peer](IPin*, const AM_MEDIA_TYPE* type) -> HRESULT {
    const HRESULT disconnected = output->Disconnect();
    if (FAILED(disconnected)) return disconnected;
    peer->Disconnect();
    return output->Connect(peer, type);
  });
  rig.graph->ReconnectLater();
  rig.graph->scheduledReconnection.HoldAt(1);
  const WAVEFORMATEX eightBitMono = VelmoraPcmFormat(8000, 8, 1);
  EXPECT_EQ(S_OK, rig.Settings()->SetFormat(&eightBitMono));
  ASSERT_TRUE(rig.graph->scheduledReconnection.WaitUntilHeld());
  const bool before = GetParam().reconnectedBeforePause;
  const HRESULT early = before ? rig.graph->FinishScheduledReconnection() : S_OK;
  EXPECT_EQ(S_OK, early) << "the reconnection while stopped";
  ASSERT_TRUE(SUCCEEDED(rig.Base()->Pause()));
  const HRESULT late = before ? VFW_E_NOT_STOPPED : rig.graph->FinishScheduledReconnection();
  EXPECT_EQ(VFW_E_NOT_STOPPED, late) << "the reconnection after the Pause";
  ASSERT_TRUE(rig.downstream->WaitForSamples(2));
  ASSERT_EQ(S_OK, rig.Base()->Stop());

  WAVEFORMATEX current{};
  ASSERT_EQ(S_OK, rig.Settings()->GetFormat(&current));
  const WAVEFORMATEX expected = GetParam().reconnectedBeforePause ? eightBitMono : DefaultPcmFormat();
  EXPECT_EQ(0, std::memcmp(&expected, &current, sizeof current)) << "the format the filter has";
  const MediaTypeValue connection = rig.downstream->ConnectionType();
  ASSERT_EQ(sizeof(WAVEFORMATEX), connection.format.size());
  EXPECT_EQ(0, std::memcmp(&expected, connection.format.data(), sizeof expected)) << "the connection's format";
  EXPECT_EQ(BytesToStampTime(1024, expected), rig.downstream->Samples()[1].start)
      << "the second sample is stamped by the format it was played with";
}

INSTANTIATE_TEST_SUITE_P(Rows, AReconnectionOnTheGraphsThread,
                         testing::Values(LateReconnectionCase{"AfterThePause", false},
                                         LateReconnectionCase{"BeforeThePause", true}),
                         [](const testing::TestParamInfo<LateReconnectionCase>& info) { return info.param.name; });

}  // namespace
}  // namespace fakes
