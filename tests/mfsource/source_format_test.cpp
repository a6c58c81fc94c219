// Which format the source reads a headerless stream with: the host's property, else the user's
// default record, else the filter's default; and what an invalid one answers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/audio_format.h"
#include "audio/format_record.h"
#include "identifiers/pcm_identifiers.h"
#include "mfsource/source_format.h"
#include "platform/dshow_types.h"
#include "platform/registry.h"

namespace {

// Checks DecodeFormatProperty on single property values and ChooseSourceFormat on the whole choice
// of a format. Values and Blob build the property values, OneValueStore serves them the way a host
// would, and Record with SetDefault puts an encoded format into the registry. The registry value
// under HKEY_CURRENT_USER is the state the tests share, so the fixture removes it around each
// test. Formats are compared bytewise, so the derived fields and cbSize must match as well as
// rate, width and channels.
bool Same(const WAVEFORMATEX& a, const WAVEFORMATEX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A store that answers our key with `value` (or fails every query).
class OneValueStore final : public IPropertyStore {
 public:
  // The copy is shallow: arrays and blobs behind the value stay the test's and must outlive the
  // store.
  explicit OneValueStore(const PROPVARIANT& value, HRESULT answer = S_OK) : value(value), answer(answer) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The counts are constants because the stores live on the stack; no Release may delete one.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetCount(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* out) override {
    *out = PROPVARIANT{};
    // Leaves the caller an empty variant beside the failure code, so there is nothing to free.
    if (FAILED(answer)) return answer;
    if (key.fmtid == FMTID_LpcmStreamFormat && key.pid == PID_LpcmStreamFormat) {
      // Handed out as a store does: the caller owns a copy in task memory.
      *out = value;
      // Only these two types carry a pointer here. Without the copy, a caller that clears the
      // variant would free the test's stack memory.
      if (value.vt == VT_BLOB) {
        out->blob.pBlobData = static_cast<BYTE*>(CoTaskMemAlloc(value.blob.cbSize));
        std::memcpy(out->blob.pBlobData, value.blob.pBlobData, value.blob.cbSize);
      } else if (value.vt == (VT_VECTOR | VT_UI4)) {
        out->caul.pElems = static_cast<ULONG*>(CoTaskMemAlloc(value.caul.cElems * sizeof(ULONG)));
        std::memcpy(out->caul.pElems, value.caul.pElems, value.caul.cElems * sizeof(ULONG));
      }
    }
    // A key that doesn't match succeeds too, with an empty variant, so absence shows in the type
    // and not in the result.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }

 private:
  const PROPVARIANT value;
  const HRESULT answer;
};

// The variant borrows the caller's array, so it must not be cleared and must not outlive the
// array.
PROPVARIANT Values(ULONG (&values)[3]) {
  PROPVARIANT value{};
  value.vt = VT_VECTOR | VT_UI4;
  value.caul.cElems = 3;
  value.caul.pElems = values;
  return value;
}

// A size below the structure's 18 bytes makes a truncated blob; the pointer is still borrowed from
// the format.
PROPVARIANT Blob(WAVEFORMATEX& format, ULONG size = sizeof(WAVEFORMATEX)) {
  PROPVARIANT value{};
  value.vt = VT_BLOB;
  value.blob.cbSize = size;
  value.blob.pBlobData = reinterpret_cast<BYTE*>(&format);
  return value;
}

class SourceFormatTest : public testing::Test {
 protected:
  void SetUp() override { ClearDefault(); }
  void TearDown() override { ClearDefault(); }
  static void SetDefault(const std::vector<BYTE>& record) {
    HKEY key = nullptr;
    // A failed assertion here only leaves this helper; the calling test runs on.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, kUserDefaultFormatKey, &key));
    // Setting replaces an earlier value whole, so a test can call this repeatedly without clearing
    // in between.
    RegSetValueExA(key, kUserDefaultFormatValue, 0, REG_BINARY, record.data(), static_cast<DWORD>(record.size()));
    RegCloseKey(key);
  }
  static void ClearDefault() {
    HKEY key = nullptr;
    // No key means no default is set, which is already the wanted state.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kUserDefaultFormatKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, kUserDefaultFormatValue);
    RegCloseKey(key);
  }
  static std::vector<BYTE> Record(const WAVEFORMATEX& format) {
    BYTE record[kFormatRecordBytes];
    EncodeFormatRecord(format, record);
    return std::vector<BYTE>(record, record + kFormatRecordBytes);
  }
};

TEST_F(SourceFormatTest, PropertyValuesAreDecodedOrRefused) {
  WAVEFORMATEX blobFormat = VelmoraPcmFormat(11025, 8, 2);
  WAVEFORMATEX inconsistent = VelmoraPcmFormat(44100, 16, 2);
  // 44100 frames of 4 bytes make 176400 bytes per second; 176399 contradicts the other fields.
  inconsistent.nAvgBytesPerSec -= 1;
  ULONG good[3] = {22050, 8, 1};
  // 65552 is 0x10010, whose low 16 bits are 16, so a check made after narrowing would accept it.
  ULONG wideBits[3] = {44100, 65536 + 16, 2};
  ULONG wideChannels[3] = {44100, 16, 65536 + 2};
  // 0x80000000 frames of 4 bytes make 2^33, which wraps to 0 in 32 bits.
  ULONG overflow[3] = {0x80000000u, 16, 2};
  ULONG badWidth[3] = {44100, 24, 2};
  // Copies the variant, so shortening the count leaves the three-value case intact.
  PROPVARIANT twoValues = Values(good);
  twoValues.caul.cElems = 2;
  PROPVARIANT otherType{};
  otherType.vt = VT_I8;
  const struct {
    const char* name;
    PROPVARIANT value;
    HRESULT expected;
    WAVEFORMATEX format;
  } cases[] = {
      {"three values", Values(good), S_OK, VelmoraPcmFormat(22050, 8, 1)},
      {"a blob", Blob(blobFormat), S_OK, blobFormat},
      {"nothing given", PROPVARIANT{}, S_FALSE, {}},
      {"a width a WORD would truncate to 16", Values(wideBits), MF_E_INVALIDMEDIATYPE, {}},
      {"channels a WORD would truncate to 2", Values(wideChannels), MF_E_INVALIDMEDIATYPE, {}},
      {"a byte rate past 32 bits", Values(overflow), MF_E_INVALIDMEDIATYPE, {}},
      {"24 bits", Values(badWidth), MF_E_INVALIDMEDIATYPE, {}},
      {"two values", twoValues, MF_E_INVALIDMEDIATYPE, {}},
      {"a short blob", Blob(blobFormat, 16), MF_E_INVALIDMEDIATYPE, {}},
      {"an inconsistent blob", Blob(inconsistent), MF_E_INVALIDMEDIATYPE, {}},
      {"another type", otherType, MF_E_INVALIDMEDIATYPE, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sevens in all seven fields make any write visible: S_FALSE and the refusals must both leave
    // the output as it was.
    const WAVEFORMATEX untouched = {7, 7, 7, 7, 7, 7, 7};
    WAVEFORMATEX format = untouched;
    EXPECT_EQ(c.expected, DecodeFormatProperty(c.value, &format));
    EXPECT_TRUE(Same(format, c.expected == S_OK ? c.format : untouched));
  }
}

TEST_F(SourceFormatTest, TheStoreComesFirstThenTheUsersDefaultThenTheFiltersDefault) {
  ULONG storeValues[3] = {22050, 8, 1};
  const WAVEFORMATEX userFormat = VelmoraPcmFormat(8000, 16, 1);
  OneValueStore store(Values(storeValues));
  OneValueStore emptyStore(PROPVARIANT{});
  OneValueStore failingStore(PROPVARIANT{}, E_FAIL);
  WAVEFORMATEX format{};

  ASSERT_EQ(S_OK, ChooseSourceFormat(nullptr, &format));
  // Holds only because SetUp removed any default that was stored before.
  EXPECT_TRUE(Same(DefaultPcmFormat(), format)) << "neither: the filter's default";
  // The default stays set for the rest of the test, so the next check shows the store beating it
  // and the loop shows it taking over.
  SetDefault(Record(userFormat));
  ASSERT_EQ(S_OK, ChooseSourceFormat(&store, &format));
  EXPECT_TRUE(Same(VelmoraPcmFormat(22050, 8, 1), format)) << "the store wins";
  // The casts give the list one element type; nullptr and the two stores would not deduce a common
  // one.
  for (IPropertyStore* without : {static_cast<IPropertyStore*>(nullptr), static_cast<IPropertyStore*>(&emptyStore),
                                  static_cast<IPropertyStore*>(&failingStore)}) {
    ASSERT_EQ(S_OK, ChooseSourceFormat(without, &format));
    EXPECT_TRUE(Same(userFormat, format)) << "no format in the store: the user's default";
  }
}

TEST_F(SourceFormatTest, AnInvalidDefaultFailsWithTheRecordsCode) {
  std::vector<BYTE> otherVersion = Record(DefaultPcmFormat());
  // Changes one byte of a valid record, so the version code must come from that byte and not from
  // a bad format.
  otherVersion[4] = 2;
  // Three channels make the format invalid while the record keeps its proper length and layout.
  std::vector<BYTE> invalid = Record(VelmoraPcmFormat(44100, 16, 3));
  std::vector<BYTE> longer = Record(DefaultPcmFormat());
  longer.push_back(0);
  const struct {
    const char* name;
    std::vector<BYTE> record;
    HRESULT expected;
  } cases[] = {
      {"another version", otherVersion, VFW_E_INVALID_FILE_VERSION},
      {"an invalid format", invalid, VFW_E_INVALID_FILE_FORMAT},
      {"a byte too long", longer, VFW_E_INVALID_FILE_FORMAT},
      {"a short record", std::vector<BYTE>(invalid.begin(), invalid.begin() + 10), VFW_E_INVALID_FILE_FORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites the previous case's record, so each pass sees only its own.
    SetDefault(c.record);
    WAVEFORMATEX format{};
    EXPECT_EQ(c.expected, ChooseSourceFormat(nullptr, &format));
  }
}

}  // namespace
