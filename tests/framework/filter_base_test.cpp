// The filter base: its state machine over connected pins, pin lookup, graph membership, clock,
// events, reconnection and self-registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/test_filter_kit.h"
#include "module/pcm_filter_setup_data.h"
#include "tests/support/fake_filter_graph.h"
#include "tests/support/fake_filter_mapper.h"
#include "tests/support/fake_pin.h"
#include "tests/support/fake_reference_clock.h"

#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace {

using fakes::ComRef;
using fwtest::ProbePin;
using fwtest::TestFilter;

// A filter with three pins of which the first and the last are connected.
class FilterStates : public testing::Test {
 protected:
  // The unconnected pin sits between the two connected ones, so a walk that ended at the first
  // unconnected pin would never reach `last`.
  void SetUp() override {
    face = TestFilter::Create(&filter);
    first = filter->AddPin<ProbePin>(u"First", PINDIR_INPUT, log, "first");
    loose = filter->AddPin<ProbePin>(u"Loose", PINDIR_INPUT, log, "loose");
    last = filter->AddPin<ProbePin>(u"Last", PINDIR_INPUT, log, "last");
    fwtest::ConnectReceiving(first, upstreamA.get(), log);
    fwtest::ConnectReceiving(last, upstreamB.get(), log);
  }

  // Brings the filter into `state` by the ordinary calls, then forgets what that logged.
  void Enter(FILTER_STATE state) {
    // Stopping first makes the helper work from whatever state the test is in. Run needs no Pause
    // before it here, because it goes through the paused state by itself.
    ASSERT_EQ(S_OK, face->Stop());
    if (state == State_Paused) {
      ASSERT_EQ(S_OK, face->Pause());
    }
    if (state == State_Running) {
      ASSERT_EQ(S_OK, face->Run(100));
    }
    // The log and both counters are cleared together, so what a test reads afterwards comes from
    // its own calls alone.
    log->Clear();
    filter->pinCountCalls = 0;
    filter->pauseCalls = 0;
  }

  // Asks with a timeout of 0 and expects S_OK, which means that the state change was complete when
  // the call before it returned.
  FILTER_STATE CurrentState() {
    FILTER_STATE state = State_Stopped;
    EXPECT_EQ(S_OK, face->GetState(0, &state));
    return state;
  }

  fakes::SharedLog log = fakes::NewLog();
  // Declared before `face` and so destroyed after it: the filter's pins let go of their peers
  // while the test still holds a reference on them.
  ComRef<fakes::FakePin> upstreamA{new fakes::FakePin("upA", u"Out", PINDIR_OUTPUT, log)};
  ComRef<fakes::FakePin> upstreamB{new fakes::FakePin("upB", u"Out", PINDIR_OUTPUT, log)};
  // Not counted: the reference is in `face`, and the pins below live as long as the filter does.
  TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face;
  ProbePin* first = nullptr;
  ProbePin* loose = nullptr;
  ProbePin* last = nullptr;
};

// One call in one state. The hooks are written without a pin name, which the test adds for both
// connected pins, and an empty list means that no pin may be called.
struct StateRow {
  FILTER_STATE from;
  const char* call;
  std::vector<std::string> hooks;  // per connected pin, in the order called
  FILTER_STATE to;
};

