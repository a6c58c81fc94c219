// The generic pin: IPin and IQualityControl, the pin's name, direction, connected pin and
// connection type, and the connection protocol between two pins. A pin lives inside its filter and
// counts its references on the filter.
//
// What is particular to a pin kind comes in through the hooks below (the non-delegating table after
// ComObjectBase's four). A pin kind supplies CheckType, OnDeactivate and BreakConnection and the IPin
// methods QueryInternalConnections, EndOfStream, BeginFlush and EndFlush; it may override any other
// hook, and InnerQueryInterface for its own interfaces (falling back to this one). Connection hooks
// run with the state lock held and may call the other pin (see UnderLock::connectionWhileStopped).
#pragma once

#include <atomic>

#include "framework/com_object_base.h"
#include "framework/com_ref.h"
#include "framework/critical_section.h"
#include "framework/media_type.h"
#include "platform/dshow.h"
#include "platform/kernel.h"
#include "framework/peer_call.h"

class FilterBase;

class PinBase : public ComObjectBase, public IPin, public IQualityControl {
 public:
  ~PinBase() override;

  // The non-delegating table. A pin's references are its filter's.
  HRESULT InnerQueryInterface(REFIID iid, void** object) override;
  ULONG InnerAddRef() override;
  ULONG InnerRelease() override;
  virtual LONG TypeListVersion();
  // Called by the filter, on connected pins only, when it leaves the stopped state.
  virtual HRESULT OnActivate();
  // Called by the filter, on connected pins only, when it stops.
  virtual HRESULT OnDeactivate() = 0;
  // Called by the filter, on connected pins only, when it runs.
  virtual HRESULT OnRun(REFERENCE_TIME start);
  // S_OK accepts the type; any other answer refuses it. A pin may ask its peers for the answer.
  virtual HRESULT CheckType(const AM_MEDIA_TYPE* type) REQUIRES(peerCalls) = 0;
  // Records the agreed type in the connection type.
  virtual HRESULT SetConnectionType(const AM_MEDIA_TYPE* type);
  // Whether the pin at the other end may be connected to: the directions must differ.
  virtual HRESULT CheckPeer(IPin* peer) REQUIRES(peerCalls);
  // Undoes whatever CheckPeer, SetConnectionType and FinishConnection set up; runs after every
  // failed connection attempt and on Disconnect.
  virtual HRESULT BreakConnection() REQUIRES(peerCalls) = 0;
  // The last step of a connection, on both sides.
  virtual HRESULT FinishConnection(IPin* receiver) REQUIRES(peerCalls);
  // The type at `position` into a record that owns nothing; a non-S_OK answer past the last type.
  virtual HRESULT OfferType(int position, MediaType* type);

  // IUnknown of every face: forwarded to the owning unknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IPin. Connect, ReceiveConnection and Disconnect take the state lock and run the connection
  // protocol under it. The queries take no state lock (ConnectionMediaType only the type lock): a
  // peer may call them on one of our streaming threads while the state lock's holder waits for
  // that thread. QueryAccept may ask a peer, so it is never called with the state lock held.
  HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mediaType) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mediaType) override EXCLUDES(stateLock);
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IQualityControl.
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* self, Quality quality) override;
  HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

  bool IsConnected() const { return ConnectedPin() != nullptr; }
  // The pin at the other end, no reference added; null while unconnected. For the pin's own
  // streaming, which runs only while the filter is not stopped and so cannot meet a disconnection.
  IPin* ConnectedPin() const { return connectedPin.load(std::memory_order_acquire); }
  // The same with a reference of the caller's own, for a caller that may meet a disconnection on
  // another thread.
  ComRef<IPin> ConnectedPinRef() const;
  PIN_DIRECTION Direction() const { return direction; }
  const WCHAR* Name() const { return pinName; }
  FilterBase* Filter() const { return filter; }
  // The agreed type while connected (its last value after a disconnection). Read under the state
  // lock, which every writer holds.
  // Not checked: the analysis cannot see that every pin of a filter shares its state lock.
  const MediaType& ConnectionType() const NO_THREAD_SAFETY_ANALYSIS { return connectionType; }
  IPin* PinFace() { return this; }

 protected:
  // A null name gives a pin without one; a name that cannot be copied is reported through
  // `result` (when given) as E_OUTOFMEMORY.
  PinBase(FilterBase* filter, CriticalSection* stateLock, HRESULT* result, const WCHAR* name,
          PIN_DIRECTION direction);

  // The connecting side's negotiation, and one attempt with one complete type.
  HRESULT NegotiateType(IPin* receiver, const AM_MEDIA_TYPE* mediaType) REQUIRES(peerCalls);
  HRESULT TryTypeList(IPin* receiver, const AM_MEDIA_TYPE* pattern, IEnumMediaTypes* types) REQUIRES(peerCalls);
  HRESULT TryConnection(IPin* receiver, const AM_MEDIA_TYPE* type) REQUIRES(peerCalls);
  // The steps of a connection after CheckPeer, on the connecting side and on the receiving side;
  // each returns its first failure and leaves the undoing to its caller.
  HRESULT ConnectWithType(IPin* receiver, const AM_MEDIA_TYPE* type) REQUIRES(peerCalls);
  HRESULT RecordConnection(IPin* connector, const AM_MEDIA_TYPE* type) REQUIRES(peerCalls);

  CriticalSection* StateLock() const LOCK_RETURNED(stateLock) { return stateLock; }
  bool RuntimeError() const { return runtimeError.load(std::memory_order_relaxed); }
  void SetRuntimeError(bool value) { runtimeError.store(value, std::memory_order_relaxed); }
  REFERENCE_TIME SegmentStart() const { return newSegmentStart.load(std::memory_order_relaxed); }
  REFERENCE_TIME SegmentStop() const { return newSegmentStop.load(std::memory_order_relaxed); }
  double SegmentRate() const { return newSegmentRate.load(std::memory_order_relaxed); }

 private:
  void HoldConnectedPin(IPin* pin);
  void DropConnectedPin();

  WCHAR* pinName;  // owned
  // One reference while set. Changed under stateLock and typeLock; read without a lock (the filter's
  // state changes, a derived pin's streaming thread), and under typeLock where a reference is taken
  // (ConnectedTo), so that a disconnection cannot release the last one in between.
  std::atomic<IPin*> connectedPin{nullptr};
  const PIN_DIRECTION direction;
  CriticalSection* const stateLock ACQUIRED_AFTER(peerCalls);  // the filter's; not owned
  // Set by a streaming thread on a rejected type change, cleared under stateLock; read without a
  // lock by the streaming checks. A flag that publishes nothing else.
  std::atomic<bool> runtimeError{false};
  FilterBase* const filter;  // no reference: the filter owns the pin
  IQualityControl* qualitySink GUARDED_BY(stateLock) = nullptr;  // no reference; read by nothing
  const LONG typeVersion = 1;
  // Innermost: held only to copy connectionType or to add a reference to the connected pin (an
  // AddRef, which calls nothing back), never across any other call out.
  mutable CriticalSection typeLock ACQUIRED_AFTER(stateLock);
  // Written under stateLock and typeLock; read under either.
  MediaType connectionType GUARDED_BY(typeLock);
  // Written by NewSegment on the caller's thread, read by derived pins on theirs.
  std::atomic<REFERENCE_TIME> newSegmentStart{0};
  std::atomic<REFERENCE_TIME> newSegmentStop{0x7FFFFFFFFFFFFFFF};
  std::atomic<double> newSegmentRate{1.0};
};
