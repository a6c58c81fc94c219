/*
 * Answers IBaseFilter calls from a few stored values: name, class ID, state, graph and clock.
 * Stop, Pause and Run go through Change, where a test's script decides whether the state moves.
 * One mutex guards the values that can change, and both the log and the scripts are used before it
 * is taken. JoinFilterGraph has to be called with null before the graph dies, because
 * QueryFilterInfo adds a reference through the stored pointer.
 */
#include "tests/support/fake_filter.h"

#include <algorithm>
#include <cstring>

namespace fakes {

FakeFilter::FakeFilter(SharedLog log, std::string object, std::u16string name, CLSID classId)
    : log_(std::move(log)), object_(std::move(object)), classId_(classId), name_(std::move(name)) {}

FakeFilter::~FakeFilter() {
  if (clock_ != nullptr) clock_->Release();
}

HRESULT FakeFilter::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
    *object = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeFilter::AddRef() { return refs_.Add(); }

ULONG FakeFilter::Release() {
  ULONG count = refs_.Drop();
  if (count == 0) delete this;
  return count;
}

HRESULT FakeFilter::GetClassID(CLSID* classId) {
  log_->Record(object_, "GetClassID");
  if (classId == nullptr) return E_POINTER;
  *classId = classId_;
  return S_OK;
}

// Takes the answer before locking and moves the state on any success code: a scripted S_FALSE from
// Pause still gives State_Paused, while E_FAIL keeps the previous state.
HRESULT FakeFilter::Change(AnswerScript& script, FILTER_STATE next) {
  HRESULT hr = script.Take();
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = next;
  return hr;
}

HRESULT FakeFilter::Stop() {
  log_->Record(object_, "Stop");
  return Change(stop, State_Stopped);
}

HRESULT FakeFilter::Pause() {
  log_->Record(object_, "Pause");
  return Change(pause, State_Paused);
}

HRESULT FakeFilter::Run(REFERENCE_TIME start) {
  log_->Record(object_, "Run", std::to_string(start));
  return Change(run, State_Running);
}

HRESULT FakeFilter::GetState(DWORD, FILTER_STATE* state) {
  log_->Record(object_, "GetState");
  if (state == nullptr) return E_POINTER;
  *state = State();
  return S_OK;
}

HRESULT FakeFilter::SetSyncSource(IReferenceClock* clock) {
  log_->Record(object_, "SetSyncSource", clock == nullptr ? "null" : "clock");
  // The new reference is taken before the old one is dropped, so setting the same clock again
  // can't bring its count to zero in between.
  if (clock != nullptr) clock->AddRef();
  IReferenceClock* old;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    old = clock_;
    clock_ = clock;
  }
  // Released outside the lock, since a final Release may run clock code that calls back into this
  // filter, and mutex_ isn't recursive.
  if (old != nullptr) old->Release();
  return S_OK;
}

HRESULT FakeFilter::GetSyncSource(IReferenceClock** clock) {
  log_->Record(object_, "GetSyncSource");
  if (clock == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *clock = clock_;
  // The reference is added under the lock; otherwise a concurrent SetSyncSource could release the
  // clock first.
  if (clock_ != nullptr) clock_->AddRef();
  return S_OK;
}

HRESULT FakeFilter::EnumPins(IEnumPins** enumerator) {
  log_->Record(object_, "EnumPins");
  if (enumerator != nullptr) *enumerator = nullptr;
  return E_NOTIMPL;
}

HRESULT FakeFilter::FindPin(LPCWSTR id, IPin** pin) {
  log_->Record(object_, "FindPin", NarrowText(id));
  if (pin == nullptr) return E_POINTER;
  *pin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT FakeFilter::QueryFilterInfo(FILTER_INFO* info) {
  log_->Record(object_, "QueryFilterInfo");
  if (info == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // Longer names are cut to leave room for the terminator. "Fake Filter" has 11 characters, so 11
  // are copied and achName[11] becomes zero.
  size_t length = std::min(name_.size(), MAX_FILTER_NAME - 1);
  std::memcpy(info->achName, name_.data(), length * sizeof(WCHAR));
  info->achName[length] = 0;
  info->pGraph = graph_;
  if (graph_ != nullptr) graph_->AddRef();
  return S_OK;
}

HRESULT FakeFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  log_->Record(object_, "JoinFilterGraph", std::string(graph == nullptr ? "null" : "graph") + ", " + NarrowText(name));
  std::lock_guard<std::mutex> lock(mutex_);
  graph_ = graph;
  name_ = name == nullptr ? std::u16string() : std::u16string(name);
  return S_OK;
}

HRESULT FakeFilter::QueryVendorInfo(LPWSTR* vendorInfo) {
  log_->Record(object_, "QueryVendorInfo");
  if (vendorInfo != nullptr) *vendorInfo = nullptr;
  return E_NOTIMPL;
}

FILTER_STATE FakeFilter::State() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

IFilterGraph* FakeFilter::Graph() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return graph_;
}

}  // namespace fakes
