// The input pin base: allocator handshake, the checks every pushed sample passes, the two ways a
// sample's properties are read, the rejected type change, ReceiveMultiple and ReceiveCanBlock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/test_filter_kit.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_downstream_pin.h"
#include "tests/support/fake_filter_graph.h"
#include "tests/support/fake_media_sample.h"

#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace {

using fakes::ComRef;
using fakes::FakeMediaSample;
using fakes::MediaTypeValue;
using fakes::SampleCall;
using fwtest::ProbeInputPin;
using fwtest::ProbeOutputPin;
using fwtest::TestFilter;

// Drives an input pin directly through its IMemInputPin face, with no upstream pin connected. Each
// test gets a filter with one input and one output, joined to a fake graph, and one log shared by
// the fakes and the pins. Tests that push samples pause the filter first, because a stopped one
// refuses them, and then check the result, the pin's stored sample properties, the log and the
// graph's events. Errors and flushes stay on the pin between calls, so the order of steps within a
// test matters.
class InputPin : public testing::Test {
 protected:
  void SetUp() override {
    face = TestFilter::Create(&filter);
    in = filter->AddPin<ProbeInputPin>(u"In", log, "in");
    out = filter->AddPin<ProbeOutputPin>(u"Out", log, "out");
    // Audio is the only type the input accepts, which makes the video type the rejected one in the
    // type-change tests.
    in->probe.accept = fwtest::AcceptOnly({fwtest::AudioType()});
    // The graph records the events the filter sends; without joining it, the EC_ERRORABORT checks
    // would find nothing.
    ASSERT_EQ(S_OK, face->JoinFilterGraph(graph.get(), u"Test"));
    ASSERT_EQ(S_OK, in->QueryInterface(IID_IMemInputPin, memInput.put_void()));
#if !PLATFORM_IS_WIN32
    // The hosted COM library's memory allocator; on Windows the runtime's own is made.
    hosted::RegisterClass(CLSID_MemoryAllocator, [log = log](IUnknown*, REFIID iid, void** object) {
      // The local reference ends with the lambda, so the allocator lives on only through the
      // reference that QueryInterface gives the caller.
      ComRef<fakes::FakeAllocator> made(new fakes::FakeAllocator(log, "memory"));
      return made->QueryInterface(iid, object);
    });
#endif
  }
  void TearDown() override {
#if !PLATFORM_IS_WIN32
    hosted::UnregisterClass(CLSID_MemoryAllocator);
#endif
    // This also runs after a failed ASSERT, when the filter may still be paused. It is stopped
    // first, because a connection is not to be broken while the filter is active.
    face->Stop();
    if (downstream->IsConnected()) downstream->Disconnect();
    // Members are destroyed in reverse order, so the fixture lets go of the graph before the
    // filter; leaving it here ends the tie while both exist.
    face->JoinFilterGraph(nullptr, nullptr);
  }

  // The sample2 flag decides whether the sample offers IMediaSample2, and so which of the two ways
  // the pin reads its properties. The size of 64 is what cbBuffer must later show.
  ComRef<FakeMediaSample> NewSample(const std::string& name, bool sample2) {
    FakeMediaSample::Options options;
    options.object = name;
    options.size = 64;
    options.offerSample2 = sample2;
    return ComRef<FakeMediaSample>(new FakeMediaSample(log, options));
  }
  HRESULT Receive(FakeMediaSample* sample) { return memInput->Receive(sample); }

  // Has to stay the first member: the graph and downstream initialisers below use it.
  fakes::SharedLog log = fakes::NewLog();
  // A borrowed pointer, like the two pins below. The filter owns its pins and is kept alive by the
  // references in face and memInput.
  TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face;
  ProbeInputPin* in = nullptr;
  ProbeOutputPin* out = nullptr;
  ComRef<IMemInputPin> memInput;
  ComRef<fakes::FakeFilterGraph> graph{new fakes::FakeFilterGraph(log)};
  ComRef<fakes::FakeDownstreamPin> downstream{new fakes::FakeDownstreamPin(log)};
};

