// The base of every aggregatable COM object of the module: a reference count, a non-delegating
// unknown, and the owning unknown to which every interface face of the object delegates.
//
// A derived class implements its interfaces (its faces) as further bases; the three IUnknown methods
// of each face do nothing but forward to OwnerUnknown(). It answers its own interface identifiers in
// an override of InnerQueryInterface (through HandOutInterface) and falls back to its base's.
#pragma once

#include <atomic>

#include "framework/live_object_counter.h"
#include "platform/com.h"

class ComObjectBase : public LiveObjectCounter {
 public:
  ComObjectBase(const ComObjectBase&) = delete;
  ComObjectBase& operator=(const ComObjectBase&) = delete;

  // The non-delegating unknown, in this slot order; derived classes append their own operations.
  virtual HRESULT InnerQueryInterface(REFIID iid, void** object);
  virtual ULONG InnerAddRef();
  virtual ULONG InnerRelease();
  virtual ~ComObjectBase();

  // The object's own unknown as COM sees it; an aggregating outer object holds this one.
  IUnknown* NonDelegatingUnknown() { return &innerUnknown; }
  // The outer object when aggregated, else NonDelegatingUnknown(). Holds no reference.
  IUnknown* OwnerUnknown() const { return ownerUnknown; }

 protected:
  // A null outer object means the object is not aggregated. The count starts at 0: whoever creates
  // the object for a caller takes the first reference.
  explicit ComObjectBase(IUnknown* outer);

  // The one way a query is answered: stores `pointer` in *object and adds a reference through the
  // pointer's own table (for a face that reaches the owning unknown).
  static HRESULT HandOutInterface(IUnknown* pointer, void** object);

 private:
  // Gives the non-delegating operations the IUnknown table that COM callers use.
  class InnerUnknown final : public IUnknown {
   public:
    explicit InnerUnknown(ComObjectBase& owner) : owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
      return owner.InnerQueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return owner.InnerAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner.InnerRelease(); }

   private:
    ComObjectBase& owner;
  };

  InnerUnknown innerUnknown;
  IUnknown* const ownerUnknown;
  // Changed from any thread, only by atomic read-modify-write operations.
  std::atomic<LONG> refCount{0};
};
