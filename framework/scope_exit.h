// Runs a clean-up when the scope ends, on every way out of it, unless it was dismissed first: for a
// resource that is handed on at the end of a function with several early returns, so that each of
// them frees it without saying so.
#pragma once

#include <utility>

template <class CleanUp>
class ScopeExit {
 public:
  explicit ScopeExit(CleanUp cleanUp) : cleanUp(std::move(cleanUp)) {}
  ~ScopeExit() {
    if (armed) cleanUp();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  // The resource has been handed on: nothing is cleaned up.
  void Dismiss() { armed = false; }

 private:
  CleanUp cleanUp;
  bool armed = true;
};