TEST_F(InputPin, SamplesAreTakenOnlyWhileRunningOrPausedAndNotFlushing) {
  ComRef<FakeMediaSample> sample = NewSample("sample", true);
  // The pointer is checked before the state: the filter is stopped here, yet the answer is not
  // VFW_E_WRONG_STATE.
  EXPECT_EQ(E_POINTER, memInput->Receive(nullptr));
  EXPECT_EQ(VFW_E_WRONG_STATE, Receive(sample.get()));
  ASSERT_EQ(S_OK, in->PinFace()->BeginFlush());
  EXPECT_EQ(VFW_E_WRONG_STATE, Receive(sample.get())) << "the stopped state is checked first";
  EXPECT_TRUE(log->EntriesOf("sample").empty()) << "a refused sample is not examined";

  // Pausing does not end the flush begun while stopped, so the answer changes from
  // VFW_E_WRONG_STATE to S_FALSE.
  ASSERT_EQ(S_OK, face->Pause());
  EXPECT_EQ(S_FALSE, Receive(sample.get()));
  ASSERT_EQ(S_OK, in->PinFace()->EndFlush());
  EXPECT_EQ(S_OK, Receive(sample.get()));
  ASSERT_EQ(S_OK, face->Run(0));
  EXPECT_EQ(S_OK, Receive(sample.get()));
}

TEST_F(InputPin, WithoutMediaSample2ThePropertiesComeFromTheGetters) {
  struct Case {
    const char* name;
    void (*prepare)(FakeMediaSample&);
    DWORD flags;
  };
  // Each row changes one thing on a fresh sample and names the exact flags expected, so a bit left
  // over from the previous row would show.
  const Case cases[] = {
      {"plain", [](FakeMediaSample&) {}, 0},
      {"sync point", [](FakeMediaSample& s) { s.SetSyncPoint(TRUE); }, AM_SAMPLE_SPLICEPOINT},
      {"preroll", [](FakeMediaSample& s) { s.SetPreroll(TRUE); }, AM_SAMPLE_PREROLL},
      {"discontinuity", [](FakeMediaSample& s) { s.SetDiscontinuity(TRUE); }, AM_SAMPLE_DATADISCONTINUITY},
      {"times",
       [](FakeMediaSample& s) {
         REFERENCE_TIME start = 100, stop = 200;
         s.SetTime(&start, &stop);
       },
       AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID},
      {"start time only, which GetTime still answers",
       [](FakeMediaSample& s) {
         // A success from GetTime sets both time flags, so even a sample given no stop time is
         // marked as having a valid one.
         REFERENCE_TIME start = 100;
         s.SetTime(&start, nullptr);
       },
       AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID},
      {"GetTime failing",
       [](FakeMediaSample& s) {
         // Times are set first, so the 0 flags can only come from the failing getter. That failure
         // does not fail the receive either.
         REFERENCE_TIME start = 100, stop = 200;
         s.SetTime(&start, &stop);
         s.FailCall(SampleCall::GetTime, E_FAIL);
       },
       0},
      {"accepted type change",
       [](FakeMediaSample& s) {
         // This is the type the pin accepts, so the sample passes and the flag remains although
         // the type itself is freed.
         const MediaTypeValue audio = fwtest::AudioType();
         AM_MEDIA_TYPE view = audio.View();
         s.SetMediaType(&view);
       },
       AM_SAMPLE_TYPECHANGED},
  };
  ASSERT_EQ(S_OK, face->Pause());
  for (const Case& c : cases) {
    ComRef<FakeMediaSample> sample = NewSample("sample", false);
    // Three bytes of data in a 64-byte buffer keep lActual and cbBuffer apart in the checks below.
    sample->Fill({1, 2, 3});
    c.prepare(*sample.get());
    EXPECT_EQ(S_OK, Receive(sample.get())) << c.name;
    const AM_SAMPLE2_PROPERTIES& props = in->SampleProperties();
    EXPECT_EQ(c.flags, props.dwSampleFlags) << c.name;
    EXPECT_EQ(sizeof(AM_SAMPLE2_PROPERTIES), props.cbData) << c.name;
    EXPECT_EQ(0u, props.dwTypeSpecificFlags) << c.name;
    EXPECT_EQ(AM_STREAM_MEDIA, props.dwStreamId) << c.name;
    EXPECT_EQ(3, props.lActual) << c.name;
    EXPECT_EQ(64, props.cbBuffer) << c.name;
    EXPECT_NE(nullptr, props.pbBuffer) << c.name;
    EXPECT_EQ(nullptr, props.pMediaType) << c.name << ": the handed-out type was freed after the check";
    // The start time has a meaning only when its flag is set; every row that sets it uses 100.
    if ((c.flags & AM_SAMPLE_TIMEVALID) != 0) {
      EXPECT_EQ(100, props.tStart) << c.name;
    }
  }
  // The log is never cleared in this test, so this covers all rows.
  EXPECT_EQ(0u, log->Count("sample", "GetProperties"));
}