TEST_F(FilterStates, EveryRowOfTheStateTable) {
  // Going from running back to paused calls no hook, and neither does a second Run: it answers
  // S_OK, but the pins are not told the new start time.
  const StateRow rows[] = {
      {State_Stopped, "Stop", {}, State_Stopped},
      {State_Stopped, "Pause", {"OnActivate()"}, State_Paused},
      {State_Stopped, "Run", {"OnActivate()", "OnRun(5000)"}, State_Running},
      {State_Paused, "Stop", {"OnDeactivate()"}, State_Stopped},
      {State_Paused, "Pause", {}, State_Paused},
      {State_Paused, "Run", {"OnRun(5000)"}, State_Running},
      {State_Running, "Stop", {"OnDeactivate()"}, State_Stopped},
      {State_Running, "Pause", {}, State_Paused},
      {State_Running, "Run", {}, State_Running},
  };
  for (const StateRow& row : rows) {
    // Enter runs the filter with 100 and the rows use 5000, so the time in a logged OnRun shows
    // which call it came from.
    Enter(row.from);
    const std::string name = std::to_string(row.from) + " " + row.call;
    // A row whose call matches none of the three names keeps this value and fails, instead of
    // passing without having called anything.
    HRESULT hr = E_FAIL;
    if (std::string(row.call) == "Stop") hr = face->Stop();
    if (std::string(row.call) == "Pause") hr = face->Pause();
    if (std::string(row.call) == "Run") hr = face->Run(5000);
    EXPECT_EQ(S_OK, hr) << name;
    EXPECT_EQ(row.to, CurrentState()) << name;

    // Each hook step visits the connected pins by index before the next step starts.
    std::vector<std::string> expected;
    // For Run from stopped this gives first.OnActivate(), last.OnActivate(), first.OnRun(5000),
    // last.OnRun(5000): both pins are active before either one runs.
    for (const std::string& hook : row.hooks) {
      expected.push_back("first." + hook);
      expected.push_back("last." + hook);
    }
    EXPECT_EQ(expected, log->Entries()) << name;
    EXPECT_TRUE(log->EntriesOf("loose").empty()) << name << ": an unconnected pin was called";
  }
}

TEST_F(FilterStates, StateChangesAskForThePinCountOnceAndRunPausesThroughTheDerivedFilter) {
  ASSERT_EQ(S_OK, face->Pause());
  // One reading of the count serves the whole walk over the pins.
  EXPECT_EQ(1u, filter->pinCountCalls);
  Enter(State_Stopped);
  ASSERT_EQ(S_OK, face->Stop());
  EXPECT_EQ(0u, filter->pinCountCalls) << "a stopped filter has no pin to deactivate";
  Enter(State_Paused);
  ASSERT_EQ(S_OK, face->Stop());
  EXPECT_EQ(1u, filter->pinCountCalls);

  Enter(State_Stopped);
  ASSERT_EQ(S_OK, face->Run(0));
  // Run does not change the state behind the derived class's back: it calls the overridable Pause,
  // so what a derived filter does there also happens when it is run straight from stopped.
  EXPECT_EQ(1u, filter->pauseCalls);
  EXPECT_EQ(2u, filter->pinCountCalls) << "once for the pause step, once for the run step";
}

TEST_F(FilterStates, PauseStopsAtTheFirstFailingPinAndStaysStopped) {
  // The failure is at the first pin, so `last` must not be called at all.
  first->probe.onActivate.SetDefault(VFW_E_NO_ALLOCATOR);
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, face->Pause());
  EXPECT_EQ(State_Stopped, CurrentState());
  EXPECT_EQ((std::vector<std::string>{"first.OnActivate()"}), log->Entries());

  log->Clear();
  first->probe.onActivate.SetDefault(S_OK);
  // Now the failure is at the second connected pin, when the first has already been activated.
  last->probe.onActivate.SetDefault(E_OUTOFMEMORY);
  EXPECT_EQ(E_OUTOFMEMORY, face->Pause());
  EXPECT_EQ(State_Stopped, CurrentState());
  EXPECT_EQ((std::vector<std::string>{"first.OnActivate()", "last.OnActivate()"}), log->Entries())
      << "the pins activated before the failure are not deactivated";
}

