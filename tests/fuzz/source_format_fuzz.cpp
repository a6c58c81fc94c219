// Fuzzes what the Media Foundation source takes from outside as a stream's format: the host's
// property value and the user's default record in the registry. The first input byte picks which:
//   0  a VT_BLOB of the rest
//   1  a VT_VECTOR | VT_UI4 of the rest, four bytes a value
//   2  the rest as the REG_BINARY default record (the hosted registry)
//   3  a value of the type given by the next two bytes, pointing at the rest
// An accepted format must pass the format rule and be exactly what the input says; a refused one
// must leave the caller's record untouched and answer the documented code.
#include <cstring>
#include <vector>

#include "audio/audio_format.h"
#include "audio/format_record.h"
#include "mfsource/source_format.h"
#include "platform/dshow_types.h"
#include "platform/registry.h"
#include "tests/fuzz/fuzz_checks.h"

using fuzzing::Check;

namespace {

const WAVEFORMATEX kUntouched = {0x7777, 7, 7, 7, 7, 7, 7};

bool Same(const WAVEFORMATEX& a, const WAVEFORMATEX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckProperty(const PROPVARIANT& value, const std::vector<uint8_t>& rest) {
  WAVEFORMATEX format = kUntouched;
  const HRESULT hr = DecodeFormatProperty(value, &format);
  if (hr == S_OK) {
    Check(IsValidPcmFormat(format), "an accepted property passes the format rule");
    if (value.vt == VT_BLOB) {
      Check(rest.size() == sizeof format, "only an 18-byte blob is a format");
      Check(std::memcmp(&format, rest.data(), sizeof format) == 0, "the blob's format exactly");
    } else {
      Check(value.vt == (VT_VECTOR | VT_UI4) && value.caul.cElems == 3, "three values or a blob");
      const ULONG* v = value.caul.pElems;
      Check(format.nSamplesPerSec == v[0] && format.wBitsPerSample == v[1] && format.nChannels == v[2],
            "the three values exactly, none truncated");
    }
    return;
  }
  Check(Same(format, kUntouched), "a refused property leaves the record alone");
  Check(hr == (value.vt == VT_EMPTY ? S_FALSE : MF_E_INVALIDMEDIATYPE), "a refusal answers its documented code");
}

void CheckRecord(const std::vector<uint8_t>& rest) {
  HKEY key = nullptr;
  Check(RegCreateKeyA(HKEY_CURRENT_USER, kUserDefaultFormatKey, &key) == ERROR_SUCCESS, "the hosted registry");
  RegSetValueExA(key, kUserDefaultFormatValue, 0, REG_BINARY, rest.data(), static_cast<DWORD>(rest.size()));
  RegCloseKey(key);
  WAVEFORMATEX format = kUntouched;
  const HRESULT hr = ReadUserDefaultFormat(&format);
  WAVEFORMATEX expected{};
  const HRESULT decoded = DecodeFormatRecord(rest.data(), rest.size(), &expected);
  Check(hr == decoded, "the default answers as the filter's record decoder does");
  Check(Same(format, hr == S_OK ? expected : kUntouched), "the record's format, or nothing written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::InputReader input(data, size);
  const uint8_t choice = input.Byte() % 4;
  VARTYPE chosenType = 0;
  if (choice == 3) chosenType = input.Value<VARTYPE>();
  std::vector<uint8_t> rest;
  while (!input.Done()) rest.push_back(input.Byte());
  // Values are read through aligned copies, as a property store hands them out.
  std::vector<ULONG> values(rest.size() / 4);
  if (!values.empty()) std::memcpy(values.data(), rest.data(), values.size() * 4);

  PROPVARIANT value{};
  switch (choice) {
    case 0:
      value.vt = VT_BLOB;
      value.blob.cbSize = static_cast<ULONG>(rest.size());
      value.blob.pBlobData = rest.data();
      break;
    case 1:
      value.vt = VT_VECTOR | VT_UI4;
      value.caul.cElems = static_cast<ULONG>(values.size());
      value.caul.pElems = values.data();
      break;
    case 2:
      CheckRecord(rest);
      return 0;
    default:
      // Any other type names memory the decoder must not read.
      if (chosenType == VT_BLOB || chosenType == (VT_VECTOR | VT_UI4)) return 0;
      value.vt = chosenType;
      value.hVal = static_cast<LONGLONG>(rest.size());
      break;
  }
  CheckProperty(value, rest);
  return 0;
}
