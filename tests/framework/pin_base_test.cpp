// The connection protocol of the pin base, from the connecting and from the receiving side, and
// the pin's queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/task_memory.h"
#include "tests/framework/test_filter_kit.h"
#include "tests/support/fake_pin.h"

namespace {

using fakes::ComRef;
using fakes::FakePin;
using fakes::MediaTypeValue;
using fwtest::AudioType;
using fwtest::ProbePin;
using fwtest::TestFilter;
using fwtest::VideoType;

// The tests use this both as a refusal scripted into the receiver and as the answer they expect
// from the pin.
const HRESULT kNotAccepted = VFW_E_TYPE_NOT_ACCEPTED;

// Joins a real filter with one output and one input pin to a fake receiver. The pins and the fake
// write to the same log under their own names, so a test can check the order of calls across
// objects as well as within one.
class PinConnection : public testing::Test {
 protected:
  void SetUp() override {
    // `face` holds the reference that keeps the filter alive. `filter`, `out` and `in` are plain
    // pointers that are valid only as long as the filter is.
    face = TestFilter::Create(&filter);
    out = filter->AddPin<ProbePin>(u"Out", PINDIR_OUTPUT, log, "out");
    in = filter->AddPin<ProbePin>(u"In", PINDIR_INPUT, log, "in");
  }
  void TearDown() override {
    // The peer holds the pin it accepted, which is a reference on the filter.
    face->Stop();
    // Disconnecting the fake gives up its reference on the filter, so that the release of `face`
    // can destroy it. Tests that never connected the fake skip this.
    if (peer->IsConnected()) peer->Disconnect();
  }

  // Connects the output pin to the fake receiver. A null `type` leaves the choice to the two pins'
  // type lists, while a given one is passed on as the caller's wish, complete or partial.
  HRESULT Connect(const MediaTypeValue* type) {
    if (type == nullptr) return out->PinFace()->Connect(peer.get(), nullptr);
    const AM_MEDIA_TYPE view = type->View();
    return out->PinFace()->Connect(peer.get(), &view);
  }
  // Picks the types that the output pin was asked to check out of the shared log, in call order.
  // The probe logs a type as its summary, so the results are compared with `Summary()` strings and
  // not with the types themselves.
  std::vector<std::string> CheckedTypes() const {
    std::vector<std::string> checked;
    for (const fakes::LoggedCall& call : log->Calls()) {
      if (call.object == "out" && call.method == "CheckType") checked.push_back(call.args);
    }
    return checked;
  }

  // Must stay declared before `peer`, whose initializer passes this log on: members are
  // initialized in the order of their declaration.
  fakes::SharedLog log = fakes::NewLog();
  TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face;
  ProbePin* out = nullptr;
  ProbePin* in = nullptr;
  ComRef<FakePin> peer{new FakePin("peer", u"Input", PINDIR_INPUT, log)};
};

// The direction is asked before any type is checked: the output pin logs no CheckType, and the
// other pin sees nothing but the one question.
TEST_F(PinConnection, APeerOfTheSameDirectionIsRefusedAndEverythingIsTornDown) {
  ComRef<FakePin> sameWay(new FakePin("other", u"Out", PINDIR_OUTPUT, log));
  const MediaTypeValue type = AudioType();
  const AM_MEDIA_TYPE view = type.View();
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, out->PinFace()->Connect(sameWay.get(), &view));
  EXPECT_FALSE(out->IsConnected());
  EXPECT_FALSE(sameWay->IsConnected());
  // The failed attempt undoes itself, and Connect undoes the failed negotiation.
  EXPECT_EQ((std::vector<std::string>{"BreakConnection()", "BreakConnection()"}), log->EntriesOf("out"));
  // The refused pin was never told of a connection, so it gets no Disconnect either.
  EXPECT_EQ((std::vector<std::string>{"QueryDirection"}), log->MethodsOf("other"));
}

