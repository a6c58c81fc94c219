// The output pin: the one type it offers, the type checks against the filter's format, the
// buffer sizing from the input's allocator, its answer for IMediaSeeking, and the delivery thread
// it runs while active.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/peer_call.h"
#include "tests/support/parser_rig.h"

namespace fakes {
namespace {

// The 18 bytes the offered format block must match exactly. They are written out rather than taken
// from DefaultPcmWave(), so a change in that helper cannot hide a change in what the pin offers.
const BYTE kDefaultFormatBytes[18] = {0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10,
                                      0xB1, 0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x00, 0x00};

// Each entry point has its own answer while the input is unconnected: listing and setting a type
// report VFW_E_NOT_CONNECTED, the type check refuses even the type the pin would offer, and sizing
// gives E_UNEXPECTED. Callers can tell these apart, so the codes should not be merged.
TEST(PcmOutputPinTest, WithTheInputUnconnectedRefusesEverything) {
  ParserRig rig;
  IEnumMediaTypes* types = nullptr;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, rig.OutputFace()->EnumMediaTypes(&types));
  EXPECT_EQ(nullptr, types);
  const MediaTypeValue offered = MediaTypeValue::PcmAudio(DefaultPcmWave());
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, rig.Output().CheckType(AsRecord(offered)));
  EXPECT_EQ(VFW_E_NOT_CONNECTED, rig.Output().SetConnectionType(AsRecord(offered)));
  ALLOCATOR_PROPERTIES request{};
  PeerCall asTheConnection;  // the hook is called as the connection calls it
  EXPECT_EQ(E_UNEXPECTED, rig.Output().SizeBuffers(rig.outputAllocator.get(), &request));
  // The connection attempt ends with no acceptable type rather than with the listing's
  // VFW_E_NOT_CONNECTED.
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, rig.ConnectOutput());
  EXPECT_FALSE(rig.Output().IsConnected());
}

TEST(PcmOutputPinTest, OffersOnePcmTypeBuiltFromTheFormat) {
  ParserRig rig;
  MediaType type;
  // OfferType answers although no input is connected here. The refusal in that state comes from
  // EnumMediaTypes, not from this call.
  ASSERT_EQ(S_OK, rig.Output().OfferType(0, &type));
  EXPECT_EQ(MEDIATYPE_Audio, type.majortype);
  EXPECT_EQ(MEDIASUBTYPE_PCM, type.subtype);
  EXPECT_EQ(TRUE, type.bFixedSizeSamples);
  EXPECT_EQ(FALSE, type.bTemporalCompression);
  EXPECT_EQ(1u, type.lSampleSize);
  EXPECT_EQ(FORMAT_WaveFormatEx, type.formattype);
  EXPECT_EQ(nullptr, type.pUnk);
  ASSERT_EQ(18u, type.cbFormat);
  EXPECT_EQ(0, std::memcmp(kDefaultFormatBytes, type.pbFormat, 18));

  MediaType past;
  // VFW_S_NO_MORE_ITEMS is a success code, so a SUCCEEDED() test alone would take index 1 for a
  // second type. The record passed in stays without a format block on both bad indexes.
  EXPECT_EQ(VFW_S_NO_MORE_ITEMS, rig.Output().OfferType(1, &past));
  EXPECT_EQ(E_INVALIDARG, rig.Output().OfferType(-1, &past));
  EXPECT_EQ(E_POINTER, rig.Output().OfferType(0, nullptr));
  EXPECT_EQ(0u, past.cbFormat);
}

TEST(PcmOutputPinTest, OffersNoTypeWhenItsFormatBlockCannotBeHad) {
  if (!CanInjectFaults()) GTEST_SKIP() << "needs task-memory fault injection";
  ParserRig rig;
  MediaType type;
  // Armed only after the rig and the record exist, so that the first task-memory request counted
  // is the one OfferType makes for the format block.
  FailNthTaskMemory(1);
  EXPECT_EQ(E_OUTOFMEMORY, rig.Output().OfferType(0, &type));
  ResetFaults();
  // Pointer and length must both stay empty after the failure; a length of 18 without a block
  // would mislead whatever copies or reads the record later.
  EXPECT_EQ(nullptr, type.pbFormat);
  EXPECT_EQ(0u, type.cbFormat);
}