TEST_F(FilterStates, RunKeepsItsStartTimeWhenAPinFails) {
  ComRef<fakes::FakeReferenceClock> clock(new fakes::FakeReferenceClock(log));
  ASSERT_EQ(S_OK, face->SetSyncSource(clock.get()));
  // Stream time is the clock's time less the start time given to Run, so with the clock fixed at
  // 90000 the result reveals which start time was stored.
  clock->SetTime(90000);

  last->probe.onRun.SetDefault(E_UNEXPECTED);
  EXPECT_EQ(E_UNEXPECTED, face->Run(20000));
  EXPECT_EQ(State_Paused, CurrentState()) << "the pause step succeeded";
  REFERENCE_TIME streamTime = 0;
  ASSERT_EQ(S_OK, filter->CurrentStreamTime(&streamTime));
  // 90000 less the 20000 of the failed Run.
  EXPECT_EQ(70000, streamTime);

  Enter(State_Stopped);
  // This time the pause step fails, so OnRun is never reached, and the stream time still changes
  // to 90000 - 30000 = 60000.
  first->probe.onActivate.SetDefault(E_FAIL);
  EXPECT_EQ(E_FAIL, face->Run(30000));
  EXPECT_EQ(State_Stopped, CurrentState());
  ASSERT_EQ(S_OK, filter->CurrentStreamTime(&streamTime));
  EXPECT_EQ(60000, streamTime) << "the start time is stored before anything can fail";
  EXPECT_TRUE(log->EntriesOf("first") == std::vector<std::string>{"OnActivate()"});
}

TEST_F(FilterStates, StopVisitsEveryPinReportsTheFirstFailureAndStopsAnyway) {
  Enter(State_Running);
  // Two different codes tell which failure is reported. The second pin is deactivated in spite of
  // the first one's failure, and its own code is dropped.
  first->probe.onDeactivate.SetDefault(E_FAIL);
  last->probe.onDeactivate.SetDefault(E_UNEXPECTED);
  EXPECT_EQ(E_FAIL, face->Stop());
  EXPECT_EQ(State_Stopped, CurrentState());
  EXPECT_EQ((std::vector<std::string>{"first.OnDeactivate()", "last.OnDeactivate()"}), log->Entries());
}

// A filter with one input and one output, both unconnected, for the behaviour that does not depend
// on a connection: lookup, graph, clock, identity and registration.
class FilterBaseTest : public testing::Test {
 protected:
  void SetUp() override {
    face = TestFilter::Create(&filter);
    input = filter->AddPin<ProbePin>(u"Input", PINDIR_INPUT, log, "input");
    output = filter->AddPin<ProbePin>(u"Output", PINDIR_OUTPUT, log, "output");
  }

  fakes::SharedLog log = fakes::NewLog();
  TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face;
  ProbePin* input = nullptr;
  ProbePin* output = nullptr;
};

TEST_F(FilterBaseTest, FindPinFindsEachPinByItsName) {
  struct Case {
    const WCHAR* id;
    PinBase* pin;
  };
  // The second pin is looked up first, so a search that just returned the pin at index 0 would
  // fail.
  for (const Case& c : {Case{u"Output", output}, Case{u"Input", input}}) {
    const std::string name = fakes::NarrowText(c.id);
    IPin* found = nullptr;
    ASSERT_EQ(S_OK, face->FindPin(c.id, &found)) << name;
    EXPECT_EQ(c.pin->PinFace(), found) << name;
    // FindPin hands out a reference, which the caller has to release.
    found->Release();
  }
  EXPECT_EQ(E_POINTER, face->FindPin(u"Input", nullptr));
}

TEST_F(FilterBaseTest, FindPinMatchesTheNameExactly) {
  // Other case, a shorter and a longer name, an empty one and none at all. A null name is simply
  // not found, unlike a null place for the pin, which is E_POINTER. The cast gives the null the
  // same type as the literals, as a braced list in a loop needs.
  for (const WCHAR* id : {u"output", u"OUTPUT", u"Out", u"Outputs", u"", static_cast<const WCHAR*>(nullptr)}) {
    const std::string name = fakes::NarrowText(id);
    IPin* pin = reinterpret_cast<IPin*>(0x1);
    EXPECT_EQ(VFW_E_NOT_FOUND, face->FindPin(id, &pin)) << name;
    EXPECT_EQ(nullptr, pin) << name;
  }
}

