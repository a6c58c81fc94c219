// Every method of every interface the module exposes, called with null pointers, out-of-range
// counts, indices, positions and rates, or out of turn, against its documented answer. Each row
// runs on a fresh filter (or page) among fakes; none may crash, and after each row nothing of the
// module may be left alive. On the win32 build the property page's live-window methods get rows
// of their own, on a page activated in a real window (which needs a display).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <iterator>
#include <string>
#include <functional>
#include <limits>

#include "module/module_entry.h"
#include "tests/reliability/filter_client.h"
#include "tests/support/fake_memory_stream.h"
#if PLATFORM_IS_WIN32
#include "module/module_state.h"
#include "tests/page/ui_driver.h"
#endif

namespace reliability {
namespace {

// Two tables of calls drive parameterised tests, one test for each row. A test builds a Target,
// which creates the filter among fakes and connects the pins the row asks for, then runs the row's
// lambda on it and compares the HRESULT with the expected one; further checks sit inside the
// lambda. The pointers that Target's helpers hand out are borrowed: Target holds the references
// and drops them when it dies. That has to happen before DllCanUnloadNow is asked, so Target lives
// in an inner block. On win32 the second table works the same way through LivePage, which puts the
// property page of a Target into a host window that its rows share.
enum class Connected { None, Input, Both };

// What a row's call is made on: a new filter, unconnected and stopped unless the row asks for its
// pins to be connected, and the property page made on demand.
struct Target {
  // A constructor cannot return a failure, so the outcome goes into ok, which the test asserts
  // before it makes the row's call. Each step runs only if those before it succeeded, so a failed
  // creation is never followed by a call on a missing interface.
  explicit Target(Connected connect) : client(StreamBytes(2048)) {
    ok = client.Create() == S_OK && client.FindPins() == S_OK && client.QuerySeeking() == S_OK &&
         client.QuerySettings() == S_OK;
    if (ok && connect != Connected::None) ok = client.ConnectInput() == S_OK;
    // The output comes second because it depends on the input: rows below show that, with the
    // input unconnected, the output accepts no media type and has none to enumerate.
    if (ok && connect == Connected::Both) ok = client.ConnectOutput() == S_OK;
  }
  // The page and the client's connections end here, before the members go. The references in
  // types, pins, streams and holds are still there during Teardown and are released after it, by
  // the members' own destructors.
  ~Target() {
    page.reset();
    client.Teardown();
  }
  IBaseFilter* Filter() { return client.filter.get(); }
  IPin* Input() { return client.input.get(); }
  IPin* Output() { return client.output.get(); }
  IMediaSeeking* Seeking() { return client.seeking.get(); }
  IPcmFormatSettings* Settings() { return client.settings.get(); }
  // Asks the object for an interface and keeps the reference in holds, so a row can call through
  // the plain pointer without releasing it. T has to be the interface that iid names, since
  // nothing checks that the two agree. Each call adds one more reference, which stays until the
  // Target ends.
  template <class T>
  T* Query(IUnknown* object, REFIID iid) {
    // The empty slot is added first so that QueryInterface can write straight into it. Growing the
    // vector may move the slots but not the objects they refer to, so pointers returned earlier
    // stay good.
    holds.emplace_back();
    // A refused interface leaves an empty slot behind and gives null. Rows call straight through
    // the result, so they should ask only for interfaces that the object has.
    if (FAILED(object->QueryInterface(iid, holds.back().put_void()))) return nullptr;
    // The pointer was stored as the interface that iid names, so it goes through void* to come
    // back out as the same address, with no adjustment from IUnknown.
    return static_cast<T*>(static_cast<void*>(holds.back().get()));
  }
  IMemInputPin* InputMem() { return Query<IMemInputPin>(Input(), IID_IMemInputPin); }
  IPersistStream* Persist() { return Query<IPersistStream>(Filter(), IID_IPersistStream); }
  // A memory stream over `bytes`, kept until the row ends.
  IStream* Stream(std::vector<BYTE> bytes) {
    // The new stream is the last entry, so a row that needs the fake itself, to limit its capacity
    // for instance, can reach it through streams.back() right after this call.
    streams.emplace_back(new fakes::FakeMemoryStream(client.log, std::move(bytes)));
    return streams.back().get();
  }
  IPropertyPage* Page() {
    // The page is created once and then reused, so several calls in one row act on the same page
    // and its state. Once a row has reset page, the next call here would make a new one.
    if (!page) {
      // The factory is released when this block ends; the page is kept by its own reference.
      fakes::ComRef<IClassFactory> factory;
      EXPECT_EQ(S_OK, GetModuleClassObject(CLSID_PcmFormatPage, IID_IClassFactory, factory.put_void()));
      EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPropertyPage, page.put_void()));
    }
    return page.get();
  }
  IEnumPins* Pins() {
    // Each call drops the former enumerator and makes a new one, which starts at the first pin. A
    // pointer from an earlier call must not be used afterwards.
    pins.reset();
    EXPECT_EQ(S_OK, Filter()->EnumPins(pins.put()));
    return pins.get();
  }
  IEnumMediaTypes* Types(IPin* pin) {
    // There is one slot for both pins, so asking for the output's types also releases an
    // enumerator of the input's. The output needs its input connected, or EnumMediaTypes fails and
    // the result is null.
    types.reset();
    EXPECT_EQ(S_OK, pin->EnumMediaTypes(types.put()));
    return types.get();
  }

  // Declared first and therefore destroyed last: the references in the fields below are gone
  // before the client that their objects came from.
  FilterClient client;
  bool ok = false;
  std::vector<fakes::ComRef<IUnknown>> holds;
  std::vector<fakes::ComRef<fakes::FakeMemoryStream>> streams;
  fakes::ComRef<IPropertyPage> page;
  fakes::ComRef<IEnumPins> pins;
  fakes::ComRef<IEnumMediaTypes> types;
};

// One row: what is called, the answer it must give, and the state it starts from. The lambda
// returns the HRESULT under test and checks side effects itself. The pins come last and have a
// default, so rows on an unconnected filter leave them out.
struct BadCall {
  const char* name;
  HRESULT expected;
  std::function<HRESULT(Target&)> call;
  Connected connected = Connected::None;  // the pins connected first
};

// NaN compares false with everything, so a check such as rate <= 0 does not catch it; a rate has
// to be tested in a way that refuses it too.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The lowest LONGLONG has no positive counterpart: negating it, or subtracting anything positive
// from it, overflows.
constexpr LONGLONG kFarBack = std::numeric_limits<LONGLONG>::min();

const WAVEFORMATEX kDefault = VelmoraPcmFormat(44100, 16, 2);
// Differs from kDefault in the last argument alone, 3 for 2, so a refusal can be put down to the
// channel count.
const WAVEFORMATEX kBadRecord = VelmoraPcmFormat(44100, 16, 3);
// A well-formed rectangle, so that the page rows using it are refused for the page's state and not
// for the argument.
const RECT kRect = {0, 0, 100, 50};

