// Throughput of pump, queue and delivery into a sink that accepts every sample at once, next to
// the design's ceiling on this machine: both sides poll with 1 ms sleeps and at most 9 packets of
// 1024 bytes wait between them, so no more than 9 KiB can pass per measured Sleep(1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "audio/audio_format.h"
#include "filter/stream_pump.h"
#include "pins/packet_delivery.h"

namespace {

// Not reference counted: every object here lives on the benchmark's stack for the whole run.
class MemoryReader final : public IAsyncReader {
 public:
  explicit MemoryReader(size_t size) : bytes(size) {
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) override {
    std::memcpy(buffer, bytes.data() + position, static_cast<size_t>(length));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override {
    *total = *available = static_cast<LONGLONG>(bytes.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

 private:
  std::vector<BYTE> bytes;
};

// One sample, handed out again for every packet: delivery copies into it and lets it go at once.
class ReusedSample final : public IMediaSample {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override {
    *buffer = storage;
    return S_OK;
  }
  LONG STDMETHODCALLTYPE GetSize() override { return sizeof storage; }
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsPreroll() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL) override { return S_OK; }
  LONG STDMETHODCALLTYPE GetActualDataLength() override { return actual; }
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override {
    actual = length;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override {
    *type = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

  BYTE storage[1536];
  LONG actual = 0;
};

// Filter and output pin reduced to the path under measure; nothing is connected downstream but the
// sink, so flushes pass nowhere and the buffers never need re-sizing. With no downstream pin the
// delivery would call itself unconnected, so the rig answers for the output: connected, and its
// packets and flushes go to the delivery.
class SinkRig final : public StreamSource, public PacketSink, public DeliveryPin {
 public:
  explicit SinkRig(size_t streamBytes) : reader(streamBytes) { pump.SendTo(*this); }

  IAsyncReader* Reader() override { return &reader; }
  WAVEFORMATEX CurrentFormat() override { return DefaultPcmFormat(); }
  double PlaybackRate() override { return 1.0; }
  bool IsOutputConnected() override { return true; }
  HRESULT SendNewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
  HRESULT QueuePacket(AudioPacket* packet) override { return delivery.QueuePacket(packet); }
  HRESULT SendBeginFlush() override { return delivery.SendBeginFlush(); }
  HRESULT SendEndFlush() override { return delivery.SendEndFlush(); }

  HRESULT GetEmptySample(IMediaSample** out, REFERENCE_TIME*, REFERENCE_TIME*, DWORD) override {
    *out = &sample;
    return S_OK;
  }
  HRESULT DeliverSample(IMediaSample* delivered) override {
    bytes.fetch_add(static_cast<uint64_t>(delivered->GetActualDataLength()), std::memory_order_relaxed);
    return S_OK;
  }
  HRESULT SendEndOfStream() override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ended = true;
    }
    endChanged.notify_all();
    return S_OK;
  }
  IMemAllocator* OutputAllocator() override { return nullptr; }
  IPin* ConnectedPin() override { return nullptr; }
  HRESULT GetRate(double* rate) override {
    *rate = 1.0;
    return S_OK;
  }

  // Runs the whole stream once; returns the seconds from start to end-of-stream.
  double PumpOnce() {
    ended = false;
    const auto begin = std::chrono::steady_clock::now();
    delivery.StartDelivery();
    pump.SetRequestedPositions(0, 0);
    pump.StartThread();
    {
      std::unique_lock<std::mutex> lock(mutex);
      endChanged.wait(lock, [&] { return ended; });
    }
    const auto end = std::chrono::steady_clock::now();
    pump.StopPump();
    delivery.StopDelivery();
    return std::chrono::duration<double>(end - begin).count();
  }

  std::atomic<uint64_t> bytes{0};

 private:
  MemoryReader reader;
  ReusedSample sample;
  std::mutex mutex;
  std::condition_variable endChanged;
  bool ended = false;  // guarded by mutex
  StreamPump pump{static_cast<StreamSource&>(*this)};
  PacketDelivery delivery{static_cast<DeliveryPin&>(*this)};
};

// The pump alone into a queue that takes every packet at once: the cost of reading, swapping and
// stamping, without the polling of the real queue.
class PumpOnlyRig final : public StreamSource, public PacketSink {
 public:
  explicit PumpOnlyRig(size_t streamBytes) : reader(streamBytes) { pump.SendTo(*this); }
  IAsyncReader* Reader() override { return &reader; }
  WAVEFORMATEX CurrentFormat() override { return DefaultPcmFormat(); }
  double PlaybackRate() override { return 1.0; }
  bool IsOutputConnected() override { return true; }
  HRESULT SendNewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
  HRESULT QueuePacket(AudioPacket* packet) override {
    if (packet == nullptr) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
      }
      endChanged.notify_all();
      return S_OK;
    }
    bytes += packet->length;
    FreePacket(packet);
    return S_OK;
  }
  HRESULT SendBeginFlush() override { return S_OK; }
  HRESULT SendEndFlush() override { return S_OK; }

  double PumpOnce() {
    ended = false;
    const auto begin = std::chrono::steady_clock::now();
    pump.StartThread();
    {
      std::unique_lock<std::mutex> lock(mutex);
      endChanged.wait(lock, [&] { return ended; });
    }
    const auto end = std::chrono::steady_clock::now();
    pump.StopPump();
    return std::chrono::duration<double>(end - begin).count();
  }

  uint64_t bytes = 0;  // pump thread while it runs

 private:
  MemoryReader reader;
  std::mutex mutex;
  std::condition_variable endChanged;
  bool ended = false;  // guarded by mutex
  StreamPump pump{*this};
};

// The platform's Sleep(1) as this machine serves it, averaged.
double MeasuredSleepSeconds() {
  constexpr int kSleeps = 200;
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < kSleeps; ++i) Sleep(1);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() / kSleeps;
}

void StreamThroughput(benchmark::State& state) {
  const size_t streamBytes = static_cast<size_t>(state.range(0));
  const double sleepSeconds = MeasuredSleepSeconds();
  const double ceiling = 9.0 * 1024.0 / sleepSeconds;
  SinkRig rig(streamBytes);
  double seconds = 0;
  for (auto _ : state) {
    const double run = rig.PumpOnce();
    state.SetIterationTime(run);
    seconds += run;
  }
  const double achieved = static_cast<double>(rig.bytes.load()) / seconds;
  state.SetBytesProcessed(static_cast<int64_t>(rig.bytes.load()));
  state.counters["sleep_1ms_us"] = sleepSeconds * 1e6;
  state.counters["ceiling_MBps"] = ceiling / 1e6;
  state.counters["achieved_MBps"] = achieved / 1e6;
  state.counters["ratio"] = achieved / ceiling;
}

void PumpOnly(benchmark::State& state) {
  PumpOnlyRig rig(static_cast<size_t>(state.range(0)));
  for (auto _ : state) state.SetIterationTime(rig.PumpOnce());
  state.SetBytesProcessed(static_cast<int64_t>(rig.bytes));
}

// 8 MiB, about 47 s of the default format.
BENCHMARK(PumpOnly)->Arg(8 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StreamThroughput)->Arg(8 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
