// The filter's IPersistStream: the record Save writes, Load taking a saved record through the same
// rules as SetFormat, every damaged or cut record and every stream failure leaving the filter as it
// was, and the dirty state a graph tool asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "tests/support/fake_memory_stream.h"
#include "tests/support/parser_rig.h"

namespace fakes {
namespace {

using Strings = std::vector<std::string>;

constexpr HRESULT kAccessDenied = HRESULT_FROM_WIN32(5);

bool SameRecord(const WAVEFORMATEX& a, const WAVEFORMATEX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

WAVEFORMATEX FormatOf(ParserRig& rig) {
  WAVEFORMATEX format{};
  EXPECT_EQ(S_OK, rig.Settings()->GetFormat(&format));
  return format;
}

ComRef<IPersistStream> PersistOf(ParserRig& rig) {
  ComRef<IPersistStream> persist;
  EXPECT_EQ(S_OK, rig.Base()->QueryInterface(IID_IPersistStream, persist.put_void()));
  return persist;
}

// A stream holding `bytes`, then what a graph file keeps after the record: the next filter's data.
ComRef<FakeMemoryStream> StreamHolding(const SharedLog& log, std::vector<BYTE> bytes, bool followedByMore = true) {
  if (followedByMore) bytes.insert(bytes.end(), {0xEE, 0xEE, 0xEE, 0xEE});
  return ComRef<FakeMemoryStream>(new FakeMemoryStream(log, std::move(bytes)));
}

// A format other than the default, so that a load that took effect shows.
const WAVEFORMATEX kMono48k = PcmWave(1, 48000, 16);

TEST(PcmFormatPersistenceTest, SavesTheTagTheVersionAndTheFormatLittleEndian) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.Settings()->SetFormat(&kMono48k));
  ComRef<FakeMemoryStream> stream(new FakeMemoryStream(rig.log));
  ASSERT_EQ(S_OK, PersistOf(rig)->Save(stream.get(), TRUE));
  const std::vector<BYTE> expected = {'V',  'L',  'P',  'F',                    // tag
                                      0x01, 0x00, 0x00, 0x00,                   // version 1
                                      0x01, 0x00, 0x01, 0x00,                   // PCM, 1 channel
                                      0x80, 0xBB, 0x00, 0x00,                   // 48000 Hz
                                      0x00, 0x77, 0x01, 0x00,                   // 96000 B/s
                                      0x02, 0x00, 0x10, 0x00, 0x00, 0x00};      // align 2, 16 bit, cbSize 0
  EXPECT_EQ(expected, stream->Bytes());
  EXPECT_EQ(SavedFormatRecord(kMono48k), stream->Bytes());
  EXPECT_EQ((Strings{"Write(26)"}), rig.log->EntriesOf("stream"));

