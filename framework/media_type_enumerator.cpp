/*
 * Walks a pin's media types by index, asking the pin for each one when it is needed instead of
 * keeping a list. The version read at the start is compared again by Next, Skip and Clone, which
 * refuse to work once the pin reports another; Reset rewinds and takes the new version. Next
 * builds each type in a local MediaType, then moves its contents into the task-memory record the
 * caller gets.
 */
#include "framework/media_type_enumerator.h"

#include <cstdint>

#include "framework/media_type.h"
#include "framework/pin_base.h"
#include "platform/heap.h"

MediaTypeEnumerator::MediaTypeEnumerator(PinBase* enumerated, const MediaTypeEnumerator* source) {
  pin.copy_from(enumerated);
  if (source == nullptr) {
    version = pin->TypeListVersion();
    return;
  }
  position = source->position;
  // Taken from the source rather than read from the pin, so a list change after Clone's own check
  // still shows in the clone.
  version = source->version;
}

MediaTypeEnumerator::~MediaTypeEnumerator() = default;

HRESULT MediaTypeEnumerator::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IEnumMediaTypes || iid == IID_IUnknown) {
    *object = static_cast<IEnumMediaTypes*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG MediaTypeEnumerator::AddRef() {
  return static_cast<ULONG>(enumRefCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

ULONG MediaTypeEnumerator::Release() {
  // acq_rel makes the other threads' earlier use of the object visible before the delete; the
  // count is kept in a local because the member is gone afterwards.
  const LONG count = enumRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

bool MediaTypeEnumerator::InStep() const { return pin->TypeListVersion() == version; }

HRESULT MediaTypeEnumerator::Next(ULONG count, AM_MEDIA_TYPE** mediaTypes, ULONG* fetched) {
  if (mediaTypes == nullptr) return E_POINTER;
  if (!InStep()) return VFW_E_ENUM_OUT_OF_SYNC;
  if (fetched != nullptr) {
    *fetched = 0;
  } else if (count > 1) {
    // Without `fetched` a caller could not tell how many of several records were filled.
    return E_INVALIDARG;
  }
  ULONG taken = 0;
  ULONG remaining = count;
  while (remaining != 0) {
    MediaType offered;
    const HRESULT hr = pin->OfferType(position, &offered);
    // Advances before the answer is checked: with two types, Next(3) from 0 takes indexes 0 and 1,
    // fails on 2, and leaves position 3, fetched 2 and S_FALSE.
    if (position != INT32_MAX) ++position;
    // Any answer but S_OK (VFW_S_NO_MORE_ITEMS among them) is past the last type.
    if (hr != S_OK) break;
    auto* record = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    mediaTypes[taken] = record;
    if (record == nullptr) break;
    offered.MoveTo(*record);
    ++taken;
    --remaining;
  }
  if (fetched != nullptr) *fetched = taken;
  return remaining == 0 ? S_OK : S_FALSE;
}

HRESULT MediaTypeEnumerator::Skip(ULONG count) {
  if (count == 0) return S_OK;
  if (!InStep()) return VFW_E_ENUM_OUT_OF_SYNC;
  // Clamped rather than overflowing: a position past every type simply has no type.
  const int64_t advanced = static_cast<int64_t>(position) + count;
  position = advanced > INT32_MAX ? INT32_MAX : static_cast<int>(advanced);
  // Probes the last type skipped, so landing exactly on the end succeeds: with three types and
  // position 1, Skip(2) probes index 2 and gives S_OK, Skip(3) probes index 3 and gives S_FALSE.
  MediaType probe;
  // Any answer but S_OK means past the last type, which Skip answers as S_FALSE.
  if (pin->OfferType(position - 1, &probe) != S_OK) return S_FALSE;
  return S_OK;
}

HRESULT MediaTypeEnumerator::Reset() {
  position = 0;
  version = pin->TypeListVersion();
  return S_OK;
}

HRESULT MediaTypeEnumerator::Clone(IEnumMediaTypes** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  if (!InStep()) return VFW_E_ENUM_OUT_OF_SYNC;
  MediaTypeEnumerator* clone = NewObject<MediaTypeEnumerator>(pin.get(), this);
  if (clone == nullptr) return E_OUTOFMEMORY;
  *enumerator = clone;
  return S_OK;
}
