/*
 * Walks a filter's pins by index against a snapshot of the filter's pin version and pin count.
 * When the version has moved on, Next takes a new snapshot, while Skip and Clone answer
 * VFW_E_ENUM_OUT_OF_SYNC until Next or Reset has taken one. The list of pins handed out outlives a
 * snapshot and is emptied by Reset.
 */
#include "framework/pin_enumerator.h"

#include "framework/com_ref.h"
#include "framework/filter_base.h"
#include "framework/pin_base.h"
#include "platform/heap.h"

PinEnumerator::PinEnumerator(FilterBase* enumerated, const PinEnumerator* source) {
  filter.copy_from(enumerated);
  if (source == nullptr) {
    version = filter->PinVersion();
    pinTotal = filter->PinCount();
    return;
  }
  position = source->position;
  pinTotal = source->pinTotal;
  version = source->version;
  // A failed append shows only as a shorter list, which Clone detects by comparing the counts.
  pinsHandedOut.AppendAll(source->pinsHandedOut);
}

PinEnumerator::~PinEnumerator() = default;

HRESULT PinEnumerator::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IEnumPins || iid == IID_IUnknown) {
    *object = static_cast<IEnumPins*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG PinEnumerator::AddRef() { return static_cast<ULONG>(enumRefCount.fetch_add(1, std::memory_order_relaxed) + 1); }

ULONG PinEnumerator::Release() {
  // The local count is what is returned, since the members are gone after the delete.
  const LONG count = enumRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

bool PinEnumerator::InStep() const { return filter->PinVersion() == version; }

void PinEnumerator::TakeSnapshot() {
  // The version is read before the count, so a change between the two reads leaves an old version
  // and the next InStep fails.
  version = filter->PinVersion();
  pinTotal = filter->PinCount();
  position = 0;
}

HRESULT PinEnumerator::Next(ULONG count, IPin** pins, ULONG* fetched) {
  if (pins == nullptr) return E_POINTER;
  if (fetched != nullptr) {
    *fetched = 0;
  } else if (count > 1) {
    return E_INVALIDARG;
  }
  // Pins already handed out are remembered across the new snapshot, so none comes twice.
  if (!InStep()) TakeSnapshot();
  // An upper bound: with pins A and B, A handed out and a new snapshot, a request for 2 passes
  // over A, delivers B and ends at pinTotal with S_FALSE.
  LONG wanted = pinTotal - position;
  if (static_cast<LONG>(count) < wanted) wanted = static_cast<LONG>(count);
  if (wanted == 0) return S_FALSE;
  ULONG taken = 0;
  while (position != pinTotal) {
    PinBase* pin = filter->PinAt(position);
    ++position;
    if (pin == nullptr) return VFW_E_ENUM_OUT_OF_SYNC;
    if (pinsHandedOut.Find(pin) == nullptr) {
      IPin* face = pin->PinFace();
      // This reference belongs to the caller; the list keeps the bare pointer for comparison only.
      face->AddRef();
      pins[taken++] = face;
      pinsHandedOut.AddTail(pin);
      --wanted;
    }
    if (wanted == 0) break;
  }
  if (fetched != nullptr) *fetched = taken;
  return taken == count ? S_OK : S_FALSE;
}

HRESULT PinEnumerator::Skip(ULONG count) {
  if (!InStep()) return VFW_E_ENUM_OUT_OF_SYNC;
  // With 3 pins and position 1, Skip(2) moves to the end, while Skip(3) answers S_FALSE and moves
  // nothing. Skipped pins are not recorded as handed out.
  if (count > static_cast<ULONG>(pinTotal - position)) return S_FALSE;
  position += static_cast<LONG>(count);
  return S_OK;
}

HRESULT PinEnumerator::Reset() {
  TakeSnapshot();
  pinsHandedOut.RemoveAll();
  return S_OK;
}

HRESULT PinEnumerator::Clone(IEnumPins** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  if (!InStep()) return VFW_E_ENUM_OUT_OF_SYNC;
  ComRef<PinEnumerator> clone(NewObject<PinEnumerator>(filter.get(), this));
  if (clone == nullptr) return E_OUTOFMEMORY;
  // A clone that lost part of the handed-out list could hand those pins out again.
  if (clone->pinsHandedOut.Count() != pinsHandedOut.Count()) return E_OUTOFMEMORY;
  *enumerator = clone.detach();
  return S_OK;
}