TEST(PcmOutputPinTest, ListsItsTypeWhileTheInputIsConnected) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectInput());
  ComRef<IEnumMediaTypes> types;
  ASSERT_EQ(S_OK, rig.OutputFace()->EnumMediaTypes(types.put()));
  AM_MEDIA_TYPE* listed[2] = {};
  ULONG fetched = 0;
  // Two types are requested and one exists, so the enumerator fills the first slot, sets the count
  // to 1 and returns S_FALSE. The caller owns the filled record and has to free it.
  EXPECT_EQ(S_FALSE, types->Next(2, listed, &fetched));
  ASSERT_EQ(1u, fetched);
  EXPECT_EQ(MediaTypeValue::PcmAudio(DefaultPcmWave()), MediaTypeValue::From(*listed[0]));
  FreeTaskRecord(listed[0]);
}

struct TypeCase {
  const char* name;
  void (*change)(MediaTypeValue& type);
  HRESULT expected;
};

class PcmOutputPinCheckTypeTest : public testing::TestWithParam<TypeCase> {};

// Only the major type, the format type and the first 18 format bytes decide.
TEST_P(PcmOutputPinCheckTypeTest, ComparesTheFormatByteForByte) {
  ParserRig rig;
  // Without this connection CheckType refuses every type, and the refusal cases would pass without
  // any comparison having decided them.
  ASSERT_EQ(S_OK, rig.ConnectInput());
  MediaTypeValue type = MediaTypeValue::PcmAudio(DefaultPcmWave());
  GetParam().change(type);
  EXPECT_EQ(GetParam().expected, rig.Output().CheckType(AsRecord(type)));
}

// Patches the rate inside the existing format block and leaves the other wave fields as they were.
// The copy back does not resize the block, so it must already hold a whole WAVEFORMATEX.
void SetRate(MediaTypeValue& type, DWORD rate) {
  WAVEFORMATEX wave = type.Wave();
  wave.nSamplesPerSec = rate;
  std::memcpy(type.format.data(), &wave, sizeof wave);
}

