// Stress of the filter's cross-thread paths, for ThreadSanitizer and for the answers themselves:
// a seek against Stop, a flush from the input pin against delivery, SetFormat against the
// property page reading the format, GetCurrentPosition while the pump runs, and SetRate while
// samples are delivered. Each pair runs a fixed number of rounds; what the calls answer and what
// arrives downstream is checked afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "audio/audio_format.h"
#include "module/module_entry.h"
#include "tests/reliability/filter_client.h"
#include "tests/support/flush_order.h"

namespace reliability {
namespace {

// A stream long enough that delivery is still going while the other thread works.
constexpr size_t kLongStream = 1 << 20;

// The stamp of a piece that begins at `byte` in the default format (176400 bytes a second).
REFERENCE_TIME StampOfByte(size_t byte) {
  return static_cast<REFERENCE_TIME>(static_cast<double>(byte) * 10000000.0 / 176400.0);
}

// Waits until two samples more than `before` have reached downstream: some deliveries between steps.
testing::AssertionResult TwoMoreSamples(FilterClient& client, size_t before) {
  return fakes::WaitUntil(
      std::to_string(before + 2) + " samples delivered", [&] { return client.SampleCount() >= before + 2; },
      [&] { return std::to_string(client.SampleCount()) + " came"; });
}

class RaceStress : public testing::Test {
 protected:
  void Connect(size_t bytes) {
    client.reset(new FilterClient(StreamBytes(bytes)));
    ASSERT_EQ(S_OK, client->Create());
    ASSERT_EQ(S_OK, client->FindPins());
    ASSERT_EQ(S_OK, client->ConnectInput());
    ASSERT_EQ(S_OK, client->ConnectOutput());
    ASSERT_EQ(S_OK, client->QuerySeeking());
    ASSERT_EQ(S_OK, client->QuerySettings());
  }
  void TearDown() override {
    if (client) client->Teardown();
    client.reset();
    EXPECT_EQ(S_OK, DllCanUnloadNow());
  }
  std::unique_ptr<FilterClient> client;
};

TEST_F(RaceStress, SeekAgainstStop) {
  Connect(64 * 1024);
  IBaseFilter* filter = client->filter.get();
  IMediaSeeking* seeking = client->seeking.get();
  std::atomic<bool> done{false};
  std::atomic<int> refused{0};
  std::thread seeker([&] {
    for (LONGLONG i = 0; !done.load(); ++i) {
      LONGLONG position = (i % 7) * 300000;
      if (seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning) != S_OK) {
        refused.fetch_add(1);
      }
    }
  });
  for (int round = 0; round < 300; ++round) {
    ASSERT_EQ(S_OK, filter->Run(0)) << round;
    ASSERT_EQ(S_OK, filter->Stop()) << round;
  }
  done.store(true);
  seeker.join();
  EXPECT_EQ(0, refused.load()) << "SetPositions always answers S_OK";
  // Neither a seek nor a stop left downstream inside a flush, and nothing of an abandoned segment
  // reached downstream after its flush.
  EXPECT_FALSE(client->downstream->IsFlushing());
  EXPECT_EQ(std::vector<std::string>(), fakes::StaleAfterFlush(*client->log, "downstream"));
}

// A downstream filter that, in every Receive, asks the parser's output whether it would accept the
// connection's type and what that type is, as a filter does when it proposes a format change. Seeks
// and Stops hold the filter's lock while they wait for the streaming threads; neither may wait for
// a delivery whose downstream is calling back. Afterwards the segment of the last seek is exact.
TEST_F(RaceStress, DownstreamCallingBackDuringSeeksAndStops) {
  Connect(kLongStream);
  IPin* output = client->output.get();
  std::atomic<int> callBacks{0};
  std::atomic<int> wrongAnswers{0};
  client->downstream->SetReceiveHook([&] {
    AM_MEDIA_TYPE type{};
    HRESULT hr = output->ConnectionMediaType(&type);
    if (hr != S_OK || output->QueryAccept(&type) != S_OK) wrongAnswers.fetch_add(1);
    if (hr == S_OK) CoTaskMemFree(type.pbFormat);
    callBacks.fetch_add(1);
  });
  IMediaSeeking* seeking = client->seeking.get();
  auto seekTo = [&](LONGLONG position) {
    return seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  };
  for (int round = 0; round < 10; ++round) {
    ASSERT_EQ(S_OK, client->filter->Run(0)) << round;
    for (int seek = 0; seek < 30; ++seek) {
      const size_t before = client->SampleCount();
      ASSERT_EQ(S_OK, seekTo((seek % 9 + 1) * 2500000)) << round << "/" << seek;
      // Some deliveries (and call-backs) between seeks.
      ASSERT_TRUE(TwoMoreSamples(*client, before)) << round << "/" << seek;
    }
    // Stopped while samples are being delivered and downstream is calling back.
    ASSERT_EQ(S_OK, client->filter->Stop()) << round;
  }
  // The last segment plays to its end and is the swapped stream from the piece the seek names.
  // 5.5 s: byte 970200 in the default format, 77 pieces before the end (the last one short).
  constexpr LONGLONG kLastSeek = 55 * 1000000;
  ASSERT_EQ(S_OK, client->filter->Run(0));
  const size_t endsBefore = client->log->Count("downstream", "EndOfStream");
  ASSERT_EQ(S_OK, seekTo(kLastSeek));
  ASSERT_TRUE(client->WaitForEndOfStream(endsBefore + 1)) << "the last segment reaches the end of the stream";
  ASSERT_EQ(S_OK, client->filter->Stop());
  client->downstream->SetReceiveHook(nullptr);

  const std::vector<fakes::ReceivedSample> samples = client->downstream->Samples();
  // The last segment's first sample is the last one stamped 0.
  size_t first = samples.size();
  while (first > 0 && samples[first - 1].start != 0) --first;
  ASSERT_GT(first, 0u);
  const std::vector<BYTE> swapped = Swapped(StreamBytes(kLongStream));
  const size_t startByte = 970200;
  const std::vector<BYTE> expected(swapped.begin() + startByte, swapped.end());
  EXPECT_TRUE(SameBytes(expected, client->BytesFrom(first - 1))) << "the segment after the last seek";
  EXPECT_GT(callBacks.load(), 300);
  EXPECT_EQ(0, wrongAnswers.load());
  EXPECT_FALSE(client->downstream->IsFlushing());
  EXPECT_EQ(std::vector<std::string>(), fakes::StaleAfterFlush(*client->log, "downstream"));
}

// The input pin's flush bracket, as an upstream filter would send it, while packets are delivered.
TEST_F(RaceStress, InputFlushAgainstDelivery) {
  Connect(kLongStream);
  ASSERT_EQ(S_OK, client->filter->Run(0));
  ASSERT_TRUE(client->downstream->WaitForSamples(1));
  IPin* input = client->input.get();
  for (int round = 0; round < 300; ++round) {
    ASSERT_EQ(S_OK, input->BeginFlush()) << round;
    ASSERT_EQ(S_OK, input->EndFlush()) << round;
  }
  ASSERT_EQ(S_OK, client->filter->Stop());
  EXPECT_FALSE(client->downstream->IsFlushing());
  // Whatever survived the flushes arrived intact: each sample holds the swapped piece of the
  // stream that its stamp names (the pump goes on reading through the flushes, so pieces are
  // missing, never moved).
  const std::vector<BYTE> swapped = Swapped(StreamBytes(kLongStream));
  std::map<REFERENCE_TIME, size_t> pieceAt;
  for (size_t k = 0; k * 1024 < kLongStream; ++k) pieceAt[StampOfByte(1024 * k)] = k;
  const std::vector<fakes::ReceivedSample> samples = client->downstream->Samples();
  for (const fakes::ReceivedSample& sample : samples) {
    const auto piece = pieceAt.find(sample.start);
    ASSERT_NE(pieceAt.end(), piece) << "a sample stamped " << sample.start;
    ASSERT_EQ(1024u, sample.bytes.size());
    ASSERT_TRUE(std::equal(sample.bytes.begin(), sample.bytes.end(), swapped.begin() + 1024 * piece->second))
        << "piece " << piece->second;
  }
  EXPECT_GT(samples.size(), 0u);
}

// The page binds and unbinds (reading the format each time) and GetFormat is called directly,
// while another thread sets the format over and over with a real reconnection of the output.
TEST_F(RaceStress, SetFormatAgainstThePagesGetFormat) {
  Connect(4096);
  client->ReconnectForReal();
  const WAVEFORMATEX formats[] = {VelmoraPcmFormat(44100, 16, 2), VelmoraPcmFormat(22050, 8, 1)};
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    fakes::ComRef<IClassFactory> factory;
    ASSERT_EQ(S_OK, GetModuleClassObject(CLSID_PcmFormatPage, IID_IClassFactory, factory.put_void()));
    fakes::ComRef<IPropertyPage> page;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPropertyPage, page.put_void()));
    IUnknown* objects[] = {client->filter.get()};
    while (!done.load()) {
      EXPECT_EQ(S_OK, page->SetObjects(1, objects));
      EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
      WAVEFORMATEX read{};
      EXPECT_EQ(S_OK, client->settings->GetFormat(&read));
      if (std::memcmp(&read, &formats[0], sizeof read) != 0 && std::memcmp(&read, &formats[1], sizeof read) != 0) {
        torn.fetch_add(1);
      }
    }
  });
  for (int round = 0; round < 300; ++round) {
    ASSERT_EQ(S_OK, client->settings->SetFormat(&formats[(round + 1) % 2])) << round;
  }
  done.store(true);
  reader.join();
  EXPECT_EQ(0, torn.load()) << "GetFormat saw a record that was never set";
  AM_MEDIA_TYPE type{};
  ASSERT_EQ(S_OK, client->output->ConnectionMediaType(&type));
  EXPECT_EQ(0, std::memcmp(type.pbFormat, &formats[0], sizeof(WAVEFORMATEX)));
  CoTaskMemFree(type.pbFormat);
}