  ULARGE_INTEGER size{};
  ASSERT_EQ(S_OK, PersistOf(rig)->GetSizeMax(&size));
  EXPECT_EQ(expected.size(), size.QuadPart);
}

TEST(PcmFormatPersistenceTest, AnswersTheFilterClassThroughItsIPersist) {
  ParserRig rig;
  CLSID classId = GUID_NULL;
  ASSERT_EQ(S_OK, PersistOf(rig)->GetClassID(&classId));
  EXPECT_EQ(CLSID_PcmStreamFilter, classId);
}

TEST(PcmFormatPersistenceTest, RefusesNullPointers) {
  ParserRig rig;
  ComRef<IPersistStream> persist = PersistOf(rig);
  EXPECT_EQ(E_POINTER, persist->Load(nullptr));
  EXPECT_EQ(E_POINTER, persist->Save(nullptr, TRUE));
  EXPECT_EQ(E_POINTER, persist->GetSizeMax(nullptr));
  EXPECT_EQ(E_POINTER, persist->GetClassID(nullptr));
}

class PcmFormatPersistenceRoundTripTest : public testing::TestWithParam<WAVEFORMATEX> {};

// Saved from one filter and loaded into a new one, each supported format comes back whole, and the
// new filter reads no further than the record.
TEST_P(PcmFormatPersistenceRoundTripTest, ANewFilterLoadsWhatAnotherSaved) {
  const WAVEFORMATEX format = GetParam();
  std::vector<BYTE> saved;
  {
    ParserRig rig;
    ASSERT_EQ(S_OK, rig.Settings()->SetFormat(&format));
    ComRef<FakeMemoryStream> stream(new FakeMemoryStream(rig.log));
    ASSERT_EQ(S_OK, PersistOf(rig)->Save(stream.get(), TRUE));
    saved = stream->Bytes();
  }
  ParserRig rig;
  ComRef<FakeMemoryStream> stream = StreamHolding(rig.log, saved);
  ComRef<IPersistStream> persist = PersistOf(rig);
  ASSERT_EQ(S_OK, persist->Load(stream.get()));
  EXPECT_TRUE(SameRecord(format, FormatOf(rig)));
  EXPECT_EQ(26u, stream->Position());
  EXPECT_EQ(S_FALSE, persist->IsDirty());
  // The output offers the loaded format.
  MediaType offered;
  ASSERT_EQ(S_OK, rig.Output().OfferType(0, &offered));
  EXPECT_EQ(0, std::memcmp(&format, offered.pbFormat, sizeof format));
}

INSTANTIATE_TEST_SUITE_P(Formats, PcmFormatPersistenceRoundTripTest,
                         testing::Values(PcmWave(1, 8000, 8), PcmWave(2, 22050, 8), PcmWave(1, 48000, 16),
                                         PcmWave(2, 44100, 16), PcmWave(2, 192000, 16), PcmWave(1, 1, 8),
                                         PcmWave(2, 12345, 16)),
                         [](const testing::TestParamInfo<WAVEFORMATEX>& info) {
                           const WAVEFORMATEX& f = info.param;
                           return std::to_string(f.nChannels) + "ch" + std::to_string(f.wBitsPerSample) + "bit" +
                                  std::to_string(f.nSamplesPerSec) + "Hz";
                         });

// A stream that hands the record out a byte at a time still gives the whole record.
TEST(PcmFormatPersistenceTest, LoadsARecordDeliveredInPieces) {
  ParserRig rig;
  ComRef<FakeMemoryStream> stream = StreamHolding(rig.log, SavedFormatRecord(kMono48k));
  stream->SetReadPiece(1);
  ASSERT_EQ(S_OK, PersistOf(rig)->Load(stream.get()));
  EXPECT_TRUE(SameRecord(kMono48k, FormatOf(rig)));
  EXPECT_EQ(26u, stream->Position());
}

// Every cut of a valid record is no record: the format, and whether it is dirty, stay as they were.
TEST(PcmFormatPersistenceTest, EveryTruncationOfAValidRecordLeavesTheFilterAsItWas) {
  const std::vector<BYTE> record = SavedFormatRecord(kMono48k);
  for (size_t length = 0; length < record.size(); ++length) {
    SCOPED_TRACE("first " + std::to_string(length) + " bytes");
    ParserRig rig;
    const WAVEFORMATEX stereo8 = PcmWave(2, 11025, 8);
    ASSERT_EQ(S_OK, rig.Settings()->SetFormat(&stereo8));
    ComRef<FakeMemoryStream> stream =
        StreamHolding(rig.log, std::vector<BYTE>(record.begin(), record.begin() + length), false);
    ComRef<IPersistStream> persist = PersistOf(rig);
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, persist->Load(stream.get()));
    EXPECT_TRUE(SameRecord(stereo8, FormatOf(rig)));
    EXPECT_EQ(S_OK, persist->IsDirty());
  }
}

struct CorruptCase {
  const char* name;
  void (*spoil)(std::vector<BYTE>& record);
  HRESULT expected;
  size_t bytesRead;  // where the stream stands afterwards
};

