/*
 * Plays the graph's side of a reconnection and an event sink, recording both for the test to read
 * back. Reconnect and ReconnectEx share RecordReconnect, which notes the call and then asks the
 * test's action for the answer, or the script if no action is set. After ReconnectLater that step
 * moves to a thread, and FinishScheduledReconnection lets the thread go, joins it and returns its
 * result. mutex_ isn't held while the action, a script or the log runs.
 */
#include "tests/support/fake_filter_graph.h"

#include <cstdio>

namespace fakes {

FakeFilterGraph::FakeFilterGraph(SharedLog log, Options options)
    : log_(std::move(log)), options_(std::move(options)) {}

HRESULT FakeFilterGraph::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  // IUnknown is answered through IFilterGraph2 whatever the options say: COM identity needs one
  // pointer for it, and this class inherits IUnknown twice.
  if (iid == IID_IUnknown || iid == IID_IFilterGraph ||
      (options_.offerFilterGraph2 && (iid == IID_IGraphBuilder || iid == IID_IFilterGraph2))) {
    *object = static_cast<IFilterGraph2*>(this);
  } else if (iid == IID_IMediaEventSink && options_.offerEventSink) {
    *object = static_cast<IMediaEventSink*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG FakeFilterGraph::AddRef() { return refs_.Add(); }

ULONG FakeFilterGraph::Release() {
  ULONG count = refs_.Drop();
  if (count == 0) delete this;
  return count;
}

HRESULT FakeFilterGraph::NotImplemented(const char* method) {
  log_->Record(options_.object, method);
  return E_NOTIMPL;
}

HRESULT FakeFilterGraph::AddFilter(IBaseFilter*, LPCWSTR name) {
  log_->Record(options_.object, "AddFilter", NarrowText(name));
  return E_NOTIMPL;
}
HRESULT FakeFilterGraph::RemoveFilter(IBaseFilter*) { return NotImplemented("RemoveFilter"); }
HRESULT FakeFilterGraph::EnumFilters(IEnumFilters** enumerator) {
  // Cleared before failing, so a caller that ignores the result finds null rather than a stale
  // pointer.
  if (enumerator != nullptr) *enumerator = nullptr;
  return NotImplemented("EnumFilters");
}
HRESULT FakeFilterGraph::FindFilterByName(LPCWSTR, IBaseFilter** filter) {
  if (filter != nullptr) *filter = nullptr;
  return NotImplemented("FindFilterByName");
}
HRESULT FakeFilterGraph::ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) { return NotImplemented("ConnectDirect"); }
HRESULT FakeFilterGraph::Disconnect(IPin*) { return NotImplemented("Disconnect"); }
HRESULT FakeFilterGraph::SetDefaultSyncSource() { return NotImplemented("SetDefaultSyncSource"); }
HRESULT FakeFilterGraph::Connect(IPin*, IPin*) { return NotImplemented("Connect"); }
HRESULT FakeFilterGraph::Render(IPin*) { return NotImplemented("Render"); }
HRESULT FakeFilterGraph::RenderFile(LPCWSTR, LPCWSTR) { return NotImplemented("RenderFile"); }
HRESULT FakeFilterGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter** filter) {
  if (filter != nullptr) *filter = nullptr;
  return NotImplemented("AddSourceFilter");
}
HRESULT FakeFilterGraph::SetLogFile(DWORD_PTR) { return NotImplemented("SetLogFile"); }
HRESULT FakeFilterGraph::Abort() { return NotImplemented("Abort"); }
HRESULT FakeFilterGraph::ShouldOperationContinue() { return NotImplemented("ShouldOperationContinue"); }
HRESULT FakeFilterGraph::AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter** filter) {
  if (filter != nullptr) *filter = nullptr;
  return NotImplemented("AddSourceFilterForMoniker");
}
HRESULT FakeFilterGraph::RenderEx(IPin*, DWORD, DWORD*) { return NotImplemented("RenderEx"); }