// Success codes other than S_OK count as a rejection here. Ordinary failures such as E_FAIL are
// folded into the same answer, while E_OUTOFMEMORY and VFW_E_INVALIDMEDIATYPE reach the caller
// unchanged.
TEST_F(PinConnection, ACompleteTypeIsTriedAloneAndARejectionBecomesTypeNotAccepted) {
  struct Case {
    HRESULT check;
    HRESULT result;
  };
  const Case cases[] = {
      {S_FALSE, kNotAccepted},          {0x00040001, kNotAccepted},          {E_FAIL, kNotAccepted},
      {E_INVALIDARG, kNotAccepted},     {E_OUTOFMEMORY, E_OUTOFMEMORY},      {VFW_E_INVALIDMEDIATYPE, VFW_E_INVALIDMEDIATYPE},
  };
  // Both sides offer types of their own, so that a wrong fallback to either list would show up as
  // a second checked type.
  peer->SetOfferedTypes({AudioType(7)});
  out->probe.offered = {AudioType(8)};
  const MediaTypeValue type = AudioType(1);
  for (const Case& c : cases) {
    // The counts below are for one attempt, so the entries of the previous round have to go.
    log->Clear();
    out->probe.accept = [&](const MediaTypeValue&) { return c.check; };
    EXPECT_EQ(c.result, Connect(&type)) << fakes::HexResult(c.check);
    EXPECT_EQ(1u, CheckedTypes().size()) << "no type list is tried";
    EXPECT_EQ(0u, log->Count("peer", "EnumMediaTypes"));
    EXPECT_EQ(0u, log->Count("peer", "ReceiveConnection"));
    EXPECT_FALSE(out->IsConnected());
  }
}

// Only the last of the four candidates passes the pin's own check. The order of the checks
// therefore shows the whole walk, and the receiver hears of a single type because the three that
// the pin refused itself are never proposed to it.
TEST_F(PinConnection, WithoutATypeTheReceiversTypesComeFirstThenThePinsOwn) {
  peer->SetOfferedTypes({VideoType(1), AudioType(1)});
  out->probe.offered = {VideoType(2), AudioType(2)};
  out->probe.accept = fwtest::AcceptOnly({AudioType(2)});
  ASSERT_EQ(S_OK, Connect(nullptr));
  EXPECT_EQ((std::vector<std::string>{VideoType(1).Summary(), AudioType(1).Summary(), VideoType(2).Summary(),
                                      AudioType(2).Summary()}),
            CheckedTypes());
  EXPECT_EQ((std::vector<MediaTypeValue>{AudioType(2)}), peer->ReceivedConnectionTypes());
  EXPECT_TRUE(Equals(out->ConnectionType(), AudioType(2).View()));
  EXPECT_EQ(out->PinFace(), peer->ConnectedPin());
  EXPECT_EQ(peer.get(), out->ConnectedPin());
}

// With no `accept` function set, the output pin takes any type, so the receiver decides: it
// refuses tag 1 and accepts tag 2, and tag 3 is never proposed.
TEST_F(PinConnection, TheFirstTypeBothPinsAcceptIsUsed) {
  peer->SetOfferedTypes({AudioType(1), AudioType(2), AudioType(3)});
  peer->receiveConnection.SetNext({kNotAccepted, S_OK});
  ASSERT_EQ(S_OK, Connect(nullptr));
  EXPECT_EQ((std::vector<MediaTypeValue>{AudioType(1), AudioType(2)}), peer->ReceivedConnectionTypes());
  EXPECT_EQ(AudioType(2), peer->ConnectionType());
  EXPECT_EQ(0u, log->Count("peer", "Disconnect")) << "a refusing receiver is not told to disconnect";
  // One teardown after the refusal of tag 1 and one finish for tag 2 make the two.
  EXPECT_EQ(2u, log->Count("out", "FinishConnection") + log->Count("out", "BreakConnection"));
}

// The wanted type names just a major type. Both video types are passed over before CheckType is
// called, which leaves tag 1 from the receiver's list and tag 2 from the pin's own.
TEST_F(PinConnection, APartialTypeLimitsTheListsToTheTypesItMatches) {
  peer->SetOfferedTypes({VideoType(1), AudioType(1)});
  out->probe.offered = {VideoType(2), AudioType(2)};
  out->probe.accept = fwtest::AcceptOnly({AudioType(2)});
  const MediaTypeValue audioOnly = MediaTypeValue::Of(MEDIATYPE_Audio);
  ASSERT_EQ(S_OK, Connect(&audioOnly));
  EXPECT_EQ((std::vector<std::string>{AudioType(1).Summary(), AudioType(2).Summary()}), CheckedTypes());
}