TEST_F(InputPin, WithMediaSample2ThePropertiesComeInOnePiece) {
  ASSERT_EQ(S_OK, face->Pause());
  ComRef<FakeMediaSample> sample = NewSample("sample", true);
  sample->Fill({1, 2, 3, 4, 5});
  REFERENCE_TIME start = 7, stop = 8;
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  // Drops whatever preparing the sample logged, so the list below holds only what Receive asked of
  // it.
  log->Clear();
  ASSERT_EQ(S_OK, Receive(sample.get()));
  EXPECT_EQ((std::vector<std::string>{"GetProperties(" + std::to_string(sizeof(AM_SAMPLE2_PROPERTIES)) + ")"}),
            log->EntriesOf("sample"));
  EXPECT_EQ(AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID, in->SampleProperties().dwSampleFlags);
  EXPECT_EQ(5, in->SampleProperties().lActual);
  EXPECT_EQ(8, in->SampleProperties().tStop);

  // The error goes straight back to the caller. Falling back on the getters would have given S_OK.
  sample->FailCall(SampleCall::GetProperties, E_UNEXPECTED);
  EXPECT_EQ(E_UNEXPECTED, Receive(sample.get()));
}

TEST_F(InputPin, ARejectedTypeChangeEndsTheStreamUntilTheNextFlush) {
  for (bool sample2 : {false, true}) {
    const std::string name = sample2 ? "with IMediaSample2" : "through the getters";
    ASSERT_EQ(S_OK, face->Pause());
    ComRef<FakeMediaSample> changing = NewSample("changing", sample2);
    const MediaTypeValue videoType = fwtest::VideoType();
  AM_MEDIA_TYPE video = videoType.View();
    changing->SetMediaType(&video);
    log->Clear();

    // Counted after the sample has been given its type, so only blocks allocated during Receive
    // can make a difference.
    const int64_t blocks = fwtest::LiveTaskBlocks();
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, Receive(changing.get())) << name;
    EXPECT_EQ(blocks, fwtest::LiveTaskBlocks()) << name << ": a type handed out by the sample is freed";
    // The pin asks about the type first and then ends the stream itself, without waiting for
    // upstream to do so.
    EXPECT_EQ((std::vector<std::string>{"CheckType(" + fwtest::VideoType().Summary() + ")", "EndOfStream()"}),
              log->EntriesOf("in"))
        << name;
    // ASSERT, because back() on an empty list is undefined.
    ASSERT_FALSE(graph->Events().empty()) << name;
    EXPECT_EQ(EC_ERRORABORT, graph->Events().back().code) << name;
    // The event carries a different code from the one Receive returns, VFW_E_INVALIDMEDIATYPE.
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, graph->Events().back().param1) << name;
    EXPECT_EQ(0, graph->Events().back().param2) << name;

    ComRef<FakeMediaSample> plain = NewSample("plain", sample2);
    // The error is remembered: this sample carries no type change and is refused all the same.
    EXPECT_EQ(VFW_E_RUNTIME_ERROR, Receive(plain.get())) << name;
    ASSERT_EQ(S_OK, in->PinFace()->BeginFlush());
    EXPECT_EQ(S_FALSE, Receive(plain.get())) << name << ": flushing is answered before the error";
    ASSERT_EQ(S_OK, in->PinFace()->EndFlush());
    // One complete flush has cleared the error, with no stop or reconnection needed.
    EXPECT_EQ(S_OK, Receive(plain.get())) << name;
    EXPECT_FALSE(in->IsConnected()) << name << ": nothing about the connection changed";
    ASSERT_EQ(S_OK, face->Stop());
  }
}

TEST_F(InputPin, ATypeChangeThatCarriesNoTypeIsRejected) {
  ASSERT_EQ(S_OK, face->Pause());
  FakeMediaSample::Options options;
  options.object = "typeless";
  options.typeChangeWithoutType = true;
  ComRef<FakeMediaSample> typeless(new FakeMediaSample(log, options));
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, Receive(typeless.get()));
  // The outcome is that of a refused type, but the missing CheckType entry shows that the pin
  // decides this by itself.
  EXPECT_EQ((std::vector<std::string>{"EndOfStream()"}), log->EntriesOf("in")) << "CheckType is not given a null type";
  EXPECT_EQ(EC_ERRORABORT, graph->Events().back().code);
}