// The sizes sit around the 18-byte limit: a block grown to 22 bytes is accepted because its tail
// is not compared, one cut to 16 is refused as too short, and changing index 17 shows that the
// last byte of the record still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, PcmOutputPinCheckTypeTest,
    testing::Values(
        TypeCase{"TheOfferedType", [](MediaTypeValue&) {}, S_OK},
        TypeCase{"AnotherSubtype", [](MediaTypeValue& t) { t.subtype = MEDIASUBTYPE_LpcmStream; }, S_OK},
        TypeCase{"OtherSampleFields",
                 [](MediaTypeValue& t) {
                   // All three values differ from the offered type, which has TRUE, FALSE and 1,
                   // and the type is accepted all the same.
                   t.bFixedSizeSamples = FALSE;
                   t.bTemporalCompression = TRUE;
                   t.lSampleSize = 4;
                 },
                 S_OK},
        TypeCase{"BytesAfterTheRecord", [](MediaTypeValue& t) { t.format.resize(22, 0xEE); }, S_OK},
        TypeCase{"AnotherRate", [](MediaTypeValue& t) { SetRate(t, 48000); }, VFW_E_TYPE_NOT_ACCEPTED},
        TypeCase{"AnotherByteOfTheRecord", [](MediaTypeValue& t) { t.format[17] = 1; }, VFW_E_TYPE_NOT_ACCEPTED},
        TypeCase{"NullFormatType", [](MediaTypeValue& t) { t.formattype = GUID_NULL; }, VFW_E_TYPE_NOT_ACCEPTED},
        TypeCase{"StreamMajorType", [](MediaTypeValue& t) { t.majortype = MEDIATYPE_Stream; }, VFW_E_TYPE_NOT_ACCEPTED},
        TypeCase{"ShortFormatBlock", [](MediaTypeValue& t) { t.format.resize(16); }, VFW_E_TYPE_NOT_ACCEPTED},
        TypeCase{"NoFormatBlock", [](MediaTypeValue& t) { t.format.clear(); }, VFW_E_TYPE_NOT_ACCEPTED}),
    [](const testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

// SizeBuffers with a candidate allocator, its input connected: one buffer of the input
// allocator's size is what the candidate is asked for.
struct SizingCase {
  const char* name;
  LONG inputBufferBytes;  // what the input pin's allocator reports
  LONG grantBytes;        // the most the candidate grants (0: all)
  HRESULT candidateAnswer;
  HRESULT inputAnswer;    // the input allocator's GetProperties
  HRESULT expected;
  LONG requestedBytes;    // what the candidate was asked for
};

class PcmOutputPinSizeBuffersTest : public testing::TestWithParam<SizingCase> {
 protected:
  // Sizes with the case's answers; the input's allocator is let go again whatever the outcome.
  void Size(const SizingCase& c) {
    // The buffer size is a constructor option of the rig, so the rig is built here and not as a
    // plain member; it is null until Size has run.
    ParserRig::Options options;
    options.inputBufferBytes = c.inputBufferBytes;
    rig = std::make_unique<ParserRig>(options);
    ASSERT_EQ(S_OK, rig->ConnectInput());
    candidate->SetGrantLimits(0, c.grantBytes);
    candidate->setProperties.SetDefault(c.candidateAnswer);
    // Set after the input has connected, so a failing answer affects the sizing and not the
    // connection before it.
    rig->inputAllocator->getProperties.SetDefault(c.inputAnswer);
    // Taken once connected, so references held for the connection are part of the baseline. An
    // equal count afterwards shows that SizeBuffers released what it took, on its failure paths
    // too.
    const ULONG inputReferences = rig->inputAllocator->RefCount();
    ALLOCATOR_PROPERTIES request{};
    // The count of 5 and the alignment of 16 are there to be overwritten with 1; the prefix of 8
    // has to survive.
    request.cBuffers = 5;
    request.cbAlign = 16;
    request.cbPrefix = 8;
    PeerCall asTheConnection;
    EXPECT_EQ(c.expected, rig->Output().SizeBuffers(candidate.get(), &request));
    EXPECT_EQ(inputReferences, rig->inputAllocator->RefCount());
  }

  // Declared before the rig and therefore destroyed after it. It writes to a log of its own, apart
  // from the rig's.
  ComRef<FakeAllocator> candidate{new FakeAllocator(NewLog(), "candidate")};
  std::unique_ptr<ParserRig> rig;
};

TEST_P(PcmOutputPinSizeBuffersTest, AsksForOneBufferOfTheInputsSize) {
  const SizingCase& c = GetParam();
  // An ASSERT inside Size only leaves Size, so this check is what stops the test before it reads
  // results that were never produced.
  ASSERT_NO_FATAL_FAILURE(Size(c));
  const std::vector<ALLOCATOR_PROPERTIES> asked = candidate->RequestedProperties();
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(1, asked[0].cBuffers);
  EXPECT_EQ(c.requestedBytes, asked[0].cbBuffer);
  EXPECT_EQ(1, asked[0].cbAlign);
  EXPECT_EQ(8, asked[0].cbPrefix);  // kept as it came
}

// An input size of 0 becomes a request for 1024 bytes, while 4096 is passed on unchanged. In
// GrantedTooLittle the candidate answers S_OK but grants 512 of the 1024, and SizeBuffers turns
// that into E_FAIL; a refusal by the candidate comes back as its own code.
INSTANTIATE_TEST_SUITE_P(
    Cases, PcmOutputPinSizeBuffersTest,
    testing::Values(SizingCase{"NoInputSizeMeansTheDefault", 0, 0, S_OK, S_OK, S_OK, 1024},
                    SizingCase{"TheInputsSize", 4096, 0, S_OK, S_OK, S_OK, 4096},
                    SizingCase{"GrantedTooLittle", 0, 512, S_OK, S_OK, E_FAIL, 1024},
                    SizingCase{"CandidateRefuses", 0, 0, VFW_E_ALREADY_COMMITTED, S_OK, VFW_E_ALREADY_COMMITTED, 1024}),
    [](const testing::TestParamInfo<SizingCase>& info) { return info.param.name; });

// A TEST_F on a parameterized fixture has no parameter, so GetParam() must not be called here;
// Size takes its case as an argument for that reason. The input's error is returned before the
// candidate is touched.
TEST_F(PcmOutputPinSizeBuffersTest, InputPropertiesThatFailAskTheCandidateNothing) {
  ASSERT_NO_FATAL_FAILURE(Size(SizingCase{"InputPropertiesFail", 0, 0, S_OK, E_UNEXPECTED, E_UNEXPECTED, 0}));
  EXPECT_TRUE(candidate->RequestedProperties().empty());
}

TEST(PcmOutputPinTest, SizeBuffersRefusesNullArguments) {
  ParserRig rig;
  // With the input connected, E_POINTER can only come from the null argument, not from the
  // unconnected state, which answers E_UNEXPECTED.
  ASSERT_EQ(S_OK, rig.ConnectInput());
  ALLOCATOR_PROPERTIES request{};
  PeerCall asTheConnection;
  EXPECT_EQ(E_POINTER, rig.Output().SizeBuffers(nullptr, &request));
  EXPECT_EQ(E_POINTER, rig.Output().SizeBuffers(rig.outputAllocator.get(), nullptr));
}

TEST(PcmOutputPinTest, ConnectsDownstreamWithItsTypeAndOneBufferOfTheDefaultSize) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  EXPECT_EQ(MediaTypeValue::PcmAudio(DefaultPcmWave()), rig.downstream->ConnectionType());
  EXPECT_EQ(rig.outputAllocator.get(), rig.downstream->NotifiedAllocator());
  EXPECT_EQ(1, rig.outputAllocator->CurrentProperties().cBuffers);
  EXPECT_EQ(1024, rig.outputAllocator->CurrentProperties().cbBuffer);
}

