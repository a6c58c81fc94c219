// Hosted multimedia timer requests: no timer changes, only the bookkeeping Windows keeps, so that
// tests can prove every request is ended once. A period of 0 and an end without a request are
// refused with TIMERR_NOCANDO, as on Windows.
#include <map>

#include "platform/hosted/hosted_faults.h"
#include "platform/hosted/hosted_mutex.h"
#include "platform/multimedia_timer.h"

namespace {
hosted::HostedMutex timerMutex;
std::map<UINT, int64_t> outstanding GUARDED_BY(timerMutex);  // by period
uint64_t unmatchedEnds GUARDED_BY(timerMutex) = 0;
}  // namespace

namespace hosted {
int64_t OutstandingTimerPeriods() {
  hosted::HostedLock lock(timerMutex);
  int64_t total = 0;
  for (const auto& period : outstanding) total += period.second;
  return total;
}

int64_t OutstandingTimerPeriods(uint32_t period) {
  hosted::HostedLock lock(timerMutex);
  auto it = outstanding.find(period);
  return it == outstanding.end() ? 0 : it->second;
}

uint64_t UnmatchedTimerPeriodEnds() {
  hosted::HostedLock lock(timerMutex);
  return unmatchedEnds;
}
}  // namespace hosted

extern "C" {

MMRESULT WINAPI timeBeginPeriod(UINT period) {
  if (period == 0) return TIMERR_NOCANDO;
  if (!hosted::PermitCall(hosted::Fault::TimerPeriod, __builtin_return_address(0))) return TIMERR_NOCANDO;
  hosted::HostedLock lock(timerMutex);
  ++outstanding[period];
  return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT period) {
  hosted::HostedLock lock(timerMutex);
  auto it = outstanding.find(period);
  if (it == outstanding.end() || it->second == 0) {
    ++unmatchedEnds;
    return TIMERR_NOCANDO;
  }
  if (--it->second == 0) outstanding.erase(it);
  return TIMERR_NOERROR;
}

}  // extern "C"
