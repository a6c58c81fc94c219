// The hand-over of the state lock between its holders and the streaming threads: a streaming
// thread never waits behind a holder that may wait for it, work handed to such a holder is run
// before the lock is free, and a streaming thread already waiting behind a holder that waits for
// nobody goes first when a holder that may wait comes.
#include "framework/streaming_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/poll.h"

namespace {

using fakes::kHangTimeout;
using fakes::WaitUntil;

// What a streaming thread hands over: a count of pieces of work, run by the holder.
class CountingOwner final : public StreamingLock::Owner {
 public:
  void RunHandedOver() override {
    while (handedOver.load() > 0) {
      handedOver.fetch_sub(1);
      ran.fetch_add(1);
    }
  }
  bool HasHandedOver() override { return handedOver.load() > 0; }
  std::atomic<int> handedOver{0};
  std::atomic<int> ran{0};
};

class StreamingLockTest : public testing::Test {
 protected:
  CriticalSection section;
  CountingOwner owner;
  StreamingLock lock{owner};
};

TEST_F(StreamingLockTest, WorkHandedToAHolderThatMayWaitIsRunBeforeTheLockIsFree) {
  ASSERT_TRUE(lock.HasEvent());
  std::atomic<bool> handedOver{false};
  {
    StreamingLockGuard held(&section, lock);
    std::thread streaming([&] {
      owner.handedOver.fetch_add(1);
      EXPECT_TRUE(lock.HolderMayWait());
      if (lock.EnterUnlessHolderMayWait(&section)) {
        section.Leave();
        ADD_FAILURE() << "it entered past a holder that may wait";
      }
      handedOver = true;
    });
    streaming.join();
    EXPECT_EQ(0, owner.ran.load());
  }
  EXPECT_TRUE(handedOver.load());
  EXPECT_EQ(1, owner.ran.load()) << "run as the holder let the lock go";
  EXPECT_FALSE(lock.HolderMayWait());
}

// A holder that waits for nobody has the lock; a streaming thread waits behind it; then a holder
// that will wait for that streaming thread comes. It must let the streaming thread go first: were
// it to take the lock and wait, neither would ever go on.
TEST_F(StreamingLockTest, AStreamingThreadWaitingBehindAPlainHolderGoesBeforeAHolderThatMayWait) {
  std::promise<void> leavePlain;
  std::atomic<bool> plainHolds{false};
  std::thread plain([&] {
    section.Enter();
    plainHolds = true;
    leavePlain.get_future().wait();
    section.Leave();
  });
  ASSERT_TRUE(WaitUntil("the plain holder", [&] { return plainHolds.load(); }));

  std::atomic<bool> streamingEntered{false};
  std::thread streaming([&] {
    if (lock.EnterUnlessHolderMayWait(&section)) {
      streamingEntered = true;
      section.Leave();
    }
  });
  ASSERT_TRUE(WaitUntil("the streaming thread to wait", [&] { return lock.StreamingThreadWaiting(); }));

  std::atomic<bool> waitedForIt{false};
  std::thread holder([&] {
    StreamingLockGuard held(&section, lock);
    // It waits for the streaming thread, as a Stop joins it.
    waitedForIt = WaitUntil("the streaming thread to have had the lock", [&] { return streamingEntered.load(); },
                            std::chrono::milliseconds(10000));
  });
  ASSERT_TRUE(WaitUntil("the holder to mark itself", [&] { return lock.HolderMayWait(); }));
  leavePlain.set_value();
  holder.join();
  streaming.join();
  plain.join();
  EXPECT_TRUE(streamingEntered.load());
  EXPECT_TRUE(waitedForIt.load()) << "the holder took the lock before the streaming thread waiting for it";
}

}  // namespace
