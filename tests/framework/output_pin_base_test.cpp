// The output pin base: which allocator a connection ends with, how it is committed and released,
// and the streaming calls it passes downstream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/test_filter_kit.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_downstream_pin.h"
#include "tests/support/fake_media_sample.h"

#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace {

using fakes::ComRef;
using fakes::FakeAllocator;
using fakes::FakeDownstreamPin;
using fwtest::ProbeOutputPin;
using fwtest::TestFilter;

// Connects an output pin to a fake downstream pin and checks the allocator it settles on, the life
// of that allocator, and the calls it passes on. SetUp gives the peer and the pin an allocator
// each, and Connect starts the negotiation: the pin reads the peer's requirements, tries the
// peer's allocator and turns to its own if that way fails. Pin, peer and allocators write to one
// shared log, so call order can be compared across objects. Answers are scripted on the fakes
// before the call that uses them. The two ends of a connection are disconnected separately.
class OutputPin : public testing::Test {
 protected:
  void SetUp() override {
    // face is the counted reference that keeps the filter alive; filter is a plain pointer and is
    // good only as long as face is held.
    face = TestFilter::Create(&filter);
    out = filter->AddPin<ProbeOutputPin>(u"Output", log, "out");
    // reset takes over a reference without adding one, so the AddRef that follows leaves both the
    // fixture and the pin with one of their own.
    out->ownAllocator.reset(ownAllocator.get());
    ownAllocator->AddRef();
    peer->SetOwnAllocator(peerAllocator.get());
  }
  void TearDown() override {
    // The filter stops before its downstream pin lets go. Tests that have already disconnected the
    // peer skip the second step.
    face->Stop();
    if (peer->IsConnected()) peer->Disconnect();
  }

  HRESULT Connect() {
    const fakes::MediaTypeValue type = fwtest::AudioType();
    const AM_MEDIA_TYPE view = type.View();
    return out->PinFace()->Connect(peer.get(), &view);
  }
  // The calls of the allocator choice, in order, across the pin, the peer and both allocators.
  std::vector<std::string> ChoiceCalls() const {
    std::vector<std::string> calls;
    for (const std::string& entry : log->Entries()) {
      // Direction and type checks belong to the connection, not to the allocator choice. They are
      // matched by method name, whichever object logged them.
      if (entry.find("QueryDirection") != std::string::npos || entry.find("CheckType") != std::string::npos ||
          entry.find("ReceiveConnection") != std::string::npos) {
        continue;
      }
      calls.push_back(entry);
    }
    return calls;
  }

  // Must stay ahead of the fakes: members are initialised in declaration order, and the
  // initialisers below read log.
  fakes::SharedLog log = fakes::NewLog();
  TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face;
  ProbeOutputPin* out = nullptr;
  ComRef<FakeDownstreamPin> peer{new FakeDownstreamPin(log)};
  ComRef<FakeAllocator> peerAllocator{new FakeAllocator(log, "peerAlloc")};
  ComRef<FakeAllocator> ownAllocator{new FakeAllocator(log, "ownAlloc")};
};

TEST_F(OutputPin, ThePeersAllocatorComesFirstAndIsNotifiedWritable) {
  peer->SetAllocatorRequirements({4, 2048, 0, 8});
  ASSERT_EQ(S_OK, Connect());
  // The requested {4, 2048, 0, 8} arrives as (4, 2048, 1, 8): an alignment of 0 is raised to 1 and
  // the rest passes unchanged. The peer logs "own" for its own allocator, and the 0 after it is
  // the read-only flag.
  const std::vector<std::string> expected = {
      "downstream.GetAllocatorRequirements()", "downstream.GetAllocator()", "out.SizeBuffers()",
      "peerAlloc.SetProperties(4, 2048, 1, 8)", "downstream.NotifyAllocator(own, 0)"};
  EXPECT_EQ(expected, ChoiceCalls());
  EXPECT_EQ(static_cast<IMemAllocator*>(peerAllocator.get()), out->Allocator());
  EXPECT_NE(nullptr, out->PeerInput());
}