TEST_F(FilterBaseTest, PinReferencesAreTheFiltersReferences) {
  // A pin keeps no separate count for its callers: each reference on it is one on the filter, so
  // holding a pin is enough to keep the whole filter alive.
  const ULONG before = fwtest::RefCountOf(face.get());
  IPin* found = nullptr;
  ASSERT_EQ(S_OK, face->FindPin(u"Input", &found));
  EXPECT_EQ(before + 1, fwtest::RefCountOf(face.get()));

  PIN_INFO info{};
  ASSERT_EQ(S_OK, found->QueryPinInfo(&info));
  EXPECT_EQ(face.get(), info.pFilter);
  EXPECT_EQ(PINDIR_INPUT, info.dir);
  EXPECT_EQ(std::u16string(u"Input"), std::u16string(info.achName));
  // One reference for the found pin and one for the filter pointer inside the pin info. Each is
  // released on its own below.
  EXPECT_EQ(before + 2, fwtest::RefCountOf(face.get()));
  info.pFilter->Release();
  found->Release();
  EXPECT_EQ(before, fwtest::RefCountOf(face.get()));
}

TEST_F(FilterBaseTest, QueryFilterInfoCutsTheNameTo127Characters) {
  ComRef<fakes::FakeFilterGraph> graph(new fakes::FakeFilterGraph(log));
  std::u16string longName;
  // The letters repeat a to z, so neighbouring characters differ and a cut one place off would
  // show. The last one kept, at index 126, is 'w' (126 % 26 = 22).
  for (int i = 0; i < 200; ++i) longName.push_back(static_cast<char16_t>(u'a' + i % 26));
  const ULONG graphRefs = graph->RefCount();
  ASSERT_EQ(S_OK, face->JoinFilterGraph(graph.get(), longName.c_str()));
  EXPECT_EQ(graphRefs, graph->RefCount()) << "the graph owns the filter, not the other way round";

  FILTER_INFO info;
  // Filled with a visible character, so the zero expected at index 127 must have been written by
  // the call and cannot be left over.
  std::fill(std::begin(info.achName), std::end(info.achName), u'#');
  ASSERT_EQ(S_OK, face->QueryFilterInfo(&info));
  EXPECT_EQ(longName.substr(0, 127), std::u16string(info.achName));
  EXPECT_EQ(0, info.achName[127]);
  EXPECT_EQ(static_cast<IFilterGraph*>(graph.get()), info.pGraph);
  // The filter itself holds the graph without a reference, but the pointer it gives out in the
  // info is counted, so the caller releases it.
  EXPECT_EQ(graphRefs + 1, graph->RefCount());
  info.pGraph->Release();

  // Leaving the graph clears the name as well as the pointer. With no graph there is nothing to
  // release from the info.
  ASSERT_EQ(S_OK, face->JoinFilterGraph(nullptr, nullptr));
  ASSERT_EQ(S_OK, face->QueryFilterInfo(&info));
  EXPECT_EQ(0, info.achName[0]);
  EXPECT_EQ(nullptr, info.pGraph);
  EXPECT_EQ(E_POINTER, face->QueryFilterInfo(nullptr));
}

TEST_F(FilterBaseTest, EventsGoToTheGraphsSinkWhileTheFilterIsInAGraph) {
  // Outside a graph there is no sink, and the caller is told so with E_NOTIMPL.
  EXPECT_EQ(E_NOTIMPL, filter->RaiseEvent(EC_COMPLETE, 0, 0));

  ComRef<fakes::FakeFilterGraph> graph(new fakes::FakeFilterGraph(log));
  const ULONG graphRefs = graph->RefCount();
  ASSERT_EQ(S_OK, face->JoinFilterGraph(graph.get(), u"Parser"));
  EXPECT_EQ(graphRefs, graph->RefCount()) << "the event sink is held without a reference too";
  // An unusual success code, so the check below shows that the sink's own answer is passed on
  // unchanged.
  graph->notify.SetNext({S_FALSE});
  EXPECT_EQ(S_FALSE, filter->RaiseEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 7));
  ASSERT_EQ(1u, graph->Events().size());
  EXPECT_EQ(EC_ERRORABORT, graph->Events()[0].code);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, graph->Events()[0].param1);
  EXPECT_EQ(7, graph->Events()[0].param2);

  // The sink is held without a reference, so leaving must drop the pointer, or a later event would
  // go to a graph that may be gone.
  ASSERT_EQ(S_OK, face->JoinFilterGraph(nullptr, nullptr));
  EXPECT_EQ(E_NOTIMPL, filter->RaiseEvent(EC_COMPLETE, 0, 0));

  fakes::FakeFilterGraph::Options noSink;
  // A graph need not take events. Joining it still succeeds, and raising an event answers just as
  // it does outside a graph.
  noSink.offerEventSink = false;
  ComRef<fakes::FakeFilterGraph> quiet(new fakes::FakeFilterGraph(log, noSink));
  ASSERT_EQ(S_OK, face->JoinFilterGraph(quiet.get(), nullptr));
  EXPECT_EQ(E_NOTIMPL, filter->RaiseEvent(EC_COMPLETE, 0, 0));
  // `quiet` ends with this test, before the fixture's filter does. The filter holds no reference
  // on it, so it has to leave first.
  ASSERT_EQ(S_OK, face->JoinFilterGraph(nullptr, nullptr));
}

