#include "framework/filter_base.h"

#include <utility>

#include "framework/critical_section.h"
#include "framework/peer_calls.h"
#include "framework/filter_setup_data.h"
#include "framework/pin_base.h"
#include "framework/pin_enumerator.h"
#include "framework/wide_string.h"
#include "platform/heap.h"

FilterBase::FilterBase(IUnknown* outer, CriticalSection* stateLock, REFCLSID classId)
    : ComObjectBase(outer), classId(classId), stateLock(stateLock) {}

FilterBase::~FilterBase() {
  delete[] filterName;
  clock.reset();
}

ComRef<IReferenceClock> FilterBase::HeldClock() {
  CriticalSectionLock lock(&infoLock);
  ComRef<IReferenceClock> held;
  held.copy_from(clock.get());
  return held;
}

HRESULT FilterBase::InnerQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist) {
    return HandOutInterface(static_cast<IBaseFilter*>(this), object);
  }
  if (iid == IID_IAMovieSetup) return HandOutInterface(static_cast<IAMovieSetup*>(this), object);
  return ComObjectBase::InnerQueryInterface(iid, object);
}

HRESULT FilterBase::QueryInterface(REFIID iid, void** object) { return OwnerUnknown()->QueryInterface(iid, object); }
ULONG FilterBase::AddRef() { return OwnerUnknown()->AddRef(); }
ULONG FilterBase::Release() { return OwnerUnknown()->Release(); }

HRESULT FilterBase::CurrentStreamTime(REFERENCE_TIME* time) {
  // Nowhere to put the time: the clock is not asked.
  if (time == nullptr) return E_POINTER;
  const ComRef<IReferenceClock> current = HeldClock();
  if (current == nullptr) return VFW_E_NO_CLOCK;
  const HRESULT hr = current->GetTime(time);
  if (FAILED(hr)) return hr;
  *time -= startTime.load(std::memory_order_relaxed);
  return S_OK;
}

LONG FilterBase::PinVersion() { return pinVersion; }

HRESULT FilterBase::GetClassID(CLSID* id) {
  if (id == nullptr) return E_POINTER;
  *id = classId;
  return S_OK;
}

HRESULT FilterBase::Stop() {
  CriticalSectionLock lock(stateLock);
  HRESULT firstFailure = S_OK;
  if (State() != State_Stopped) {
    const LONG count = PinCount();
    for (LONG i = 0; i < count; ++i) {
      PinBase* pin = PinAt(i);
      if (pin == nullptr || !pin->IsConnected()) continue;
      const HRESULT hr = pin->OnDeactivate();
      if (FAILED(hr) && SUCCEEDED(firstFailure)) firstFailure = hr;
    }
  }
  state.store(State_Stopped, std::memory_order_relaxed);
  return firstFailure;
}

HRESULT FilterBase::Pause() {
  CriticalSectionLock lock(stateLock);
  if (State() == State_Stopped) {
    const LONG count = PinCount();
    for (LONG i = 0; i < count; ++i) {
      PinBase* pin = PinAt(i);
      if (pin == nullptr || !pin->IsConnected()) continue;
      const HRESULT hr = pin->OnActivate();
      if (FAILED(hr)) return hr;
    }
  }
  state.store(State_Paused, std::memory_order_relaxed);
  return S_OK;
}

HRESULT FilterBase::Run(REFERENCE_TIME start) {
  CriticalSectionLock lock(stateLock);
  startTime.store(start, std::memory_order_relaxed);
  if (State() == State_Stopped) {
    // Through the face, so that a derived filter's Pause runs.
    const HRESULT hr = static_cast<IBaseFilter*>(this)->Pause();
    if (FAILED(hr)) return hr;
  }
  if (State() != State_Running) {
    const LONG count = PinCount();
    for (LONG i = 0; i < count; ++i) {
      PinBase* pin = PinAt(i);
      if (pin == nullptr || !pin->IsConnected()) continue;
      const HRESULT hr = pin->OnRun(start);
      if (FAILED(hr)) return hr;
    }
  }
  state.store(State_Running, std::memory_order_relaxed);
  return S_OK;
}

HRESULT FilterBase::GetState(DWORD, FILTER_STATE* current) {
  if (current == nullptr) return E_POINTER;
  *current = State();
  return S_OK;
}

HRESULT FilterBase::SetSyncSource(IReferenceClock* newClock) {
  CriticalSectionLock lock(stateLock);
  ComRef<IReferenceClock> incoming;
  incoming.copy_from(newClock);
  ComRef<IReferenceClock> old;
  {
    CriticalSectionLock info(&infoLock);
    old = std::move(clock);
    clock = std::move(incoming);
  }
  // `old` is released on return, outside the info lock: the last release may run the clock's own
  // teardown.
  return S_OK;
}