TEST(PcmOutputPinTest, AnswersIMediaSeekingWithTheFiltersOwn) {
  ParserRig rig;
  ComRef<IMediaSeeking> fromPin;
  ComRef<IMediaSeeking> fromFilter;
  ASSERT_EQ(S_OK, rig.OutputFace()->QueryInterface(IID_IMediaSeeking, fromPin.put_void()));
  ASSERT_EQ(S_OK, rig.Base()->QueryInterface(IID_IMediaSeeking, fromFilter.put_void()));
  // Both queries must give the same pointer: the pin hands out the filter's seeking interface and
  // has no separate one.
  EXPECT_EQ(fromFilter.get(), fromPin.get());
  EXPECT_EQ(E_POINTER, rig.OutputFace()->QueryInterface(IID_IMediaSeeking, nullptr));
  ComRef<IPin> pin;
  EXPECT_EQ(S_OK, rig.OutputFace()->QueryInterface(IID_IPin, pin.put_void()));
  ComRef<IMemInputPin> memInput;
  EXPECT_EQ(E_NOINTERFACE, rig.OutputFace()->QueryInterface(IID_IMemInputPin, memInput.put_void()));
  EXPECT_EQ(nullptr, memInput.get());
}

TEST(PcmOutputPinTest, RunsADeliveryThreadOnlyWhileActiveAndConnected) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectInput());
  // A connected input with an unconnected output: the pump runs, the output does not.
  ASSERT_EQ(S_OK, rig.Base()->Pause());
  EXPECT_FALSE(rig.Output().Delivery().HasThread());
  EXPECT_TRUE(rig.Filter().Pump().HasThread());
  // Pins connect only while the filter is stopped, so the graph state has to go back before the
  // output is connected.
  ASSERT_EQ(S_OK, rig.Base()->Stop());

  ASSERT_EQ(S_OK, rig.ConnectOutput());
  ASSERT_EQ(S_OK, rig.Base()->Pause());
  EXPECT_TRUE(rig.Output().Delivery().HasThread());
  EXPECT_TRUE(rig.outputAllocator->IsCommitted());
  ASSERT_EQ(S_OK, rig.Base()->Stop());
  // Checked straight after Stop with no waiting, so Stop must not return until both threads have
  // ended and the allocator is decommitted.
  EXPECT_FALSE(rig.Output().Delivery().HasThread());
  EXPECT_FALSE(rig.Filter().Pump().HasThread());
  EXPECT_FALSE(rig.outputAllocator->IsCommitted());
}

}  // namespace
}  // namespace fakes
