// A reference clock whose time the test sets; GetTime answers as scripted and is logged, the advise
// methods are not implemented.
#pragma once

#include <atomic>
#include <string>

#include "platform/dshow.h"
#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"

namespace fakes {

// The destructor is private, so the clock must be created with new and is ended by Release, not by
// a scope or an outside delete.
class FakeReferenceClock final : public IReferenceClock {
 public:
  explicit FakeReferenceClock(SharedLog log, std::string object = "clock");
  FakeReferenceClock(const FakeReferenceClock&) = delete;
  FakeReferenceClock& operator=(const FakeReferenceClock&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // A scripted failure writes nothing.
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) override;
  HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT event,
                                       DWORD_PTR* adviseCookie) override;
  HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE semaphore,
                                           DWORD_PTR* adviseCookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR adviseCookie) override;

  AnswerScript getTime;
  // Time stands still between calls to this, and may also be set backwards. REFERENCE_TIME counts
  // 100 ns units, so one second is 10000000.
  void SetTime(REFERENCE_TIME time) { time_.store(time); }
  ULONG RefCount() const { return refs_.Current(); }

 private:
  ~FakeReferenceClock() = default;

  const SharedLog log_;
  const std::string object_;
  FakeRefCount refs_;
  // Atomic rather than guarded by a mutex, so a test can move the time while another thread is in
  // GetTime. It reads 0 until SetTime is called.
  std::atomic<REFERENCE_TIME> time_{0};
};

}  // namespace fakes