// Ordinary refusals end in VFW_E_NO_ACCEPTABLE_TYPES, but a failure such as E_OUTOFMEMORY is kept.
// Within one list the first such failure wins, and one from the later list replaces that of the
// earlier: E_UNEXPECTED from the receiver's list followed by E_OUTOFMEMORY from the pin's list
// gives E_OUTOFMEMORY.
TEST_F(PinConnection, TheReportedFailureIsTheMostTellingOne) {
  struct Case {
    const char* name;
    std::vector<HRESULT> receiverAnswers;  // for the receiver's two types, then the pin's one
    HRESULT result;
  };
  const Case cases[] = {
      {"every type refused", {kNotAccepted, kNotAccepted, kNotAccepted}, VFW_E_NO_ACCEPTABLE_TYPES},
      {"ordinary refusals only", {E_FAIL, E_INVALIDARG, kNotAccepted}, VFW_E_NO_ACCEPTABLE_TYPES},
      {"receiver out of memory on its own type", {E_OUTOFMEMORY, kNotAccepted, kNotAccepted}, E_OUTOFMEMORY},
      {"receiver out of memory on the pin's type", {kNotAccepted, kNotAccepted, E_OUTOFMEMORY}, E_OUTOFMEMORY},
      {"first failure of a list", {E_UNEXPECTED, E_OUTOFMEMORY, kNotAccepted}, E_UNEXPECTED},
      {"the later list's failure", {E_UNEXPECTED, kNotAccepted, E_OUTOFMEMORY}, E_OUTOFMEMORY},
  };
  for (const Case& c : cases) {
    // A new receiver for each case starts without scripted answers or received types from the case
    // before.
    ComRef<FakePin> receiver(new FakePin("peer", u"Input", PINDIR_INPUT, log));
    receiver->SetOfferedTypes({AudioType(1), AudioType(2)});
    out->probe.offered = {AudioType(3)};
    // SetNth counts calls from 1, hence the shift: answers 1 and 2 meet the receiver's types,
    // answer 3 the pin's.
    for (size_t i = 0; i < c.receiverAnswers.size(); ++i) receiver->receiveConnection.SetNth(i + 1, c.receiverAnswers[i]);
    EXPECT_EQ(c.result, out->PinFace()->Connect(receiver.get(), nullptr)) << c.name;
    // A failure, even a lack of memory, does not cut the walk short: all three types are still
    // proposed.
    EXPECT_EQ(3u, receiver->ReceivedConnectionTypes().size()) << c.name;
    EXPECT_FALSE(out->IsConnected()) << c.name;
    EXPECT_FALSE(receiver->IsConnected()) << c.name;
  }
}

// S_FALSE from FinishConnection is a success, so the connection stands, and Connect reports it as
// plain S_OK. Testing for S_OK alone inside the pin would go on to the second type with a pin that
// is already connected.
TEST_F(PinConnection, ASuccessfulConnectionEndsTheListEvenWhenFinishingAnswersAnotherSuccess) {
  peer->SetOfferedTypes({AudioType(1), AudioType(2)});
  out->probe.finishConnection.SetDefault(S_FALSE);
  EXPECT_EQ(S_OK, Connect(nullptr));
  EXPECT_EQ(1u, peer->ReceivedConnectionTypes().size()) << "a connected pin is not offered another type";
  EXPECT_EQ(0u, log->Count("out", "BreakConnection"));
}

TEST_F(PinConnection, AFailedFinishTellsTheReceiverAndTearsDownWhileStillHoldingThePeer) {
  const MediaTypeValue type = AudioType();
  out->probe.finishConnection.SetDefault(E_OUTOFMEMORY);
  EXPECT_EQ(E_OUTOFMEMORY, Connect(&type));
  // The receiver had accepted, so it must be told to disconnect. The first teardown is logged as
  // "connected" because the attempt undoes itself while the peer is still held; the second comes
  // from Connect after the peer has been let go.
  const std::vector<std::string> expected = {
      "peer.QueryDirection()",  "out.CheckType(" + type.Summary() + ")",
      "peer.ReceiveConnection(" + type.Summary() + ")", "out.FinishConnection()", "peer.Disconnect()",
      "out.BreakConnection(connected)", "out.BreakConnection()"};
  EXPECT_EQ(expected, log->Entries());
  EXPECT_FALSE(out->IsConnected());
  EXPECT_FALSE(peer->IsConnected());
}

