#include "filter/timer_resolution_request.h"

#include "platform/multimedia_timer.h"

namespace {
constexpr UINT kPeriodMs = 1;  // the sleeps of the pump and the delivery thread
}  // namespace

void TimerResolutionRequest::Begin() {
  if (held) return;
  held = timeBeginPeriod(kPeriodMs) == TIMERR_NOERROR;
}

void TimerResolutionRequest::End() {
  if (!held) return;
  held = false;
  timeEndPeriod(kPeriodMs);
}
