// The pump and the delivery thread together against the fakes, under a storm of seeks, flushes,
// rate changes and restarts while data flows. Afterwards every sample that reached downstream must
// be, within the segment it was delivered in, the exact swapped bytes of the stream at the position
// its stamp names, in order; and nothing may be left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "audio/audio_format.h"
#include "filter/stream_pump.h"
#include "framework/reference_time.h"
#include "pins/packet_delivery.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_downstream_pin.h"
#include "tests/support/fake_upstream_pin.h"
#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace {

using fakes::ComRef;
using fakes::FakeAllocator;
using fakes::FakeDownstreamPin;
using fakes::FakeUpstreamPin;
using fakes::ReceivedSample;
using fakes::SharedLog;

struct Segment {
  REFERENCE_TIME start, stop;
  double rate;
};

// What the rig saw of one delivery: how many segments had been announced, and the rate that the
// delivery scaled its stamps with.
struct Delivery {
  size_t segments;
  double rate;
};

// A stream whose every 4-byte word holds its own index, most significant byte first, so that each
// delivered sample tells where in the stream it came from.
std::vector<BYTE> CountingStream(size_t words) {
  std::vector<BYTE> bytes(words * 4);
  for (size_t w = 0; w < words; ++w) {
    const uint32_t v = static_cast<uint32_t>(w);
    bytes[4 * w] = static_cast<BYTE>(v >> 24);
    bytes[4 * w + 1] = static_cast<BYTE>(v >> 16);
    bytes[4 * w + 2] = static_cast<BYTE>(v >> 8);
    bytes[4 * w + 3] = static_cast<BYTE>(v);
  }
  return bytes;
}

// The filter and its output pin, reduced to what the pump and delivery need, over the fakes. The
// pump sends into the delivery, as the filter's does.
class StreamRig final : public StreamSource, public DeliveryPin {
 public:
  StreamRig(SharedLog log, std::vector<BYTE> data)
      : upstream(new FakeUpstreamPin(log, std::move(data))),
        downstream(new FakeDownstreamPin(log)),
        allocator(new FakeAllocator(log)) {
    pump.SendTo(delivery);
  }
  ~StreamRig() { Deactivate(); }

  // The pause and stop sequences: the delivery thread starts before the pump and ends after it.
  void Activate(REFERENCE_TIME start, REFERENCE_TIME stop, LONG bufferSize) {
    allocator->SetCurrentProperties({4, bufferSize, 1, 0});
    allocator->Commit();
    delivery.StartDelivery();
    pump.SetRequestedPositions(start, stop);
    pump.StartThread();
  }
  void Deactivate() {
    pump.StopPump();
    delivery.StopDelivery();
    allocator->Decommit();
  }

  // Pump side.
  IAsyncReader* Reader() override { return upstream.get(); }
  WAVEFORMATEX CurrentFormat() override { return DefaultPcmFormat(); }
  double PlaybackRate() override { return rate.load(); }

