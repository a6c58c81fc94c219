/*
 * Stops a chosen thread by counting arrivals under one mutex, with one condition variable
 * signalling both ways: the passing thread reports that it is held, and the test reports that it
 * may go. A test arms the point, waits for the hold, acts, then releases.
 */
#include "tests/support/hold_point.h"

#include "tests/support/call_log.h"

namespace fakes {

// Counts from the arrivals so far: after 3 of them, HoldAt(2) arms arrival 5. Clearing released_
// cancels an earlier Release, which would otherwise let the armed thread through.
void HoldPoint::HoldAt(size_t arrival) {
  std::lock_guard<std::mutex> lock(mutex_);
  holdAt_ = arrivals_ + arrival;
  released_ = false;
}

void HoldPoint::SetAction(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  action_ = std::move(action);
}

void HoldPoint::Pass() {
  std::function<void()> action;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    action = action_;
  }
  // Outside the lock: the action calls into the code under test, which may pass here again.
  if (action) action();
  std::unique_lock<std::mutex> lock(mutex_);
  const size_t arrival = ++arrivals_;
  if (arrival != holdAt_ || released_) return;
  held_ = true;
  changed_.notify_all();
  changed_.wait_for(lock, kHangTimeout, [&] { return released_; });
  held_ = false;
  // Disarms the point on a timeout as well as on a release.
  holdAt_ = 0;
  changed_.notify_all();
}

testing::AssertionResult HoldPoint::WaitUntilHeld() const {
  std::unique_lock<std::mutex> lock(mutex_);
  if (changed_.wait_for(lock, kHangTimeout, [&] { return held_; })) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "waited " << kHangTimeout.count() << " s for arrival " << holdAt_
                                     << " to be held at the point; " << arrivals_ << " passed";
}

void HoldPoint::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

bool HoldPoint::Held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

size_t HoldPoint::Arrivals() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return arrivals_;
}

}  // namespace fakes
