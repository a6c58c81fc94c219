/*
 * Converts a WAVEFORMATEX to its saved bytes and back. The Put and Take helpers advance the
 * caller's cursor, so the order of calls alone fixes the layout: EncodeFormatRecord and
 * DecodeFormatRecordBody must handle the fields in the same order. DecodeFormatRecord chains the
 * header check, the body and the validity rule.
 */
#include "audio/format_record.h"

#include <cstring>

#include "audio/audio_format.h"
#include "platform/dshow_types.h"

namespace {

constexpr BYTE kTag[4] = {'V', 'L', 'P', 'F'};
constexpr uint32_t kVersion = 1;

void Put16(BYTE*& out, WORD value) {
  *out++ = static_cast<BYTE>(value);
  *out++ = static_cast<BYTE>(value >> 8);
}

void Put32(BYTE*& out, DWORD value) {
  Put16(out, static_cast<WORD>(value));
  Put16(out, static_cast<WORD>(value >> 16));
}

WORD Take16(const BYTE*& in) {
  // The low byte comes first: bytes 0x44, 0xAC give 0x44 | 0xAC00 = 0xAC44, or 44100.
  const WORD value = static_cast<WORD>(in[0] | in[1] << 8);
  in += 2;
  return value;
}

DWORD Take32(const BYTE*& in) {
  // The low half needs its own statement: both calls move the cursor, and within one expression
  // their order would not be fixed.
  const DWORD low = Take16(in);
  return low | static_cast<DWORD>(Take16(in)) << 16;
}

}  // namespace

void EncodeFormatRecord(const WAVEFORMATEX& format, BYTE (&record)[kFormatRecordBytes]) {
  std::memcpy(record, kTag, sizeof kTag);
  BYTE* out = record + sizeof kTag;
  Put32(out, kVersion);
  Put16(out, format.wFormatTag);
  Put16(out, format.nChannels);
  Put32(out, format.nSamplesPerSec);
  Put32(out, format.nAvgBytesPerSec);
  Put16(out, format.nBlockAlign);
  Put16(out, format.wBitsPerSample);
  Put16(out, format.cbSize);
}

HRESULT CheckFormatRecordHeader(const BYTE* header) {
  if (std::memcmp(header, kTag, sizeof kTag) != 0) return VFW_E_INVALID_FILE_FORMAT;
  const BYTE* version = header + sizeof kTag;
  if (Take32(version) != kVersion) return VFW_E_INVALID_FILE_VERSION;
  return S_OK;
}

WAVEFORMATEX DecodeFormatRecordBody(const BYTE* in) {
  WAVEFORMATEX format{};
  format.wFormatTag = Take16(in);
  format.nChannels = Take16(in);
  format.nSamplesPerSec = Take32(in);
  format.nAvgBytesPerSec = Take32(in);
  format.nBlockAlign = Take16(in);
  format.wBitsPerSample = Take16(in);
  format.cbSize = Take16(in);
  return format;
}

HRESULT DecodeFormatRecord(const BYTE* record, size_t length, WAVEFORMATEX* format) {
  if (format == nullptr) return E_POINTER;
  // Length is tested before the record pointer, so a null record of the wrong length answers
  // VFW_E_INVALID_FILE_FORMAT, not E_POINTER.
  if (length != kFormatRecordBytes) return VFW_E_INVALID_FILE_FORMAT;
  if (record == nullptr) return E_POINTER;
  const HRESULT hr = CheckFormatRecordHeader(record);
  if (FAILED(hr)) return hr;
  const WAVEFORMATEX decoded = DecodeFormatRecordBody(record + kFormatRecordHeaderBytes);
  if (!IsValidPcmFormat(decoded)) return VFW_E_INVALID_FILE_FORMAT;
  *format = decoded;
  return S_OK;
}
