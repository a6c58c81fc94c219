// The generic filter: IBaseFilter (with IMediaFilter and IPersist) and IAMovieSetup over a state,
// a reference clock, a stream start time and graph membership. It knows its pins only through
// PinCount and PinAt, which the derived filter supplies, and drives them through the pin hooks
// OnActivate, OnDeactivate and OnRun as the state changes.
//
// A derived filter supplies PinCount, PinAt and SetupData; it may override Stop, Pause and Run
// (calling these versions), and InnerQueryInterface for its own interfaces (falling back to this
// one). The state lock belongs to the derived filter, which gives the same lock to its pins.
#pragma once

#include <atomic>

#include "framework/com_object_base.h"
#include "framework/com_ref.h"
#include "framework/critical_section.h"
#include "platform/dshow.h"
#include "platform/kernel.h"
#include "framework/peer_call.h"

class PinBase;
struct FilterSetupData;

class FilterBase : public ComObjectBase, public IBaseFilter, public IAMovieSetup {
 public:
  ~FilterBase() override;

  // The non-delegating table, after ComObjectBase's four.
  HRESULT InnerQueryInterface(REFIID iid, void** object) override;
  // The clock's time less the start time of the last Run. Takes only the info lock, to hold the
  // clock while it is asked.
  virtual HRESULT CurrentStreamTime(REFERENCE_TIME* time);
  virtual LONG PinVersion();
  virtual LONG PinCount() = 0;
  // A pin for every index below PinCount(), else null; no reference added.
  virtual PinBase* PinAt(LONG index) = 0;
  // The record Register and Unregister hand to the filter mapper, or null for none.
  virtual const FilterSetupData* SetupData() = 0;

  // IUnknown of every face: forwarded to the owning unknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IPersist.
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
  // IMediaFilter. Stop, Pause, Run and SetSyncSource take the state lock; GetSyncSource takes only
  // the info lock, as a peer may ask on one of our streaming threads while Stop holds the state
  // lock and waits for that thread.
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter. JoinFilterGraph takes the state lock. QueryFilterInfo takes only the info lock and
  // FindPin none, for the same reason as GetSyncSource.
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** enumerator) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) override;
  // IAMovieSetup: SetupData() through the filter mapper.
  HRESULT STDMETHODCALLTYPE Register() override;
  HRESULT STDMETHODCALLTYPE Unregister() override;

  // For the derived filter and the pins.
  // The graph's event sink Notify, or E_NOTIMPL without one.
  HRESULT RaiseEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2);
  // Asks the graph to reconnect one of this filter's pins, with `type` when the graph can take one.
  HRESULT RequestReconnect(IPin* pin, const AM_MEDIA_TYPE* type) REQUIRES(peerCalls);
  FILTER_STATE State() const { return state.load(std::memory_order_relaxed); }
  CriticalSection* StateLock() const LOCK_RETURNED(stateLock) { return stateLock; }
  IFilterGraph* Graph() const { return graph.load(std::memory_order_acquire); }  // no reference
  IBaseFilter* BaseFilterFace() { return this; }

 protected:
  // A null outer object means the filter is not aggregated. `stateLock` must be re-entrant and
  // outlive the filter base.
  FilterBase(IUnknown* outer, CriticalSection* stateLock, REFCLSID classId);

 private:
  HRESULT UpdateRegistration(BOOL registering);
  // The clock with a reference of the caller's, or null.
  ComRef<IReferenceClock> HeldClock();

  // Written under stateLock; GetState and the pins' streaming checks read it without the lock. A
  // status value that publishes nothing else.
  std::atomic<FILTER_STATE> state{State_Stopped};
  // Innermost, for the filter's identity: held only to copy the name or to take a reference on the
  // clock or the graph, never across a call out. Writers hold stateLock as well.
  CriticalSection infoLock ACQUIRED_AFTER(stateLock);
  // Replaced under stateLock and infoLock; CurrentStreamTime takes its own reference under infoLock
  // before asking it, so a clock replaced meanwhile is not released under it.
  ComRef<IReferenceClock> clock GUARDED_BY(infoLock);
  // Written by Run under stateLock; CurrentStreamTime reads it without the lock.
  std::atomic<REFERENCE_TIME> startTime{0};
  const CLSID classId;
  CriticalSection* const stateLock ACQUIRED_AFTER(peerCalls);  // not owned
  WCHAR* filterName GUARDED_BY(infoLock) = nullptr;  // owned; replaced under stateLock as well
  // No references: the graph owns the filter. Set by JoinFilterGraph under stateLock; read without
  // the lock by RaiseEvent and RequestReconnect, also on streaming threads.
  std::atomic<IFilterGraph*> graph{nullptr};
  std::atomic<IMediaEventSink*> eventSink{nullptr};
  const LONG pinVersion = 1;
};
