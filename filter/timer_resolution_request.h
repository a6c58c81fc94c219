// Owner of the process's request for a 1 ms timer resolution. The pump and the delivery thread poll
// with 1 ms sleeps; without the request a sleep on Windows lasts a whole scheduler tick (15.6 ms
// unless some process asked for less), which caps delivery below what the larger formats need in
// real time and stretches every seek. The filter holds the request while its threads run, from a
// successful Pause out of the stopped state until Stop. A refused request changes nothing else:
// the threads then poll at whatever resolution the system gives.
#pragma once

class TimerResolutionRequest {
 public:
  TimerResolutionRequest() = default;
  ~TimerResolutionRequest() { End(); }
  TimerResolutionRequest(const TimerResolutionRequest&) = delete;
  TimerResolutionRequest& operator=(const TimerResolutionRequest&) = delete;

  // Asks for the 1 ms period, unless this owner holds it already.
  void Begin();
  // Gives back the period this owner holds; nothing when it holds none.
  void End();
  bool IsHeld() const { return held; }

 private:
  // Whether the system granted the request that End must balance. The filter changes it under
  // its filter lock (Pause, Stop); the destructor runs when no other thread can reach the filter.
  bool held = false;
};
