// Stress of the filter's cross-thread paths, for ThreadSanitizer and for the answers themselves:
// a seek against Stop, a flush from the input pin against delivery, SetFormat against the
// property page reading the format, GetCurrentPosition while the pump runs, and SetRate while
// samples are delivered. Each pair runs a fixed number of rounds; what the calls answer and what
// arrives downstream is checked afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

#include "module/module_entry.h"
#include "tests/reliability/filter_client.h"

namespace reliability {
namespace {

// A stream long enough that delivery is still going while the other thread works.
constexpr size_t kLongStream = 1 << 20;

// The stamp of a piece that begins at `byte` in the default format (176400 bytes a second).
REFERENCE_TIME StampOfByte(size_t byte) {
  return static_cast<REFERENCE_TIME>(static_cast<double>(byte) * 10000000.0 / 176400.0);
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
  // Neither a seek nor a stop left downstream inside a flush.
  EXPECT_FALSE(client->downstream->IsFlushing());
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
  const WAVEFORMATEX formats[] = {PcmWave(2, 44100, 16), PcmWave(1, 22050, 8)};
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

// The current position follows the pump: it only moves forward within a segment and never leaves
// the stream.
TEST_F(RaceStress, GetCurrentPositionWhilePumping) {
  Connect(kLongStream);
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
  EXPECT_EQ(Swapped(StreamBytes(256 * 1024)), client->BytesFrom(0));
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
