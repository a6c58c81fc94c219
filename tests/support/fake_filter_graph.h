// A filter graph as a filter sees it: IFilterGraph2 (ReconnectEx and Reconnect answer as scripted
// or by a test's action; everything else is logged and not implemented) and IMediaEventSink
// (Notify recorded). Either interface can be left out.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow.h"
#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/hold_point.h"
#include "tests/support/media_type_value.h"

namespace fakes {

struct ReconnectCall {
  std::string method;  // "ReconnectEx" or "Reconnect"
  IPin* pin;           // for identity checks only; no reference
  bool hadType;
  MediaTypeValue type;
};

struct GraphEvent {
  LONG code;
  LONG_PTR param1;
  LONG_PTR param2;
};

class FakeFilterGraph final : public IFilterGraph2, public IMediaEventSink {
 public:
  struct Options {
    std::string object = "graph";
    bool offerFilterGraph2 = true;  // false: only IFilterGraph is answered, not IGraphBuilder/IFilterGraph2
    bool offerEventSink = true;
  };
  explicit FakeFilterGraph(SharedLog log) : FakeFilterGraph(std::move(log), Options()) {}
  FakeFilterGraph(SharedLog log, Options options);
  FakeFilterGraph(const FakeFilterGraph&) = delete;
  FakeFilterGraph& operator=(const FakeFilterGraph&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IFilterGraph.
  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override;
  HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** enumerator) override;
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* mediaType) override;
  HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) override;
  HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override;
  HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override;
  // IGraphBuilder.
  HRESULT STDMETHODCALLTYPE Connect(IPin* output, IPin* input) override;
  HRESULT STDMETHODCALLTYPE Render(IPin* output) override;
  HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) override;
  HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR fileName, LPCWSTR filterName, IBaseFilter** filter) override;
  HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR file) override;
  HRESULT STDMETHODCALLTYPE Abort() override;
  HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override;
  // IFilterGraph2.
  HRESULT STDMETHODCALLTYPE AddSourceFilterForMoniker(IMoniker* moniker, IBindCtx* context, LPCWSTR filterName,
                                                      IBaseFilter** filter) override;
  HRESULT STDMETHODCALLTYPE ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* mediaType) override;
  HRESULT STDMETHODCALLTYPE RenderEx(IPin* output, DWORD flags, DWORD* context) override;
  // IMediaEventSink.
  HRESULT STDMETHODCALLTYPE Notify(LONG eventCode, LONG_PTR param1, LONG_PTR param2) override;

  AnswerScript reconnectEx;
  AnswerScript reconnect;
  AnswerScript notify;

  // Replaces the scripts of ReconnectEx and Reconnect (which passes a null type): the action's
  // result is the answer, e.g. after it disconnected and connected the pins again.
  void SetReconnectAction(std::function<HRESULT(IPin* pin, const AM_MEDIA_TYPE* mediaType)> action);

  // As the platform documents it: ReconnectEx answers S_OK at once and the reconnection (the
  // action, or the script) runs later on a thread of the graph's own, which first passes
  // `scheduledReconnection`, so a test can hold it there.
  void ReconnectLater();
  HoldPoint scheduledReconnection;
  // Waits for the scheduled reconnection to end; what it came to ("ScheduledReconnection" is logged
  // with it too). E_UNEXPECTED when none was scheduled.
  HRESULT FinishScheduledReconnection();

  std::vector<ReconnectCall> ReconnectCalls() const;
  std::vector<GraphEvent> Events() const;
  ULONG RefCount() const { return refs_.Current(); }

 private:
  ~FakeFilterGraph();
  HRESULT NotImplemented(const char* method);
  HRESULT RecordReconnect(const char* method, IPin* pin, const AM_MEDIA_TYPE* mediaType, AnswerScript& script);

  const SharedLog log_;
  const Options options_;
  FakeRefCount refs_;
  mutable std::mutex mutex_;
  std::vector<ReconnectCall> reconnectCalls_;  // guarded by mutex_
  std::vector<GraphEvent> events_;             // guarded by mutex_
  std::function<HRESULT(IPin*, const AM_MEDIA_TYPE*)> reconnectAction_;  // guarded by mutex_
  bool reconnectLater_ = false;                                          // guarded by mutex_
  std::thread scheduled_;
  HRESULT scheduledResult_ = E_UNEXPECTED;  // written by the scheduled thread, read after the join
};

}  // namespace fakes