// SetFormat against Pause and Stop on another thread and GetDuration on a third. Every run reads
// one whole record: its first sample starts at the byte that one of the two formats gives for the
// requested start, and its next stamp follows from the same format. Every duration belongs to one
// of the two, and right after a SetFormat that went through it is the new format's.
TEST_F(RaceStress, SetFormatAgainstPauseStopAndGetDuration) {
  constexpr size_t kBytes = 256 * 1024;
  Connect(kBytes);
  // The graph reconnects for real: a format plays only once the output's connection carries it.
  client->ReconnectForReal();
  const WAVEFORMATEX formats[] = {VelmoraPcmFormat(44100, 16, 2), VelmoraPcmFormat(22050, 8, 1)};
  LONGLONG durations[2];
  for (int f = 0; f < 2; ++f) durations[f] = BytesToMediaTime(kBytes, formats[f]);
  constexpr LONGLONG kStart = 10000000;  // 1 s: byte 176400 of the first format, 22050 of the second
  LONGLONG start = kStart;
  ASSERT_EQ(S_OK, client->seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));

  std::atomic<bool> done{false};
  std::atomic<int> strayDurations{0};
  std::thread durationReader([&] {
    while (!done.load()) {
      LONGLONG duration = 0;
      EXPECT_EQ(S_OK, client->seeking->GetDuration(&duration));
      if (duration != durations[0] && duration != durations[1]) strayDurations.fetch_add(1);
    }
  });
  std::atomic<int> applied{0};
  std::atomic<int> staleDurations{0};
  std::thread setter([&] {
    for (int round = 0; !done.load(); ++round) {
      const int f = round % 2;
      if (client->settings->SetFormat(&formats[f]) != S_OK) continue;  // refused while not stopped
      applied.fetch_add(1);
      LONGLONG duration = 0;
      // Only this thread sets the format, so nothing may have replaced it since.
      EXPECT_EQ(S_OK, client->seeking->GetDuration(&duration));
      if (duration != durations[f]) staleDurations.fetch_add(1);
    }
  });

  const std::vector<BYTE> swapped = Swapped(StreamBytes(kBytes));
  int runs[2] = {0, 0};
  for (int round = 0; round < 100; ++round) {
    const size_t before = client->SampleCount();
    // A Pause that meets a format change between its new record and the reconnection's outcome is
    // refused: it would start a pump with a record that may yet be taken back.
    HRESULT paused;
    while ((paused = client->filter->Pause()) == VFW_E_WRONG_STATE) std::this_thread::yield();
    ASSERT_TRUE(SUCCEEDED(paused)) << round;
    ASSERT_TRUE(TwoMoreSamples(*client, before)) << round;
    ASSERT_EQ(S_OK, client->filter->Stop()) << round;
    const std::vector<fakes::ReceivedSample> samples = client->downstream->Samples();
    const fakes::ReceivedSample& first = samples[before];
    const fakes::ReceivedSample& second = samples[before + 1];
    int used = -1;
    for (int f = 0; f < 2; ++f) {
      const int64_t byte = MediaTimeToByteStart(kStart, formats[f]);
      const bool startsThere = first.start == 0 && first.bytes.size() == 1024 &&
                               std::equal(first.bytes.begin(), first.bytes.end(), swapped.begin() + byte);
      if (startsThere && second.start == BytesToStampTime(byte + 1024, formats[f]) - kStart) used = f;
    }
    ASSERT_NE(-1, used) << "round " << round << " used no whole format: first stamped " << first.start
                        << ", second " << second.start;
    ++runs[used];
  }
  done.store(true);
  setter.join();
  durationReader.join();
  EXPECT_EQ(0, strayDurations.load());
  EXPECT_EQ(0, staleDurations.load()) << "a duration of the old format was kept";
  EXPECT_GT(applied.load(), 0);
  std::printf("runs with the first format: %d, with the second: %d; formats applied: %d\n", runs[0], runs[1],
              applied.load());
}

