// A thousand state changes with seeks between them: every Stop leaves neither a pump nor a delivery
// thread, every flush passed downstream is ended, and (natively, through the hosted counts) no
// thread, event or lock is left when the filter goes.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/parser_rig.h"
#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace fakes {
namespace {

TEST(PcmFilterCyclesTest, AThousandPauseRunSeekStopCyclesLeaveNothingBehind) {
#if !PLATFORM_IS_WIN32
  const hosted::ObjectCounts before = hosted::CurrentCounts();
#endif
  {
    ParserRig::Options options;
    options.stream = StreamBytes(8192);
    ParserRig rig(options);
    ASSERT_EQ(S_OK, rig.ConnectBoth());
    std::mt19937 random(5);
    std::uniform_int_distribution<LONGLONG> position(0, 500000);
    for (int cycle = 0; cycle < 1000; ++cycle) {
      ASSERT_EQ(S_OK, rig.Base()->Pause()) << cycle;
      if (cycle % 2 == 0) {
        ASSERT_EQ(S_OK, rig.Base()->Run(0)) << cycle;
      }
      LONGLONG current = position(random);
      ASSERT_EQ(S_OK, rig.Seeking()->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, 0)) << cycle;
      if (cycle % 3 == 0) {
        ASSERT_EQ(S_OK, rig.Base()->Pause()) << cycle;  // from running back to paused
      }
      ASSERT_EQ(S_OK, rig.Base()->Stop()) << cycle;
      ASSERT_FALSE(rig.Filter().Pump().HasThread()) << cycle;
      ASSERT_FALSE(rig.Output().Delivery().HasThread()) << cycle;
    }
    EXPECT_FALSE(rig.downstream->IsFlushing());
    EXPECT_EQ(rig.log->Count("downstream", "BeginFlush"), rig.log->Count("downstream", "EndFlush"));
    EXPECT_FALSE(rig.outputAllocator->IsCommitted());
    EXPECT_EQ(0, rig.outputAllocator->OutstandingSamples());
  }
#if !PLATFORM_IS_WIN32
  ASSERT_TRUE(hosted::WaitForThreadsToFinish());
  EXPECT_EQ(before, hosted::CurrentCounts());
#endif
}

}  // namespace
}  // namespace fakes
