#include "waiting_renderer.h"

#include <chrono>
#include <cstring>
#include <cwchar>
#include <utility>

namespace {
const wchar_t kPinName[] = L"In";
}  // namespace

class WaitingRenderer::InputPin final : public IPin, public IMemInputPin {
 public:
  explicit InputPin(WaitingRenderer& filter) : filter(filter) {}
  ~InputPin() { Disconnect(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPin)) *object = static_cast<IPin*>(this);
    else if (IsEqualIID(iid, IID_IMemInputPin)) *object = static_cast<IMemInputPin*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return filter.AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return filter.Release(); }

  // IPin, as an input pin.
  HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override {
    if (connector == nullptr || type == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex);
    if (connected != nullptr) return VFW_E_ALREADY_CONNECTED;
    if (QueryAccept(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    connected = connector;
    connected->AddRef();
    connectionType = *type;
    connectionType.pbFormat = nullptr;
    connectionType.cbFormat = 0;
    connectionType.pUnk = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Disconnect() override {
    IPin* old = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex);
      old = connected;
      connected = nullptr;
    }
    if (old == nullptr) return S_FALSE;
    old->Release();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override {
    if (pin == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex);
    *pin = connected;
    if (connected == nullptr) return VFW_E_NOT_CONNECTED;
    connected->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override {
    if (type == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex);
    if (connected == nullptr) return VFW_E_NOT_CONNECTED;
    *type = connectionType;  // without its format block, which the test never asks for
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override {
    if (info == nullptr) return E_POINTER;
    info->pFilter = &filter;
    filter.AddRef();
    info->dir = PINDIR_INPUT;
    std::memcpy(info->achName, kPinName, sizeof kPinName);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override {
    if (direction == nullptr) return E_POINTER;
    *direction = PINDIR_INPUT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override {
    if (id == nullptr) return E_POINTER;
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kPinName));
    if (*id == nullptr) return E_OUTOFMEMORY;
    std::memcpy(*id, kPinName, sizeof kPinName);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override {
    return type != nullptr && IsEqualGUID(type->majortype, MEDIATYPE_Audio) ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override {
    filter.OnEndOfStream();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BeginFlush() override {
    filter.OnBeginFlush();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EndFlush() override {
    filter.OnEndFlush();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // IMemInputPin: the output brings its own allocator.
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override { return filter.OnReceive(sample); }
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count, long* done) override {
    if (samples == nullptr || done == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    for (*done = 0; *done < count; ++*done) {
      if ((hr = Receive(samples[*done])) != S_OK) break;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }

 private:
  WaitingRenderer& filter;
  std::mutex mutex;
  IPin* connected = nullptr;  // one reference while set
  AM_MEDIA_TYPE connectionType{};
};

class WaitingRenderer::PinList final : public IEnumPins {
 public:
  PinList(IPin* pin, ULONG position) : pin(pin), position(position) { pin->AddRef(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IEnumPins)) return E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (pins == nullptr) return E_POINTER;
    ULONG given = 0;
    if (count > 0 && position == 0) {
      pins[0] = pin;
      pin->AddRef();
      given = 1;
      position = 1;
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    if (count == 0) return S_OK;
    const bool had = position == 0;
    position = 1;
    return had && count == 1 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** clone) override {
    if (clone == nullptr) return E_POINTER;
    *clone = new PinList(pin, position);
    return S_OK;
  }

 private:
  ~PinList() { pin->Release(); }
  std::atomic<ULONG> refs{1};
  IPin* pin;
  ULONG position;
};

WaitingRenderer::WaitingRenderer() : pin(new InputPin(*this)) {}

WaitingRenderer::~WaitingRenderer() { delete pin; }

HRESULT WaitingRenderer::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPersist) || IsEqualIID(iid, IID_IMediaFilter) ||
      IsEqualIID(iid, IID_IBaseFilter)) {
    *object = static_cast<IBaseFilter*>(this);
  } else if (IsEqualIID(iid, IID_IAMFilterMiscFlags)) {
    *object = static_cast<IAMFilterMiscFlags*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG WaitingRenderer::Release() {
  const ULONG left = --refs;
  if (left == 0) delete this;
  return left;
}

HRESULT WaitingRenderer::GetClassID(CLSID* id) {
  if (id == nullptr) return E_POINTER;
  *id = GUID_NULL;
  return S_OK;
}

void WaitingRenderer::WaitForReceive(std::unique_lock<std::mutex>& lock) {
  const DWORD self = GetCurrentThreadId();
  auto idle = [&] { return receivesUnderWay == 0 || receivingThread == self; };
  if (idle()) return;
  waitedForReceive = true;
  ++flushWaiters;
  receiveEnded.notify_all();
  receiveEnded.wait(lock, idle);
  --flushWaiters;
}

HRESULT WaitingRenderer::Stop() {
  std::unique_lock<std::mutex> lock(mutex);
  state = State_Stopped;
  flushing = false;
  // As the platform's renderers: Stop returns once the Receive under way has.
  WaitForReceive(lock);
  return S_OK;
}

HRESULT WaitingRenderer::Pause() {
  std::lock_guard<std::mutex> lock(mutex);
  if (state == State_Stopped) endOfStream = false;
  state = State_Paused;
  return S_OK;
}

HRESULT WaitingRenderer::Run(REFERENCE_TIME) {
  bool tell = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (state == State_Stopped) endOfStream = false;
    state = State_Running;
    tell = std::exchange(endOfStream, false);
  }
  if (tell) OnEndOfStream();
  return S_OK;
}

HRESULT WaitingRenderer::GetState(DWORD, FILTER_STATE* current) {
  if (current == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex);
  *current = state;
  return S_OK;
}

HRESULT WaitingRenderer::SetSyncSource(IReferenceClock*) { return S_OK; }

HRESULT WaitingRenderer::GetSyncSource(IReferenceClock** clock) {
  if (clock == nullptr) return E_POINTER;
  *clock = nullptr;
  return S_OK;
}

HRESULT WaitingRenderer::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  *pins = new PinList(pin, 0);
  return S_OK;
}

HRESULT WaitingRenderer::FindPin(LPCWSTR id, IPin** found) {
  if (id == nullptr || found == nullptr) return E_POINTER;
  *found = nullptr;
  if (std::wcscmp(id, kPinName) != 0) return VFW_E_NOT_FOUND;
  *found = pin;
  pin->AddRef();
  return S_OK;
}

HRESULT WaitingRenderer::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  std::memset(info, 0, sizeof *info);
  std::lock_guard<std::mutex> lock(mutex);
  info->pGraph = graph;
  if (graph != nullptr) graph->AddRef();
  return S_OK;
}

HRESULT WaitingRenderer::JoinFilterGraph(IFilterGraph* joined, LPCWSTR) {
  std::lock_guard<std::mutex> lock(mutex);
  graph = joined;
  return S_OK;
}

HRESULT WaitingRenderer::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

void WaitingRenderer::Arm(size_t index, std::function<void()> action, bool inFlush, HANDLE entered) {
  std::lock_guard<std::mutex> lock(mutex);
  hookIndex = index;
  hook = std::move(action);
  hookInFlush = inFlush;
  hookEntered = entered;
  sinceArm = 0;
}

HRESULT WaitingRenderer::OnReceive(IMediaSample* sample) {
  std::function<void()> action;
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (flushing) return S_FALSE;
    if (state == State_Stopped) return VFW_E_WRONG_STATE;
    ++receivesUnderWay;
    receivingThread = GetCurrentThreadId();
    if (hook && sinceArm.load() == hookIndex) {
      action = std::exchange(hook, nullptr);
      if (hookEntered != nullptr) SetEvent(hookEntered);
      if (hookInFlush) {
        receiveEnded.wait_for(lock, std::chrono::milliseconds(kFlushWaitLimitMs), [&] { return flushWaiters > 0; });
      }
    }
  }
  ++sinceArm;
  ++received;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  if (sinceFlush++ == 0 && SUCCEEDED(sample->GetTime(&start, &stop))) firstStart = start;
  // Inside the Receive, as a renderer's own call-back: BeginFlush and Stop wait for it.
  if (action) action();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (--receivesUnderWay == 0) receivingThread = 0;
  }
  receiveEnded.notify_all();
  return S_OK;
}

void WaitingRenderer::OnEndOfStream() {
  IFilterGraph* toTell = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (flushing) return;
    // Told once running, as a renderer tells it when the last sample's time has come.
    if (state != State_Running) {
      endOfStream = true;
      return;
    }
    toTell = graph;
  }
  IMediaEventSink* sink = nullptr;
  if (toTell != nullptr &&
      SUCCEEDED(toTell->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
    sink->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    sink->Release();
  }
}

void WaitingRenderer::OnBeginFlush() {
  std::unique_lock<std::mutex> lock(mutex);
  flushing = true;
  endOfStream = false;
  // As the platform's renderers: BeginFlush returns once the Receive under way has.
  WaitForReceive(lock);
}

void WaitingRenderer::OnEndFlush() {
  std::lock_guard<std::mutex> lock(mutex);
  flushing = false;
  sinceFlush = 0;
  firstStart = -1;
}