TEST_F(OutputPin, APeerWithoutAnAllocatorGetsThePinsOwnSizedTheSameWay) {
  peer->getAllocator.SetDefault(E_NOTIMPL);
  ASSERT_EQ(S_OK, Connect());
  // CreateAllocator runs only after GetAllocator has been refused, and that refusal does not
  // surface in the result of Connect. The peer now logs "other", as the allocator is not its own.
  const std::vector<std::string> expected = {
      "downstream.GetAllocatorRequirements()", "downstream.GetAllocator()", "out.CreateAllocator()",
      "out.SizeBuffers()", "ownAlloc.SetProperties(0, 0, 1, 0)", "downstream.NotifyAllocator(other, 0)"};
  EXPECT_EQ(expected, ChoiceCalls()) << "no requirements leave zeros, with an alignment of 1";
  EXPECT_EQ(static_cast<IMemAllocator*>(ownAllocator.get()), out->Allocator());
}

// The peer's way failing at one step: the pin falls back to its own allocator, and the second
// way's failure is reported. Each case connects a fresh receiver that offers the peer's allocator;
// with the receiver gone, whatever is still held is held by the pin.
struct FallbackCase {
  const char* name;
  HRESULT peerNotify;  // the peer's answer for its own allocator
  HRESULT firstSize;   // SizeBuffers with the peer's allocator
  HRESULT ownNotify;   // the peer's answer for the pin's allocator
  HRESULT ownSize;     // SizeBuffers with the pin's allocator
  // What Connect returns: S_OK if either way works out, otherwise the error of the second way.
  HRESULT result;
};

class OutputPinFallback : public OutputPin, public testing::WithParamInterface<FallbackCase> {
 protected:
  void SetUp() override {
    OutputPin::SetUp();
    // Baselines are read before the receiver is given the allocator, so they cover the fixture,
    // its peer and the pin, but not the receiver.
    peerAllocatorRefs = peerAllocator->RefCount();
    ownAllocatorRefs = ownAllocator->RefCount();
    receiver->SetOwnAllocator(peerAllocator.get());
    receiver->SetAllocatorRequirements({2, 100, 0, 0});
  }
  void TearDown() override {
    receiver.reset();
    EXPECT_EQ(peerAllocatorRefs, peerAllocator->RefCount()) << "the peer's allocator was let go";
    EXPECT_EQ(ownAllocatorRefs, ownAllocator->RefCount());
    // Comes last, since the base class may drop references that the baselines include.
    OutputPin::TearDown();
  }
  // Connects the receiver with the case's answers; both ways are sized with the same request.
  void ConnectTheReceiver() {
    const FallbackCase& c = GetParam();
    // Queued answers go out in call order. In PeerRefusesItsOwn the first NotifyAllocator gets
    // E_FAIL and the second S_OK.
    receiver->notifyAllocator.SetNext({c.peerNotify, c.ownNotify});
    out->sizeBuffers.SetNext({c.firstSize, c.ownSize});
    const fakes::MediaTypeValue type = fwtest::AudioType();
    const AM_MEDIA_TYPE view = type.View();
    EXPECT_EQ(c.result, out->PinFace()->Connect(receiver.get(), &view));
    // Two requests prove that both allocators were tried; the assertion also guards the index 1
    // used below.
    ASSERT_EQ(2u, out->sizeRequests.size());
    EXPECT_EQ(1, out->sizeRequests[1].cbAlign);
    EXPECT_EQ(100, out->sizeRequests[1].cbBuffer) << "the same request record serves both ways";
    for (const fakes::NotifyAllocatorCall& call : receiver->NotifyCalls()) EXPECT_EQ(FALSE, call.readOnly);
  }

  // Separate from the fixture's peer, which stays unconnected in these tests, so the base TearDown
  // has nothing to disconnect.
  ComRef<FakeDownstreamPin> receiver{new FakeDownstreamPin(log)};
  ULONG peerAllocatorRefs = 0;
  ULONG ownAllocatorRefs = 0;
};

// Cases are bound to a suite by its class name, so the two outcomes need a class each to run
// different test bodies.
class OutputPinFallsBack : public OutputPinFallback {};

TEST_P(OutputPinFallsBack, ToItsOwnAllocator) {
  // A fatal failure in the helper returns only from the helper; this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(ConnectTheReceiver());
  EXPECT_EQ(static_cast<IMemAllocator*>(ownAllocator.get()), out->Allocator());
  // Both ends have to let go before TearDown compares the counts, or the pin would still hold its
  // allocator.
  ASSERT_EQ(S_OK, receiver->Disconnect());
  ASSERT_EQ(S_OK, out->PinFace()->Disconnect());
}