// The current position follows the pump: it only moves forward within a segment and never leaves
// the stream.
TEST_F(RaceStress, GetCurrentPositionWhilePumping) {
  // A quarter of the long stream: long enough to poll through, short enough for ThreadSanitizer.
  Connect(kLongStream / 4);
  LONGLONG duration = 0;
  ASSERT_EQ(S_OK, client->seeking->GetDuration(&duration));
  std::atomic<bool> done{false};
  std::atomic<int> backwards{0};
  std::atomic<int> outside{0};
  std::thread poller([&] {
    LONGLONG last = 0;
    while (!done.load()) {
      LONGLONG now = -1;
      EXPECT_EQ(S_OK, client->seeking->GetCurrentPosition(&now));
      if (now < last) backwards.fetch_add(1);
      if (now < 0 || now > duration) outside.fetch_add(1);
      last = now;
      // Polls as a player's position display does, often but not in a busy loop: a busy poller
      // slowed the run under ThreadSanitizer to the edge of the hang timeout.
      Sleep(1);
    }
  });
  ASSERT_EQ(S_OK, client->filter->Run(0));
  ASSERT_TRUE(client->WaitForEndOfStream(1));
  done.store(true);
  poller.join();
  EXPECT_EQ(0, backwards.load());
  EXPECT_EQ(0, outside.load());
  LONGLONG end = 0;
  EXPECT_EQ(S_OK, client->seeking->GetCurrentPosition(&end));
  EXPECT_EQ(duration, end);
}

