// The 1 ms timer resolution the parser asks for while its threads run: one request from a
// successful Pause out of the stopped state, ended by every way out of it, and nothing at all when
// the system refuses it. Native only: the hosted platform keeps the book of requests.
#include <gtest/gtest.h>

#include <functional>

#include "filter/timer_resolution_request.h"
#include "platform/hosted/hosted_platform.h"
#include "tests/support/parser_rig.h"

namespace fakes {
namespace {

int64_t OneMillisecondRequests() { return hosted::OutstandingTimerPeriods(1); }

TEST(TimerResolutionRequestTest, HoldsOneRequestForOneMillisecondUntilEnded) {
  {
    TimerResolutionRequest request;
    request.Begin();
    request.Begin();
    EXPECT_TRUE(request.IsHeld());
    EXPECT_EQ(1, OneMillisecondRequests());
    EXPECT_EQ(1, hosted::OutstandingTimerPeriods()) << "no request of another period";
    request.End();
    request.End();
    EXPECT_EQ(0, OneMillisecondRequests());
    request.Begin();
    EXPECT_EQ(1, OneMillisecondRequests());
  }
  EXPECT_EQ(0, OneMillisecondRequests()) << "the owner's end gives the request back";
  EXPECT_EQ(0u, hosted::UnmatchedTimerPeriodEnds());
}

TEST(TimerResolutionRequestTest, ARefusedRequestLeavesNothingToEnd) {
  TimerResolutionRequest request;
  hosted::FailNth(hosted::Fault::TimerPeriod, 1);
  request.Begin();
  EXPECT_FALSE(request.IsHeld());
  request.End();
  EXPECT_EQ(0, OneMillisecondRequests());
  EXPECT_EQ(0u, hosted::UnmatchedTimerPeriodEnds()) << "an end without a granted request";
}

// Every way the parser leaves a running state. `enter` brings it there (or tries to); `leave` is the
// way out. `heldInside` says whether the request is held in between.
struct WayOut {
  const char* name;
  std::function<void(ParserRig&)> enter;
  bool heldInside;
  std::function<void(ParserRig&)> leave;
};

void Stop(ParserRig& rig) { EXPECT_EQ(S_OK, rig.Base()->Stop()); }

// A graph torn down without Stop: the peers let go of the pins, the graph of the filter, and the
// last reference goes.
void ReleaseWithoutStop(ParserRig& rig) {
  rig.downstream->Disconnect();
  rig.upstream->Disconnect();
  rig.Filter().JoinFilterGraph(nullptr, nullptr);
  EXPECT_EQ(0u, rig.ReleaseFilter());
}

const WayOut kWaysOut[] = {
    {"Stop while paused", [](ParserRig& rig) { ASSERT_EQ(S_OK, rig.Base()->Pause()); }, true, Stop},
    {"Stop while running", [](ParserRig& rig) { ASSERT_EQ(S_OK, rig.Base()->Run(0)); }, true, Stop},
    {"Pause from running, then Stop",
     [](ParserRig& rig) {
       ASSERT_EQ(S_OK, rig.Base()->Pause());
       ASSERT_EQ(S_OK, rig.Base()->Run(0));
       ASSERT_EQ(S_OK, rig.Base()->Pause());
     },
     true, Stop},
    {"Stop twice", [](ParserRig& rig) { ASSERT_EQ(S_OK, rig.Base()->Run(0)); }, true,
     [](ParserRig& rig) {
       Stop(rig);
       Stop(rig);
     }},
    {"release while running, without Stop", [](ParserRig& rig) { ASSERT_EQ(S_OK, rig.Base()->Run(0)); }, true,
     ReleaseWithoutStop},
    {"release while paused, without Stop", [](ParserRig& rig) { ASSERT_EQ(S_OK, rig.Base()->Pause()); }, true,
     ReleaseWithoutStop},
    // The first thread the Pause starts is the delivery thread, the second the pump.
    {"a Pause refused its delivery thread",
     [](ParserRig& rig) {
       hosted::FailNth(hosted::Fault::ThreadCreation, 1);
       EXPECT_TRUE(FAILED(rig.Base()->Pause()));
     },
     false, Stop},
    {"a Pause refused its pump thread",
     [](ParserRig& rig) {
       hosted::FailNth(hosted::Fault::ThreadCreation, 2);
       EXPECT_EQ(E_OUTOFMEMORY, rig.Base()->Pause());
     },
     false, Stop},
    {"a Run whose Pause was refused a thread, then release",
     [](ParserRig& rig) {
       hosted::FailNth(hosted::Fault::ThreadCreation, 2);
       EXPECT_TRUE(FAILED(rig.Base()->Run(0)));
     },
     false, ReleaseWithoutStop},
};

TEST(TimerResolutionRequestTest, EveryWayOutOfARunningStateEndsTheRequest) {
  for (const WayOut& way : kWaysOut) {
    SCOPED_TRACE(way.name);
    const uint64_t unmatchedBefore = hosted::UnmatchedTimerPeriodEnds();
    {
      ParserRig rig;
      ASSERT_EQ(S_OK, rig.ConnectBoth());
      ASSERT_EQ(0, OneMillisecondRequests());
      way.enter(rig);
      hosted::ResetFaults();
      EXPECT_EQ(way.heldInside ? 1 : 0, OneMillisecondRequests());
      way.leave(rig);
      EXPECT_EQ(0, OneMillisecondRequests());
    }
    EXPECT_EQ(0, OneMillisecondRequests()) << "after the rig's own teardown";
    EXPECT_EQ(unmatchedBefore, hosted::UnmatchedTimerPeriodEnds());
  }
}

TEST(TimerResolutionRequestTest, CyclesOfPauseRunAndStopKeepTheRequestsBalanced) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  for (int cycle = 0; cycle < 200; ++cycle) {
    ASSERT_EQ(S_OK, rig.Base()->Pause()) << cycle;
    if (cycle % 2 == 0) {
      ASSERT_EQ(S_OK, rig.Base()->Run(cycle)) << cycle;
    }
    ASSERT_EQ(1, OneMillisecondRequests()) << cycle;
    ASSERT_EQ(S_OK, rig.Base()->Stop()) << cycle;
    ASSERT_EQ(0, OneMillisecondRequests()) << cycle;
  }
  EXPECT_EQ(0u, hosted::UnmatchedTimerPeriodEnds());
}

// Without the finer timer the threads poll at whatever the system gives: the stream still plays
// whole, and nothing is left to end.
TEST(TimerResolutionRequestTest, ARefusedRequestChangesNothingElse) {
  ParserRig::Options options;
  options.stream = StreamBytes(5000);
  ParserRig rig(options);
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  hosted::FailNth(hosted::Fault::TimerPeriod, 1);
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  EXPECT_EQ(0, OneMillisecondRequests());
  ASSERT_TRUE(rig.downstream->WaitForEndOfStream(1));
  std::vector<BYTE> delivered;
  for (const ReceivedSample& sample : rig.downstream->Samples())
    delivered.insert(delivered.end(), sample.bytes.begin(), sample.bytes.end());
  EXPECT_EQ(Swapped(options.stream), delivered);
  ASSERT_EQ(S_OK, rig.Base()->Stop());
  EXPECT_EQ(0u, hosted::UnmatchedTimerPeriodEnds());
}

}  // namespace
}  // namespace fakes