TEST_F(FilterBaseTest, ReconnectPrefersTheGraphThatTakesATypeAndReturnsItsAnswer) {
  const fakes::MediaTypeValue type = fwtest::AudioType();
  const AM_MEDIA_TYPE view = type.View();
  PeerCall asTheConnection;  // asked as a connection asks it
  // No graph has been joined yet, so there is nobody to ask.
  EXPECT_EQ(E_NOINTERFACE, filter->RequestReconnect(output->PinFace(), &view));

  ComRef<fakes::FakeFilterGraph> graph(new fakes::FakeFilterGraph(log));
  ASSERT_EQ(S_OK, face->JoinFilterGraph(graph.get(), nullptr));
  // The graph's refusal must come back as it is, and must not lead to a second attempt by the
  // older method: one call is recorded.
  graph->reconnectEx.SetNext({VFW_E_NOT_STOPPED});
  EXPECT_EQ(VFW_E_NOT_STOPPED, filter->RequestReconnect(output->PinFace(), &view));
  ASSERT_EQ(1u, graph->ReconnectCalls().size());
  EXPECT_EQ("ReconnectEx", graph->ReconnectCalls()[0].method);
  EXPECT_EQ(output->PinFace(), graph->ReconnectCalls()[0].pin);
  EXPECT_TRUE(graph->ReconnectCalls()[0].hadType);
  EXPECT_EQ(type, graph->ReconnectCalls()[0].type);

  fakes::FakeFilterGraph::Options old;
  // Without the newer graph interface the filter falls back to plain Reconnect, which has no
  // parameter for a type, so the proposed type is lost on the way.
  old.offerFilterGraph2 = false;
  ComRef<fakes::FakeFilterGraph> oldGraph(new fakes::FakeFilterGraph(log, old));
  // Joined without leaving the first graph, so this also checks that the new graph takes the old
  // one's place.
  ASSERT_EQ(S_OK, face->JoinFilterGraph(oldGraph.get(), nullptr));
  oldGraph->reconnect.SetNext({E_FAIL});
  EXPECT_EQ(E_FAIL, filter->RequestReconnect(output->PinFace(), &view));
  ASSERT_EQ(1u, oldGraph->ReconnectCalls().size());
  EXPECT_EQ("Reconnect", oldGraph->ReconnectCalls()[0].method);
  EXPECT_FALSE(oldGraph->ReconnectCalls()[0].hadType) << "the old graph cannot take the type";
  ASSERT_EQ(S_OK, face->JoinFilterGraph(nullptr, nullptr));
}