// Offsets of the record: the version at 4, the WAVEFORMATEX fields from 8.
void PutWord(std::vector<BYTE>& r, size_t at, WORD value) {
  r[at] = static_cast<BYTE>(value);
  r[at + 1] = static_cast<BYTE>(value >> 8);
}
void PutDword(std::vector<BYTE>& r, size_t at, DWORD value) {
  PutWord(r, at, static_cast<WORD>(value));
  PutWord(r, at + 2, static_cast<WORD>(value >> 16));
}
constexpr size_t kFormatTagAt = 8, kChannelsAt = 10, kRateAt = 12, kByteRateAt = 16, kAlignAt = 20, kBitsAt = 22,
                 kExtraAt = 24;

class PcmFormatPersistenceCorruptTest : public testing::TestWithParam<CorruptCase> {};

TEST_P(PcmFormatPersistenceCorruptTest, ARefusedRecordLeavesTheFilterAsItWas) {
  const CorruptCase& c = GetParam();
  ParserRig rig;
  std::vector<BYTE> record = SavedFormatRecord(kMono48k);
  c.spoil(record);
  ComRef<FakeMemoryStream> stream = StreamHolding(rig.log, record);
  ComRef<IPersistStream> persist = PersistOf(rig);
  EXPECT_EQ(c.expected, persist->Load(stream.get()));
  EXPECT_TRUE(SameRecord(DefaultPcmWave(), FormatOf(rig)));
  EXPECT_EQ(S_FALSE, persist->IsDirty());
  EXPECT_EQ(c.bytesRead, stream->Position());
}