// The two rows fail at different steps: in the first the sizing succeeds and the peer turns its
// allocator down, in the second SizeBuffers itself fails. Both end with S_OK on the pin's
// allocator.
INSTANTIATE_TEST_SUITE_P(Steps, OutputPinFallsBack,
                         testing::Values(FallbackCase{"PeerRefusesItsOwn", E_FAIL, S_OK, S_OK, S_OK, S_OK},
                                         FallbackCase{"SizingThePeersFails", S_OK, VFW_E_BADALIGN, S_OK, S_OK, S_OK}),
                         [](const testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

class OutputPinFailsBothWays : public OutputPinFallback {};

TEST_P(OutputPinFailsBothWays, AndStaysUnconnected) {
  ASSERT_NO_FATAL_FAILURE(ConnectTheReceiver());
  // A failed choice leaves nothing half done: the pin holds neither allocator nor input interface,
  // and the receiver does not regard itself as connected.
  EXPECT_EQ(nullptr, out->Allocator());
  EXPECT_EQ(nullptr, out->PeerInput());
  EXPECT_FALSE(receiver->IsConnected());
}

// The errors within a row differ so that the result tells which one was reported: PeerRefusesBoth
// gets E_FAIL first and VFW_E_BADALIGN second, and Connect returns the latter.
INSTANTIATE_TEST_SUITE_P(
    Steps, OutputPinFailsBothWays,
    testing::Values(FallbackCase{"PeerRefusesBoth", E_FAIL, S_OK, VFW_E_BADALIGN, S_OK, VFW_E_BADALIGN},
                    FallbackCase{"SizingFailsBothTimes", S_OK, E_INVALIDARG, S_OK, E_OUTOFMEMORY, E_OUTOFMEMORY}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return info.param.name; });

TEST_F(OutputPin, APeerWithoutMemInputPinCannotBeConnected) {
  FakeDownstreamPin::Options options;
  options.offerMemInputPin = false;
  ComRef<FakeDownstreamPin> plain(new FakeDownstreamPin(log, options));
  const fakes::MediaTypeValue type = fwtest::AudioType();
  const AM_MEDIA_TYPE view = type.View();
  EXPECT_EQ(E_NOINTERFACE, out->PinFace()->Connect(plain.get(), &view));
  EXPECT_FALSE(out->IsConnected());
  // The missing interface is noticed before the peer is asked to accept, so there is no connection
  // on its side to undo.
  EXPECT_EQ(0u, log->Count("downstream", "ReceiveConnection"));
}

TEST_F(OutputPin, TheAllocatorIsCommittedWhileTheFilterRunsAndReleasedOnDisconnect) {
  // Without a connection there is no allocator to commit or decommit, and both calls say so.
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, out->Activate());
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, out->Deactivate());
  const ULONG refs = peerAllocator->RefCount();
  ASSERT_EQ(S_OK, Connect());
  EXPECT_EQ(refs + 2, peerAllocator->RefCount()) << "one held by the pin, one by the peer it was notified to";
  ASSERT_EQ(S_OK, face->Pause());
  EXPECT_TRUE(peerAllocator->IsCommitted());
  ASSERT_EQ(S_OK, face->Stop());
  EXPECT_FALSE(peerAllocator->IsCommitted());

  // A failed commit is not swallowed: the error travels from the allocator through the pin to the
  // caller of Pause.
  peerAllocator->commit.SetNext({E_OUTOFMEMORY});
  EXPECT_EQ(E_OUTOFMEMORY, face->Pause());

  log->Clear();
  // Disconnect decommits before it releases anything, so a refusal leaves the connection whole and
  // the call can be repeated. The scripted error serves one call; the second Disconnect goes
  // through.
  peerAllocator->decommit.SetNext({VFW_E_BUFFERS_OUTSTANDING});
  EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, out->PinFace()->Disconnect());
  EXPECT_TRUE(out->IsConnected());
  EXPECT_EQ(static_cast<IMemAllocator*>(peerAllocator.get()), out->Allocator()) << "nothing was released";
  ASSERT_EQ(S_OK, out->PinFace()->Disconnect());
  EXPECT_EQ(nullptr, out->Allocator());
  EXPECT_EQ(nullptr, out->PeerInput());
  // Of the two references added by connecting, the pin's is gone; the peer keeps its own until
  // TearDown disconnects it.
  EXPECT_EQ(refs + 1, peerAllocator->RefCount()) << "only the peer's reference is left";
}