TEST_F(FilterBaseTest, ClockIsHeldWithOneReferenceAndGivesTheStreamTime) {
  REFERENCE_TIME now = 0;
  EXPECT_EQ(VFW_E_NO_CLOCK, filter->CurrentStreamTime(&now));

  ComRef<fakes::FakeReferenceClock> clock(new fakes::FakeReferenceClock(log));
  ASSERT_EQ(S_OK, face->SetSyncSource(clock.get()));
  // One reference is the test's, the other the filter's.
  EXPECT_EQ(2u, clock->RefCount());
  // The new reference has to be taken before the old one is dropped. In the other order a clock
  // held by the filter alone would be destroyed in between.
  ASSERT_EQ(S_OK, face->SetSyncSource(clock.get()));
  EXPECT_EQ(2u, clock->RefCount()) << "the same clock again is kept alive, not dropped";

  IReferenceClock* given = nullptr;
  ASSERT_EQ(S_OK, face->GetSyncSource(&given));
  EXPECT_EQ(static_cast<IReferenceClock*>(clock.get()), given);
  given->Release();
  EXPECT_EQ(E_POINTER, face->GetSyncSource(nullptr));

  // With a start time of 1000 the stream time is 1234 - 1000 = 234.
  clock->SetTime(1234);
  ASSERT_EQ(S_OK, face->Run(1000));
  ASSERT_EQ(S_OK, filter->CurrentStreamTime(&now));
  EXPECT_EQ(234, now);
  // Fails the next reading only. The clock's error reaches the caller in place of a made-up time.
  clock->getTime.SetNext({E_UNEXPECTED});
  EXPECT_EQ(E_UNEXPECTED, filter->CurrentStreamTime(&now));

  ASSERT_EQ(S_OK, face->SetSyncSource(nullptr));
  EXPECT_EQ(1u, clock->RefCount());
  // Having no clock is not an error here: the call succeeds and gives null.
  ASSERT_EQ(S_OK, face->GetSyncSource(&given));
  EXPECT_EQ(nullptr, given);
  ASSERT_EQ(S_OK, face->SetSyncSource(clock.get()));
  // The filter was never stopped after the Run above, so it is destroyed in the running state and
  // still has to give back its clock.
  face.reset();
  EXPECT_EQ(1u, clock->RefCount()) << "the filter's last release drops its clock";
}

TEST_F(FilterBaseTest, AnswersItsIdentityAndItsInterfaces) {
  CLSID id = GUID_NULL;
  ASSERT_EQ(S_OK, face->GetClassID(&id));
  EXPECT_EQ(fwtest::CLSID_TestFilter, id);
  EXPECT_EQ(E_POINTER, face->GetClassID(nullptr));
  EXPECT_EQ(E_POINTER, face->GetState(0, nullptr));
  LPWSTR vendor = nullptr;
  EXPECT_EQ(E_NOTIMPL, face->QueryVendorInfo(&vendor));

  // These three interfaces form one chain of inheritance, so a single face serves them all and the
  // same pointer is expected each time. That is also why the untyped answer can be released as an
  // IUnknown.
  for (const IID& iid : {IID_IBaseFilter, IID_IMediaFilter, IID_IPersist}) {
    void* answer = nullptr;
    ASSERT_EQ(S_OK, face->QueryInterface(iid, &answer));
    EXPECT_EQ(static_cast<IBaseFilter*>(filter), answer);
    static_cast<IUnknown*>(answer)->Release();
  }
  ComRef<IAMovieSetup> setup;
  // The registration interface is not part of that chain and has a face of its own. By the COM
  // rule of identity it must still lead to the same IUnknown as the filter does.
  ASSERT_EQ(S_OK, face->QueryInterface(IID_IAMovieSetup, setup.put_void()));
  ComRef<IUnknown> identity;
  ASSERT_EQ(S_OK, setup->QueryInterface(IID_IUnknown, identity.put_void()));
  EXPECT_EQ(filter->NonDelegatingUnknown(), identity.get());
  void* none = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_NOINTERFACE, face->QueryInterface(IID_IMediaSeeking, &none));
  EXPECT_EQ(nullptr, none);
}

TEST(FilterBaseLife, LastReleaseDestroysFilterAndPinsAndEndsTheirLiveCount) {
  const LONG before = LiveObjectCounter::LiveObjects();
  fakes::SharedLog log = fakes::NewLog();
  TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face = TestFilter::Create(&filter);
  filter->AddPin<ProbePin>(u"A", PINDIR_INPUT, log, "a");
  filter->AddPin<ProbePin>(u"B", PINDIR_OUTPUT, log, "b");
  // The filter and each of its two pins count as live objects.
  EXPECT_EQ(before + 3, LiveObjectCounter::LiveObjects());
  // The pins are not released one by one: they go with the filter that owns them.
  face.reset();
  EXPECT_EQ(before, LiveObjectCounter::LiveObjects());
}