INSTANTIATE_TEST_SUITE_P(
    Records, PcmFormatPersistenceCorruptTest,
    testing::Values(
        CorruptCase{"TagOfAnotherModule", [](std::vector<BYTE>& r) { r[3] = 'X'; }, VFW_E_INVALID_FILE_FORMAT, 8},
        CorruptCase{"TagInLowerCase", [](std::vector<BYTE>& r) { r[0] = 'v'; }, VFW_E_INVALID_FILE_FORMAT, 8},
        CorruptCase{"VersionZero", [](std::vector<BYTE>& r) { PutDword(r, 4, 0); }, VFW_E_INVALID_FILE_VERSION, 8},
        CorruptCase{"VersionTwo", [](std::vector<BYTE>& r) { PutDword(r, 4, 2); }, VFW_E_INVALID_FILE_VERSION, 8},
        CorruptCase{"VersionBigEndian", [](std::vector<BYTE>& r) { PutDword(r, 4, 0x01000000); },
                    VFW_E_INVALID_FILE_VERSION, 8},
        CorruptCase{"NotPcm", [](std::vector<BYTE>& r) { PutWord(r, kFormatTagAt, 3); }, VFW_E_INVALID_FILE_FORMAT, 26},
        CorruptCase{"NoChannels", [](std::vector<BYTE>& r) { PutWord(r, kChannelsAt, 0); }, VFW_E_INVALID_FILE_FORMAT,
                    26},
        CorruptCase{"ThreeChannels",
                    [](std::vector<BYTE>& r) {
                      PutWord(r, kChannelsAt, 3);
                      PutWord(r, kAlignAt, 6);
                      PutDword(r, kByteRateAt, 288000);
                    },
                    VFW_E_INVALID_FILE_FORMAT, 26},
        CorruptCase{"TwentyFourBits",
                    [](std::vector<BYTE>& r) {
                      PutWord(r, kBitsAt, 24);
                      PutWord(r, kAlignAt, 3);
                      PutDword(r, kByteRateAt, 144000);
                    },
                    VFW_E_INVALID_FILE_FORMAT, 26},
        CorruptCase{"WrongBlockAlignment", [](std::vector<BYTE>& r) { PutWord(r, kAlignAt, 4); },
                    VFW_E_INVALID_FILE_FORMAT, 26},
        // Too large for 16-bit mono, with the byte rate that goes with it.
        CorruptCase{"BlockAlignmentTooLarge",
                    [](std::vector<BYTE>& r) {
                      PutWord(r, kAlignAt, 4);
                      PutDword(r, kByteRateAt, 192000);
                    },
                    VFW_E_INVALID_FILE_FORMAT, 26},
        CorruptCase{"WrongByteRate", [](std::vector<BYTE>& r) { PutDword(r, kByteRateAt, 95999); },
                    VFW_E_INVALID_FILE_FORMAT, 26},
        CorruptCase{"ByteRateProductWraps",
                    [](std::vector<BYTE>& r) {
                      PutDword(r, kRateAt, 0x80000000u);
                      PutDword(r, kByteRateAt, 0);
                    },
                    VFW_E_INVALID_FILE_FORMAT, 26},
        CorruptCase{"ExtraBytes", [](std::vector<BYTE>& r) { PutWord(r, kExtraAt, 22); }, VFW_E_INVALID_FILE_FORMAT,
                    26},
        CorruptCase{"ZeroRate",
                    [](std::vector<BYTE>& r) {
                      PutDword(r, kRateAt, 0);
                      PutDword(r, kByteRateAt, 0);
                    },
                    VFW_E_INVALID_FILE_FORMAT, 26},
        // The fields in the host order of a big-endian machine.
        CorruptCase{"FieldsBigEndian",
                    [](std::vector<BYTE>& r) {
                      for (size_t at : {kFormatTagAt, kChannelsAt, kAlignAt, kBitsAt}) std::swap(r[at], r[at + 1]);
                      for (size_t at : {kRateAt, kByteRateAt}) {
                        std::swap(r[at], r[at + 3]);
                        std::swap(r[at + 1], r[at + 2]);
                      }
                    },
                    VFW_E_INVALID_FILE_FORMAT, 26}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

struct StreamFaultCase {
  const char* name;
  size_t failingRead;  // 1: the header, 2: the format
  HRESULT failure;
};

class PcmFormatPersistenceStreamFaultTest : public testing::TestWithParam<StreamFaultCase> {};

// A stream that fails answers its own code, whichever read it fails.
TEST_P(PcmFormatPersistenceStreamFaultTest, AFailedReadIsAnsweredWithTheStreamsCode) {
  const StreamFaultCase& c = GetParam();
  ParserRig rig;
  ComRef<FakeMemoryStream> stream = StreamHolding(rig.log, SavedFormatRecord(kMono48k));
  stream->read.SetNth(c.failingRead, c.failure);
  EXPECT_EQ(c.failure, PersistOf(rig)->Load(stream.get()));
  EXPECT_TRUE(SameRecord(DefaultPcmWave(), FormatOf(rig)));
}

INSTANTIATE_TEST_SUITE_P(Reads, PcmFormatPersistenceStreamFaultTest,
                         testing::Values(StreamFaultCase{"HeaderAccessDenied", 1, kAccessDenied},
                                         StreamFaultCase{"FormatOutOfMemory", 2, E_OUTOFMEMORY}),
                         [](const testing::TestParamInfo<StreamFaultCase>& info) { return info.param.name; });

// A stream that claims more bytes than it was asked for cannot be believed.
TEST(PcmFormatPersistenceTest, RefusesAStreamThatClaimsMoreThanItWasAskedFor) {
  ParserRig rig;
  ComRef<FakeMemoryStream> stream = StreamHolding(rig.log, SavedFormatRecord(kMono48k));
  stream->SetReadOverstatement(1);
  EXPECT_EQ(E_UNEXPECTED, PersistOf(rig)->Load(stream.get()));
  EXPECT_TRUE(SameRecord(DefaultPcmWave(), FormatOf(rig)));
}

// Not stopped, a load is refused before a byte is read; saving works in any state.
TEST(PcmFormatPersistenceTest, RefusesALoadWhilePausedOrRunningWithoutReading) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  ComRef<IPersistStream> persist = PersistOf(rig);
  ComRef<FakeMemoryStream> stream = StreamHolding(rig.log, SavedFormatRecord(kMono48k));
  ASSERT_EQ(S_OK, rig.Base()->Pause());
  EXPECT_EQ(E_FAIL, persist->Load(stream.get()));
  ASSERT_EQ(S_OK, rig.Base()->Run(0));
  EXPECT_EQ(E_FAIL, persist->Load(stream.get()));
  EXPECT_EQ(0u, rig.log->Count("stream", "Read"));
  EXPECT_TRUE(SameRecord(DefaultPcmWave(), FormatOf(rig)));
  EXPECT_TRUE(rig.graph->ReconnectCalls().empty());

  ComRef<FakeMemoryStream> saved(new FakeMemoryStream(rig.log, {}, "saved"));
  EXPECT_EQ(S_OK, persist->Save(saved.get(), TRUE));
  EXPECT_EQ(SavedFormatRecord(DefaultPcmWave()), saved->Bytes());
}

// With the output connected, a load has the graph reconnect it as SetFormat does, and a refused
// reconnection puts the old format back.
TEST(PcmFormatPersistenceTest, ReconnectsAConnectedOutputWithTheLoadedFormat) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  rig.ReconnectForReal();
  ComRef<FakeMemoryStream> stream = StreamHolding(rig.log, SavedFormatRecord(kMono48k));
  ASSERT_EQ(S_OK, PersistOf(rig)->Load(stream.get()));
  const std::vector<ReconnectCall> calls = rig.graph->ReconnectCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(rig.OutputFace(), calls[0].pin);
  EXPECT_EQ(MediaTypeValue::PcmAudio(kMono48k), calls[0].type);
  EXPECT_TRUE(SameRecord(kMono48k, rig.downstream->ConnectionType().Wave()));
}

