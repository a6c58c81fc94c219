/*
 * Serves a fixed block of bytes to a filter that pulls its input, adding IAsyncReader to the pin
 * behaviour inherited from FakePin. Both interfaces share one reference count and one log name.
 * Length and SyncRead pass their hold point, are logged, take their scripted answer and only then
 * check arguments.
 */
#include "tests/support/fake_upstream_pin.h"

#include <algorithm>
#include <cstring>

namespace fakes {

// available_ reads data_, not the moved-from parameter, which works because data_ is declared
// before it.
FakeUpstreamPin::FakeUpstreamPin(SharedLog log, std::vector<BYTE> data, Options options)
    : FakePin(options.object, options.pinName, PINDIR_OUTPUT, std::move(log)),
      data_(std::move(data)),
      offerAsyncReader_(options.offerAsyncReader),
      fillPastEnd_(options.fillPastEnd),
      available_(static_cast<LONGLONG>(data_.size())) {}

HRESULT FakeUpstreamPin::QueryInterface(REFIID iid, void** object) {
  // A null object or a switched-off reader falls through to the base, which answers E_POINTER or
  // E_NOINTERFACE.
  if (object != nullptr && iid == IID_IAsyncReader && offerAsyncReader_) {
    *object = static_cast<IAsyncReader*>(this);
    AddRef();
    return S_OK;
  }
  return FakePin::QueryInterface(iid, object);
}

HRESULT FakeUpstreamPin::RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator** actual) {
  Record("RequestAllocator");
  if (actual != nullptr) *actual = nullptr;
  return E_NOTIMPL;
}

HRESULT FakeUpstreamPin::Request(IMediaSample*, DWORD_PTR) {
  Record("Request");
  return E_NOTIMPL;
}

HRESULT FakeUpstreamPin::WaitForNext(DWORD, IMediaSample** sample, DWORD_PTR*) {
  Record("WaitForNext");
  if (sample != nullptr) *sample = nullptr;
  return E_NOTIMPL;
}

HRESULT FakeUpstreamPin::SyncReadAligned(IMediaSample*) {
  Record("SyncReadAligned");
  return E_NOTIMPL;
}

HRESULT FakeUpstreamPin::SyncRead(LONGLONG position, LONG length, BYTE* buffer) {
  std::shared_ptr<HoldPoint>(syncReadEntry)->Pass();
  Record("SyncRead", std::to_string(position) + ", " + std::to_string(length));
  HRESULT hr = syncRead.Take();
  if (FAILED(hr)) return hr;
  if (buffer == nullptr) return E_POINTER;
  if (position < 0 || length < 0) return E_INVALIDARG;
  const LONGLONG size = static_cast<LONGLONG>(data_.size());
  // Both ends are clamped to the data. With 10 bytes, reading 4 at position 8 gives start 8 and
  // end 10: two bytes are copied, two zeroed if filling is on, and the answer is S_FALSE.
  const LONGLONG start = std::min(position, size);
  const LONGLONG end = std::min(position + length, size);
  std::memcpy(buffer, data_.data() + start, static_cast<size_t>(end - start));
  if (fillPastEnd_) std::memset(buffer + (end - start), 0, static_cast<size_t>(length - (end - start)));
  return end - start < length && hr == S_OK ? S_FALSE : hr;
}

// The available count is only reported here; SyncRead goes by the data size, so lowering it does
// not make reads fail.
HRESULT FakeUpstreamPin::Length(LONGLONG* total, LONGLONG* available) {
  std::shared_ptr<HoldPoint>(lengthEntry)->Pass();
  Record("Length");
  HRESULT hr = length.Take();
  if (FAILED(hr)) return hr;
  if (total == nullptr || available == nullptr) return E_POINTER;
  *total = static_cast<LONGLONG>(data_.size());
  *available = available_.load();
  return hr;
}

HRESULT FakeUpstreamPin::ReaderBeginFlush() {
  Record("ReaderBeginFlush");
  return S_OK;
}

HRESULT FakeUpstreamPin::ReaderEndFlush() {
  Record("ReaderEndFlush");
  return S_OK;
}

}  // namespace fakes