TEST_F(InputPin, DeactivationClearsTheErrorAndTheFlushAndDecommitsTheAllocator) {
  // With no allocator there is nothing to decommit, and that is reported instead of S_OK.
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, in->Deactivate());
  ComRef<fakes::FakeAllocator> allocator(new fakes::FakeAllocator(log));
  ASSERT_EQ(S_OK, memInput->NotifyAllocator(allocator.get(), TRUE));
  ASSERT_EQ(S_OK, face->Pause());
  ComRef<FakeMediaSample> changing = NewSample("changing", true);
  const MediaTypeValue videoType = fwtest::VideoType();
  AM_MEDIA_TYPE video = videoType.View();
  changing->SetMediaType(&video);
  // This leaves the error set and the next line leaves a flush open, so Deactivate has both to
  // clear.
  ASSERT_EQ(VFW_E_INVALIDMEDIATYPE, Receive(changing.get()));
  ASSERT_EQ(S_OK, in->PinFace()->BeginFlush());

  log->Clear();
  allocator->decommit.SetNext({VFW_E_BUFFERS_OUTSTANDING});
  EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, in->Deactivate()) << "the allocator's answer is the result";
  EXPECT_EQ((std::vector<std::string>{"Decommit()"}), log->EntriesOf("allocator"));
  EXPECT_FALSE(in->IsFlushing());
  ComRef<FakeMediaSample> plain = NewSample("plain", true);
  // Deactivate was called on the pin alone, so the filter is still paused. A remaining error would
  // give VFW_E_RUNTIME_ERROR here, and a remaining flush S_FALSE.
  EXPECT_EQ(S_OK, Receive(plain.get()));
}

TEST_F(InputPin, ReceiveMultipleStopsAtTheFirstRefusal) {
  ASSERT_EQ(S_OK, face->Pause());
  ComRef<FakeMediaSample> a = NewSample("a", true), b = NewSample("b", true), c = NewSample("c", true);
  b->FailCall(SampleCall::GetProperties, E_FAIL);
  IMediaSample* samples[] = {a.get(), b.get(), c.get()};
  // Starts at a value no call below should produce, which shows that the count is really written.
  LONG processed = 9;
  EXPECT_EQ(E_FAIL, memInput->ReceiveMultiple(samples, 3, &processed));
  // Only accepted samples count: a is taken, b is refused and not counted, and c is never touched.
  EXPECT_EQ(1, processed);
  EXPECT_TRUE(log->EntriesOf("c").empty());

  // An empty batch succeeds and resets the count to 0.
  EXPECT_EQ(S_OK, memInput->ReceiveMultiple(samples, 0, &processed));
  EXPECT_EQ(0, processed);
  EXPECT_EQ(S_OK, memInput->ReceiveMultiple(samples, 1, &processed));
  EXPECT_EQ(1, processed);
  EXPECT_EQ(E_POINTER, memInput->ReceiveMultiple(nullptr, 1, &processed));
  EXPECT_EQ(E_POINTER, memInput->ReceiveMultiple(samples, 1, nullptr));
}

TEST_F(InputPin, ReceiveCanBlockAsksTheConnectedOutputsPeers) {
  EXPECT_EQ(S_OK, memInput->ReceiveCanBlock()) << "no connected output: a receive may block";
  EXPECT_EQ(0u, log->Count("downstream", "ReceiveCanBlock"));

  ComRef<fakes::FakeAllocator> allocator(new fakes::FakeAllocator(log));
  // Gives the two pins an allocator to agree on while connecting.
  downstream->SetOwnAllocator(allocator.get());
  const MediaTypeValue type = fwtest::AudioType();
  const AM_MEDIA_TYPE view = type.View();
  ASSERT_EQ(S_OK, out->PinFace()->Connect(downstream.get(), &view));
  // The peer's unscripted answer is S_FALSE, and with every connected peer unable to block, the
  // input cannot block either.
  EXPECT_EQ(S_FALSE, memInput->ReceiveCanBlock());
  downstream->receiveCanBlock.SetNext({S_OK});
  EXPECT_EQ(S_OK, memInput->ReceiveCanBlock());
  downstream->receiveCanBlock.SetNext({E_NOTIMPL});
  EXPECT_EQ(S_OK, memInput->ReceiveCanBlock()) << "anything but S_FALSE counts as blocking";
}

