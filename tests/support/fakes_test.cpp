// Each fake once: that it records what it is given and answers as configured, so that a test built
// on a broken fake fails here first.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "tests/support/answer_script.h"
#include "tests/support/byte_compare.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_downstream_pin.h"
#include "tests/support/fake_filter.h"
#include "tests/support/fake_filter_graph.h"
#include "tests/support/fake_filter_mapper.h"
#include "tests/support/fake_filter_mapper2.h"
#include "tests/support/fake_media_sample.h"
#include "tests/support/fake_memory_stream.h"
#include "tests/support/fake_reference_clock.h"
#include "tests/support/fake_upstream_pin.h"
#include "tests/support/media_type_value.h"

namespace fakes {
namespace {

using Strings = std::vector<std::string>;

// Spells out as 0x80070005, which differs from E_FAIL, so getting it back shows that a fake
// returns the scripted code itself and not a general failure.
constexpr HRESULT kAccessDenied = HRESULT_FROM_WIN32(5);

// Each byte holds its offset modulo 256, so a byte read back tells where it came from: byte 1024
// is 0, and byte 2051 is 3 because 2051 - 2048 = 3.
std::vector<BYTE> Counting(size_t count) {
  std::vector<BYTE> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(i);
  return bytes;
}

// Interface has to be named by the caller and must match iid, since the untyped out pointer lets a
// mismatch compile. A refusal marks the test as failed but does not stop it. The reference
// obtained belongs to the returned ComRef.
template <class Interface, class Fake>
ComRef<Interface> Query(Fake* fake, REFIID iid) {
  ComRef<Interface> result;
  EXPECT_EQ(S_OK, fake->QueryInterface(iid, result.put_void()));
  return result;
}

// Ordinals count from 1 over the script's whole life and not from the moment of scripting, so
// answers may be set before or between calls. An answer set for one ordinal wins over the default.
TEST(AnswerScriptTest, GivesScriptedAnswersByOrdinalAndTheDefaultOtherwise) {
  AnswerScript script;
  script.SetNth(2, E_FAIL);
  script.SetNth(4, S_FALSE);
  EXPECT_EQ(S_OK, script.Take());
  EXPECT_EQ(E_FAIL, script.Take());
  script.SetNext({E_OUTOFMEMORY});  // the third call
  // Changing the default after two calls leaves the fourth answer, scripted earlier, as it was.
  // The fifth call has no answer of its own and is the first to show the new default.
  script.SetDefault(E_UNEXPECTED);
  EXPECT_EQ(E_OUTOFMEMORY, script.Take());
  EXPECT_EQ(S_FALSE, script.Take());
  EXPECT_EQ(E_UNEXPECTED, script.Take());
  EXPECT_EQ(5u, script.CallCount());
}

TEST(FakeUpstreamPinTest, ReadsItsBytesUpToTheAvailableCountAndFailsTheScriptedRead) {
  SharedLog log = NewLog();
  ComRef<FakeUpstreamPin> upstream(new FakeUpstreamPin(log, Counting(3000)));
  // Total and available length are separate answers: Length reports 3000 bytes in all, with 2500
  // of them there so far.
  upstream->SetAvailable(2500);
  upstream->syncRead.SetNth(2, E_FAIL);
  ComRef<IAsyncReader> reader = Query<IAsyncReader>(upstream.get(), IID_IAsyncReader);

  LONGLONG total = 0;
  LONGLONG available = 0;
  EXPECT_EQ(S_OK, reader->Length(&total, &available));
  EXPECT_EQ(3000, total);
  EXPECT_EQ(2500, available);

  std::vector<BYTE> buffer(1024);
  EXPECT_EQ(S_OK, reader->SyncRead(1024, 1024, buffer.data()));
  EXPECT_EQ(BYTE{0}, buffer[0]);  // byte 1024 of the counting data
  EXPECT_EQ(BYTE{1}, buffer[1]);
  // The second read takes the scripted failure although its range is valid, and it still appears
  // in the log below.
  EXPECT_EQ(E_FAIL, reader->SyncRead(0, 16, buffer.data()));
  EXPECT_EQ(S_FALSE, reader->SyncRead(2990, 20, buffer.data()));  // runs past the data
  // Bytes 2990 to 2999 fill the first ten places. The earlier read left 19 here (byte 1043), so a
  // zero shows that the fake clears the part of the buffer it has no data for.
  EXPECT_EQ(BYTE{0}, buffer[19]);
  EXPECT_EQ(S_OK, reader->BeginFlush());

  // The extra parentheses keep the commas of the braced list from splitting it into several macro
  // arguments. The reader's BeginFlush is logged under a name of its own, which keeps it apart
  // from the pin method of the same name.
  EXPECT_EQ((Strings{"Length()", "SyncRead(1024, 1024)", "SyncRead(0, 16)", "SyncRead(2990, 20)",
                     "ReaderBeginFlush()"}),
            log->EntriesOf("upstream"));
  reader.reset();
  // One reference is left, the one the test holds: the fake starts with a count of one, which
  // ComRef takes over without adding to it, and the query added exactly the one just released.
  EXPECT_EQ(1u, upstream->RefCount());
}

TEST(FakeUpstreamPinTest, BuiltWithoutAReaderRefusesTheInterface) {
  FakeUpstreamPin::Options options;
  options.offerAsyncReader = false;
  ComRef<FakeUpstreamPin> upstream(new FakeUpstreamPin(NewLog(), {}, options));
  ComRef<IAsyncReader> reader;
  EXPECT_EQ(E_NOINTERFACE, upstream->QueryInterface(IID_IAsyncReader, reader.put_void()));
  EXPECT_FALSE(reader);
  // Starts as the opposite of the expected answer, so the check below passes only if the call
  // writes the direction.
  PIN_DIRECTION direction = PINDIR_INPUT;
  EXPECT_EQ(S_OK, upstream->QueryDirection(&direction));
  EXPECT_EQ(PINDIR_OUTPUT, direction);
}

// Connect on the upstream pin calls ReceiveConnection on the downstream one, so a single script on
// the receiving side decides whether both ends connect.
TEST(FakePinTest, ConnectsThroughReceiveConnectionAndHoldsOneReferenceUntilDisconnect) {
  SharedLog log = NewLog();
  ComRef<FakeUpstreamPin> upstream(new FakeUpstreamPin(log, {}));
  ComRef<FakeDownstreamPin> downstream(new FakeDownstreamPin(log));
  const MediaTypeValue pcm = MediaTypeValue::PcmAudio(DefaultPcmWave());
  upstream->SetOfferedTypes({pcm});
  downstream->receiveConnection.SetNth(1, VFW_E_TYPE_NOT_ACCEPTED);

  // With no type passed in, the upstream pin tries those it was set to offer. There is just one,
  // so its refusal becomes the answer of Connect itself, and neither side may keep anything of the
  // attempt.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, upstream->Connect(downstream.get(), nullptr));
  EXPECT_FALSE(downstream->IsConnected());
  EXPECT_EQ(S_OK, upstream->Connect(downstream.get(), nullptr));
  EXPECT_EQ(upstream.get(), downstream->ConnectedPin());
  EXPECT_EQ(pcm, downstream->ConnectionType());
  // One reference is the test's and the other is held by the connected downstream pin.
  EXPECT_EQ(2u, upstream->RefCount());

  AM_MEDIA_TYPE connection{};
  EXPECT_EQ(S_OK, downstream->ConnectionMediaType(&connection));
  EXPECT_EQ(pcm, MediaTypeValue::From(connection));
  // The type came back as a copy whose format block the caller owns. The record itself is a local,
  // so just the memory behind its fields is freed.
  FreeTaskFields(&connection);

  EXPECT_EQ(S_OK, downstream->Disconnect());
  // A pin that is no longer connected answers S_FALSE, and the count checked next shows that this
  // second call does not release the peer again.
  EXPECT_EQ(S_FALSE, downstream->Disconnect());
  EXPECT_EQ(1u, upstream->RefCount());
  // Each end undoes its own half: the upstream pin still counted as connected after the downstream
  // one had left, and it held a reference to it until now.
  EXPECT_EQ(S_OK, upstream->Disconnect());
  EXPECT_EQ(1u, downstream->RefCount());
  const std::string summary = pcm.Summary();
  // Entries() puts both pins in one sequence with the object's name in front, which shows that
  // Connect comes before the ReceiveConnection it causes. The fakes' own getters, such as
  // ConnectedPin() and IsConnected(), leave no entry.
  EXPECT_EQ((Strings{"upstream.Connect(null)", "downstream.ReceiveConnection(" + summary + ")",
                     "upstream.Connect(null)", "downstream.ReceiveConnection(" + summary + ")",
                     "downstream.ConnectionMediaType()", "downstream.Disconnect()", "downstream.Disconnect()",
                     "upstream.Disconnect()"}),
            log->Entries());
}

TEST(FakePinTest, AnswersTheQueriesAndHandsOutItsTypesAsTaskMemory) {
  SharedLog log = NewLog();
  ComRef<FakeFilter> filter(new FakeFilter(log));
  ComRef<FakeDownstreamPin> pin(new FakeDownstreamPin(log));
  pin->SetOwner(filter.get());
  const MediaTypeValue audio = MediaTypeValue::Of(MEDIATYPE_Audio);
  const MediaTypeValue pcm = MediaTypeValue::PcmAudio(DefaultPcmWave());
  pin->SetOfferedTypes({audio, pcm});
  // The rule looks at the major type alone, so the PCM type passes and the stream type gets
  // S_FALSE, which is a refusal although SUCCEEDED would accept it.
  pin->SetAcceptRule([](const MediaTypeValue& type) { return type.majortype == MEDIATYPE_Audio ? S_OK : S_FALSE; });

  AM_MEDIA_TYPE stream = MediaTypeValue::Of(MEDIATYPE_Stream).View();
  AM_MEDIA_TYPE offered = pcm.View();
  EXPECT_EQ(S_FALSE, pin->QueryAccept(&stream));
  EXPECT_EQ(S_OK, pin->QueryAccept(&offered));

  PIN_INFO info{};
  EXPECT_EQ(S_OK, pin->QueryPinInfo(&info));
  // The cast gives both sides the same interface type, as the fake's own address need not equal
  // that of its IBaseFilter part.
  EXPECT_EQ(static_cast<IBaseFilter*>(filter.get()), info.pFilter);
  EXPECT_EQ(PINDIR_INPUT, info.dir);
  EXPECT_EQ(std::u16string(u"In"), std::u16string(info.achName));
  // QueryPinInfo hands out a counted reference. Without this release the filter's count at the end
  // of the test would be 2 and not 1.
  info.pFilter->Release();

  LPWSTR id = nullptr;
  EXPECT_EQ(S_OK, pin->QueryId(&id));
  EXPECT_EQ(std::u16string(u"In"), std::u16string(id));
  // The identifier was allocated as task memory for the caller, who has to free it.
  CoTaskMemFree(id);

  ComRef<IEnumMediaTypes> types;
  EXPECT_EQ(S_OK, pin->EnumMediaTypes(types.put()));
  AM_MEDIA_TYPE* records[3] = {};
  ULONG fetched = 0;
  // Three are asked for and two are offered, so the enumerator delivers both and reports the
  // shortfall as S_FALSE together with the real count.
  EXPECT_EQ(S_FALSE, types->Next(3, records, &fetched));
  // Stops the test on a wrong count, because the next lines dereference both records.
  ASSERT_EQ(2u, fetched);
  EXPECT_EQ(audio, MediaTypeValue::From(*records[0]));
  EXPECT_EQ(pcm, MediaTypeValue::From(*records[1]));
  // Here the record is task memory too, so it is freed along with its fields, unlike the local
  // record that FreeTaskFields is meant for.
  FreeTaskRecord(records[0]);
  FreeTaskRecord(records[1]);
  // The count may be left out only when a single item is requested, since the caller could not
  // tell otherwise how many slots were filled.
  EXPECT_EQ(E_INVALIDARG, types->Next(2, records, nullptr));
  // Emptied so that the check after the refused call can show that no enumerator was handed out.
  types.reset();

  pin->enumMediaTypes.SetDefault(E_NOTIMPL);
  EXPECT_EQ(E_NOTIMPL, pin->EnumMediaTypes(types.put()));
  EXPECT_FALSE(types);
  EXPECT_EQ((Strings{"QueryAccept", "QueryAccept", "QueryPinInfo", "QueryId", "EnumMediaTypes", "EnumMediaTypes"}),
            log->MethodsOf("downstream"));
  // The enumerator logs under a name derived from its pin, so its calls do not mix with the pin's
  // own.
  EXPECT_EQ((Strings{"Next(3)", "Next(2)"}), log->EntriesOf("downstream.types"));
  pin.reset();
  EXPECT_EQ(1u, filter->RefCount());
}

TEST(FakeDownstreamPinTest, RecordsDeliveredSamplesAndLetsAnotherThreadWaitForThem) {
  SharedLog log = NewLog();
  ComRef<FakeDownstreamPin> downstream(new FakeDownstreamPin(log));
  ComRef<FakeAllocator> allocator(new FakeAllocator(log));
  // One buffer of 1024 bytes, alignment 1 and no prefix. With a single buffer, the second delivery
  // depends on the first sample having been given back.
  ALLOCATOR_PROPERTIES request = {1, 1024, 1, 0};
  ALLOCATOR_PROPERTIES actual{};
  ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
  ASSERT_EQ(S_OK, allocator->Commit());
  downstream->receive.SetNth(2, S_FALSE);

  // The locals are captured by reference, so they must outlive this thread. An ASSERT that fails
  // inside the lambda leaves the lambda alone, and the main thread goes on to its own waits.
  std::thread delivery([&] {
    for (int i = 0; i < 2; ++i) {
      ComRef<IMediaSample> sample;
      ASSERT_EQ(S_OK, allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
      BYTE* buffer = nullptr;
      ASSERT_EQ(S_OK, sample->GetPointer(&buffer));
      // The two samples are told apart by content, 0xA0 and then 0xA1, and by time: 0 to 1 and
      // then 100 to 101. The first is a sync point and the second is preroll.
      std::memset(buffer, 0xA0 + i, 4);
      REFERENCE_TIME start = i * 100;
      REFERENCE_TIME stop = start + 1;
      sample->SetActualDataLength(4);
      sample->SetTime(&start, &stop);
      sample->SetSyncPoint(i == 0);
      sample->SetPreroll(i == 1);
      EXPECT_EQ(i == 0 ? S_OK : S_FALSE, downstream->Receive(sample.get()));
    }
    downstream->EndOfStream();
  });
  EXPECT_TRUE(downstream->WaitForSamples(2));
  EXPECT_TRUE(downstream->WaitForEndOfStream());
  // Joined before the first ASSERT below, since a fatal failure would otherwise leave the test
  // with a joinable thread, whose destructor ends the whole process.
  delivery.join();

  std::vector<ReceivedSample> samples = downstream->Samples();
  ASSERT_EQ(2u, samples.size());
  // With one buffer granted, the second delivery may write over the memory of the first. Finding
  // 0xA0 here shows that the pin recorded a copy of the bytes.
  EXPECT_EQ((std::vector<BYTE>{0xA0, 0xA0, 0xA0, 0xA0}), samples[0].bytes);
  EXPECT_EQ(100, samples[1].start);
  EXPECT_EQ(101, samples[1].stop);
  EXPECT_TRUE(samples[0].syncPoint);
  EXPECT_FALSE(samples[1].syncPoint);
  EXPECT_TRUE(samples[1].preroll);
  // The answer is recorded with the sample, so a test can see what the deliverer was told.
  EXPECT_EQ(S_FALSE, samples[1].answer);
  // The records hold no sample: both went back to the allocator.
  EXPECT_EQ(0, allocator->OutstandingSamples());
  EXPECT_EQ((Strings{"Receive(4, 0, 1)", "Receive(4, 100, 101)", "EndOfStream()"}), log->EntriesOf("downstream"));
  // Samples are named by the order in which they are handed out. The list holds just the calls
  // made by the delivering thread, so what the pin reads from the sample while recording it adds
  // nothing to the log.
  EXPECT_EQ((Strings{"GetPointer()", "SetActualDataLength(4)", "SetTime(0, 1)", "SetSyncPoint(1)", "SetPreroll(0)"}),
            log->EntriesOf("allocator.sample1"));
}

// A Receive held by BlockReceive, on a thread of its own, answering S_FALSE once let go.
class BlockedReceiveTest : public testing::Test {
 protected:
  // Both settings address the first Receive. S_FALSE differs from the initial value of answer, so
  // a test can tell a Receive that returned from one that did not.
  void SetUp() override {
    downstream->BlockReceive(1);
    downstream->receive.SetNth(1, S_FALSE);
  }
  // Returns once the Receive is known to be held, so whatever the test does next meets a blocked
  // call. The ASSERT leaves just this helper, which is why the tests wrap the call in
  // ASSERT_NO_FATAL_FAILURE.
  void Deliver() {
    delivery = std::thread([this] { answer = downstream->Receive(sample.get()); });
    ASSERT_TRUE(downstream->WaitForBlockedReceive());
  }
  // Cleans up after a test that stopped early. The release has to come before the join, which
  // would otherwise wait for a Receive that nothing lets go. After a normal run the thread is
  // already joined and nothing happens here.
  void TearDown() override {
    if (delivery.joinable()) {
      downstream->ReleaseBlockedReceive();
      delivery.join();
    }
  }

  // Has to stay ahead of the fakes, because members are initialised in the order of declaration
  // and both fakes are built with the log.
  SharedLog log = NewLog();
  ComRef<FakeDownstreamPin> downstream{new FakeDownstreamPin(log)};
  ComRef<FakeMediaSample> sample{new FakeMediaSample(log, FakeMediaSample::Options())};
  std::thread delivery;
  HRESULT answer = E_UNEXPECTED;  // written by the delivery thread, read after the join
};

TEST_F(BlockedReceiveTest, ReturnsWhenTheFlushBegins) {
  // With this set, BeginFlush by itself frees the held Receive, and the test makes no call to
  // ReleaseBlockedReceive.
  downstream->SetFlushReleasesReceive(true);
  ASSERT_NO_FATAL_FAILURE(Deliver());
  EXPECT_EQ(S_OK, downstream->BeginFlush());
  // The join both waits for the delivery thread and makes its write to answer visible to this one.
  delivery.join();
  EXPECT_EQ(S_FALSE, answer);
}

TEST_F(BlockedReceiveTest, ReturnsWhenTheTestReleasesIt) {
  downstream->SetFlushReleasesReceive(false);
  ASSERT_NO_FATAL_FAILURE(Deliver());
  // No flush is begun in this test, so the explicit release is what lets the Receive return.
  downstream->ReleaseBlockedReceive();
  delivery.join();
  EXPECT_EQ(S_FALSE, answer);
}

TEST(FakeDownstreamPinTest, AnswersTheAllocatorHandshakeAsConfigured) {
  SharedLog log = NewLog();
  ComRef<FakeDownstreamPin> downstream(new FakeDownstreamPin(log));
  ComRef<FakeAllocator> own(new FakeAllocator(log, "own"));
  ComRef<FakeAllocator> other(new FakeAllocator(log, "other"));

  ComRef<IMemAllocator> handedOut;
  // Until a test provides an allocator the pin reports that it has none, and the deliverer has to
  // bring its own.
  EXPECT_EQ(VFW_E_NO_ALLOCATOR, downstream->GetAllocator(handedOut.put()));
  downstream->SetOwnAllocator(own.get());
  EXPECT_EQ(S_OK, downstream->GetAllocator(handedOut.put()));
  EXPECT_EQ(static_cast<IMemAllocator*>(own.get()), handedOut.get());
  // Gives back the reference that GetAllocator added, so that the final count of this allocator
  // reflects the pin alone.
  handedOut.reset();

  downstream->notifyAllocator.SetNth(1, E_FAIL);
  EXPECT_EQ(E_FAIL, downstream->NotifyAllocator(own.get(), FALSE));
  // A refused notification is logged but not kept, so the pin still has no allocator at this
  // point.
  EXPECT_EQ(nullptr, downstream->NotifiedAllocator());
  EXPECT_EQ(S_OK, downstream->NotifyAllocator(other.get(), TRUE));
  EXPECT_EQ(static_cast<IMemAllocator*>(other.get()), downstream->NotifiedAllocator());
  // The pin holds a reference of its own to the allocator it accepted, next to the test's.
  EXPECT_EQ(2u, other->RefCount());

  ALLOCATOR_PROPERTIES requirements{};
  // Requirements are optional for an input pin, and E_NOTIMPL is the answer until a test sets
  // some.
  EXPECT_EQ(E_NOTIMPL, downstream->GetAllocatorRequirements(&requirements));
  downstream->SetAllocatorRequirements({4, 2048, 0, 8});
  EXPECT_EQ(S_OK, downstream->GetAllocatorRequirements(&requirements));
  EXPECT_EQ(2048, requirements.cbBuffer);
  EXPECT_EQ(S_FALSE, downstream->ReceiveCanBlock());

  ComRef<IMemInputPin> input = Query<IMemInputPin>(downstream.get(), IID_IMemInputPin);
  EXPECT_EQ((Strings{"GetAllocator()", "GetAllocator()", "NotifyAllocator(own, 0)", "NotifyAllocator(other, 1)",
                     "GetAllocatorRequirements()", "GetAllocatorRequirements()", "ReceiveCanBlock()"}),
            log->EntriesOf("downstream"));
  downstream.reset();
  // The pin outlives the first reset because this interface still holds it. Letting go of the last
  // reference destroys it, and the two counts below show that it then returns both allocators.
  input.reset();
  EXPECT_EQ(1u, own->RefCount());
  EXPECT_EQ(1u, other->RefCount());

  FakeDownstreamPin::Options options;
  options.offerMemInputPin = false;
  ComRef<FakeDownstreamPin> plain(new FakeDownstreamPin(log, options));
  EXPECT_EQ(E_NOINTERFACE, plain->QueryInterface(IID_IMemInputPin, input.put_void()));
}

TEST(FakeAllocatorTest, GrantsUpToItsLimitsAndHandsOutSamplesOnlyWhileCommitted) {
  SharedLog log = NewLog();
  ComRef<FakeAllocator> allocator(new FakeAllocator(log));
  // A limit of 0 leaves the number of buffers free, while 512 caps their size. The request for 2
  // buffers of 1024 bytes is therefore granted as 2 of 512, still with S_OK, so a caller has to
  // read the actual values.
  allocator->SetGrantLimits(0, 512);
  allocator->getBuffer.SetNth(2, E_OUTOFMEMORY);
  // Set before any sample exists: the 1 stands for the first sample handed out, whichever
  // GetBuffer call that turns out to be.
  allocator->FailSampleCall(1, SampleCall::SetTime, E_FAIL);

  ALLOCATOR_PROPERTIES request = {2, 1024, 1, 0};
  ALLOCATOR_PROPERTIES actual{};
  EXPECT_EQ(S_OK, allocator->SetProperties(&request, &actual));
  EXPECT_EQ(2, actual.cBuffers);
  EXPECT_EQ(512, actual.cbBuffer);

  ComRef<IMediaSample> sample;
  // This refusal counts as the first GetBuffer call. The scripted failure therefore hits the next
  // one, and the third call is the first to deliver a sample.
  EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
  EXPECT_EQ(S_OK, allocator->Commit());
  // The properties are fixed while the allocator is committed, so this request is refused even
  // though it repeats the granted one.
  EXPECT_EQ(VFW_E_ALREADY_COMMITTED, allocator->SetProperties(&request, &actual));
  EXPECT_EQ(E_OUTOFMEMORY, allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
  EXPECT_FALSE(sample);
  EXPECT_EQ(S_OK, allocator->GetBuffer(sample.put(), nullptr, nullptr, 0));
  EXPECT_EQ(512, sample->GetSize());
  REFERENCE_TIME start = 0;
  EXPECT_EQ(E_FAIL, sample->SetTime(&start, &start));
  // A failed SetTime does not give the sample back. It stays outstanding until its last reference
  // is dropped.
  EXPECT_EQ(1, allocator->OutstandingSamples());
  sample.reset();
  EXPECT_EQ(0, allocator->OutstandingSamples());
  EXPECT_EQ(S_OK, allocator->Decommit());
  EXPECT_FALSE(allocator->IsCommitted());

  EXPECT_EQ((Strings{"SetProperties", "GetBuffer", "Commit", "SetProperties", "GetBuffer", "GetBuffer", "Decommit"}),
            log->MethodsOf("allocator"));
  EXPECT_EQ((Strings{"GetSize()", "SetTime(0, 0)"}), log->EntriesOf("allocator.sample1"));
}

TEST(FakeMediaSampleTest, TimesAndPropertiesFollowWhatWasSet) {
  struct Case {
    const char* name;
    bool setStart;
    bool setStop;
    HRESULT getTime;
    DWORD timeFlags;
  };
  // Each row pairs the GetTime answer with the flags that GetProperties must show for the same
  // state. Note that VFW_S_NO_STOP_TIME is a success code, so testing for failure alone would miss
  // the absent stop time.
  const Case cases[] = {
      {"no time", false, false, VFW_E_SAMPLE_TIME_NOT_SET, 0},
      {"start only", true, false, VFW_S_NO_STOP_TIME, AM_SAMPLE_TIMEVALID},
      {"start and stop", true, true, S_OK, AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComRef<FakeMediaSample> sample(new FakeMediaSample(NewLog(), FakeMediaSample::Options()));
    REFERENCE_TIME start = 10;
    REFERENCE_TIME stop = 20;
    // A null stop is how a caller sets a start time alone. A stop without a start cannot be
    // expressed, which is why there is no row for it.
    if (c.setStart) sample->SetTime(&start, c.setStop ? &stop : nullptr);
    sample->SetSyncPoint(TRUE);
    REFERENCE_TIME readStart = 0;
    REFERENCE_TIME readStop = 0;
    EXPECT_EQ(c.getTime, sample->GetTime(&readStart, &readStop));

    AM_SAMPLE2_PROPERTIES properties{};
    ComRef<IMediaSample2> sample2 = Query<IMediaSample2>(sample.get(), IID_IMediaSample2);
    EXPECT_EQ(S_OK, sample2->GetProperties(sizeof properties, reinterpret_cast<BYTE*>(&properties)));
    // The splice point is set in each case, so the comparison also shows that setting times leaves
    // that flag alone.
    EXPECT_EQ(AM_SAMPLE_SPLICEPOINT | c.timeFlags, properties.dwSampleFlags);
    EXPECT_EQ(1024, properties.cbBuffer);
  }
}

TEST(FakeMediaSampleTest, CarriesATypeChangeAndCanBeBuiltWithoutSample2) {
  FakeMediaSample::Options options;
  options.offerSample2 = false;
  ComRef<FakeMediaSample> sample(new FakeMediaSample(NewLog(), options));
  ComRef<IMediaSample2> sample2;
  EXPECT_EQ(E_NOINTERFACE, sample->QueryInterface(IID_IMediaSample2, sample2.put_void()));

  AM_MEDIA_TYPE* type = nullptr;
  // S_FALSE with a null type is the normal answer of a sample that carries no type change.
  EXPECT_EQ(S_FALSE, sample->GetMediaType(&type));
  EXPECT_EQ(nullptr, type);
  const MediaTypeValue stream = MediaTypeValue::Of(MEDIATYPE_Stream);
  AM_MEDIA_TYPE view = stream.View();
  EXPECT_EQ(S_OK, sample->SetMediaType(&view));
  EXPECT_EQ(S_OK, sample->GetMediaType(&type));
  ASSERT_NE(nullptr, type);
  EXPECT_EQ(stream, MediaTypeValue::From(*type));
  // GetMediaType allocated this copy for the caller, both the record and what its fields point to.
  FreeTaskRecord(type);
}

TEST(FakeFilterGraphTest, RecordsReconnectionsAndEventsAndAnswersAsConfigured) {
  SharedLog log = NewLog();
  ComRef<FakeFilterGraph> graph(new FakeFilterGraph(log));
  ComRef<FakeDownstreamPin> pin(new FakeDownstreamPin(log));
  const MediaTypeValue pcm = MediaTypeValue::PcmAudio(DefaultPcmWave());
  AM_MEDIA_TYPE view = pcm.View();

  ComRef<IFilterGraph2> graph2 = Query<IFilterGraph2>(graph.get(), IID_IFilterGraph2);
  ComRef<IMediaEventSink> sink = Query<IMediaEventSink>(graph.get(), IID_IMediaEventSink);
  graph->reconnectEx.SetNth(1, VFW_E_NOT_STOPPED);
  EXPECT_EQ(VFW_E_NOT_STOPPED, graph2->ReconnectEx(pin.get(), &view));
  int actions = 0;
  // Installed after the refused ReconnectEx, so the count of 1 below comes from the Reconnect that
  // follows.
  graph->SetReconnectAction([&](IPin*, const AM_MEDIA_TYPE*) {
    ++actions;
    return S_OK;
  });
  EXPECT_EQ(S_OK, graph2->Reconnect(pin.get()));
  EXPECT_EQ(1, actions);
  EXPECT_EQ(S_OK, sink->Notify(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0));
  // Render has no behaviour in this fake, yet the call is logged, so an unexpected use still
  // shows.
  EXPECT_EQ(E_NOTIMPL, graph2->Render(pin.get()));

  std::vector<ReconnectCall> calls = graph->ReconnectCalls();
  // The refused call is recorded as well as the granted one. Reconnect takes no type, which
  // hadType reports for the second.
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(static_cast<IPin*>(pin.get()), calls[0].pin);
  EXPECT_EQ(pcm, calls[0].type);
  EXPECT_FALSE(calls[1].hadType);
  ASSERT_EQ(1u, graph->Events().size());
  // An event parameter is as wide as a pointer. Narrowing it back to HRESULT makes the comparison
  // independent of how the code was widened.
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, static_cast<HRESULT>(graph->Events()[0].param1));
  EXPECT_EQ((Strings{"ReconnectEx(" + pcm.Summary() + ")", "Reconnect(null)", "Notify(3, 0x8004022A, 0x00000000)",
                     "Render()"}),
            log->EntriesOf("graph"));
}

TEST(FakeFilterGraphTest, OffersOnlyTheInterfacesItWasBuiltWith) {
  struct Case {
    const char* name;
    bool offerFilterGraph2;
    bool offerEventSink;
  };
  // Each row takes away one interface and keeps the other, so a fake that mixed up the two options
  // would fail. IFilterGraph is offered in both rows.
  for (const Case& c : {Case{"no IFilterGraph2", false, true}, Case{"no event sink", true, false}}) {
    SCOPED_TRACE(c.name);
    FakeFilterGraph::Options options;
    options.offerFilterGraph2 = c.offerFilterGraph2;
    options.offerEventSink = c.offerEventSink;
    ComRef<FakeFilterGraph> graph(new FakeFilterGraph(NewLog(), options));
    ComRef<IUnknown> found;
    EXPECT_EQ(S_OK, graph->QueryInterface(IID_IFilterGraph, found.put_void()));
    EXPECT_EQ(c.offerFilterGraph2 ? S_OK : E_NOINTERFACE, graph->QueryInterface(IID_IFilterGraph2, found.put_void()));
    EXPECT_EQ(c.offerEventSink ? S_OK : E_NOINTERFACE, graph->QueryInterface(IID_IMediaEventSink, found.put_void()));
  }
}

TEST(FakeFilterMapperTest, RecordsEachRegistrationCallWithItsArguments) {
  SharedLog log = NewLog();
  ComRef<FakeFilterMapper> mapper(new FakeFilterMapper(log));
  const CLSID filter = MEDIATYPE_Video;  // any GUID serves as the filter's class
  // Sets 0x80070002, the Win32 code for something not found, as the answer to each
  // UnregisterFilter call, not just the first.
  mapper->unregisterFilter.SetDefault(HRESULT_FROM_WIN32(2));
  mapper->registerPinType.SetNth(1, E_FAIL);

  EXPECT_EQ(HRESULT_FROM_WIN32(2), mapper->UnregisterFilter(filter));
  EXPECT_EQ(S_OK, mapper->RegisterFilter(filter, u"Parser", MERIT_DO_NOT_USE));
  EXPECT_EQ(S_OK, mapper->RegisterPin(filter, u"Input", FALSE, FALSE, FALSE, FALSE, GUID_NULL, u"Output"));
  EXPECT_EQ(E_FAIL, mapper->RegisterPinType(filter, u"Input", MEDIATYPE_Audio, GUID_NULL));

  std::vector<MapperCall> calls = mapper->Calls();
  ASSERT_EQ(4u, calls.size());
  // The log entry for UnregisterFilter leaves the class out, so the recorded call is where it can
  // be checked.
  EXPECT_EQ(filter, calls[0].filter);
  EXPECT_EQ(std::u16string(u"Parser"), calls[1].name);
  EXPECT_EQ(MERIT_DO_NOT_USE, calls[1].merit);
  EXPECT_EQ(std::u16string(u"Output"), calls[2].connectsToPin);
  EXPECT_EQ(MEDIATYPE_Audio, calls[3].majorType);
  EXPECT_EQ((Strings{"UnregisterFilter()", "RegisterFilter(Parser, 0x00200000)",
                     "RegisterPin(Input, 0, 0, 0, 0, GUID_NULL, Output)",
                     "RegisterPinType(Input, MEDIATYPE_Audio, GUID_NULL)"}),
            log->EntriesOf("mapper"));
}

TEST(FakeFilterMapper2Test, CopiesTheRegistrationRecordByValue) {
  SharedLog log = NewLog();
  ComRef<FakeFilterMapper2> mapper(new FakeFilterMapper2(log));
  const CLSID filter = MEDIATYPE_Video;
  // The registration reaches this local through a chain of pointers from pins to types to GUID,
  // which is what makes the later overwrite a test for a deep copy.
  GUID major = MEDIATYPE_Audio;
  REGPINTYPES types[] = {{&major, &GUID_NULL}};
  REGFILTERPINS pins[] = {{u"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, u"Input", 1, types}};
  REGFILTER2 registration{};
  // Version 1 selects the form of the union that holds cPins and rgPins, the two members filled in
  // below.
  registration.dwVersion = 1;
  registration.dwMerit = MERIT_NORMAL;
  registration.cPins = 1;
  registration.rgPins = pins;

  EXPECT_EQ(S_OK, mapper->UnregisterFilter(nullptr, nullptr, filter));
  mapper->registerFilter.SetDefault(kAccessDenied);
  // A refused registration is copied in full too, so a test can inspect what was attempted.
  EXPECT_EQ(kAccessDenied, mapper->RegisterFilter(filter, u"Parser", nullptr, nullptr, nullptr, &registration));
  major = GUID_NULL;  // the record must not follow the caller's memory

  std::vector<Mapper2Call> calls = mapper->Calls();
  ASSERT_EQ(2u, calls.size());
  // A null category is kept as absent, distinct from a category that is GUID_NULL.
  EXPECT_FALSE(calls[0].category.has_value());
  ASSERT_TRUE(calls[1].registration.has_value());
  const RecordedRegistration& recorded = *calls[1].registration;
  EXPECT_EQ(MERIT_NORMAL, recorded.merit);
  ASSERT_EQ(1u, recorded.pins.size());
  EXPECT_EQ(std::u16string(u"Output"), recorded.pins[0].name.value());
  EXPECT_TRUE(recorded.pins[0].output);
  ASSERT_EQ(1u, recorded.pins[0].types.size());
  // The caller's variable now holds GUID_NULL, so finding the audio type shows that the value was
  // copied during the call.
  EXPECT_EQ(MEDIATYPE_Audio, recorded.pins[0].types[0].majorType.value());
  EXPECT_EQ(GUID_NULL, recorded.pins[0].types[0].subType.value());
  EXPECT_EQ((Strings{"UnregisterFilter(null, null)", "RegisterFilter(Parser, null, null, 1, 0x00600000, 1)"}),
            log->EntriesOf("mapper2"));
}

// Both generations keep what their successful answers did in one form, so a registration made
// through either reads the same, and a store shared by both is changed by both.
TEST(FakeFilterMapperTest, BothGenerationsKeepTheSameRecordInAStoreTheyMayShare) {
  SharedLog log = NewLog();
  SharedMapperStore store = NewMapperStore();
  // This mapper writes to the store passed in, while the next one is built without it and keeps
  // its own. That leaves two separate records to compare.
  ComRef<FakeFilterMapper> mapper(new FakeFilterMapper(log, "mapper", store));
  ComRef<FakeFilterMapper2> mapper2(new FakeFilterMapper2(log, "mapper2"));
  const CLSID filter = MEDIATYPE_Video;
  REGPINTYPES types[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
  REGFILTERPINS pins[] = {{u"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, u"Input", 1, types}};
  REGFILTER2 registration{};
  registration.dwVersion = 1;
  registration.dwMerit = MERIT_DO_NOT_USE;
  registration.cPins = 1;
  registration.rgPins = pins;
  // One call carries the filter, its pin and the pin's type, for which the first generation needs
  // three calls.
  ASSERT_EQ(S_OK, mapper2->RegisterFilter(filter, u"Parser", nullptr, nullptr, nullptr, &registration));

  mapper->registerPinType.SetNth(1, E_FAIL);
  ASSERT_EQ(S_OK, mapper->RegisterFilter(filter, u"Parser", MERIT_DO_NOT_USE));
  ASSERT_EQ(S_OK, mapper->RegisterPin(filter, u"Output", FALSE, TRUE, FALSE, FALSE, GUID_NULL, u"Input"));
  ASSERT_EQ(E_FAIL, mapper->RegisterPinType(filter, u"Output", MEDIATYPE_Audio, GUID_NULL));
  // Records are kept by filter, so the filter and its pin together make one entry. The refused pin
  // type is still absent from its text, which is why the two stores differ.
  EXPECT_EQ(1u, store->Records().size());
  EXPECT_NE(mapper2->Store()->Records(), store->Records()) << "a refused pin type is not kept";
  ASSERT_EQ(S_OK, mapper->RegisterPinType(filter, u"Output", MEDIATYPE_Audio, GUID_NULL));
  EXPECT_EQ(mapper2->Store()->Records(), store->Records());
  EXPECT_EQ((std::map<std::string, std::string>{{"MEDIATYPE_Video",
                                                 "filter Parser, merit 0x00200000\n"
                                                 "pin Output, 0, 1, 0, 0, GUID_NULL, Input\n"
                                                 "type of Output: MEDIATYPE_Audio, GUID_NULL\n"}}),
            store->Records());

  // Joins the store filled through the first generation, so its removal acts on a record that it
  // did not make.
  ComRef<FakeFilterMapper2> sharing(new FakeFilterMapper2(log, "mapper2", store));
  sharing->unregisterFilter.SetNth(1, E_FAIL);
  EXPECT_EQ(E_FAIL, sharing->UnregisterFilter(nullptr, nullptr, filter));
  EXPECT_EQ(1u, store->Records().size()) << "a refused removal keeps the record";
  EXPECT_EQ(S_OK, sharing->UnregisterFilter(nullptr, nullptr, filter));
  EXPECT_TRUE(store->Records().empty());
}

TEST(FakeFilterMapperTest, KeepsWhatIsRegisteredWhenAsked) {
  SharedLog log = NewLog();
  ComRef<FakeFilterMapper> mapper(new FakeFilterMapper(log));
  const CLSID filter = MEDIATYPE_Video;
  const HRESULT kNotRegistered = HRESULT_FROM_WIN32(2);
  // From here on the answers follow what is registered: removing an unknown filter yields
  // 0x80070002 without any script.
  mapper->KeepRegistrations();
  EXPECT_EQ(kNotRegistered, mapper->UnregisterFilter(filter));
  EXPECT_EQ(S_OK, mapper->RegisterFilter(filter, u"Old", MERIT_NORMAL));
  // Registering the same filter again replaces its name, so "Old" does not appear in the text
  // below.
  EXPECT_EQ(S_OK, mapper->RegisterFilter(filter, u"Parser", MERIT_NORMAL));
  EXPECT_EQ(S_OK, mapper->RegisterPin(filter, u"Input", FALSE, FALSE, FALSE, FALSE, GUID_NULL, u"Output"));
  mapper->registerPinType.SetNth(1, E_FAIL);
  EXPECT_EQ(E_FAIL, mapper->RegisterPinType(filter, u"Input", MEDIATYPE_Audio, GUID_NULL));
  EXPECT_EQ(
      "MEDIATYPE_Video filter Parser, merit 0x00600000\n"
      "MEDIATYPE_Video pin Input, 0, 0, 0, 0, GUID_NULL, Output\n",
      mapper->Registrations());
  // Removing the filter takes its pin along, which leaves the text empty, and a second removal
  // finds nothing.
  EXPECT_EQ(S_OK, mapper->UnregisterFilter(filter));
  EXPECT_EQ("", mapper->Registrations());
  EXPECT_EQ(kNotRegistered, mapper->UnregisterFilter(filter));
}

TEST(FakeFilterMapper2Test, KeepsWhatIsRegisteredWhenAsked) {
  SharedLog log = NewLog();
  ComRef<FakeFilterMapper2> mapper(new FakeFilterMapper2(log));
  const CLSID filter = MEDIATYPE_Video;
  const HRESULT kNotRegistered = HRESULT_FROM_WIN32(2);
  // The pin count stays zero, so the kept text is a single line for the filter.
  REGFILTER2 registration{};
  registration.dwVersion = 1;
  registration.dwMerit = MERIT_NORMAL;
  mapper->KeepRegistrations();
  EXPECT_EQ(kNotRegistered, mapper->UnregisterFilter(nullptr, nullptr, filter));
  EXPECT_EQ(S_OK, mapper->RegisterFilter(filter, u"Old", nullptr, nullptr, nullptr, &registration));
  EXPECT_EQ(S_OK, mapper->RegisterFilter(filter, u"Parser", nullptr, nullptr, nullptr, &registration));
  mapper->registerFilter.SetNth(3, kAccessDenied);
  // Uses a different filter, so that a record kept by mistake would appear as a line of its own
  // beside the first.
  EXPECT_EQ(kAccessDenied, mapper->RegisterFilter(MEDIATYPE_Audio, u"Refused", nullptr, nullptr, nullptr, &registration));
  EXPECT_EQ("MEDIATYPE_Video filter Parser, merit 0x00600000\n", mapper->Registrations());
  // The removal of the unregistered filter above was the first call, so the refusal falls on the
  // next one.
  mapper->unregisterFilter.SetNth(2, kAccessDenied);
  EXPECT_EQ(kAccessDenied, mapper->UnregisterFilter(nullptr, nullptr, filter));
  // S_OK and not kNotRegistered shows that the refused removal left the record in place.
  EXPECT_EQ(S_OK, mapper->UnregisterFilter(nullptr, nullptr, filter));
  EXPECT_EQ("", mapper->Registrations());
}

TEST(FakeReferenceClockTest, AnswersTheSetTimeOrTheScriptedFailure) {
  SharedLog log = NewLog();
  ComRef<FakeReferenceClock> clock(new FakeReferenceClock(log));
  clock->SetTime(123456);
  clock->getTime.SetNth(2, E_FAIL);
  REFERENCE_TIME now = 0;
  EXPECT_EQ(S_OK, clock->GetTime(&now));
  EXPECT_EQ(123456, now);
  // A marker value: still finding 7 after the failure shows that the fake leaves the caller's
  // variable untouched when it refuses.
  now = 7;
  EXPECT_EQ(E_FAIL, clock->GetTime(&now));
  EXPECT_EQ(7, now);
  EXPECT_EQ(2u, log->Count("clock", "GetTime"));
}

TEST(FakeFilterTest, ReportsItsNameAndTheGraphItJoinedWithAReference) {
  SharedLog log = NewLog();
  ComRef<FakeFilter> filter(new FakeFilter(log));
  ComRef<FakeFilterGraph> graph(new FakeFilterGraph(log));
  EXPECT_EQ(S_OK, filter->JoinFilterGraph(graph.get(), u"Renderer"));
  // The filter keeps the graph without counting a reference, as the graph owns its filters and a
  // counted pointer back would keep both alive.
  EXPECT_EQ(1u, graph->RefCount());

  FILTER_INFO info{};
  EXPECT_EQ(S_OK, filter->QueryFilterInfo(&info));
  EXPECT_EQ(std::u16string(u"Renderer"), std::u16string(info.achName));
  EXPECT_EQ(static_cast<IFilterGraph*>(graph.get()), info.pGraph);
  EXPECT_EQ(2u, graph->RefCount());
  // QueryFilterInfo, in contrast, adds a reference for its caller, who has to release it.
  info.pGraph->Release();

  filter->pause.SetNth(1, E_FAIL);
  EXPECT_EQ(E_FAIL, filter->Pause());
  // A refused Pause leaves the state as it was, and Run then starts straight from stopped.
  EXPECT_EQ(State_Stopped, filter->State());
  EXPECT_EQ(S_OK, filter->Run(5));
  EXPECT_EQ(State_Running, filter->State());
  EXPECT_EQ((Strings{"JoinFilterGraph(graph, Renderer)", "QueryFilterInfo()", "Pause()", "Run(5)"}),
            log->EntriesOf("filter"));
}

TEST(FakeMemoryStreamTest, ReadsAndWritesFromItsPositionAndFailsOrCutsAsConfigured) {
  SharedLog log = NewLog();
  ComRef<FakeMemoryStream> stream(new FakeMemoryStream(log, Counting(6)));
  ComRef<IStream> face = Query<IStream>(stream.get(), IID_IStream);
  BYTE buffer[8] = {};
  // Starts away from zero so that the check after the failed read shows the count being written
  // even then.
  ULONG count = 99;
  stream->read.SetNth(1, E_FAIL);
  EXPECT_EQ(E_FAIL, face->Read(buffer, 4, &count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(0u, stream->Position());
  // Limits one read to three bytes: four are asked for, three arrive, and the answer is still
  // S_OK. A reader that ignores the count would miss the shortfall.
  stream->SetReadPiece(3);
  EXPECT_EQ(S_OK, face->Read(buffer, 4, &count));
  EXPECT_EQ(3u, count);
  EXPECT_EQ(BYTE{2}, buffer[2]);
  // Zero lifts the limit again, so the next read ends only because the data does: bytes 3, 4 and
  // 5.
  stream->SetReadPiece(0);
  EXPECT_EQ(S_OK, face->Read(buffer, 8, &count));  // only three are left
  EXPECT_EQ(3u, count);
  EXPECT_EQ(BYTE{5}, buffer[2]);
  stream->SetReadOverstatement(2);
  EXPECT_EQ(S_OK, face->Read(buffer, 8, &count));
  EXPECT_EQ(2u, count);  // none delivered, two claimed

  LARGE_INTEGER move{};
  move.QuadPart = -2;
  ULARGE_INTEGER position{};
  EXPECT_EQ(S_OK, face->Seek(move, STREAM_SEEK_END, &position));
  // Two back from the end of six bytes is position 4, where the write below begins.
  EXPECT_EQ(4u, position.QuadPart);
  // From position 4 a capacity of 7 leaves room for three bytes: two replace old ones and one
  // extends the data.
  stream->SetCapacity(7);
  const BYTE written[4] = {0xA0, 0xA1, 0xA2, 0xA3};
  EXPECT_EQ(S_OK, face->Write(written, 4, &count));  // three fit, and the answer says nothing of it
  EXPECT_EQ(3u, count);
  stream->write.SetNth(2, E_OUTOFMEMORY);
  EXPECT_EQ(E_OUTOFMEMORY, face->Write(written, 1, &count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ((std::vector<BYTE>{0, 1, 2, 3, 0xA0, 0xA1, 0xA2}), stream->Bytes());
  // Failed calls are logged like the others, with the size asked for and not the size moved. The 2
  // after the offset is the origin, STREAM_SEEK_END.
  EXPECT_EQ((Strings{"Read(4)", "Read(4)", "Read(8)", "Read(8)", "Seek(-2, 2)", "Write(4)", "Write(1)"}),
            log->EntriesOf("stream"));
  face.reset();
  EXPECT_EQ(1u, stream->RefCount());
}

// A failed comparison of two streams names where they part, not their whole contents.
TEST(SameBytesTest, NamesTheFirstDifferingFrameOrWhereTheShorterEnds) {
  const std::vector<BYTE> stream = Counting(4096);
  std::vector<BYTE> changed = stream;
  // Byte 2051 held 3 and is the last byte of the 4-byte frame 512, as 512 * 4 + 3 = 2051. A frame
  // number counted from anything but the frame's start would show here.
  changed[2051] = 0xEE;
  // Cut on a frame boundary: 1000 bytes are 250 whole frames, so the first frame not there is
  // number 250.
  std::vector<BYTE> cut(stream.begin(), stream.begin() + 1000);
  struct Case {
    const char* name;
    std::vector<BYTE> actual;
    size_t frameBytes;
    std::string message;
  };
  const Case cases[] = {
      {"a changed byte", changed, 4,
       "the bytes differ first at frame 512 (byte 2051): expected 0x03, got 0xEE; expected 4096 bytes, got 4096"},
      {"in 1-byte frames", changed, 1,
       "the bytes differ first at frame 2051 (byte 2051): expected 0x03, got 0xEE; expected 4096 bytes, got 4096"},
      {"cut short", cut, 4, "the first 1000 bytes agree, then the actual bytes end (at frame 250); expected 4096 bytes, got 1000"},
  };
  for (const Case& c : cases) {
    const testing::AssertionResult result = SameBytes(stream, c.actual, c.frameBytes);
    EXPECT_FALSE(result) << c.name;
    EXPECT_EQ(c.message, result.message()) << c.name;
  }
  EXPECT_TRUE(SameBytes(stream, stream));
  // The roles are swapped, so now the expected bytes run out first. No frame size is given, and
  // frame 250 at byte 1000 shows that the default is 4.
  const testing::AssertionResult longer = SameBytes(cut, stream);
  EXPECT_EQ("the first 1000 bytes agree, then the expected bytes end (at frame 250); expected 1000 bytes, got 4096",
            std::string(longer.message()));
}

}  // namespace
}  // namespace fakes