TEST_F(PinConnection, NothingConnectsOrDisconnectsUnlessTheFilterIsStopped) {
  const MediaTypeValue type = AudioType();
  const AM_MEDIA_TYPE view = type.View();
  ComRef<FakePin> upstream(new FakePin("up", u"Out", PINDIR_OUTPUT, log));
  // The input pin is connected while the filter is stopped, so that the loop has a connection that
  // Disconnect could break. The helper also clears the log, which the count at the end relies on.
  fwtest::ConnectReceiving(in, upstream.get(), log);
  for (FILTER_STATE state : {State_Paused, State_Running}) {
    ASSERT_EQ(S_OK, state == State_Paused ? face->Pause() : face->Run(0));
    EXPECT_EQ(VFW_E_NOT_STOPPED, Connect(&type)) << state;
    EXPECT_EQ(VFW_E_NOT_STOPPED, out->PinFace()->ReceiveConnection(upstream.get(), &view)) << state;
    EXPECT_EQ(VFW_E_NOT_STOPPED, in->PinFace()->Disconnect()) << state;
    EXPECT_TRUE(in->IsConnected()) << state;
    ASSERT_EQ(S_OK, face->Stop());
  }
  // Once the filter is stopped, the same calls fail for a different reason: the pins are in use.
  // While it was active, the state was reported first, even for the connected input pin.
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, in->PinFace()->ReceiveConnection(upstream.get(), &view));
  ASSERT_EQ(S_OK, Connect(&type));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, Connect(&type));
  // The count covers the refused attempts in both states and the repeated one at the end, none of
  // which reached the receiver.
  EXPECT_EQ(1u, log->Count("peer", "ReceiveConnection")) << "only the one connection that was made";
}

TEST_F(PinConnection, DisconnectBreaksTheConnectionOnlyWhenTheTeardownSucceeds) {
  // Disconnecting a pin that has no connection is a success with nothing done, hence S_FALSE and
  // not a failure.
  EXPECT_EQ(S_FALSE, in->PinFace()->Disconnect());
  // A pointer that is not null beforehand proves that the failing call clears the caller's
  // variable.
  IPin* connected = reinterpret_cast<IPin*>(0x1);
  EXPECT_EQ(VFW_E_NOT_CONNECTED, in->PinFace()->ConnectedTo(&connected));
  EXPECT_EQ(nullptr, connected);

  ComRef<FakePin> upstream(new FakePin("up", u"Out", PINDIR_OUTPUT, log));
  const ULONG peerRefs = upstream->RefCount();
  fwtest::ConnectReceiving(in, upstream.get(), log);
  // The connected pin holds exactly one reference on its peer.
  EXPECT_EQ(peerRefs + 1, upstream->RefCount());
  ASSERT_EQ(S_OK, in->PinFace()->ConnectedTo(&connected));
  EXPECT_EQ(static_cast<IPin*>(upstream.get()), connected);
  // ConnectedTo handed out a reference of its own. Without this release the comparison with
  // `peerRefs` below would be one too high.
  connected->Release();

  // One failure is scripted. The first Disconnect has to leave the connection whole, so that the
  // second, whose teardown succeeds, can still break it.
  in->probe.breakConnection.SetNext({VFW_E_BUFFERS_OUTSTANDING});
  EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, in->PinFace()->Disconnect());
  EXPECT_TRUE(in->IsConnected());
  ASSERT_EQ(S_OK, in->PinFace()->Disconnect());
  EXPECT_FALSE(in->IsConnected());
  EXPECT_EQ(peerRefs, upstream->RefCount());
  EXPECT_TRUE(Equals(in->ConnectionType(), AudioType().View())) << "the last type is kept";
}

TEST_F(PinConnection, TheReceivingSideChecksPeerAndTypeAndDropsThePeerBeforeTearingDown) {
  ComRef<FakePin> upstream(new FakePin("up", u"Out", PINDIR_OUTPUT, log));
  ComRef<FakePin> sameWay(new FakePin("same", u"In", PINDIR_INPUT, log));
  const MediaTypeValue type = AudioType();
  const AM_MEDIA_TYPE view = type.View();
  // Missing arguments are refused before anything is begun, so these two calls add no teardown to
  // the count below.
  EXPECT_EQ(E_POINTER, in->PinFace()->ReceiveConnection(nullptr, &view));
  EXPECT_EQ(E_POINTER, in->PinFace()->ReceiveConnection(upstream.get(), nullptr));

  EXPECT_EQ(VFW_E_INVALID_DIRECTION, in->PinFace()->ReceiveConnection(sameWay.get(), &view));
  in->probe.accept = [](const MediaTypeValue&) { return E_FAIL; };
  EXPECT_EQ(kNotAccepted, in->PinFace()->ReceiveConnection(upstream.get(), &view));
  in->probe.accept = [](const MediaTypeValue&) { return E_OUTOFMEMORY; };
  EXPECT_EQ(E_OUTOFMEMORY, in->PinFace()->ReceiveConnection(upstream.get(), &view));
  // One teardown each for the wrong direction, the refused type and the lack of memory.
  EXPECT_EQ(3u, log->Count("in", "BreakConnection"));

  log->Clear();
  // Without an `accept` function the probe takes any type, so this attempt gets as far as
  // FinishConnection and fails there.
  in->probe.accept = nullptr;
  in->probe.finishConnection.SetNext({VFW_E_NO_ALLOCATOR});
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, in->PinFace()->ReceiveConnection(upstream.get(), &view));
  EXPECT_EQ((std::vector<std::string>{"CheckType(" + type.Summary() + ")", "FinishConnection()", "BreakConnection()"}),
            log->EntriesOf("in"))
      << "the receiving side has let go of the peer when it tears down";
  EXPECT_FALSE(in->IsConnected());
  // Only the test's own reference is left, so the failed attempts leaked none.
  EXPECT_EQ(1u, upstream->RefCount());
}

