// The multimedia timer's resolution requests (winmm). While a process holds a request for a period
// of N ms, the system's sleeps and timed waits are served at that granularity instead of the
// default scheduler tick (15.6 ms on Windows). Every successful timeBeginPeriod must be balanced
// by a timeEndPeriod with the same period.
#pragma once

#include "platform_types.h"

using MMRESULT = UINT;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;  // the period is out of range, or has no request to end

PLATFORM_IMPORT MMRESULT WINAPI timeBeginPeriod(UINT period);
PLATFORM_IMPORT MMRESULT WINAPI timeEndPeriod(UINT period);
