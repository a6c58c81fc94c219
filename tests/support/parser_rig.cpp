/*
 * Builds the parser filter and its fake peers, and takes them apart again. The constructor creates
 * the fakes over one shared log, then the filter, and may join it to the graph; connecting is left
 * to the test through the Connect methods. The destructor stops, disconnects, leaves the graph and
 * releases, in that order. The free functions supply stream bytes, the expected output, saved
 * records and fault injection.
 */
#include "tests/support/parser_rig.h"

#include <gtest/gtest.h>

#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace fakes {

std::vector<BYTE> StreamBytes(size_t count) {
  std::vector<BYTE> bytes(count);
  // Byte 250 is 250 and byte 251 is 0 again. A period of 251 does not line up with power-of-two
  // block sizes: byte 256 is 5, so data taken from the wrong block shows.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(i % 251);
  return bytes;
}

std::vector<BYTE> Swapped(const std::vector<BYTE>& stream) {
  std::vector<BYTE> out = stream;
  // Testing i + 1 keeps the last pair inside the vector: of 5 bytes, 0 with 1 and 2 with 3 change
  // places and byte 4 stays.
  for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
  return out;
}

WAVEFORMATEX PcmWave(WORD channels, DWORD rate, WORD bits) { return VelmoraPcmFormat(rate, bits, channels); }

std::vector<BYTE> SavedFormatRecord(const WAVEFORMATEX& format, uint32_t version) {
  std::vector<BYTE> record = {'V', 'L', 'P', 'F'};
  auto put = [&record](uint32_t value, int bytes) {
    // Lowest byte first: 44100 is 0xAC44 and goes out in 4 bytes as 44 AC 00 00.
    for (int i = 0; i < bytes; ++i) record.push_back(static_cast<BYTE>(value >> (8 * i)));
  };
  put(version, 4);
  put(format.wFormatTag, 2);
  put(format.nChannels, 2);
  put(format.nSamplesPerSec, 4);
  put(format.nAvgBytesPerSec, 4);
  put(format.nBlockAlign, 2);
  put(format.wBitsPerSample, 2);
  put(format.cbSize, 2);
  return record;
}

#if PLATFORM_IS_WIN32
bool CanInjectFaults() { return false; }
void FailNthHeap(uint64_t) {}
void FailNthTaskMemory(uint64_t) {}
void ResetFaults() {}
#else
bool CanInjectFaults() { return true; }
void FailNthHeap(uint64_t n) { hosted::FailNth(hosted::Fault::Heap, n); }
void FailNthTaskMemory(uint64_t n) { hosted::FailNth(hosted::Fault::TaskMemory, n); }
void ResetFaults() { hosted::ResetFaults(); }
#endif

MediaTypeValue StreamType() { return MediaTypeValue::Of(MEDIATYPE_Stream, GUID_NULL, GUID_NULL); }

ParserRig::ParserRig(Options options) : options_(std::move(options)) {
  upstream.reset(new FakeUpstreamPin(log, options_.stream, options_.upstream));
  downstream.reset(new FakeDownstreamPin(log, options_.downstream));
  outputAllocator.reset(new FakeAllocator(log, "outputAllocator"));
  inputAllocator.reset(new FakeAllocator(log, "inputAllocator"));
  ALLOCATOR_PROPERTIES input{};
  input.cbBuffer = options_.inputBufferBytes;
  inputAllocator->SetCurrentProperties(input);
  downstream->SetOwnAllocator(outputAllocator.get());
  graph.reset(new FakeFilterGraph(log, options_.graph));

  HRESULT result = S_OK;
  IUnknown* inner = CreatePcmStreamFilter(nullptr, &result);
  EXPECT_NE(nullptr, inner);
  EXPECT_EQ(S_OK, result);
  // EXPECT does not end the constructor, so it leaves here with filter_ null, which the destructor
  // checks.
  if (inner == nullptr) return;
  IBaseFilter* base = nullptr;
  EXPECT_EQ(S_OK, inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&base)));
  // Cast in two steps, so that the interface pointer is adjusted to its FilterBase and then to the
  // whole filter. The reference QueryInterface gave is the one ReleaseFilter gives up.
  filter_ = static_cast<PcmStreamFilter*>(static_cast<FilterBase*>(base));
  if (options_.joinGraph) filter_->JoinFilterGraph(graph.get(), u"LPCM Parser");
}

ParserRig::~ParserRig() {
  if (filter_ == nullptr) return;
  filter_->Stop();
  // Both sides of each connection, so that no reference between the filter and the fakes is left.
  OutputFace()->Disconnect();
  downstream->Disconnect();
  InputFace()->Disconnect();
  upstream->Disconnect();
  filter_->JoinFilterGraph(nullptr, nullptr);
  ReleaseFilter();
}

ULONG ParserRig::ReleaseFilter() {
  // Cleared before the release, so that after a test calls this itself the destructor does not
  // touch the filter again.
  PcmStreamFilter* filter = filter_;
  filter_ = nullptr;
  return filter->BaseFilterFace()->Release();
}

FILTER_STATE ParserRig::State() const {
  // Starts as running, so a GetState that wrote nothing would not pass for a stopped filter.
  FILTER_STATE state = State_Running;
  filter_->GetState(0, &state);
  return state;
}

HRESULT ParserRig::ConnectInput() { return ConnectInput(StreamType()); }

HRESULT ParserRig::ConnectInput(const MediaTypeValue& type) {
  AM_MEDIA_TYPE view = type.View();
  const HRESULT hr = upstream->Connect(InputFace(), &view);
  // The allocator is notified only once the connection stands; a failed connect returns its own
  // code untouched.
  if (SUCCEEDED(hr) && options_.notifyInputAllocator) {
    IMemInputPin* memInput = &Input();
    EXPECT_EQ(S_OK, memInput->NotifyAllocator(inputAllocator.get(), FALSE));
  }
  return hr;
}

HRESULT ParserRig::ConnectOutput() { return OutputFace()->Connect(downstream.get(), nullptr); }

HRESULT ParserRig::ConnectBoth() {
  const HRESULT hr = ConnectInput();
  if (FAILED(hr)) return hr;
  return ConnectOutput();
}

HRESULT ParserRig::DisconnectInput() {
  const HRESULT hr = InputFace()->Disconnect();
  upstream->Disconnect();
  return hr;
}

void ParserRig::ReconnectForReal() {
  // The action holds plain pointers without references, so it may run only while the filter and
  // the downstream pin live.
  IPin* output = OutputFace();
  FakeDownstreamPin* peer = downstream.get();
  graph->SetReconnectAction([output, peer](IPin* pin, const AM_MEDIA_TYPE* type) -> HRESULT {
    if (pin != output) return E_INVALIDARG;
    // Both sides must let go before the new Connect, as each pin keeps its own record of the
    // connection.
    output->Disconnect();
    peer->Disconnect();
    return output->Connect(peer, type);
  });
}

}  // namespace fakes
