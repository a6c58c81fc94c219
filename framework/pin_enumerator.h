// IEnumPins over a filter's pins. It copies the filter's pin-set version and compares it on every
// call; after a change it starts again from the first pin but never hands out a pin twice. Not
// counted among the module's live objects: it keeps its own count and a reference on the filter.
#pragma once

#include <atomic>

#include "framework/com_ref.h"
#include "framework/pointer_list.h"
#include "platform/dshow.h"

class FilterBase;

class PinEnumerator final : public IEnumPins {
 public:
  // A fresh enumerator, or a copy of `source` (position, snapshot and pins handed out).
  PinEnumerator(FilterBase* filter, const PinEnumerator* source);
  PinEnumerator(const PinEnumerator&) = delete;
  PinEnumerator& operator=(const PinEnumerator&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** enumerator) override;

  virtual ~PinEnumerator();

 private:
  bool InStep() const;
  void TakeSnapshot();

  LONG position = 0;
  LONG pinTotal = 0;
  ComRef<FilterBase> filter;
  LONG version = 0;
  std::atomic<LONG> enumRefCount{1};
  PointerList pinsHandedOut;  // no references
};