TEST(FilterBaseLife, APinDestroyedWhileConnectedLetsGoOfItsPeer) {
  fakes::SharedLog log = fakes::NewLog();
  ComRef<fakes::FakePin> upstream(new fakes::FakePin("up", u"Out", PINDIR_OUTPUT, log));
  TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face = TestFilter::Create(&filter);
  fwtest::ConnectReceiving(filter->AddPin<ProbePin>(u"In", PINDIR_INPUT, log, "in"), upstream.get(), log);
  // The test's reference and the one the connected pin holds on its peer.
  EXPECT_EQ(2u, upstream->RefCount());
  // Nobody called Disconnect, so the pin's own destruction has to give up the connection.
  face.reset();
  EXPECT_EQ(1u, upstream->RefCount());
}

TEST_F(FilterStates, APinMissingBelowTheCountIsPassedOver) {
  // The count now promises one pin more than the filter can give, and the walks get no pin for the
  // last index. They pass over it, where the pin enumerator reports itself out of step.
  filter->phantomPins = 1;
  ASSERT_EQ(S_OK, face->Run(0));
  ASSERT_EQ(S_OK, face->Stop());
  // Two connected pins with three hooks each: 2 * 3 = 6.
  EXPECT_EQ(6u, log->Entries().size()) << "both connected pins activated, run and deactivated";
  IPin* pin = nullptr;
  EXPECT_EQ(VFW_E_NOT_FOUND, face->FindPin(u"Nothing", &pin));
}

TEST(FilterBaseLife, AggregatedFilterHandsItsReferencesToTheOuterObject) {
  // A bare outer object: it refuses every query and only counts. It lives on the stack and never
  // deletes itself, so its count may be read at any time.
  struct Outer final : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    // Starts at 1 for the test's own hold, so 2 below means one reference passed on by the filter.
    ULONG refs = 1;
  } outer;
  const LONG before = LiveObjectCounter::LiveObjects();
  fakes::SharedLog log = fakes::NewLog();
  TestFilter* filter = nullptr;
  // The reference Create takes is on the inner unknown: the outer object's hold on its part.
  IBaseFilter* face = TestFilter::Create(&filter, &outer).detach();
  ProbePin* pin = filter->AddPin<ProbePin>(u"A", PINDIR_INPUT, log, "a");
  IPin* found = nullptr;
  ASSERT_EQ(S_OK, face->FindPin(u"A", &found));
  EXPECT_EQ(2u, outer.refs) << "a pin's reference is its filter's, which is the outer object's";
  // The pin is the filter's own even though its reference was counted on the outer object.
  EXPECT_EQ(pin->PinFace(), found);
  found->Release();
  EXPECT_EQ(1u, outer.refs);
  ComRef<IUnknown> inner;
  ASSERT_EQ(S_OK, filter->NonDelegatingUnknown()->QueryInterface(IID_IUnknown, inner.put_void()));
  EXPECT_EQ(1u, outer.refs) << "the inner unknown counts on itself";
  inner.reset();
  // The filter has to be ended through its inner unknown. A Release on `face` would reach `outer`
  // and lower its count instead, which is also why the pointer was detached from its ComRef above.
  EXPECT_EQ(0u, filter->NonDelegatingUnknown()->Release());
  EXPECT_EQ(before, LiveObjectCounter::LiveObjects());
}

TEST_F(FilterBaseTest, RegistrationWithoutSetupDataDoesNothing) {
  ComRef<IAMovieSetup> setup;
  ASSERT_EQ(S_OK, face->QueryInterface(IID_IAMovieSetup, setup.put_void()));
  // A filter with nothing to register answers S_FALSE, a success code, so a caller that goes
  // through many filters does not take it for a failure.
  filter->setup = nullptr;
  // No mapper is created: no class is registered for one in the hosted build, and on Windows the
  // real mapper would be reached only by a registration that is not made here.
  EXPECT_EQ(S_FALSE, setup->Register());
  EXPECT_EQ(S_FALSE, setup->Unregister());
}

