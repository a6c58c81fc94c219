// What the hosted build offers of Media Foundation: no library to load (the module's handler then
// fails its creation, as it does on a system without Media Foundation), and the tagged values'
// release, for the values the module reads.
#include "platform/com.h"
#include "platform/kernel.h"
#include "platform/media_foundation_types.h"

HMODULE WINAPI LoadLibraryA(LPCSTR) {
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HRESULT WINAPI PropVariantClear(PROPVARIANT* value) {
  if (value == nullptr) return S_OK;
  switch (value->vt) {
    case VT_BLOB:
      CoTaskMemFree(value->blob.pBlobData);
      break;
    case VT_VECTOR | VT_UI1:
      CoTaskMemFree(value->caub.pElems);
      break;
    case VT_VECTOR | VT_UI4:
      CoTaskMemFree(value->caul.pElems);
      break;
    case VT_UNKNOWN:
      if (value->punkVal != nullptr) value->punkVal->Release();
      break;
    default:
      break;
  }
  *value = PROPVARIANT{};
  return S_OK;
}