HRESULT FakeFilterGraph::RecordReconnect(const char* method, IPin* pin, const AM_MEDIA_TYPE* mediaType,
                                         AnswerScript& script) {
  ReconnectCall call{method, pin, mediaType != nullptr, {}};
  if (mediaType != nullptr) call.type = MediaTypeValue::From(*mediaType);
  std::function<HRESULT(IPin*, const AM_MEDIA_TYPE*)> action;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reconnectCalls_.push_back(call);
    // Working on a copy lets SetReconnectAction replace the action while this one runs.
    action = reconnectAction_;
  }
  log_->Record(options_.object, method, call.hadType ? call.type.Summary() : "null");
  bool later;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // One reconnection can be scheduled at a time: while its thread is unjoined, a further call,
    // such as one made by the scheduled action itself, is answered directly on the caller's
    // thread.
    later = reconnectLater_ && !scheduled_.joinable();
  }
  if (later) {
    // The type is captured by value because the caller may free its own once S_OK is returned, and
    // the view is built inside the thread over that copy. script is a member of this object, so
    // the reference holds until the destructor has joined the thread.
    scheduled_ = std::thread([this, pin, action, type = call.type, hadType = call.hadType, &script] {
      scheduledReconnection.Pass();
      const AM_MEDIA_TYPE view = type.View();
      scheduledResult_ = action ? action(pin, hadType ? &view : nullptr) : script.Take();
      char result[16];
      std::snprintf(result, sizeof result, "0x%08X", static_cast<unsigned>(scheduledResult_));
      log_->Record(options_.object, "ScheduledReconnection", result);
    });
    return S_OK;
  }
  // The action runs without the lock: it calls back into the pins.
  return action ? action(pin, mediaType) : script.Take();
}

FakeFilterGraph::~FakeFilterGraph() {
  // A thread still waiting at the hold point would block the join forever, so it is let go first.
  // The join runs before the members the thread uses are destroyed.
  scheduledReconnection.Release();
  if (scheduled_.joinable()) scheduled_.join();
}

void FakeFilterGraph::ReconnectLater() {
  std::lock_guard<std::mutex> lock(mutex_);
  reconnectLater_ = true;
}

HRESULT FakeFilterGraph::FinishScheduledReconnection() {
  if (!scheduled_.joinable()) return E_UNEXPECTED;
  scheduledReconnection.Release();
  // After the join scheduledResult_ can be read without the lock. scheduled_ is then no longer
  // joinable, so a second call answers E_UNEXPECTED unless another reconnection was scheduled.
  scheduled_.join();
  return scheduledResult_;
}

HRESULT FakeFilterGraph::Reconnect(IPin* pin) { return RecordReconnect("Reconnect", pin, nullptr, reconnect); }

HRESULT FakeFilterGraph::ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* mediaType) {
  return RecordReconnect("ReconnectEx", pin, mediaType, reconnectEx);
}

HRESULT FakeFilterGraph::Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) {
  {
    // Stored at full width before the log line is written, so whoever sees the line also finds the
    // event in Events().
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({eventCode, param1, param2});
  }
  // The parameters are shown by their low 32 bits, so the text is the same in both builds.
  char args[64];
  // A param1 of -1 prints as 0xFFFFFFFF. The longest possible text has 35 characters, so it fits
  // in args.
  std::snprintf(args, sizeof args, "%d, 0x%08X, 0x%08X", static_cast<int>(eventCode),
                static_cast<unsigned>(static_cast<uint32_t>(param1)),
                static_cast<unsigned>(static_cast<uint32_t>(param2)));
  log_->Record(options_.object, "Notify", args);
  return notify.Take();
}

void FakeFilterGraph::SetReconnectAction(std::function<HRESULT(IPin*, const AM_MEDIA_TYPE*)> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  reconnectAction_ = std::move(action);
}

std::vector<ReconnectCall> FakeFilterGraph::ReconnectCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reconnectCalls_;
}

std::vector<GraphEvent> FakeFilterGraph::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

}  // namespace fakes