// Rows do not depend on each other, since each gets its own Target. Their order still counts for
// the test names: of two rows whose names come out alike, the later one gets a number.
const BadCall kBadCalls[] = {
    // The filter's non-delegating unknown and IBaseFilter.
    {"QueryInterface(IBaseFilter, null)", E_POINTER,
     [](Target& t) { return t.Filter()->QueryInterface(IID_IBaseFilter, nullptr); }},
    {"QueryInterface(IPin) on the filter", E_NOINTERFACE,
     [](Target& t) {
       // The out pointer starts out non-null on purpose. Had it started as null, a method that
       // fails without touching it would pass the check below; this way it passes only if the
       // method cleared it. Other rows preset their out values for the same reason.
       void* pin = &t;
       const HRESULT hr = t.Filter()->QueryInterface(IID_IPin, &pin);
       EXPECT_EQ(nullptr, pin);
       return hr;
     }},
    {"GetClassID(null)", E_POINTER, [](Target& t) { return t.Filter()->GetClassID(nullptr); }},
    {"GetState(any, null)", E_POINTER, [](Target& t) { return t.Filter()->GetState(0xFFFFFFFF, nullptr); }},
    {"SetSyncSource(null)", S_OK, [](Target& t) { return t.Filter()->SetSyncSource(nullptr); }},
    {"GetSyncSource(null)", E_POINTER, [](Target& t) { return t.Filter()->GetSyncSource(nullptr); }},
    {"EnumPins(null)", E_POINTER, [](Target& t) { return t.Filter()->EnumPins(nullptr); }},
    {"FindPin(Output, null)", E_POINTER, [](Target& t) { return t.Filter()->FindPin(u"Output", nullptr); }},
    {"FindPin(output)", VFW_E_NOT_FOUND,
     [](Target& t) {
       // Borrowed, without a reference of its own, so nothing is lost when the call overwrites it.
       // The lower-case name is the point of the row: a pin's name is matched exactly.
       IPin* pin = t.Input();
       const HRESULT hr = t.Filter()->FindPin(u"output", &pin);
       EXPECT_EQ(nullptr, pin);
       return hr;
     }},
    {"FindPin(null name)", VFW_E_NOT_FOUND,
     [](Target& t) {
       // A null name is answered like an unknown one, with VFW_E_NOT_FOUND rather than E_POINTER,
       // and the out pointer is cleared all the same.
       IPin* pin = t.Input();
       const HRESULT hr = t.Filter()->FindPin(nullptr, &pin);
       EXPECT_EQ(nullptr, pin);
       return hr;
     }},
    {"QueryFilterInfo(null)", E_POINTER, [](Target& t) { return t.Filter()->QueryFilterInfo(nullptr); }},
    {"JoinFilterGraph(null, null)", S_OK, [](Target& t) { return t.Filter()->JoinFilterGraph(nullptr, nullptr); }},
    {"QueryVendorInfo(null)", E_NOTIMPL, [](Target& t) { return t.Filter()->QueryVendorInfo(nullptr); }},
    {"Stop on a new filter", S_OK, [](Target& t) { return t.Filter()->Stop(); }},
    {"Pause with the input unconnected", S_FALSE, [](Target& t) { return t.Filter()->Pause(); }},
    {"Run(far back) with the input unconnected", S_OK, [](Target& t) { return t.Filter()->Run(kFarBack); }},
    {"IAMovieSetup::Register on an instance", S_FALSE,
     [](Target& t) { return t.Query<IAMovieSetup>(t.Filter(), IID_IAMovieSetup)->Register(); }},
    {"IAMovieSetup::Unregister on an instance", S_FALSE,
     [](Target& t) { return t.Query<IAMovieSetup>(t.Filter(), IID_IAMovieSetup)->Unregister(); }},
    {"GetPages(null)", E_POINTER,
     [](Target& t) { return t.Query<ISpecifyPropertyPages>(t.Filter(), IID_ISpecifyPropertyPages)->GetPages(nullptr); }},

    // IPcmFormatSettings.
    {"SetFormat(null)", E_FAIL, [](Target& t) { return t.Settings()->SetFormat(nullptr); }},
    {"GetFormat(null)", E_FAIL, [](Target& t) { return t.Settings()->GetFormat(nullptr); }},
    {"SetFormat(three channels)", E_FAIL, [](Target& t) { return t.Settings()->SetFormat(&kBadRecord); }},
    {"SetFormat while paused", E_FAIL,
     [](Target& t) {
       // The pause must give S_OK for the row to mean anything; with the input unconnected it
       // would give S_FALSE. The format passed next is a good one, so the refusal comes from the
       // filter's state.
       EXPECT_EQ(S_OK, t.Filter()->Pause());
       return t.Settings()->SetFormat(&kDefault);
     },
     Connected::Both},

    // IPersistStream.
    {"IPersistStream GetClassID(null)", E_POINTER, [](Target& t) { return t.Persist()->GetClassID(nullptr); }},
    {"IsDirty on a new filter", S_FALSE, [](Target& t) { return t.Persist()->IsDirty(); }},
    {"Load(null)", E_POINTER, [](Target& t) { return t.Persist()->Load(nullptr); }},
    {"Save(null, TRUE)", E_POINTER, [](Target& t) { return t.Persist()->Save(nullptr, TRUE); }},
    {"GetSizeMax(null)", E_POINTER, [](Target& t) { return t.Persist()->GetSizeMax(nullptr); }},
    {"Load(an empty stream)", VFW_E_INVALID_FILE_FORMAT, [](Target& t) { return t.Persist()->Load(t.Stream({})); }},
    {"Load(version 2)", VFW_E_INVALID_FILE_VERSION,
     [](Target& t) { return t.Persist()->Load(t.Stream(fakes::SavedFormatRecord(kDefault, 2))); }},
    {"Load(three channels)", VFW_E_INVALID_FILE_FORMAT,
     [](Target& t) { return t.Persist()->Load(t.Stream(fakes::SavedFormatRecord(kBadRecord))); }},
    {"Load while paused", E_FAIL,
     [](Target& t) {
       // The record is valid and at the accepted version, so what makes Load fail here is that the
       // filter is paused.
       EXPECT_EQ(S_OK, t.Filter()->Pause());
       return t.Persist()->Load(t.Stream(fakes::SavedFormatRecord(kDefault)));
     },
     Connected::Both},
    {"Save to a stream that takes nothing", STG_E_MEDIUMFULL,
     [](Target& t) {
       // The stream has to exist before its capacity is set, since streams.back() is the one just
       // made. With room for nothing, the first write has to fail, and the row expects the
       // full-medium error to come out of Save.
       IStream* stream = t.Stream({});
       t.streams.back()->SetCapacity(0);
       return t.Persist()->Save(stream, TRUE);
     }},

    // IMediaSeeking.
    {"GetCapabilities(null)", E_POINTER, [](Target& t) { return t.Seeking()->GetCapabilities(nullptr); }},
    {"CheckCapabilities(null)", E_POINTER, [](Target& t) { return t.Seeking()->CheckCapabilities(nullptr); }},
    {"CheckCapabilities(none of ours)", E_FAIL,
     [](Target& t) {
       // Neither bit is a capability that the filter offers: reading the current position is
       // refused with E_NOTIMPL further down, and the top bit is no seeking flag.
       DWORD flags = AM_SEEKING_CanGetCurrentPos | 0x80000000u;
       const HRESULT hr = t.Seeking()->CheckCapabilities(&flags);
       // The flags stay 0x8 | 0x80000000 = 0x80000008. When nothing matches, the call reports it
       // by its result and does not clear the caller's bits.
       EXPECT_EQ(AM_SEEKING_CanGetCurrentPos | 0x80000000u, flags);
       return hr;
     }},
    {"IsFormatSupported(null)", E_POINTER, [](Target& t) { return t.Seeking()->IsFormatSupported(nullptr); }},
    {"IsFormatSupported(frames)", S_FALSE, [](Target& t) { return t.Seeking()->IsFormatSupported(&TIME_FORMAT_FRAME); }},
    {"QueryPreferredFormat(null)", E_POINTER, [](Target& t) { return t.Seeking()->QueryPreferredFormat(nullptr); }},
    {"GetTimeFormat(null)", E_POINTER, [](Target& t) { return t.Seeking()->GetTimeFormat(nullptr); }},
    {"IsUsingTimeFormat(null)", E_POINTER, [](Target& t) { return t.Seeking()->IsUsingTimeFormat(nullptr); }},
    {"SetTimeFormat(null)", E_INVALIDARG, [](Target& t) { return t.Seeking()->SetTimeFormat(nullptr); }},
    {"SetTimeFormat(bytes)", E_INVALIDARG, [](Target& t) { return t.Seeking()->SetTimeFormat(&TIME_FORMAT_BYTE); }},
    {"GetDuration(null)", E_INVALIDARG, [](Target& t) { return t.Seeking()->GetDuration(nullptr); }},
    {"GetDuration without a source", E_FAIL,
     [](Target& t) {
       // A valid address, unlike in the row above, so the failure comes from the input having no
       // source to ask.
       LONGLONG duration = 0;
       return t.Seeking()->GetDuration(&duration);
     }},
    {"GetStopPosition(null)", E_INVALIDARG, [](Target& t) { return t.Seeking()->GetStopPosition(nullptr); }},
    {"GetCurrentPosition(null)", E_NOTIMPL, [](Target& t) { return t.Seeking()->GetCurrentPosition(nullptr); }},
    {"ConvertTimeFormat(all null)", E_NOTIMPL,
     [](Target& t) { return t.Seeking()->ConvertTimeFormat(nullptr, nullptr, kFarBack, nullptr); }},
    {"SetPositions(null, null)", S_OK,
     [](Target& t) { return t.Seeking()->SetPositions(nullptr, 0xFFFFFFFF, nullptr, 0xFFFFFFFF); }},
    {"SetPositions(far back and far ahead) while running", S_OK,
     [](Target& t) {
       // Running first means that the positions reach a filter whose stream is active, not just
       // stored values.
       EXPECT_EQ(S_OK, t.Filter()->Run(0));
       // The extremes of the range, an absolute start far before zero and an increment as large as
       // the type holds. Adding that increment to any positive position overflows LONGLONG, yet
       // the call has to answer S_OK.
       LONGLONG current = kFarBack;
       LONGLONG stop = std::numeric_limits<LONGLONG>::max();
       EXPECT_EQ(S_OK, t.Seeking()->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                  AM_SEEKING_IncrementalPositioning));
       // Now the start moves by the largest offset. Relative positioning is 2, and 2 | 0xFFFFFFFC
       // = 0xFFFFFFFE: every flag above the two positioning bits is set, while those two still say
       // relative.
       current = std::numeric_limits<LONGLONG>::max();
       return t.Seeking()->SetPositions(&current, AM_SEEKING_RelativePositioning | 0xFFFFFFFC, &stop,
                                        AM_SEEKING_RelativePositioning);
     },
     Connected::Both},
    {"GetPositions(null, null)", S_OK, [](Target& t) { return t.Seeking()->GetPositions(nullptr, nullptr); }},
    {"GetAvailable(earliest, null)", E_INVALIDARG,
     [](Target& t) {
       // Preset to -1 so that the 0 below proves a write. The earliest position is filled in
       // although the call then fails for the missing latest pointer, so an error here does not
       // mean that the outputs are unchanged.
       LONGLONG earliest = -1;
       const HRESULT hr = t.Seeking()->GetAvailable(&earliest, nullptr);
       EXPECT_EQ(0, earliest);
       return hr;
     }},
    {"SetRate(0)", E_INVALIDARG, [](Target& t) { return t.Seeking()->SetRate(0.0); }},
    {"SetRate(-1)", E_INVALIDARG, [](Target& t) { return t.Seeking()->SetRate(-1.0); }},
    {"SetRate(-0)", E_INVALIDARG, [](Target& t) { return t.Seeking()->SetRate(-0.0); }},
    {"SetRate(NaN)", E_INVALIDARG, [](Target& t) { return t.Seeking()->SetRate(kNaN); }},
    {"SetRate(-infinity)", E_INVALIDARG, [](Target& t) { return t.Seeking()->SetRate(-kInfinity); }},
    {"SetRate(a refused one) keeps the rate", S_OK,
     [](Target& t) {
       // A rate other than the default of 1 has to be in force first; otherwise a refused call
       // that reset the rate would go unnoticed. 2.0 is exact in binary, so comparing for equality
       // below is sound.
       EXPECT_EQ(S_OK, t.Seeking()->SetRate(2.0));
       EXPECT_EQ(E_INVALIDARG, t.Seeking()->SetRate(kNaN));
       double rate = 0;
       const HRESULT hr = t.Seeking()->GetRate(&rate);
       EXPECT_EQ(2.0, rate);
       return hr;
     }},
    {"GetRate(null)", E_POINTER, [](Target& t) { return t.Seeking()->GetRate(nullptr); }},
    {"GetPreroll(null)", E_POINTER, [](Target& t) { return t.Seeking()->GetPreroll(nullptr); }},

    // IPin on both pins.
    {"input Connect(null, null)", E_POINTER, [](Target& t) { return t.Input()->Connect(nullptr, nullptr); }},
    {"output Connect(null, null)", E_POINTER, [](Target& t) { return t.Output()->Connect(nullptr, nullptr); }},
    {"output Connect(an output pin, a complete type)", VFW_E_INVALID_DIRECTION,
     [](Target& t) {
       // The type is complete and valid, so the direction of the other pin is left as the ground
       // for refusal. The answer also shows that direction is judged before the missing input
       // connection. type must stay in scope while view is used.
       const fakes::MediaTypeValue type = fakes::MediaTypeValue::PcmAudio(kDefault);
       AM_MEDIA_TYPE view = type.View();
       return t.Output()->Connect(t.client.upstream.get(), &view);
     }},
    {"output Connect when connected", VFW_E_ALREADY_CONNECTED,
     [](Target& t) { return t.Output()->Connect(t.client.downstream.get(), nullptr); }, Connected::Both},
    {"output Connect while paused", VFW_E_NOT_STOPPED,
     [](Target& t) {
       // Only the input is connected in this row. With the output still free, the answer has to be
       // that the filter is not stopped, and cannot be that the pin is already connected.
       EXPECT_EQ(S_OK, t.Filter()->Pause());
       return t.Output()->Connect(t.client.downstream.get(), nullptr);
     },
     Connected::Input},
    {"input ReceiveConnection(null, type)", E_POINTER,
     [](Target& t) {
       // An empty type is enough, because the null pin is refused before the type matters.
       AM_MEDIA_TYPE type{};
       return t.Input()->ReceiveConnection(nullptr, &type);
     }},
    {"output ReceiveConnection(pin, null)", E_POINTER,
     [](Target& t) { return t.Output()->ReceiveConnection(t.client.downstream.get(), nullptr); }},
    {"input Disconnect unconnected", S_FALSE, [](Target& t) { return t.Input()->Disconnect(); }},
    {"output Disconnect while running", VFW_E_NOT_STOPPED,
     [](Target& t) {
       // The filter is left running when the row returns; ending it is up to Target's destructor.
       EXPECT_EQ(S_OK, t.Filter()->Run(0));
       return t.Output()->Disconnect();
     },
     Connected::Both},
    {"input ConnectedTo(null)", E_POINTER, [](Target& t) { return t.Input()->ConnectedTo(nullptr); }},
    {"output ConnectedTo unconnected", VFW_E_NOT_CONNECTED,
     [](Target& t) {
       // Preset to a real pin, so that null afterwards shows that ConnectedTo clears its output
       // when there is no connection.
       IPin* pin = t.Input();
       const HRESULT hr = t.Output()->ConnectedTo(&pin);
       EXPECT_EQ(nullptr, pin);
       return hr;
     }},
    {"input ConnectionMediaType(null)", E_POINTER, [](Target& t) { return t.Input()->ConnectionMediaType(nullptr); }},
    {"output ConnectionMediaType unconnected", VFW_E_NOT_CONNECTED,
     [](Target& t) {
       // Nothing has to be freed afterwards: the call is to fail, so it hands over no format
       // block.
       AM_MEDIA_TYPE type{};
       return t.Output()->ConnectionMediaType(&type);
     }},
    {"input QueryPinInfo(null)", E_POINTER, [](Target& t) { return t.Input()->QueryPinInfo(nullptr); }},
    {"output QueryDirection(null)", E_POINTER, [](Target& t) { return t.Output()->QueryDirection(nullptr); }},
    {"input QueryId(null)", E_POINTER, [](Target& t) { return t.Input()->QueryId(nullptr); }},
    {"input QueryAccept(null)", E_POINTER, [](Target& t) { return t.Input()->QueryAccept(nullptr); }},
    {"output QueryAccept(null)", E_POINTER, [](Target& t) { return t.Output()->QueryAccept(nullptr); }},
    {"output QueryAccept with the input unconnected", S_FALSE,
     [](Target& t) {
       // The type itself is good. It is turned down, with S_FALSE and not an error, because the
       // output has no connected input to judge it against.
       const fakes::MediaTypeValue type = fakes::MediaTypeValue::PcmAudio(kDefault);
       AM_MEDIA_TYPE view = type.View();
       return t.Output()->QueryAccept(&view);
     }},
    {"input EnumMediaTypes(null)", E_POINTER, [](Target& t) { return t.Input()->EnumMediaTypes(nullptr); }},
    {"output EnumMediaTypes with the input unconnected", VFW_E_NOT_CONNECTED,
     [](Target& t) {
       IEnumMediaTypes* types = nullptr;
       return t.Output()->EnumMediaTypes(&types);
     }},
    {"input QueryInternalConnections(null, null)", E_NOTIMPL,
     [](Target& t) { return t.Input()->QueryInternalConnections(nullptr, nullptr); }},
    {"output QueryInternalConnections(null, null)", E_NOTIMPL,
     [](Target& t) { return t.Output()->QueryInternalConnections(nullptr, nullptr); }},
    {"input EndOfStream with the output unconnected", VFW_E_NOT_CONNECTED,
     [](Target& t) { return t.Input()->EndOfStream(); }},
    {"output EndOfStream", E_UNEXPECTED, [](Target& t) { return t.Output()->EndOfStream(); }},
    {"output BeginFlush", E_UNEXPECTED, [](Target& t) { return t.Output()->BeginFlush(); }},
    {"output EndFlush", E_UNEXPECTED, [](Target& t) { return t.Output()->EndFlush(); }},
    {"input EndFlush without a BeginFlush", S_OK, [](Target& t) { return t.Input()->EndFlush(); }},
    {"input NewSegment(wild) with the output unconnected", VFW_E_NOT_CONNECTED,
     [](Target& t) { return t.Input()->NewSegment(kFarBack, kFarBack, kNaN); }},
    {"output NewSegment(wild)", S_OK, [](Target& t) { return t.Output()->NewSegment(kFarBack, -1, -kInfinity); }},
    {"output QueryInterface(IMediaSeeking, null)", E_POINTER,
     [](Target& t) { return t.Output()->QueryInterface(IID_IMediaSeeking, nullptr); }},
    {"input QueryInterface(IMediaSeeking)", E_NOINTERFACE,
     [](Target& t) {
       // Seeking is asked for on the input pin, which does not offer it; the preset shows that the
       // refusal clears the pointer.
       void* seeking = &t;
       const HRESULT hr = t.Input()->QueryInterface(IID_IMediaSeeking, &seeking);
       EXPECT_EQ(nullptr, seeking);
       return hr;
     }},

    // IQualityControl on both pins.
    {"input Notify(null sender)", E_POINTER,
     [](Target& t) { return t.Query<IQualityControl>(t.Input(), IID_IQualityControl)->Notify(nullptr, Quality{}); }},
    {"output Notify", E_NOTIMPL,
     [](Target& t) {
       // The message is as wild as its fields allow, with a negative proportion and the lowest
       // possible lateness, but the sender is valid. The output answers E_NOTIMPL whatever it is
       // told.
       return t.Query<IQualityControl>(t.Output(), IID_IQualityControl)->Notify(t.Filter(), Quality{Flood, -1, kFarBack, -1});
     }},
    {"output SetSink(null)", S_OK,
     [](Target& t) { return t.Query<IQualityControl>(t.Output(), IID_IQualityControl)->SetSink(nullptr); }},

    // The input's IMemInputPin.
    {"GetAllocator(null)", E_POINTER, [](Target& t) { return t.InputMem()->GetAllocator(nullptr); }},
    {"NotifyAllocator(null)", E_FAIL, [](Target& t) { return t.InputMem()->NotifyAllocator(nullptr, TRUE); }},
    {"GetAllocatorRequirements(null)", E_NOTIMPL, [](Target& t) { return t.InputMem()->GetAllocatorRequirements(nullptr); }},
    {"Receive(null)", E_POINTER, [](Target& t) { return t.InputMem()->Receive(nullptr); }},
    {"ReceiveMultiple(null, 1, count)", E_POINTER,
     [](Target& t) {
       // The count's address is valid, so the missing array is what must be noticed.
       LONG processed = 0;
       return t.InputMem()->ReceiveMultiple(nullptr, 1, &processed);
     }},
    {"ReceiveMultiple(samples, -5, null)", E_POINTER,
     [](Target& t) {
       // A negative count would make this a call with nothing to do, as the next row shows, but
       // the null result pointer is refused before that.
       IMediaSample* samples[1] = {nullptr};
       return t.InputMem()->ReceiveMultiple(samples, -5, nullptr);
     }},
    {"ReceiveMultiple(samples, -5, count)", S_OK,
     [](Target& t) {
       IMediaSample* samples[1] = {nullptr};
       // Preset to 7 so that the 0 proves a write. A count below one means no samples: the null
       // entry is never touched, and the call succeeds even though the output is unconnected.
       LONG processed = 7;
       const HRESULT hr = t.InputMem()->ReceiveMultiple(samples, -5, &processed);
       EXPECT_EQ(0, processed);
       return hr;
     }},
    {"ReceiveCanBlock with the output unconnected", S_OK, [](Target& t) { return t.InputMem()->ReceiveCanBlock(); }},

    // The enumerators.
    {"IEnumPins QueryInterface(null)", E_POINTER, [](Target& t) { return t.Pins()->QueryInterface(IID_IEnumPins, nullptr); }},
    {"IEnumPins Next(1, null, null)", E_POINTER, [](Target& t) { return t.Pins()->Next(1, nullptr, nullptr); }},
    {"IEnumPins Next(2, pins, null)", E_INVALIDARG,
     [](Target& t) {
       // Without a place for the fetched count, a caller asking for two could not tell how many it
       // got, so leaving it out is allowed for a count of one only.
       IPin* pins[2] = {};
       return t.Pins()->Next(2, pins, nullptr);
     }},
    {"IEnumPins Next(0)", S_FALSE,
     [](Target& t) {
       IPin* pins[1] = {};
       // Preset to 9, so that 0 shows it was written. Asking for none gives S_FALSE here, not
       // S_OK.
       ULONG fetched = 9;
       const HRESULT hr = t.Pins()->Next(0, pins, &fetched);
       EXPECT_EQ(0u, fetched);
       return hr;
     }},
    {"IEnumPins Skip(3) of two", S_FALSE, [](Target& t) { return t.Pins()->Skip(3); }},
    {"IEnumPins Skip(all bits)", S_FALSE, [](Target& t) { return t.Pins()->Skip(0xFFFFFFFF); }},
    {"IEnumPins Clone(null)", E_POINTER, [](Target& t) { return t.Pins()->Clone(nullptr); }},
    {"IEnumMediaTypes Next(1, null, null)", E_POINTER,
     [](Target& t) { return t.Types(t.Input())->Next(1, nullptr, nullptr); }},
    {"IEnumMediaTypes Next(2, types, null)", E_INVALIDARG,
     [](Target& t) {
       // The input offers no types at all, yet the answer is E_INVALIDARG and not S_FALSE: the
       // arguments are judged before the list is looked at.
       AM_MEDIA_TYPE* types[2] = {};
       return t.Types(t.Input())->Next(2, types, nullptr);
     }},
    {"IEnumMediaTypes Next on the input, which offers none", S_FALSE,
     [](Target& t) {
       AM_MEDIA_TYPE* types[1] = {};
       // An empty list still yields an enumerator; it is Next that reports the end, with S_FALSE
       // and a count of 0.
       ULONG fetched = 9;
       const HRESULT hr = t.Types(t.Input())->Next(1, types, &fetched);
       EXPECT_EQ(0u, fetched);
       return hr;
     }},
    {"IEnumMediaTypes Skip(2) of one", S_FALSE, [](Target& t) { return t.Types(t.Output())->Skip(2); }, Connected::Both},
    {"IEnumMediaTypes Skip(all bits)", S_FALSE, [](Target& t) { return t.Types(t.Output())->Skip(0xFFFFFFFF); }, Connected::Both},
    {"IEnumMediaTypes Clone(null)", E_POINTER, [](Target& t) { return t.Types(t.Output())->Clone(nullptr); }, Connected::Both},
    {"IEnumMediaTypes QueryInterface(IEnumPins)", E_NOINTERFACE,
     [](Target& t) {
       // The output's enumerator needs both pins connected. As with the filter and the pins, a
       // refused interface must leave null behind.
       void* other = &t;
       const HRESULT hr = t.Types(t.Output())->QueryInterface(IID_IEnumPins, &other);
       EXPECT_EQ(nullptr, other);
       return hr;
     },
     Connected::Both},

    // The module's entry points and class factory.
    {"DllGetClassObject(unknown class)", CLASS_E_CLASSNOTAVAILABLE,
     [](Target& t) {
       // An interface's identifier serves as the class here, since it is a well-formed GUID that
       // names no class of the module.
       void* factory = &t;
       const HRESULT hr = DllGetClassObject(IID_IPin, IID_IClassFactory, &factory);
       // Unlike QueryInterface, which clears its output on failure, this entry point leaves the
       // caller's pointer as it was when it does not know the class.
       EXPECT_EQ(&t, factory) << "untouched";
       return hr;
     }},
    {"DllGetClassObject(filter, IPin)", E_NOINTERFACE,
     [](Target& t) {
       // The class is known this time, so the lookup succeeds and it is the factory that refuses
       // the interface, hence the different code. What happens to the pointer is not checked.
       void* factory = &t;
       return DllGetClassObject(CLSID_PcmStreamFilter, IID_IPin, &factory);
     }},
    {"IClassFactory QueryInterface(null)", E_POINTER,
     [](Target& t) {
       // The local reference goes when the lambda returns, before the test asks whether the module
       // can unload. The other factory rows rely on the same.
       fakes::ComRef<IClassFactory> factory;
       EXPECT_EQ(S_OK, DllGetClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, factory.put_void()));
       return factory->QueryInterface(IID_IClassFactory, nullptr);
     }},
    {"CreateInstance(null out)", E_POINTER,
     [](Target& t) {
       fakes::ComRef<IClassFactory> factory;
       EXPECT_EQ(S_OK, DllGetClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, factory.put_void()));
       return factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr);
     }},
    {"CreateInstance(outer, IBaseFilter)", E_NOINTERFACE,
     [](Target& t) {
       fakes::ComRef<IClassFactory> factory;
       EXPECT_EQ(S_OK, DllGetClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, factory.put_void()));
       void* object = nullptr;
       // An object created inside an outer one may be asked for IUnknown alone at creation, so
       // requesting IBaseFilter has to fail. The graph serves as the outer object, and the cast
       // settles which of its interfaces is passed.
       return factory->CreateInstance(static_cast<IFilterGraph*>(t.client.graph.get()), IID_IBaseFilter, &object);
     }},
    {"CreateInstance(IPin)", E_NOINTERFACE,
     [](Target& t) {
       fakes::ComRef<IClassFactory> factory;
       EXPECT_EQ(S_OK, DllGetClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, factory.put_void()));
       // Preset, so that null shows the failed creation cleared the output.
       void* object = &t;
       const HRESULT hr = factory->CreateInstance(nullptr, IID_IPin, &object);
       EXPECT_EQ(nullptr, object);
       return hr;
     }},
    {"LockServer(FALSE) unbalanced, then TRUE", S_OK,
     [](Target& t) {
       fakes::ComRef<IClassFactory> factory;
       EXPECT_EQ(S_OK, DllGetClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, factory.put_void()));
       // The two calls must cancel out, or the unload check after the row fails. From 0 the count
       // has to go to -1 and back to 0; if the unlock stopped at 0, the lock after it would leave
       // 1 and keep the module loaded.
       EXPECT_EQ(S_OK, factory->LockServer(FALSE));
       return factory->LockServer(TRUE);
     }},

    // The property page, out of turn and with null pointers.
    {"page SetPageSite(null) without a site", E_UNEXPECTED, [](Target& t) { return t.Page()->SetPageSite(nullptr); }},
    {"page Activate(null rectangle)", E_POINTER, [](Target& t) { return t.Page()->Activate(nullptr, nullptr, TRUE); }},
    {"page Activate without an object", E_UNEXPECTED, [](Target& t) { return t.Page()->Activate(nullptr, &kRect, FALSE); }},
    {"page Deactivate while inactive", E_UNEXPECTED, [](Target& t) { return t.Page()->Deactivate(); }},
    {"page GetPageInfo(null)", E_POINTER, [](Target& t) { return t.Page()->GetPageInfo(nullptr); }},
    {"page SetObjects(1, null)", E_POINTER, [](Target& t) { return t.Page()->SetObjects(1, nullptr); }},
    {"page SetObjects(1, {null})", E_POINTER,
     [](Target& t) {
       // The array is there and its entry is null, which earns the same E_POINTER as a missing
       // array.
       IUnknown* objects[1] = {nullptr};
       return t.Page()->SetObjects(1, objects);
     }},
    {"page SetObjects(2, ...)", E_UNEXPECTED,
     [](Target& t) {
       // Both entries are usable, so the number of objects is what gets refused: the page takes
       // one at a time.
       IUnknown* objects[2] = {t.Filter(), t.Filter()};
       return t.Page()->SetObjects(2, objects);
     }},
    {"page SetObjects(all bits, null)", E_UNEXPECTED, [](Target& t) { return t.Page()->SetObjects(0xFFFFFFFF, nullptr); }},
    {"page SetObjects(an object without the settings)", E_NOINTERFACE,
     [](Target& t) {
       // A live object that lacks IPcmFormatSettings, the interface the page needs from what it
       // edits.
       IUnknown* objects[1] = {static_cast<IFilterGraph*>(t.client.graph.get())};
       return t.Page()->SetObjects(1, objects);
     }},
    {"page Show(SW_SHOW) while inactive", E_UNEXPECTED, [](Target& t) { return t.Page()->Show(SW_SHOW); }},
    {"page Move(null)", E_POINTER, [](Target& t) { return t.Page()->Move(nullptr); }},
    {"page Move while inactive", E_UNEXPECTED, [](Target& t) { return t.Page()->Move(&kRect); }},
    {"page IsPageDirty on a new page", S_FALSE, [](Target& t) { return t.Page()->IsPageDirty(); }},
    {"page Apply without an object", E_UNEXPECTED, [](Target& t) { return t.Page()->Apply(); }},
    {"page Help(null)", E_NOTIMPL, [](Target& t) { return t.Page()->Help(nullptr); }},
    {"page TranslateAccelerator(null)", E_NOTIMPL, [](Target& t) { return t.Page()->TranslateAccelerator(nullptr); }},
};

