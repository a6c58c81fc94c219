// The parts of the framework that other threads reach without the filter's lock: reference counts
// and the live-object count, and an input pin receiving on a streaming thread while the graph
// thread flushes and changes the filter's state. Run under ThreadSanitizer these show the shared
// fields are safe; everywhere they show the counts come out exact.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/framework/test_filter_kit.h"
#include "tests/support/fake_media_sample.h"

namespace {

using fakes::ComRef;
using fwtest::ProbeInputPin;
using fwtest::ProbePin;
using fwtest::TestFilter;

TEST(FrameworkThreads, ReferencesTakenAndDroppedOnManyThreadsDestroyTheFilterOnce) {
  const LONG before = LiveObjectCounter::LiveObjects();
  fakes::SharedLog log = fakes::NewLog();
  TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face = TestFilter::Create(&filter);
  ProbePin* pin = filter->AddPin<ProbePin>(u"In", PINDIR_INPUT, log, "in");

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([pin, base = face.get()] {
      for (int i = 0; i < 5000; ++i) {
        pin->PinFace()->AddRef();
        base->AddRef();
        pin->PinFace()->Release();
        base->Release();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(1u, fwtest::RefCountOf(face.get()));
  face.reset();
  EXPECT_EQ(before, LiveObjectCounter::LiveObjects());
}

TEST(FrameworkThreads, ReceiveOnAStreamingThreadMeetsFlushesAndStateChanges) {
  fakes::SharedLog log = fakes::NewLog();
  TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face = TestFilter::Create(&filter);
  ProbeInputPin* in = filter->AddPin<ProbeInputPin>(u"In", log, "in");
  ComRef<IMemInputPin> memInput;
  ASSERT_EQ(S_OK, in->QueryInterface(IID_IMemInputPin, memInput.put_void()));
  fakes::FakeMediaSample::Options options;
  options.size = 16;
  ComRef<fakes::FakeMediaSample> sample(new fakes::FakeMediaSample(log, options));

  std::atomic<bool> done{false};
  std::atomic<int> unexpected{0};
  std::thread streaming([&] {
    while (!done.load()) {
      const HRESULT hr = memInput->Receive(sample.get());
      if (hr != S_OK && hr != S_FALSE && hr != VFW_E_WRONG_STATE) ++unexpected;
    }
  });
  // EXPECT rather than ASSERT: the streaming thread must be joined whatever happens.
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(S_OK, face->Pause());
    EXPECT_EQ(S_OK, in->PinFace()->BeginFlush());
    EXPECT_EQ(S_OK, in->PinFace()->EndFlush());
    EXPECT_EQ(S_OK, face->Run(i));
    EXPECT_EQ(S_OK, face->Stop());
  }
  done.store(true);
  streaming.join();
  EXPECT_EQ(0, unexpected.load());
}

}  // namespace
