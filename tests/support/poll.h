// The one way a test waits for a state that no call announces: it polls. Shared by the tests over
// the fakes and by the Windows clients of tests/graph (it needs nothing of the module or the SDK).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace fakes {

// How long a test waits for another thread before it calls the wait a hang. Never a timing check:
// under ThreadSanitizer, on a busy machine, a 1 MiB stream against a polling thread takes ten seconds.
// Half the unit label's time-out (cmake/Testing.cmake): a hung wait fails with what it waited
// for, in its own case, instead of the program being stopped at the time-out with the wait silent.
constexpr std::chrono::seconds kHangTimeout{30};

// Polls `done` every millisecond until it holds; false when it still does not after `timeout`.
template <class Condition>
bool PollUntil(Condition done, std::chrono::milliseconds timeout = kHangTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Polls like PollUntil, for an assertion: a failure says what was waited for, for how long, and how
// far it got (`progress()`, the state last seen: anything a stream takes, such as a count).
template <class Condition, class Progress>
testing::AssertionResult WaitUntil(const std::string& what, Condition done, Progress progress,
                                   std::chrono::milliseconds timeout = kHangTimeout) {
  if (PollUntil(done, timeout)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "waited " << timeout.count() << " ms for " << what << "; " << progress();
}
// The same for a state that comes at once or not at all: a failure says that it never came.
template <class Condition>
testing::AssertionResult WaitUntil(const std::string& what, Condition done,
                                   std::chrono::milliseconds timeout = kHangTimeout) {
  return WaitUntil(what, done, [] { return "it never came"; }, timeout);
}

// Polls `value` until it has answered the same for `quiet` on end, and answers that value; the last
// value seen when that does not happen within `timeout`. For a count that settles by itself (the
// threads of a released graph leave a little after they return) before it becomes a baseline.
template <class Value>
auto SettledValue(Value value, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout = kHangTimeout) {
  auto last = value();
  auto since = std::chrono::steady_clock::now();
  const auto deadline = since + timeout;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now - since >= quiet || now > deadline) return last;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto current = value();
    if (current != last) {
      last = current;
      since = std::chrono::steady_clock::now();
    }
  }
}

}  // namespace fakes