// A row's test name: its description with every run of other characters than letters and digits
// made one underscore ("page SetObjects(2, ...)" is page_SetObjects_2). Two rows that would share
// one are told apart by a count.
template <class Row, size_t count>
std::string RowName(const Row (&rows)[count], size_t index) {
  // An underscore is added only after a kept character and never after another underscore, so
  // leading separators vanish and runs collapse; the loop at the end drops a trailing one.
  // SetRate(-0) thus becomes SetRate_0: the bracket gives the underscore, the minus adds none, and
  // the closing bracket's is removed.
  auto nameOf = [](const char* text) {
    std::string name;
    for (const char* c = text; *c != '\0'; ++c) {
      // The cast is needed because isalnum is undefined for negative values, which a plain char
      // can hold.
      const bool kept = std::isalnum(static_cast<unsigned char>(*c)) != 0;
      if (kept) name += *c;
      else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
  };
  const std::string name = nameOf(rows[index].name);
  int same = 0;
  // Only earlier rows are counted, so the first of several equal names stays as it is. SetRate(0)
  // is SetRate_0, and SetRate(-0), which reduces to the same text, finds one before it and becomes
  // SetRate_0_2. GoogleTest needs the names within a suite to be unique.
  for (size_t i = 0; i < index; ++i) same += nameOf(rows[i].name) == name ? 1 : 0;
  return same == 0 ? name : name + "_" + std::to_string(same + 1);
}

// Each row is a test of its own: one that fails or crashes names its row and stops no other.
class BadCalls : public testing::TestWithParam<size_t> {};

TEST_P(BadCalls, AnswersItsDocumentedCode) {
  const BadCall& row = kBadCalls[GetParam()];
  SCOPED_TRACE(row.name);
  {
    // The block ends this Target, and with it the references the row collected, before the unload
    // check below. Moved out of the block, it would still hold the filter when that check runs.
    Target target(row.connected);
    // A fatal assertion returns from the test, so a row is not run on a filter that was only
    // partly set up; the Target is still torn down.
    ASSERT_TRUE(target.ok);
    EXPECT_EQ(row.expected, row.call(target));
  }
  // The answer covers the whole process, so something left over by one row also fails the rows
  // that run after it. When several fail here, start with the first.
  EXPECT_EQ(S_OK, DllCanUnloadNow()) << "an object outlived the row";
}

// The parameter is the row's index, and the range stops before its end value, so a row added to
// the table becomes a test with no change here.
INSTANTIATE_TEST_SUITE_P(Rows, BadCalls, testing::Range<size_t>(0, std::size(kBadCalls)),
                         [](const testing::TestParamInfo<size_t>& info) { return RowName(kBadCalls, info.param); });

#if PLATFORM_IS_WIN32
// A page as a frame holds it: given a site and the filter and, unless the row says otherwise,
// activated in the real host window, which outlives it.
struct LivePage {
  // The page gets its site, then its object, then its window. The object has to come before
  // activation, which is refused without one. As in Target, the outcome is kept in ok for the test
  // to assert.
  LivePage(Target& t, uidriver::Window host, bool activate) : target(t), host(host) {
    ok = host != nullptr && Page()->SetPageSite(site.get()) == S_OK && SetFilter() == S_OK;
    // S_OK alone would not prove that a window exists, so the dialog is looked for in the host as
    // well.
    if (ok && activate) ok = Activate() == S_OK && Dialog() != nullptr;
  }
  // Releasing the page takes a dialog that is still open with it. The messages this leaves are
  // handled at once, because the next row uses the same host window.
  ~LivePage() {
    target.page.reset();
    uidriver::PumpMessages();
  }
  IPropertyPage* Page() { return target.Page(); }
  HWND Host() const { return static_cast<HWND>(host); }
  // Also used by a row to hand the page the same filter again while it is active.
  HRESULT SetFilter() {
    IUnknown* objects[1] = {target.Filter()};
    return Page()->SetObjects(1, objects);
  }
  HRESULT Activate() {
    // Messages are pumped after activation so that the dialog has dealt with what was posted to it
    // before a row inspects it.
    const HRESULT hr = Page()->Activate(Host(), &kPageRect, FALSE);
    uidriver::PumpMessages();
    return hr;
  }
  // Looked up anew at each call, so it follows the page through deactivation and reactivation and
  // is null while the host has no dialog. A row that wants to check a closed dialog must take the
  // handle beforehand.
  uidriver::Window Dialog() const { return uidriver::ChildDialogOf(host); }
  // A user's click on a button of the dialog: it makes an active page dirty.
  void Click(int id) {
    // The dialog must be open for the button to be found. Pumping afterwards lets the click take
    // effect before the row goes on.
    uidriver::Click(uidriver::FindButton(Dialog(), id));
    uidriver::PumpMessages();
  }
  // A window handle that names no window any more.
  static HWND GoneWindow() {
    // Creating a window and destroying it gives a handle that was once valid, a different case
    // from a null parent.
    uidriver::Window window = uidriver::CreateHostWindow(40, 40);
    uidriver::DestroyHostWindow(window);
    return static_cast<HWND>(window);
  }

  // Left, top, right and bottom: 408 - 8 = 400 wide and 238 - 8 = 230 high, which fits the host's
  // 520 by 320.
  static constexpr RECT kPageRect = {8, 8, 408, 238};
  // A reference, so the Target has to outlive this object; the test declares it first for that
  // reason.
  Target& target;
  uidriver::Window host;
  // Its initialiser reads target, so it must stay declared after it. The destructor's body
  // releases the page before this reference goes.
  fakes::ComRef<fakes::FakePageSite> site{new fakes::FakePageSite(target.client.log)};
  bool ok = false;
};

// The counterpart of BadCall for a page that is set up in a window. Its Target has no pins
// connected, as the page needs just the filter.
struct LivePageCall {
  const char* name;
  HRESULT expected;
  std::function<HRESULT(LivePage&)> call;
  bool active = true;  // activated before the call
};

// Must stay the identifier of a button in the module's dialog whose click changes the page: the
// rows using it depend on the page becoming dirty.
constexpr int kButton16Bit = 1007;
// Right lies before left and bottom above top: 10 - 300 = -290 wide and 20 - 200 = -180 high.
const RECT kInverted = {300, 200, 10, 20};
// The limits of a signed 16-bit coordinate on every side, making a width and height of 32767 +
// 32768 = 65535.
const RECT kWidest = {-32768, -32768, 32767, 32767};

// Each row starts with a new page that has its site and the filter, so a row may leave the page
// active, inactive or released; LivePage's destructor copes with all three.
const LivePageCall kLivePageCalls[] = {
    {"Activate while active", E_UNEXPECTED, [](LivePage& p) { return p.Activate(); }},
    {"Activate(null rectangle) while active", E_POINTER,
     [](LivePage& p) { return p.Page()->Activate(p.Host(), nullptr, FALSE); }},
    {"Activate in a parent window that is gone", E_OUTOFMEMORY,
     [](LivePage& p) {
       // Called on the page directly, because the helper would use the shared host. The row starts
       // inactive, or the answer would be E_UNEXPECTED for activating twice.
       const HRESULT hr = p.Page()->Activate(LivePage::GoneWindow(), &LivePage::kPageRect, FALSE);
       // Show serves as a probe: it answers E_UNEXPECTED on an inactive page, so a failed
       // activation has left no half-active state.
       EXPECT_EQ(E_UNEXPECTED, p.Page()->Show(SW_SHOW)) << "the page is not active";
       return hr;
     },
     false},
    {"Activate again after Deactivate", S_OK,
     [](LivePage& p) {
       EXPECT_EQ(S_OK, p.Page()->Deactivate());
       const HRESULT hr = p.Activate();
       EXPECT_NE(nullptr, p.Dialog());
       return hr;
     }},
    {"Move(null) while active", E_POINTER, [](LivePage& p) { return p.Page()->Move(nullptr); }},
    {"Move(an inverted rectangle)", S_OK,
     [](LivePage& p) {
       const HRESULT hr = p.Page()->Move(&kInverted);
       // A negative size is accepted, and the dialog has to survive it.
       EXPECT_TRUE(uidriver::IsWindowAlive(p.Dialog()));
       return hr;
     }},
    {"Move(the widest rectangle)", S_OK, [](LivePage& p) { return p.Page()->Move(&kWidest); }},
    {"Show(SW_SHOWMINIMIZED)", E_INVALIDARG, [](LivePage& p) { return p.Page()->Show(SW_SHOWMINIMIZED); }},
    {"Show(all bits)", E_INVALIDARG, [](LivePage& p) { return p.Page()->Show(0xFFFFFFFF); }},
    {"Show(SW_HIDE) hides the dialog", S_OK,
     [](LivePage& p) {
       const HRESULT hr = p.Page()->Show(SW_HIDE);
       EXPECT_FALSE(uidriver::IsVisible(p.Dialog()));
       return hr;
     }},
    {"Deactivate twice", E_UNEXPECTED,
     [](LivePage& p) {
       // Taken before deactivation, as the dialog can no longer be found through the host
       // afterwards.
       uidriver::Window dialog = p.Dialog();
       EXPECT_EQ(S_OK, p.Page()->Deactivate());
       EXPECT_FALSE(uidriver::IsWindowAlive(dialog));
       return p.Page()->Deactivate();
     }},
    {"Move and Show after Deactivate", E_UNEXPECTED,
     [](LivePage& p) {
       EXPECT_EQ(S_OK, p.Page()->Deactivate());
       EXPECT_EQ(E_UNEXPECTED, p.Page()->Move(&LivePage::kPageRect));
       return p.Page()->Show(SW_SHOW);
     }},
    {"Apply while active and clean", S_OK, [](LivePage& p) { return p.Page()->Apply(); }},
    {"Apply while active and dirty, after the site went", E_UNEXPECTED,
     [](LivePage& p) {
       p.Click(kButton16Bit);
       // Confirms that the click made the page dirty. On a clean page Apply answers S_OK, so
       // without this the row could fail for the wrong reason.
       EXPECT_EQ(S_OK, p.Page()->IsPageDirty());
       // Succeeds because there is a site to give up; on a page without one the same call is
       // E_UNEXPECTED. The object is still set, so the missing site is what Apply then reports.
       EXPECT_EQ(S_OK, p.Page()->SetPageSite(nullptr));
       return p.Page()->Apply();
     }},
    {"SetObjects(0) while active, a click, then Apply", E_UNEXPECTED,
     [](LivePage& p) {
       // With a count of zero the null array is allowed, and the page lets go of its object while
       // the dialog stays open. The click then reaches a dialog with nothing behind it; Apply has
       // to fail, and Deactivate must still work.
       EXPECT_EQ(S_OK, p.Page()->SetObjects(0, nullptr));
       p.Click(kButton16Bit);
       const HRESULT hr = p.Page()->Apply();
       EXPECT_EQ(S_OK, p.Page()->Deactivate());
       return hr;
     }},
    {"SetObjects(1, {null}) while active", E_POINTER,
     [](LivePage& p) {
       IUnknown* objects[1] = {nullptr};
       return p.Page()->SetObjects(1, objects);
     }},
    {"SetObjects(2, ...) while active", E_UNEXPECTED,
     [](LivePage& p) {
       IUnknown* objects[2] = {p.target.Filter(), p.target.Filter()};
       return p.Page()->SetObjects(2, objects);
     }},
    {"SetObjects(all bits, null) while active", E_UNEXPECTED,
     [](LivePage& p) { return p.Page()->SetObjects(0xFFFFFFFF, nullptr); }},
    {"SetObjects(an object without the settings) while active", E_NOINTERFACE,
     [](LivePage& p) {
       IUnknown* objects[1] = {static_cast<IFilterGraph*>(p.target.client.graph.get())};
       return p.Page()->SetObjects(1, objects);
     }},
    {"SetObjects(the filter again) while active", S_OK, [](LivePage& p) { return p.SetFilter(); }},
    // A frame that destroys its window before it deactivates the page takes the dialog with it;
    // the page's Deactivate still ends its side, and the page can be activated anew.
    {"Deactivate after the parent window went", S_OK,
     [](LivePage& p) {
       EXPECT_EQ(S_OK, p.Page()->Deactivate());
       // A separate parent, because the row destroys it and the shared host has to last for the
       // other rows.
       uidriver::Window other = uidriver::CreateHostWindow(300, 300);
       EXPECT_EQ(S_OK, p.Page()->Activate(static_cast<HWND>(other), &LivePage::kPageRect, FALSE));
       uidriver::Window dialog = uidriver::ChildDialogOf(other);
       // Destroying a window also destroys its children, so the dialog goes without the page being
       // asked.
       uidriver::DestroyHostWindow(other);
       EXPECT_FALSE(uidriver::IsWindowAlive(dialog));
       // The result under test is kept while the page is activated again in the shared host, which
       // proves that no stale state is left. LivePage's destructor closes that last dialog.
       const HRESULT hr = p.Page()->Deactivate();
       EXPECT_EQ(S_OK, p.Activate());
       EXPECT_NE(nullptr, p.Dialog());
       return hr;
     }},
    {"released while active", S_OK,
     [](LivePage& p) {
       // The handle is saved first, since the page is gone one line later. The row must not call
       // Page() after the reset, as that would create a new page.
       uidriver::Window dialog = p.Dialog();
       p.target.page.reset();
       EXPECT_FALSE(uidriver::IsWindowAlive(dialog)) << "the dialog went with the page";
       return S_OK;
     }},
};

// Windows need a desktop served on this process's display, taken before any window exists.
class OwnDesktop : public testing::Environment {
 public:
  // A fatal failure here keeps GoogleTest from running the tests at all, rather than letting each
  // window row fail by itself.
  void SetUp() override { ASSERT_TRUE(uidriver::EnterOwnDesktop()); }
};
// Registration has to come before the tests start, so it is done while this variable is
// initialised; the variable has no other use. GoogleTest owns the environment and deletes it.
testing::Environment* const ownDesktop = testing::AddGlobalTestEnvironment(new OwnDesktop);

// The rows share one host window, which outlives every page.
class LivePageCalls : public testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite() {
    // The program carries the module's resources: its dialogs are the module's.
    moduleInstance = ModuleInstance;
    // A null name gives the handle of the running program. The former value was saved just before,
    // so that it can be put back when the suite ends.
    ModuleInstance = GetModuleHandleA(nullptr);
    host = uidriver::CreateHostWindow(520, 320);
  }
  static void TearDownTestSuite() {
    // Runs after the last row, when the pages are gone. The window may be missing if its creation
    // failed, hence the check.
    if (host != nullptr) uidriver::DestroyHostWindow(host);
    host = nullptr;
    ModuleInstance = moduleInstance;
  }
  static inline HINSTANCE moduleInstance = nullptr;
  static inline uidriver::Window host = nullptr;
};

