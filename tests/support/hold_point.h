// A point in a fake where a chosen thread stops until the test lets it go, so that a test puts the
// threads of a race exactly in its window instead of hoping the scheduler does. A fake calls Pass()
// where the point is (typically on entry to one of its methods); the test arms the point for the
// Nth thread to arrive, waits until that thread is held, does what the window is for, and releases
// it. A point can also run an action on every arriving thread, as a peer that calls back.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace fakes {

class HoldPoint {
 public:
  HoldPoint() = default;
  HoldPoint(const HoldPoint&) = delete;
  HoldPoint& operator=(const HoldPoint&) = delete;

  // The `arrival`-th thread to pass from now on (1-based) stops here until Release.
  void HoldAt(size_t arrival = 1);
  // Runs `action` on every thread that passes from now on, before any hold; null removes it.
  void SetAction(std::function<void()> action);

  // The fake's side: runs the action, then stops if this arrival is the armed one. A hold that the
  // test never releases gives up after kHangTimeout, so a broken test fails instead of hanging.
  void Pass();

  // Waits until the armed thread is held; a failure after kHangTimeout says how far it came.
  testing::AssertionResult WaitUntilHeld() const;
  // Lets the held thread go (also when it has not arrived yet: it then passes without stopping).
  void Release();
  bool Held() const;
  // How many threads have passed (or are held) since construction.
  size_t Arrivals() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::function<void()> action_;
  size_t arrivals_ = 0;
  size_t holdAt_ = 0;  // the arrival number to hold; 0 for none
  bool held_ = false;
  bool released_ = false;
};

}  // namespace fakes