TEST(PcmFormatPersistenceTest, AFailedReconnectionRestoresTheFormatItHad) {
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  rig.graph->reconnectEx.SetDefault(VFW_E_CANNOT_CONNECT);
  ComRef<FakeMemoryStream> stream = StreamHolding(rig.log, SavedFormatRecord(kMono48k));
  ComRef<IPersistStream> persist = PersistOf(rig);
  EXPECT_EQ(VFW_E_CANNOT_CONNECT, persist->Load(stream.get()));
  EXPECT_TRUE(SameRecord(DefaultPcmWave(), FormatOf(rig)));
  EXPECT_EQ(1u, rig.graph->ReconnectCalls().size());
  EXPECT_EQ(S_FALSE, persist->IsDirty());
}

// Dirty means a format change that no Save has written and no Load has replaced.
TEST(PcmFormatPersistenceTest, IsDirtyAfterAChangeUntilSavedWithClearingOrLoaded) {
  ParserRig rig;
  ComRef<IPersistStream> persist = PersistOf(rig);
  EXPECT_EQ(S_FALSE, persist->IsDirty());
  const WAVEFORMATEX invalid = PcmWave(3, 44100, 16);
  EXPECT_EQ(E_FAIL, rig.Settings()->SetFormat(&invalid));
  EXPECT_EQ(S_FALSE, persist->IsDirty());

  ASSERT_EQ(S_OK, rig.Settings()->SetFormat(&kMono48k));
  EXPECT_EQ(S_OK, persist->IsDirty());
  ComRef<FakeMemoryStream> stream(new FakeMemoryStream(rig.log));
  ASSERT_EQ(S_OK, persist->Save(stream.get(), FALSE));
  EXPECT_EQ(S_OK, persist->IsDirty());
  ASSERT_EQ(S_OK, persist->Save(stream.get(), TRUE));
  EXPECT_EQ(S_FALSE, persist->IsDirty());

  ASSERT_EQ(S_OK, rig.Settings()->SetFormat(&kMono48k));
  EXPECT_EQ(S_OK, persist->IsDirty());
  ComRef<FakeMemoryStream> saved = StreamHolding(rig.log, SavedFormatRecord(PcmWave(2, 8000, 8)));
  ASSERT_EQ(S_OK, persist->Load(saved.get()));
  EXPECT_EQ(S_FALSE, persist->IsDirty());
}

struct ChangeInFlightCase {
  const char* name;
  HRESULT reconnection;        // what the graph's reconnection answers once released
  HRESULT dirtyAfter;          // IsDirty once the change has ended
  bool changeStands;           // whether the filter then holds the new format
};

class PcmFormatPersistenceChangeInFlightTest : public testing::TestWithParam<ChangeInFlightCase> {};