TEST_P(LivePageCalls, AnswersItsDocumentedCode) {
  // A failed window creation in the suite's set-up shows here, row by row, instead of as odd
  // answers from the page.
  ASSERT_NE(nullptr, host);
  const LivePageCall& row = kLivePageCalls[GetParam()];
  SCOPED_TRACE(row.name);
  {
    Target target(Connected::None);
    ASSERT_TRUE(target.ok);
    // Declared after the Target and therefore destroyed first: the page is released and its
    // messages handled while the filter still exists.
    LivePage page(target, host, row.active);
    ASSERT_TRUE(page.ok);
    EXPECT_EQ(row.expected, row.call(page));
  }
  // Asked once the page is gone. A dialog left in the shared host would also be found by later
  // rows in place of their own.
  EXPECT_EQ(nullptr, uidriver::ChildDialogOf(host)) << "a dialog outlived its page";
  EXPECT_EQ(S_OK, DllCanUnloadNow()) << "an object outlived the row";
}

// Names are made unique within this table alone; the same name in the other table does no harm,
// because the suite's name is part of a test's full name.
INSTANTIATE_TEST_SUITE_P(Rows, LivePageCalls, testing::Range<size_t>(0, std::size(kLivePageCalls)),
                         [](const testing::TestParamInfo<size_t>& info) { return RowName(kLivePageCalls, info.param); });
#endif

}  // namespace
}  // namespace reliability
