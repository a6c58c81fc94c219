// Entry point of every unit test program. In the native build each test must leave the hosted
// platform as it found it: no event, thread, lock, task-memory block or timer resolution request
// may outlive a test.
#include <gtest/gtest.h>

#include "platform/platform_types.h"

#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"

namespace {
class HostedObjectLeakCheck : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    hosted::ResetFaults();
    before = hosted::CurrentCounts();
  }
  void OnTestEnd(const testing::TestInfo&) override {
    hosted::ResetFaults();
    ASSERT_TRUE(hosted::WaitForThreadsToFinish()) << "a thread started by the test is still running";
    const hosted::ObjectCounts after = hosted::CurrentCounts();
    EXPECT_EQ(before.events, after.events) << "events leaked";
    EXPECT_EQ(before.threadHandles, after.threadHandles) << "thread handles leaked";
    EXPECT_EQ(before.runningThreads, after.runningThreads) << "threads still running";
    EXPECT_EQ(before.criticalSections, after.criticalSections) << "critical sections leaked";
    EXPECT_EQ(before.taskBlocks, after.taskBlocks) << "task memory leaked";
    EXPECT_EQ(before.timerPeriods, after.timerPeriods) << "timer resolution requests not ended";
  }
  hosted::ObjectCounts before;
};
}  // namespace
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#if !PLATFORM_IS_WIN32
  testing::UnitTest::GetInstance()->listeners().Append(new HostedObjectLeakCheck);
#endif
  return RUN_ALL_TESTS();
}