// A graph saves holding its own lock, which a format change in the graph's reconnection waits for:
// IsDirty and Save answer at once with the format the filter had, and the change's outcome decides
// what is dirty afterwards.
TEST_P(PcmFormatPersistenceChangeInFlightTest, SaveAndIsDirtyDoNotWaitForAFormatChange) {
  const ChangeInFlightCase& c = GetParam();
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.ConnectBoth());
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  rig.graph->SetReconnectAction([&entered, released, &c](IPin*, const AM_MEDIA_TYPE*) {
    entered.set_value();
    released.wait();
    return c.reconnection;
  });
  std::future<HRESULT> change = std::async(std::launch::async, [&rig] { return rig.Settings()->SetFormat(&kMono48k); });
  ASSERT_EQ(std::future_status::ready, entered.get_future().wait_for(kHangTimeout));

  ComRef<IPersistStream> persist = PersistOf(rig);
  std::future<HRESULT> dirty = std::async(std::launch::async, [&persist] { return persist->IsDirty(); });
  ComRef<FakeMemoryStream> saved(new FakeMemoryStream(rig.log, {}, "saved"));
  std::future<HRESULT> save = std::async(std::launch::async, [&persist, &saved] { return persist->Save(saved.get(), TRUE); });
  const bool answered = dirty.wait_for(kHangTimeout) == std::future_status::ready &&
                        save.wait_for(kHangTimeout) == std::future_status::ready;
  release.set_value();
  ASSERT_TRUE(answered) << "IsDirty or Save waited for the format change";
  EXPECT_EQ(S_FALSE, dirty.get());
  EXPECT_EQ(S_OK, save.get());
  EXPECT_EQ(SavedFormatRecord(DefaultPcmWave()), saved->Bytes());

  EXPECT_EQ(c.reconnection, change.get());
  EXPECT_EQ(c.dirtyAfter, persist->IsDirty());
  const WAVEFORMATEX held = c.changeStands ? kMono48k : DefaultPcmWave();
  EXPECT_TRUE(SameRecord(held, FormatOf(rig)));
  ComRef<FakeMemoryStream> after(new FakeMemoryStream(rig.log, {}, "after"));
  ASSERT_EQ(S_OK, persist->Save(after.get(), TRUE));
  EXPECT_EQ(SavedFormatRecord(held), after->Bytes());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PcmFormatPersistenceChangeInFlightTest,
    testing::Values(ChangeInFlightCase{"ChangeGoesThrough", S_OK, S_OK, true},
                    ChangeInFlightCase{"ReconnectionRefused", VFW_E_CANNOT_CONNECT, S_FALSE, false}),
    [](const testing::TestParamInfo<ChangeInFlightCase>& info) { return info.param.name; });

struct SaveFaultCase {
  const char* name;
  HRESULT writeAnswer;
  size_t capacity;
  HRESULT expected;
};

class PcmFormatPersistenceSaveFaultTest : public testing::TestWithParam<SaveFaultCase> {};

// A save that did not write the whole record fails, and the change stays dirty.
TEST_P(PcmFormatPersistenceSaveFaultTest, AFailedSaveKeepsTheChangeDirty) {
  const SaveFaultCase& c = GetParam();
  ParserRig rig;
  ASSERT_EQ(S_OK, rig.Settings()->SetFormat(&kMono48k));
  ComRef<FakeMemoryStream> stream(new FakeMemoryStream(rig.log));
  stream->write.SetDefault(c.writeAnswer);
  stream->SetCapacity(c.capacity);
  ComRef<IPersistStream> persist = PersistOf(rig);
  EXPECT_EQ(c.expected, persist->Save(stream.get(), TRUE));
  EXPECT_EQ(S_OK, persist->IsDirty());
}

INSTANTIATE_TEST_SUITE_P(Writes, PcmFormatPersistenceSaveFaultTest,
                         testing::Values(SaveFaultCase{"StreamFails", kAccessDenied, 100, kAccessDenied},
                                         SaveFaultCase{"StreamTakesPartButAnswersSuccess", S_OK, 10, STG_E_MEDIUMFULL}),
                         [](const testing::TestParamInfo<SaveFaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace fakes
