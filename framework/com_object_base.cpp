#include "framework/com_object_base.h"

namespace {
// Counts are reported as at least 1 while the object lives; the value is only advisory.
ULONG ReportedCount(LONG count) {
  const ULONG value = static_cast<ULONG>(count);
  return value > 1 ? value : 1;
}
}  // namespace

ComObjectBase::ComObjectBase(IUnknown* outer)
    : innerUnknown(*this), ownerUnknown(outer != nullptr ? outer : &innerUnknown) {}

ComObjectBase::~ComObjectBase() = default;

HRESULT ComObjectBase::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown) return HandOutInterface(NonDelegatingUnknown(), object);
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG ComObjectBase::InnerAddRef() {
  return ReportedCount(refCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

ULONG ComObjectBase::InnerRelease() {
  // The count this release left, never read again: once it is down, another thread's last release
  // may already have freed the object.
  const LONG left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left != 0) return ReportedCount(left);
  // Held at 1 while the destructor runs, so that a reference the destructor takes and drops through
  // a face cannot start a second destruction.
  refCount.store(1, std::memory_order_relaxed);
  delete this;
  return 0;
}

HRESULT ComObjectBase::HandOutInterface(IUnknown* pointer, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = pointer;
  pointer->AddRef();
  return S_OK;
}