#if !PLATFORM_IS_WIN32
// Register and Unregister through the old mapper, which the hosted COM library creates as a fake.
class FilterRegistration : public FilterBaseTest {
 protected:
  void SetUp() override {
    // The base fixture makes the filter and its face, both of which are used below.
    FilterBaseTest::SetUp();
    filter->setup = &PcmStreamFilterSetupData;
    // The factory hands out the one fake mapper each time, so its log and scripted answers stay
    // within reach of the test, and each creation is counted.
    hosted::RegisterClass(CLSID_FilterMapper, [this](IUnknown*, REFIID iid, void** object) {
      ++mappersCreated;
      return mapper->QueryInterface(iid, object);
    });
    ASSERT_EQ(S_OK, face->QueryInterface(IID_IAMovieSetup, setup.put_void()));
  }
  // The factory captured `this`, so it must be gone before the fixture is destroyed.
  void TearDown() override { hosted::UnregisterClass(CLSID_FilterMapper); }

  // Built with the log of the base fixture, whose members are ready before these.
  ComRef<fakes::FakeFilterMapper> mapper{new fakes::FakeFilterMapper(log)};
  ComRef<IAMovieSetup> setup;
  int mappersCreated = 0;
};

TEST_F(FilterRegistration, RegisterWalksTheSetupDataAndBalancesCom) {
  const int64_t depth = hosted::ComInitialisationDepth();
  ASSERT_EQ(S_OK, setup->Register());
  EXPECT_EQ(1, mappersCreated);
  // An old registration is removed before the new one is made. Then each pin is followed by its
  // own type, so two pins with one type each give four calls after the filter's.
  EXPECT_EQ((std::vector<std::string>{"UnregisterFilter", "RegisterFilter", "RegisterPin", "RegisterPinType",
                                      "RegisterPin", "RegisterPinType"}),
            log->MethodsOf("mapper"));
  EXPECT_EQ(1u, mapper->RefCount()) << "the mapper was released";
  // Register enters COM for its own use and has to leave it again, so the depth is the same as
  // before.
  EXPECT_EQ(depth, hosted::ComInitialisationDepth());
}

// A filter the mapper does not know counts as unregistered: a row of registration_repeat_test.
TEST_F(FilterRegistration, UnregisterMakesOneCallAndReportsARefusal) {
  // This code means more than an unknown filter, so it has to reach the caller.
  mapper->unregisterFilter.SetDefault(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), setup->Unregister());
  EXPECT_EQ((std::vector<std::string>{"UnregisterFilter"}), log->MethodsOf("mapper"));
}

TEST_F(FilterRegistration, RegisterReportsAFailedRegistration) {
  // The first pin registers and the second fails, which checks that a failure halfway is not
  // covered up by the calls that worked.
  mapper->registerPin.SetNth(2, E_OUTOFMEMORY);
  EXPECT_EQ(E_OUTOFMEMORY, setup->Register());
  hosted::UnregisterClass(CLSID_FilterMapper);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, setup->Register()) << "no mapper could be created";
  EXPECT_EQ(REGDB_E_CLASSNOTREG, setup->Unregister());
}

TEST_F(FilterRegistration, ARefusedComInitialisationIsNotUndone) {
  // The thread is put into the multithreaded apartment before Register makes its own request,
  // which is refused when it asks for another kind of apartment. The registration goes ahead on
  // what the caller has set up.
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  const int64_t depth = hosted::ComInitialisationDepth();
  EXPECT_EQ(S_OK, setup->Register());
  // Leaving COM after a refused entry would take one from the caller's depth.
  EXPECT_EQ(depth, hosted::ComInitialisationDepth()) << "the caller's apartment survives";
  // Matches the test's own entry above.
  CoUninitialize();
}
#endif

}  // namespace
