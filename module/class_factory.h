// The class object of one row of the class table. Every successful DllGetClassObject makes a new
// one; while it lives it counts as a live object, so the module stays loaded.
#pragma once

#include <atomic>

#include "framework/live_object_counter.h"
#include "module/factory_template.h"

class ClassFactory final : public IClassFactory, public LiveObjectCounter {
 public:
  // The count starts at 0; whoever hands the factory out takes the first reference. `row` is not
  // owned and must outlive the factory (the class table is constant).
  explicit ClassFactory(const FactoryTemplate* row);
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  // Destroys the factory when the count reaches 0.
  ULONG STDMETHODCALLTYPE Release() override;

  // Aggregation is allowed only for IID_IUnknown. On failure *object is left as the caller passed
  // it, except where the created object's own query answers.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  // Adds one to or takes one from ModuleLockCount. Always S_OK.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  ~ClassFactory() = default;  // only Release destroys

  const FactoryTemplate* const row;
  // Changed by AddRef and Release on any client thread; atomic read-modify-write only.
  std::atomic<LONG> refCount{0};
};