TEST_F(PinConnection, ATypeThatCannotBeRecordedFailsTheConnection) {
  if (!fwtest::CanInjectFaults()) GTEST_SKIP() << "needs task-memory fault injection";
  ComRef<FakePin> upstream(new FakePin("up", u"Out", PINDIR_OUTPUT, log));
  const MediaTypeValue type = AudioType();
  const AM_MEDIA_TYPE view = type.View();
  // Makes the next task-memory allocation fail, which here is the copy of the type that the pin
  // keeps for the connection.
  fwtest::FailNthTaskMemory(1);
  EXPECT_EQ(E_OUTOFMEMORY, in->PinFace()->ReceiveConnection(upstream.get(), &view));
  EXPECT_FALSE(in->IsConnected());
  fwtest::FailNthTaskMemory(1);
  EXPECT_EQ(E_OUTOFMEMORY, Connect(&type));
  // The connecting pin records the type before it asks the receiver, so a failed copy leaves the
  // receiver untouched.
  EXPECT_EQ(0u, log->Count("peer", "ReceiveConnection"));
  fwtest::ResetFaults();
}

TEST_F(PinConnection, ConnectionMediaTypeCopiesTheAgreedTypeForTheCaller) {
  AM_MEDIA_TYPE copy;
  // The junk shows that the failing call itself writes an empty type, which the caller can then
  // clear without harm.
  std::memset(&copy, 0x5A, sizeof copy);
  EXPECT_EQ(VFW_E_NOT_CONNECTED, out->PinFace()->ConnectionMediaType(&copy));
  EXPECT_EQ(GUID_NULL, copy.majortype);
  EXPECT_EQ(nullptr, copy.pbFormat);
  EXPECT_EQ(E_POINTER, out->PinFace()->ConnectionMediaType(nullptr));

  const MediaTypeValue type = AudioType(4);
  ASSERT_EQ(S_OK, Connect(&type));
  ASSERT_EQ(S_OK, out->PinFace()->ConnectionMediaType(&copy));
  EXPECT_EQ(type, MediaTypeValue::From(copy));
  // The format block is a separate copy: the caller frees its own, as ClearType does below, while
  // the pin goes on using the original.
  EXPECT_NE(out->ConnectionType().pbFormat, copy.pbFormat);
  ClearType(copy);

  if (fwtest::CanInjectFaults()) {
    fwtest::FailNthTaskMemory(1);
    // The structure could be filled in without its format block, but that would pass off a
    // truncated type as the agreed one. The call fails instead and reports a format length of 0.
    EXPECT_EQ(E_OUTOFMEMORY, out->PinFace()->ConnectionMediaType(&copy)) << "a lost format block is not a success";
    EXPECT_EQ(0u, copy.cbFormat);
    fwtest::ResetFaults();
  }
}

TEST_F(PinConnection, ReleasingAPinFromConnectedToLowersTheFiltersCount) {
  const MediaTypeValue type = AudioType();
  ASSERT_EQ(S_OK, Connect(&type));
  // Taken after connecting, because the fake's hold on the pin already counts on the filter. A
  // pin's references are the filter's, so the one handed out below shows up there as well.
  const ULONG before = fwtest::RefCountOf(face.get());
  IPin* ours = nullptr;
  ASSERT_EQ(S_OK, peer->ConnectedTo(&ours));
  EXPECT_EQ(out->PinFace(), ours);
  EXPECT_EQ(before + 1, fwtest::RefCountOf(face.get()));
  ours->Release();
  EXPECT_EQ(before, fwtest::RefCountOf(face.get()));
}

