// The hosted events release exactly the waiters that the system's release: a manual-reset set
// every thread waiting at that moment, a reset right after it notwithstanding; an auto-reset set
// one waiting thread, or the next to wait when none does. The waiters are in their waits (the
// layer counts them) before the event is set, so no case depends on the scheduler.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosted/hosted_platform.h"
#include "platform/kernel.h"
#include "tests/support/poll.h"

namespace {

using fakes::kHangTimeout;
using fakes::WaitUntil;

// How long a waiter that the set released may take to come back; one that was not released never does.
constexpr std::chrono::milliseconds kReleaseLimit{10000};

class Waiters {
 public:
  Waiters(HANDLE event, int count) : event_(event) {
    for (int i = 0; i < count; ++i) {
      waits_.push_back(std::async(std::launch::async, [this] {
        const DWORD answer = WaitForSingleObject(event_, INFINITE);
        returned_.fetch_add(1);
        return answer;
      }));
    }
  }
  // Ends the waits still under way, so that no thread outlives the test.
  ~Waiters() {
    while (returned_.load() < static_cast<int>(waits_.size())) {
      SetEvent(event_);
      std::this_thread::yield();
    }
  }
  testing::AssertionResult AllWaiting() const {
    return WaitUntil("the waiters to wait", [&] { return hosted::WaitingThreads(event_) == waits_.size(); },
                     [&] { return std::to_string(hosted::WaitingThreads(event_)) + " waiting"; });
  }
  testing::AssertionResult Returned(int count) const {
    return WaitUntil(std::to_string(count) + " waiters to return", [&] { return returned_.load() >= count; },
                     [&] { return std::to_string(returned_.load()) + " returned"; }, kReleaseLimit);
  }
  int ReturnedCount() const { return returned_.load(); }

 private:
  HANDLE event_;
  std::atomic<int> returned_{0};
  std::vector<std::future<DWORD>> waits_;
};

TEST(HostedEvents, AManualResetSetReleasesEveryWaiterEvenWhenResetAtOnce) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, event);
  {
    Waiters waiters(event, 3);
    ASSERT_TRUE(waiters.AllWaiting());
    SetEvent(event);
    ResetEvent(event);
    EXPECT_TRUE(waiters.Returned(3)) << "a thread waiting at the set stayed in its wait";
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0)) << "reset after the set";
  }
  CloseHandle(event);
}

TEST(HostedEvents, AnAutoResetSetReleasesOneWaiterAndEachSetOneMore) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(nullptr, event);
  {
    Waiters waiters(event, 3);
    ASSERT_TRUE(waiters.AllWaiting());
    SetEvent(event);
    ASSERT_TRUE(waiters.Returned(1));
    ASSERT_TRUE(WaitUntil("the other two to be waiting", [&] { return hosted::WaitingThreads(event) == 2; }));
    EXPECT_EQ(1, waiters.ReturnedCount()) << "one set released more than one waiter";
    // Two sets at once, two threads waiting: each set releases one of them.
    SetEvent(event);
    SetEvent(event);
    EXPECT_TRUE(waiters.Returned(3)) << "two sets released fewer than two waiters";
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0)) << "the sets were all taken";
  }
  CloseHandle(event);
}

TEST(HostedEvents, AnAutoResetSetWithNoWaiterStaysForTheNextOnly) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(nullptr, event);
  SetEvent(event);
  SetEvent(event);
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(event, 0));
  EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(event, 0));
  CloseHandle(event);
}

}  // namespace
