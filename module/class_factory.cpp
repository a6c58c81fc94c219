#include "module/class_factory.h"

#include "framework/com_ref.h"
#include "module/module_state.h"

ClassFactory::ClassFactory(const FactoryTemplate* row) : row(row) {}

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
  *object = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG ClassFactory::AddRef() { return static_cast<ULONG>(refCount.fetch_add(1, std::memory_order_relaxed) + 1); }

ULONG ClassFactory::Release() {
  // The last release must see every other thread's use of the factory before it is destroyed.
  const LONG left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left != 0) return static_cast<ULONG>(left);
  delete this;
  return 0;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // An aggregating outer object must hold the inner object's own unknown.
  if (outer != nullptr && iid != IID_IUnknown) return E_NOINTERFACE;

  HRESULT result = S_OK;
  // The non-delegating unknown of an object with a count of 0: a reference taken and dropped again
  // destroys the object.
  IUnknown* created = row->create(outer, &result);
  if (created == nullptr) {
    if (FAILED(result)) return result;
    // No object and no failure said: what was missing is memory.
    return E_OUTOFMEMORY;
  }
  // Held across the query: one that fails leaves the object at 0 again as `held` goes, and it is
  // destroyed; one that succeeds leaves the caller the only reference. A failed construction is
  // destroyed the same way, without a query.
  ComRef<IUnknown> held;
  held.copy_from(created);
  if (FAILED(result)) return result;
  return held->QueryInterface(iid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock) ModuleLockCount.fetch_add(1, std::memory_order_relaxed);
  else ModuleLockCount.fetch_sub(1, std::memory_order_relaxed);
  return S_OK;
}