// Other success codes pass through unchanged, unlike in Connect, where they count as a rejection.
// Failures, E_OUTOFMEMORY among them, all become S_FALSE.
TEST_F(PinConnection, QueryAcceptTurnsEveryFailureIntoSFalse) {
  struct Case {
    HRESULT check;
    HRESULT answer;
  };
  const Case cases[] = {{S_OK, S_OK}, {S_FALSE, S_FALSE}, {0x00040001, 0x00040001},
                        {E_FAIL, S_FALSE}, {E_OUTOFMEMORY, S_FALSE}, {VFW_E_TYPE_NOT_ACCEPTED, S_FALSE}};
  const MediaTypeValue type = AudioType();
  const AM_MEDIA_TYPE view = type.View();
  for (const Case& c : cases) {
    out->probe.accept = [&](const MediaTypeValue&) { return c.check; };
    EXPECT_EQ(c.answer, out->PinFace()->QueryAccept(&view)) << fakes::HexResult(c.check);
  }
  EXPECT_EQ(E_POINTER, out->PinFace()->QueryAccept(nullptr));
}

TEST_F(PinConnection, AnswersItsNameDirectionAndInterfaces) {
  TaskMemory<WCHAR> id;
  ASSERT_EQ(S_OK, out->PinFace()->QueryId(id.put()));
  EXPECT_EQ(std::u16string(u"Out"), std::u16string(id.get()));
  EXPECT_EQ(E_POINTER, out->PinFace()->QueryId(nullptr));

  PIN_DIRECTION direction = PINDIR_INPUT;
  ASSERT_EQ(S_OK, out->PinFace()->QueryDirection(&direction));
  EXPECT_EQ(PINDIR_OUTPUT, direction);
  EXPECT_EQ(E_POINTER, out->PinFace()->QueryDirection(nullptr));
  EXPECT_EQ(E_POINTER, out->PinFace()->QueryPinInfo(nullptr));

  ComRef<IQualityControl> quality;
  ASSERT_EQ(S_OK, out->PinFace()->QueryInterface(IID_IQualityControl, quality.put_void()));
  Quality q{};
  EXPECT_EQ(E_NOTIMPL, quality->Notify(face.get(), q));
  EXPECT_EQ(S_OK, quality->SetSink(nullptr));
  ComRef<IUnknown> identity;
  ASSERT_EQ(S_OK, quality->QueryInterface(IID_IUnknown, identity.put_void()));
  // The query goes through a second interface of the pin and must still end at the pin's own
  // IUnknown, not the filter's, although the two share their reference count.
  EXPECT_EQ(out->NonDelegatingUnknown(), identity.get()) << "a pin is an object of its own identity";
  void* none = nullptr;
  EXPECT_EQ(E_NOINTERFACE, out->PinFace()->QueryInterface(IID_IMemInputPin, &none));

  ASSERT_EQ(S_OK, out->PinFace()->NewSegment(10, 20, 0.5));
  EXPECT_EQ(10, out->SegmentStart());
  EXPECT_EQ(20, out->SegmentStop());
  EXPECT_EQ(0.5, out->SegmentRate());
}

// The name field of PIN_INFO holds 128 characters including the closing zero, so 127 of the 200
// are kept.
TEST_F(PinConnection, APinNameLongerThanPinInfoHoldsIsCutAndAMissingOneIsEmpty) {
  std::u16string longName(200, u'p');
  ProbePin* longPin = filter->AddPin<ProbePin>(longName.c_str(), PINDIR_INPUT, log, "long");
  ProbePin* nameless = filter->AddPin<ProbePin>(nullptr, PINDIR_INPUT, log, "nameless");
  PIN_INFO info{};
  ASSERT_EQ(S_OK, longPin->PinFace()->QueryPinInfo(&info));
  EXPECT_EQ(longName.substr(0, 127), std::u16string(info.achName));
  // QueryPinInfo hands out a reference on the filter. It has to be released before `info` is
  // filled again, which would overwrite the pointer.
  info.pFilter->Release();
  ASSERT_EQ(S_OK, nameless->PinFace()->QueryPinInfo(&info));
  EXPECT_EQ(0, info.achName[0]);
  info.pFilter->Release();
  TaskMemory<WCHAR> id;
  ASSERT_EQ(S_OK, nameless->PinFace()->QueryId(id.put()));
  // The pin without a name still answers with an allocated string of length zero, not with null.
  EXPECT_EQ(0, id.get()[0]);
}

}  // namespace