TEST_F(InputPin, GetAllocatorMakesOneAndHandsOutTheSameEachTime) {
  // On Windows the runtime's memory allocator is made, which needs COM on this thread.
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  ComRef<IMemAllocator> first, second;
  ASSERT_EQ(S_OK, memInput->GetAllocator(first.put()));
  ASSERT_EQ(S_OK, memInput->GetAllocator(second.put()));
  // The first call makes the allocator and stores it in the pin; the second hands out that stored
  // one.
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(first.get(), in->Allocator());
  EXPECT_EQ(E_POINTER, memInput->GetAllocator(nullptr));
  ALLOCATOR_PROPERTIES requirements{};
  EXPECT_EQ(E_NOTIMPL, memInput->GetAllocatorRequirements(&requirements));

  // The made allocator is let go while COM is still initialised.
  first.reset();
  second.reset();
  ComRef<fakes::FakeAllocator> replacement(new fakes::FakeAllocator(log));
  // Replacing the allocator makes the pin drop the last reference to the made one, which has to
  // happen before CoUninitialize.
  ASSERT_EQ(S_OK, memInput->NotifyAllocator(replacement.get(), FALSE));
  CoUninitialize();
}

TEST_F(InputPin, NotifyAllocatorReplacesTheAllocatorAndKeepsTheReadOnlyFlag) {
  ComRef<fakes::FakeAllocator> one(new fakes::FakeAllocator(log, "one"));
  ComRef<fakes::FakeAllocator> two(new fakes::FakeAllocator(log, "two"));
  EXPECT_EQ(E_POINTER, memInput->NotifyAllocator(nullptr, FALSE));
  ASSERT_EQ(S_OK, memInput->NotifyAllocator(one.get(), TRUE));
  // One reference is the test's own and one is the pin's. Once the allocator is replaced, the
  // count falls back to 1.
  EXPECT_EQ(2u, one->RefCount());
  EXPECT_EQ(TRUE, in->ReadOnly());
  ASSERT_EQ(S_OK, memInput->NotifyAllocator(two.get(), FALSE));
  EXPECT_EQ(1u, one->RefCount());
  EXPECT_EQ(FALSE, in->ReadOnly());
  ASSERT_EQ(S_OK, memInput->NotifyAllocator(two.get(), FALSE));
  EXPECT_EQ(2u, two->RefCount()) << "the same allocator again keeps exactly one reference";
  ComRef<IMemAllocator> given;
  // An allocator set through NotifyAllocator is handed out as it is; a new one is made only when
  // the pin has none.
  ASSERT_EQ(S_OK, memInput->GetAllocator(given.put()));
  EXPECT_EQ(static_cast<IMemAllocator*>(two.get()), given.get());
}

TEST_F(InputPin, QualityMessagesAreTakenAndTheFacesShareOneIdentity) {
  ComRef<IQualityControl> quality;
  ASSERT_EQ(S_OK, memInput->QueryInterface(IID_IQualityControl, quality.put_void()));
  Quality q{};
  EXPECT_EQ(E_POINTER, quality->Notify(nullptr, q));
  EXPECT_EQ(S_OK, quality->Notify(face.get(), q));
  ComRef<IPin> pin;
  ASSERT_EQ(S_OK, memInput->QueryInterface(IID_IPin, pin.put_void()));
  EXPECT_EQ(in->PinFace(), pin.get());
  // Taken while memInput is still held, so resetting it must lower the filter's count by exactly
  // one.
  const ULONG before = fwtest::RefCountOf(face.get());
  memInput.reset();
  EXPECT_EQ(before - 1, fwtest::RefCountOf(face.get())) << "the face's reference was the filter's";
}

#if !PLATFORM_IS_WIN32
TEST_F(InputPin, AnAllocatorThatCannotBeMadeIsReportedAndNothingIsStored) {
  hosted::UnregisterClass(CLSID_MemoryAllocator);
  // A pointer that is not null, so the check below proves that GetAllocator cleared it. It is a
  // raw pointer because a ComRef would try to release it.
  IMemAllocator* given = reinterpret_cast<IMemAllocator*>(0x1);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, memInput->GetAllocator(&given));
  EXPECT_EQ(nullptr, given);
  EXPECT_EQ(nullptr, in->Allocator());
}
#endif

}  // namespace