TEST_F(OutputPin, StreamingCallsNeedAConnectionAndPassThePeersAnswers) {
  // The test's thread stands for a streaming thread: it holds none of the pin's locks.
  PeerCall streaming;
  IMediaSample* sample = nullptr;
  // Asking for a sample fails with a different code from the sending calls below: E_NOINTERFACE
  // for want of an allocator, not VFW_E_NOT_CONNECTED.
  EXPECT_EQ(E_NOINTERFACE, out->GetEmptySample(&sample, nullptr, nullptr, 0));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->DeliverSample(nullptr));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->SendEndOfStream());
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->SendNewSegment(0, 10, 1.0));
  EXPECT_TRUE(log->Entries().empty());

  ASSERT_EQ(S_OK, Connect());
  // Pausing commits the allocator, which has to happen before buffers are requested from it.
  ASSERT_EQ(S_OK, face->Pause());
  REFERENCE_TIME start = 5, stop = 9;
  ASSERT_EQ(S_OK, out->GetEmptySample(&sample, &start, &stop, AM_GBF_NOWAIT));
  // The log shows the times behind the two pointers, 5 and 9, and the flag AM_GBF_NOWAIT as 4.
  EXPECT_EQ("GetBuffer(5, 9, 4)", log->EntriesOf("peerAlloc").back());
  // S_FALSE is a success code by which a receiver asks for no more data, so the pin must return it
  // as it is and not turn it into S_OK.
  peer->receive.SetNext({S_FALSE});
  EXPECT_EQ(S_FALSE, out->DeliverSample(sample));
  // Delivering does not use up the caller's reference, so it is released here.
  sample->Release();
  peer->endOfStream.SetNext({E_UNEXPECTED});
  EXPECT_EQ(E_UNEXPECTED, out->SendEndOfStream());
  EXPECT_EQ(S_OK, out->SendNewSegment(0, 10, 2.0));
  ASSERT_EQ(1u, peer->NewSegments().size());
  EXPECT_EQ(2.0, peer->NewSegments()[0].rate);
}

// These calls travel downstream and enter a filter through its input pins, so an output pin
// rejects them even when unconnected.
TEST_F(OutputPin, NothingIsSentIntoAnOutputPin) {
  EXPECT_EQ(E_UNEXPECTED, out->PinFace()->EndOfStream());
  EXPECT_EQ(E_UNEXPECTED, out->PinFace()->BeginFlush());
  EXPECT_EQ(E_UNEXPECTED, out->PinFace()->EndFlush());
}

#if !PLATFORM_IS_WIN32
TEST_F(OutputPin, ItsOwnAllocatorIsTheRuntimesMemoryAllocator) {
  // With the fixture's allocator gone, the pin has to create one through the class registered
  // below.
  out->ownAllocator.reset();
  ComRef<FakeAllocator> memoryAllocator(new FakeAllocator(log, "memory"));
  // The factory captures a local by reference, so it must be unregistered before this test
  // returns.
  hosted::RegisterClass(CLSID_MemoryAllocator, [&](IUnknown*, REFIID iid, void** object) {
    return memoryAllocator->QueryInterface(iid, object);
  });
  peer->getAllocator.SetDefault(E_NOTIMPL);
  ASSERT_EQ(S_OK, Connect());
  EXPECT_EQ(static_cast<IMemAllocator*>(memoryAllocator.get()), out->Allocator());
  ASSERT_EQ(S_OK, peer->Disconnect());
  ASSERT_EQ(S_OK, out->PinFace()->Disconnect());

  hosted::UnregisterClass(CLSID_MemoryAllocator);
  // The peer still answers E_NOTIMPL, but the reported error is that of the second way, the failed
  // creation.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, Connect()) << "with no allocator to be had, the creation failure is reported";
  EXPECT_FALSE(out->IsConnected());
}
#endif

}  // namespace