  // Delivery side.
  HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double r) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      segments.push_back({start, stop, r});
    }
    return downstream->NewSegment(start, stop, r);
  }
  HRESULT GetEmptySample(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                         DWORD flags) override {
    // Now and then the allocator is slow to hand out a sample, which widens the window between
    // taking a packet and the delivery's last look at the flush generation.
    if (++sampleCount % 7 == 0) Sleep(1);
    return allocator->GetBuffer(sample, start, stop, flags);
  }
  HRESULT DeliverSample(IMediaSample* sample) override {
    // Now and then downstream is slow to take a sample.
    if (++deliveryCount % 7 == 0) Sleep(1);
    const size_t segmentsBefore = SegmentCount();
    const HRESULT hr = static_cast<IMemInputPin*>(downstream.get())->Receive(sample);
    // Judged by the segment current when downstream has taken the sample in: a flush ends only
    // once the delivery is out of Receive, and the next segment is announced only after that, so a
    // sample of an abandoned segment can never be taken in after the next one has begun.
    {
      std::lock_guard<std::mutex> lock(mutex);
      deliveries.push_back({segments.size(), lastRate});
      if (segments.size() != segmentsBefore) ++spanningCalls;
    }
    delivered.fetch_add(1);
    return hr;
  }
  HRESULT SendEndOfStream() override {
    const size_t segmentsBefore = SegmentCount();
    const HRESULT hr = downstream->EndOfStream();
    std::lock_guard<std::mutex> lock(mutex);
    endOfStreams.push_back(segments.size());
    if (segments.size() != segmentsBefore) ++spanningCalls;
    return hr;
  }
  size_t SegmentCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return segments.size();
  }
  IMemAllocator* OutputAllocator() override { return allocator.get(); }
  IPin* ConnectedPin() override { return downstream.get(); }
  HRESULT GetRate(double* value) override {
    *value = rate.load();
    lastRate = *value;  // delivery thread only, read again in DeliverSample
    return S_OK;
  }

  ComRef<FakeUpstreamPin> upstream;
  ComRef<FakeDownstreamPin> downstream;
  ComRef<FakeAllocator> allocator;
  std::atomic<double> rate{1.0};
  std::atomic<size_t> delivered{0};
  std::mutex mutex;
  std::vector<Segment> segments;      // guarded by mutex
  std::vector<Delivery> deliveries;   // guarded by mutex
  std::vector<size_t> endOfStreams;   // guarded by mutex: segments announced before each
  // Guarded by mutex: deliveries during which a new segment was announced.
  size_t spanningCalls = 0;
  StreamPump pump{*this};
  PacketDelivery delivery{*this};

 private:
  double lastRate = 1.0;     // delivery thread only
  unsigned deliveryCount = 0;  // delivery thread only
  unsigned sampleCount = 0;    // delivery thread only
};

TEST(StreamStress, SeeksFlushesAndRateChangesNeverCorruptWhatReachesDownstream) {
  constexpr size_t kWords = 150000;  // 600000 bytes, 3.4 s of the default format
  constexpr int kOperations = 2500;
  const std::vector<BYTE> stream = CountingStream(kWords);
  const WAVEFORMATEX format = DefaultPcmFormat();
  const REFERENCE_TIME duration = BytesToMediaTime(static_cast<int64_t>(stream.size()), format);

  std::mt19937 random(20261230);
  auto pick = [&](int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random);
  };
  const LONG bufferSizes[] = {1000, 1024, 1536};  // 1000 makes the first packet re-size the buffers

#if !PLATFORM_IS_WIN32
  struct JitterScope {
    JitterScope() { hosted::SetScheduleJitter(true); }
    ~JitterScope() { hosted::SetScheduleJitter(false); }
  } jitter;
