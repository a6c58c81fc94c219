// An IUnknown that only counts: the references taken on it and the queries that reach it, which
// it answers with no interface. It stands as the outer object of an aggregate, or as the pUnk of
// a media type, where a test checks who added or dropped a reference. It lives on the test's
// stack and is never deleted by a Release.
#pragma once

#include <atomic>

#include "platform/com.h"

namespace fakes {

class CountingUnknown final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    ++queries;
    lastQueried = iid;
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }

  std::atomic<ULONG> refs{1};  // changed by any thread that holds the object, read by the test
  std::atomic<int> queries{0};
  IID lastQueried = GUID_NULL;  // read once the queries are done
};

}  // namespace fakes