// No state lock: a peer may ask on one of our streaming threads while Stop holds the lock and
// waits for that thread. The clock is copied under the innermost info lock.
HRESULT FilterBase::GetSyncSource(IReferenceClock** current) {
  if (current == nullptr) return E_POINTER;
  *current = HeldClock().detach();
  return S_OK;
}

HRESULT FilterBase::EnumPins(IEnumPins** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = NewObject<PinEnumerator>(this, nullptr);
  return *enumerator != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT FilterBase::FindPin(LPCWSTR id, IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  *pin = nullptr;
  // A null name names no pin.
  if (id == nullptr) return VFW_E_NOT_FOUND;
  // No state lock, like GetSyncSource: a filter's pins and their names are fixed for its life.
  const LONG count = PinCount();
  for (LONG i = 0; i < count; ++i) {
    PinBase* candidate = PinAt(i);
    if (candidate == nullptr || !WideEquals(candidate->Name(), id)) continue;
    IPin* face = candidate;
    face->AddRef();
    *pin = face;
    return S_OK;
  }
  return VFW_E_NOT_FOUND;
}

HRESULT FilterBase::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  // Under the info lock, so that a JoinFilterGraph meanwhile cannot free the name being copied.
  CriticalSectionLock lock(&infoLock);
  CopyWideTruncated(info->achName, MAX_FILTER_NAME, filterName);
  IFilterGraph* current = Graph();
  if (current != nullptr) current->AddRef();
  info->pGraph = current;
  return S_OK;
}

HRESULT FilterBase::JoinFilterGraph(IFilterGraph* newGraph, LPCWSTR name) {
  CriticalSectionLock lock(stateLock);
  IMediaEventSink* sink = nullptr;
  if (newGraph != nullptr &&
      SUCCEEDED(newGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink != nullptr) {
    // Held without a reference, like the graph itself.
    sink->Release();
  } else {
    sink = nullptr;
  }
  eventSink.store(sink, std::memory_order_release);
  WCHAR* newName = NewWideCopy(name);
  WCHAR* oldName;
  {
    CriticalSectionLock info(&infoLock);
    oldName = filterName;
    filterName = newName;
    graph.store(newGraph, std::memory_order_release);
  }
  delete[] oldName;
  return S_OK;
}

HRESULT FilterBase::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT FilterBase::Register() { return UpdateRegistration(TRUE); }

HRESULT FilterBase::Unregister() {
  const HRESULT hr = UpdateRegistration(FALSE);
  // A filter that was never registered is unregistered.
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return S_OK;
  return hr;
}

namespace {
// Through a filter mapper of its own, released on return.
HRESULT UpdateThroughNewMapper(const FilterSetupData* setup, BOOL registering) {
  ComRef<IFilterMapper> mapper;
  const HRESULT hr = CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                      mapper.put_void());
  if (FAILED(hr) || mapper == nullptr) return hr;
  return RegisterWithFilterMapper(setup, mapper.get(), registering);
}
}  // namespace

HRESULT FilterBase::UpdateRegistration(BOOL registering) {
  const FilterSetupData* setup = SetupData();
  if (setup == nullptr) return S_FALSE;
  // Only a successful initialisation is undone: undoing a refused one would tear down the apartment
  // the calling thread was already in.
  const bool comInitialised = SUCCEEDED(CoInitialize(nullptr));
  // The mapper is released before the apartment may go.
  const HRESULT hr = UpdateThroughNewMapper(setup, registering);
  CoFreeUnusedLibraries();
  if (comInitialised) CoUninitialize();
  // Register reports what happened too, rather than S_OK over a registration that failed.
  return hr;
}

HRESULT FilterBase::RaiseEvent(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = eventSink.load(std::memory_order_acquire);
  if (sink == nullptr) return E_NOTIMPL;
  // Raised on any thread, under whatever lock the caller holds.
  PeerCallsUnderLock(UnderLock::eventSink);
  return peer::Notify(sink, eventCode, param1, param2);
}

HRESULT FilterBase::RequestReconnect(IPin* pin, const AM_MEDIA_TYPE* type) {
  IFilterGraph* current = Graph();
  if (current == nullptr) return E_NOINTERFACE;
  // Asked from within a connection: the graph reconnects the pin once the connection under way is
  // complete, or at once through our pins' re-entrant lock.
  ComRef<IFilterGraph2> graph2;
  if (SUCCEEDED(graph2.query_from(current, IID_IFilterGraph2)) && graph2 != nullptr) {
    return peer::ReconnectEx(graph2.get(), pin, type);
  }
  return peer::Reconnect(current, pin);
}
