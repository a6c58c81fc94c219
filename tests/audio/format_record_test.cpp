// The saved format as a whole record: what a store that holds the record alone (not a stream of
// records) reads back, and every way such a record can be wrong.
#include <gtest/gtest.h>

#include <vector>

#include "audio/audio_format.h"
#include "audio/format_record.h"
#include "platform/dshow_types.h"

namespace {

// The structure is packed: its fields are compared as the bytes they are.
std::vector<BYTE> BytesOf(const WAVEFORMATEX& format) {
  // Vector equality over these bytes compares every field at once, and a failed comparison prints
  // the bytes of both sides.
  const auto* begin = reinterpret_cast<const BYTE*>(&format);
  return std::vector<BYTE>(begin, begin + sizeof format);
}

// The result has exactly kFormatRecordBytes bytes, so comparing it with a literal vector checks
// the record's length as well as its content.
std::vector<BYTE> Encoded(const WAVEFORMATEX& format) {
  BYTE record[kFormatRecordBytes];
  EncodeFormatRecord(format, record);
  return std::vector<BYTE>(record, record + kFormatRecordBytes);
}

TEST(FormatRecordTest, EncodesTheTagTheVersionAndTheFieldsLittleEndian) {
  // Low byte first: 48000 is 0xBB80, stored as 80 BB 00 00, and the byte rate 48000 * 2 = 96000 is
  // 0x17700, stored as 00 77 01 00.
  const std::vector<BYTE> expected = {'V', 'L', 'P', 'F', 1, 0, 0, 0,     // tag, version
                                      1, 0, 1, 0, 0x80, 0xBB, 0, 0,       // PCM, mono, 48000
                                      0x00, 0x77, 0x01, 0, 2, 0, 16, 0,   // 96000, align 2, 16 bit
                                      0, 0};                              // no extra bytes
  EXPECT_EQ(expected, Encoded(VelmoraPcmFormat(48000, 16, 1)));
}

TEST(FormatRecordTest, DecodesEverySupportedFormatItEncodes) {
  for (const WAVEFORMATEX& format : {VelmoraPcmFormat(44100, 16, 2), VelmoraPcmFormat(8000, 8, 1),
                                     VelmoraPcmFormat(22050, 8, 2), VelmoraPcmFormat(192000, 16, 1)}) {
    const std::vector<BYTE> record = Encoded(format);
    // Starts zeroed, so a decode that answered S_OK without filling the structure would fail the
    // comparison below.
    WAVEFORMATEX decoded{};
    ASSERT_EQ(S_OK, DecodeFormatRecord(record.data(), record.size(), &decoded));
    EXPECT_EQ(BytesOf(format), BytesOf(decoded));
  }
}

struct RefusedRecord {
  const char* name;
  std::vector<BYTE> record;
  HRESULT expected;
};

// Replaces one byte of a valid 44100 Hz 16-bit stereo record. `at` counts from the start of the
// tag, so the format fields begin at 8, and it must stay below kFormatRecordBytes because the
// index is unchecked. Example: the byte rate 176400 is 0x2B110, so writing 0x11 at offset 16 makes
// it 176401.
std::vector<BYTE> Spoiled(size_t at, BYTE value) {
  std::vector<BYTE> record = Encoded(VelmoraPcmFormat(44100, 16, 2));
  record[at] = value;
  return record;
}

// A shorter length cuts the tail and a longer one appends zeros. The bytes that remain are those
// of a valid record, so only the length can be the reason for refusal.
std::vector<BYTE> Resized(size_t length) {
  std::vector<BYTE> record = Encoded(VelmoraPcmFormat(44100, 16, 2));
  record.resize(length, 0);
  return record;
}

TEST(FormatRecordTest, RefusesARecordThatIsNoValidFormatAndLeavesTheOutputAlone) {
  const RefusedRecord cases[] = {
      {"empty", {}, VFW_E_INVALID_FILE_FORMAT},
      {"one byte short", Resized(kFormatRecordBytes - 1), VFW_E_INVALID_FILE_FORMAT},
      {"one byte more", Resized(kFormatRecordBytes + 1), VFW_E_INVALID_FILE_FORMAT},
      {"another tag", Spoiled(0, 'W'), VFW_E_INVALID_FILE_FORMAT},
      {"version 2", Spoiled(4, 2), VFW_E_INVALID_FILE_VERSION},
      {"24 bits", Spoiled(22, 24), VFW_E_INVALID_FILE_FORMAT},
      {"three channels", Spoiled(10, 3), VFW_E_INVALID_FILE_FORMAT},
      {"a byte rate that does not match", Spoiled(16, 0x11), VFW_E_INVALID_FILE_FORMAT},
  };
  for (const RefusedRecord& c : cases) {
    // Differs from the 44100 Hz stereo format the spoiled records are built from, so even a
    // partial write to the output would show.
    WAVEFORMATEX format = VelmoraPcmFormat(8000, 8, 1);
    EXPECT_EQ(c.expected, DecodeFormatRecord(c.record.data(), c.record.size(), &format)) << c.name;
    EXPECT_EQ(BytesOf(VelmoraPcmFormat(8000, 8, 1)), BytesOf(format)) << c.name;
  }
  // The record is valid here, which leaves the null output as the only thing to refuse.
  const std::vector<BYTE> record = Encoded(DefaultPcmFormat());
  EXPECT_EQ(E_POINTER, DecodeFormatRecord(record.data(), record.size(), nullptr));
}

}  // namespace
