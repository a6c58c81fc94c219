/*
 * Keeps each format block and pUnk reference under one owner while AM_MEDIA_TYPE records are
 * copied, compared, moved and freed. Struct assignment carries the plain fields; CopyType then
 * gives the copy its own block and reference, while MoveTo hands over the existing ones. Cleanup
 * goes through ClearType, shared by Assign, DeleteTypeRecord and the MediaType destructor.
 */
#include "framework/media_type.h"

#include <cstring>
#include <utility>

#include "framework/com_ref.h"

namespace {
bool SameBlocks(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  // The length is taken from `a` alone, so callers compare cbFormat first; with length 0 neither
  // pointer is read.
  return a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}
}  // namespace

void ResetType(AM_MEDIA_TYPE& type) {
  std::memset(&type, 0, sizeof type);
  type.bFixedSizeSamples = TRUE;
  type.lSampleSize = 1;
}

void ClearType(AM_MEDIA_TYPE& type) {
  if (type.cbFormat != 0) {
    CoTaskMemFree(type.pbFormat);
    type.cbFormat = 0;
    type.pbFormat = nullptr;
  }
  ComRef<IUnknown> reference(std::exchange(type.pUnk, nullptr));  // the record's; released on return
}

void DeleteTypeRecord(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return;
  ClearType(*type);
  CoTaskMemFree(type);
}

HRESULT CopyType(AM_MEDIA_TYPE& destination, const AM_MEDIA_TYPE& source) {
  destination = source;
  HRESULT hr = S_OK;
  if (source.cbFormat != 0) {
    destination.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source.cbFormat));
    if (destination.pbFormat != nullptr) {
      std::memcpy(destination.pbFormat, source.pbFormat, source.cbFormat);
    } else {
      // pbFormat is already null here; zeroing the length with it keeps the record consistent for
      // a later ClearType.
      destination.cbFormat = 0;
      hr = E_OUTOFMEMORY;
    }
  }
  if (destination.pUnk != nullptr) destination.pUnk->AddRef();
  return hr;
}

HRESULT Assign(AM_MEDIA_TYPE& destination, const AM_MEDIA_TYPE& source) {
  // Without this test ClearType would free the very block the copy is about to read.
  if (&destination == &source) return S_OK;
  ClearType(destination);
  // Whatever the copy failed on, what is missing is memory.
  if (FAILED(CopyType(destination, source))) return E_OUTOFMEMORY;
  return S_OK;
}

BOOL Equals(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
  return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
                 a.cbFormat == b.cbFormat && SameBlocks(a, b)
             ? TRUE
             : FALSE;
}

BOOL IsPartial(const AM_MEDIA_TYPE& type) {
  return type.majortype == GUID_NULL || type.formattype == GUID_NULL ? TRUE : FALSE;
}

BOOL MatchesPattern(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& pattern) {
  if (pattern.majortype != GUID_NULL && pattern.majortype != type.majortype) return FALSE;
  if (pattern.subtype != GUID_NULL && pattern.subtype != type.subtype) return FALSE;
  // A pattern that names only a major type is decided here, whatever block the type carries.
  if (pattern.formattype == GUID_NULL) return TRUE;
  if (pattern.formattype != type.formattype || pattern.cbFormat != type.cbFormat) return FALSE;
  return SameBlocks(type, pattern) ? TRUE : FALSE;
}

BYTE* MediaType::ReserveFormatBlock(ULONG length) {
  if (length == cbFormat) return pbFormat;
  // No block rather than a zero-byte one: a block with cbFormat 0 would never be freed.
  if (length == 0) {
    CoTaskMemFree(pbFormat);
    cbFormat = 0;
    pbFormat = nullptr;
    return nullptr;
  }
  auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  // With 100 bytes held, a failed request for 60 returns the old block and cbFormat stays 100; a
  // failed request for 200 returns null.
  if (block == nullptr) return length > cbFormat ? nullptr : pbFormat;
  if (cbFormat != 0) CoTaskMemFree(pbFormat);
  pbFormat = block;
  cbFormat = length;
  return block;
}

BOOL MediaType::SetFormatBlock(const BYTE* bytes, ULONG length) {
  BYTE* block = ReserveFormatBlock(length);
  if (block == nullptr) return FALSE;
  if (length != 0) std::memcpy(block, bytes, length);
  return TRUE;
}

void MediaType::MoveTo(AM_MEDIA_TYPE& destination) {
  destination = *this;
  // Blanked without freeing, since the destination now holds the same pointers; ClearType here
  // would free them under it.
  ResetType(*this);
}