#endif
  SharedLog log = fakes::NewLog();
  {
    StreamRig rig(log, stream);
    std::atomic<bool> running{true};
    // Rates change on their own thread while packets are delivered.
    std::thread rateChanger([&] {
      const double rates[] = {1.0, 2.0, 0.5, 3.0, 1.5};
      for (unsigned i = 0; running.load(); ++i) {
        rig.rate = rates[i % 5];
        Sleep(1);
      }
    });
    // The current position is read whole from a graph thread at any time.
    std::thread positionReader([&] {
      while (running.load()) {
        const int64_t position = rig.pump.ReadPosition();
        EXPECT_GE(position, 0);
        EXPECT_LE(position, 2 * static_cast<int64_t>(stream.size()));
        Sleep(1);
      }
    });

    rig.Activate(0, duration, bufferSizes[0]);
    for (int op = 0; op < kOperations; ++op) {
      const int64_t kind = pick(0, 99);
      if (op % 250 == 249) {
        rig.Deactivate();
        rig.Activate(pick(0, duration), pick(0, duration), bufferSizes[pick(0, 2)]);
      } else if (kind < 10) {
        // The allocator's buffers shrink below a packet: the next delivery re-sizes them, with a
        // flush of its own that may overlap the next command's flush.
        rig.allocator->SetCurrentProperties({4, 1000, 1, 0});
        rig.pump.SeekPump(pick(0, duration), pick(0, duration));
      } else if (kind < 70) {
        // Mostly inside the stream, now and then beyond its end.
        rig.pump.SeekPump(pick(0, duration + duration / 10), pick(0, duration));
      } else {
        // A flush passed on from upstream: the pump goes on with its segment.
        rig.delivery.SendBeginFlush();
        if (kind < 85) Sleep(1);
        rig.delivery.SendEndFlush();
      }
      // Let some data flow before the next command; this only paces the run.
      const size_t before = rig.delivered.load();
      const size_t wanted = static_cast<size_t>(pick(0, 3));
      for (int waited = 0; waited < 20 && rig.delivered.load() < before + wanted; ++waited) Sleep(1);
    }
    rig.Deactivate();
    running = false;
    rateChanger.join();
    positionReader.join();

    EXPECT_FALSE(rig.pump.HasThread());
    EXPECT_FALSE(rig.delivery.HasThread());
    EXPECT_EQ(0, rig.allocator->OutstandingSamples());
    EXPECT_EQ(0u, rig.delivery.QueuedCount());

    const std::vector<ReceivedSample> samples = rig.downstream->Samples();
    std::vector<Segment> segments;
    std::vector<Delivery> deliveries;
    std::vector<size_t> endOfStreams;
    size_t spanningCalls = 0;
    {
      std::lock_guard<std::mutex> lock(rig.mutex);
      segments = rig.segments;
      deliveries = rig.deliveries;
      endOfStreams = rig.endOfStreams;
      spanningCalls = rig.spanningCalls;
    }
    EXPECT_EQ(0u, spanningCalls) << "a sample or end of stream was still being delivered when a new segment began";
    ASSERT_EQ(deliveries.size(), samples.size());
    std::printf("%zu segments, %zu samples, %zu end-of-stream notices\n", segments.size(), samples.size(),
                endOfStreams.size());
    // Enough happened for the run to mean something.
    EXPECT_GT(segments.size(), 1000u);
    EXPECT_GT(samples.size(), 2000u);

    size_t segmentIndex = 0;
    int64_t lastPosition = -1;
    size_t failures = 0;
    for (size_t i = 0; i < samples.size() && failures < 5; ++i) {
      const ReceivedSample& sample = samples[i];
      const Delivery& delivery = deliveries[i];
      SCOPED_TRACE("sample " + std::to_string(i) + " in segment " + std::to_string(delivery.segments));
      ASSERT_GE(delivery.segments, 1u) << "delivered before any segment was announced";
      ASSERT_GE(delivery.segments, segmentIndex) << "delivered after a later segment";
      if (delivery.segments != segmentIndex) {
        segmentIndex = delivery.segments;
        lastPosition = -1;
      }
      const Segment& segment = segments[segmentIndex - 1];
      const int64_t first = MediaTimeToByteStart(segment.start, format);
      const std::vector<BYTE>& b = sample.bytes;
      ASSERT_GE(b.size(), 4u);
      const int64_t position =
          4 * static_cast<int64_t>(uint32_t(b[1]) << 24 | uint32_t(b[0]) << 16 | uint32_t(b[3]) << 8 | b[2]);
      bool good = position >= first && (position - first) % 1024 == 0 && position > lastPosition &&
                  position < static_cast<int64_t>(stream.size());
      if (good) {
        const size_t length = std::min<size_t>(1024, stream.size() - static_cast<size_t>(position));
        std::vector<BYTE> expected(stream.begin() + position, stream.begin() + position + static_cast<int64_t>(length));
        for (size_t k = 0; k + 1 < expected.size(); k += 2) std::swap(expected[k], expected[k + 1]);
        const REFERENCE_TIME unscaled = position == first ? 0 : BytesToStampTime(position, format) - segment.start;
        const double factor = 1.0 / delivery.rate;
        good = b == expected &&
               sample.start == TruncateToInt64(static_cast<double>(unscaled) * factor) &&
               sample.stop == TruncateToInt64(static_cast<double>(unscaled + 1) * factor) && sample.syncPoint &&
               !sample.discontinuity && !sample.preroll;
      }
      if (!good) {
        ++failures;
        ADD_FAILURE() << "segment start " << segment.start << " (byte " << first << "), sample of " << b.size()
                      << " bytes from byte " << position << " stamped " << sample.start << "-" << sample.stop
                      << " at rate " << delivery.rate << ", previous byte " << lastPosition
                      << (sample.discontinuity ? ", discontinuity" : "") << (sample.preroll ? ", preroll" : "")
                      << (sample.syncPoint ? "" : ", no sync point");
      }
      lastPosition = position;
    }
    // The marker becomes at most one end-of-stream per segment.
    std::map<size_t, int> perSegment;
    for (size_t s : endOfStreams) EXPECT_EQ(1, ++perSegment[s]) << "segment " << s;
  }
}

}  // namespace
