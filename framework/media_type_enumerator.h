// IEnumMediaTypes over the types a pin offers through OfferType. Every record handed out is an
// independent task-memory copy that the caller frees with DeleteTypeRecord. Not counted among the
// module's live objects: it keeps its own count and a reference on the pin (that is, its filter).
#pragma once

#include <atomic>

#include "framework/com_ref.h"
#include "platform/dshow.h"

class PinBase;

class MediaTypeEnumerator final : public IEnumMediaTypes {
 public:
  // A fresh enumerator, or a copy of `source` (position and version).
  MediaTypeEnumerator(PinBase* pin, const MediaTypeEnumerator* source);
  MediaTypeEnumerator(const MediaTypeEnumerator&) = delete;
  MediaTypeEnumerator& operator=(const MediaTypeEnumerator&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** mediaTypes, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** enumerator) override;

  virtual ~MediaTypeEnumerator();

 private:
  bool InStep() const;

  int position = 0;
  ComRef<PinBase> pin;
  LONG version = 0;
  std::atomic<LONG> enumRefCount{1};
};
