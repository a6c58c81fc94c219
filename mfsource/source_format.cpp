#include "mfsource/source_format.h"

#include <cstring>

#include "audio/audio_format.h"
#include "audio/format_record.h"
#include "identifiers/pcm_identifiers.h"
#include "platform/dshow_types.h"
#include "platform/registry.h"

namespace {

// The three values as a record, refusing any that a WORD or the 32-bit byte rate would truncate
// into a different, valid-looking format.
HRESULT FormatFromValues(ULONG rate, ULONG bits, ULONG channels, WAVEFORMATEX* format) {
  // More than 16 bits or 2 channels the rule refuses anyway; the builder's product of the two,
  // taken in int, would overflow for large ones.
  if (bits > 16 || channels > 2) return MF_E_INVALIDMEDIATYPE;
  const uint64_t byteRate = static_cast<uint64_t>(rate) * (channels * bits / 8);
  if (byteRate > 0xFFFFFFFFu) return MF_E_INVALIDMEDIATYPE;
  *format = VelmoraPcmFormat(rate, static_cast<WORD>(bits), static_cast<WORD>(channels));
  return S_OK;
}

}  // namespace

HRESULT DecodeFormatProperty(const PROPVARIANT& value, WAVEFORMATEX* format) {
  if (format == nullptr) return E_POINTER;
  if (value.vt == VT_EMPTY) return S_FALSE;
  WAVEFORMATEX decoded{};
  if (value.vt == VT_BLOB) {
    if (value.blob.cbSize != sizeof(WAVEFORMATEX) || value.blob.pBlobData == nullptr) return MF_E_INVALIDMEDIATYPE;
    std::memcpy(&decoded, value.blob.pBlobData, sizeof decoded);
  } else if (value.vt == (VT_VECTOR | VT_UI4)) {
    if (value.caul.cElems != 3 || value.caul.pElems == nullptr) return MF_E_INVALIDMEDIATYPE;
    const ULONG* values = value.caul.pElems;
    const HRESULT hr = FormatFromValues(values[0], values[1], values[2], &decoded);
    if (FAILED(hr)) return hr;
  } else {
    return MF_E_INVALIDMEDIATYPE;
  }
  if (!IsValidPcmFormat(decoded)) return MF_E_INVALIDMEDIATYPE;
  *format = decoded;
  return S_OK;
}

HRESULT ReadUserDefaultFormat(WAVEFORMATEX* format) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kUserDefaultFormatKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return S_FALSE;
  }
  // One byte more than a record, so that a longer value reads as too long, not as a record.
  BYTE record[kFormatRecordBytes + 1];
  DWORD size = sizeof record;
  DWORD type = REG_NONE;
  const LONG error = RegQueryValueExA(key, kUserDefaultFormatValue, nullptr, &type, record, &size);
  RegCloseKey(key);
  if (error == ERROR_FILE_NOT_FOUND) return S_FALSE;
  if (error == ERROR_MORE_DATA || (error == ERROR_SUCCESS && type != REG_BINARY)) return VFW_E_INVALID_FILE_FORMAT;
  if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(error));
  return DecodeFormatRecord(record, size, format);
}

HRESULT ChooseSourceFormat(IPropertyStore* properties, WAVEFORMATEX* format) {
  if (properties != nullptr) {
    PROPVARIANT value{};
    const PROPERTYKEY key{FMTID_LpcmStreamFormat, PID_LpcmStreamFormat};
    HRESULT hr = properties->GetValue(key, &value);
    if (SUCCEEDED(hr)) {
      hr = DecodeFormatProperty(value, format);
      PropVariantClear(&value);
      if (hr != S_FALSE) return hr;
    }
  }
  const HRESULT hr = ReadUserDefaultFormat(format);
  if (hr != S_FALSE) return hr;
  *format = DefaultPcmFormat();
  return S_OK;
}
