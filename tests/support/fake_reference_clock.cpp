/*
 * Gives code under test a clock it can read but not be woken by: GetTime returns the time the test
 * last stored, and the advise calls answer E_NOTIMPL. Each IReferenceClock call is logged first,
 * so failed ones are visible as well. Release deletes the object with its last reference.
 */
#include "tests/support/fake_reference_clock.h"

namespace fakes {

FakeReferenceClock::FakeReferenceClock(SharedLog log, std::string object)
    : log_(std::move(log)), object_(std::move(object)) {}

HRESULT FakeReferenceClock::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IReferenceClock) {
    *object = static_cast<IReferenceClock*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeReferenceClock::AddRef() { return refs_.Add(); }

ULONG FakeReferenceClock::Release() {
  ULONG count = refs_.Drop();
  if (count == 0) delete this;
  return count;
}

HRESULT FakeReferenceClock::GetTime(REFERENCE_TIME* time) {
  log_->Record(object_, "GetTime");
  // The script goes before the null check, and its success code is returned unchanged: a scripted
  // S_FALSE still delivers the time.
  HRESULT hr = getTime.Take();
  if (FAILED(hr)) return hr;
  if (time == nullptr) return E_POINTER;
  *time = time_.load();
  return hr;
}

HRESULT FakeReferenceClock::AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) {
  log_->Record(object_, "AdviseTime");
  return E_NOTIMPL;
}

HRESULT FakeReferenceClock::AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) {
  log_->Record(object_, "AdvisePeriodic");
  return E_NOTIMPL;
}

HRESULT FakeReferenceClock::Unadvise(DWORD_PTR) {
  log_->Record(object_, "Unadvise");
  return E_NOTIMPL;
}

}  // namespace fakes