// The rate changes between 1 and 2 while samples are delivered: every sample is stamped at one of
// the two rates, and the data is the whole stream, in order.
TEST_F(RaceStress, SetRateWhileDelivering) {
  Connect(256 * 1024);
  std::atomic<bool> done{false};
  std::thread changer([&] {
    for (int i = 0; !done.load(); ++i) EXPECT_EQ(S_OK, client->seeking->SetRate((i % 2) ? 2.0 : 1.0));
  });
  ASSERT_EQ(S_OK, client->filter->Run(0));
  ASSERT_TRUE(client->WaitForEndOfStream(1));
  done.store(true);
  changer.join();
  EXPECT_TRUE(SameBytes(Swapped(StreamBytes(256 * 1024)), client->BytesFrom(0)));
  const std::vector<fakes::ReceivedSample> samples = client->downstream->Samples();
  for (size_t i = 0; i < samples.size(); ++i) {
    // Piece i begins at byte 1024 i; its stamp at rate 1, and the same halved at rate 2.
    const REFERENCE_TIME normal = StampOfByte(1024 * i);
    const REFERENCE_TIME halved = static_cast<REFERENCE_TIME>(static_cast<double>(normal) * 0.5);
    EXPECT_TRUE(samples[i].start == normal || samples[i].start == halved) << "sample " << i << " at " << samples[i].start;
  }
}

}  // namespace
}  // namespace reliability
