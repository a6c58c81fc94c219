// The filter's IPersistStream: the format travels in a saved graph, because a headerless stream is
// readable only with it. The record is the module's own, 26 bytes in a fixed byte order whatever
// the host: the tag "VLPF", the version 1 as a 32-bit little-endian value, then the WAVEFORMATEX
// field by field, little-endian. Load installs a saved record by SetFormat's own step.
#include <cstring>

#include "filter/audio_format.h"
#include "filter/pcm_stream_filter.h"
#include "framework/critical_section.h"

namespace {

constexpr BYTE kTag[4] = {'V', 'L', 'P', 'F'};
constexpr uint32_t kVersion = 1;
constexpr ULONG kHeaderBytes = 8;
constexpr ULONG kFormatBytes = 18;
constexpr ULONG kRecordBytes = kHeaderBytes + kFormatBytes;

void Put16(BYTE*& out, WORD value) {
  *out++ = static_cast<BYTE>(value);
  *out++ = static_cast<BYTE>(value >> 8);
}

void Put32(BYTE*& out, DWORD value) {
  Put16(out, static_cast<WORD>(value));
  Put16(out, static_cast<WORD>(value >> 16));
}

WORD Take16(const BYTE*& in) {
  const WORD value = static_cast<WORD>(in[0] | in[1] << 8);
  in += 2;
  return value;
}

DWORD Take32(const BYTE*& in) {
  const DWORD low = Take16(in);
  return low | static_cast<DWORD>(Take16(in)) << 16;
}

void EncodeRecord(const WAVEFORMATEX& format, BYTE (&record)[kRecordBytes]) {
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

WAVEFORMATEX DecodeFormat(const BYTE* in) {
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

// Exactly `size` bytes, in as many reads as the stream needs. A stream that ends first holds no
// whole record; one that claims more bytes than were asked for cannot be believed.
HRESULT ReadFully(IStream& stream, BYTE* buffer, ULONG size) {
  while (size > 0) {
    ULONG read = 0;
    const HRESULT hr = stream.Read(buffer, size, &read);
    if (FAILED(hr)) return hr;
    if (read > size) return E_UNEXPECTED;
    if (read == 0) return VFW_E_INVALID_FILE_FORMAT;
    buffer += read;
    size -= read;
  }
  return S_OK;
}

}  // namespace

HRESULT PcmStreamFilter::GetClassID(CLSID* classId) { return FilterBase::GetClassID(classId); }

HRESULT PcmStreamFilter::IsDirty() { return streamFormat.Unsaved() ? S_OK : S_FALSE; }

HRESULT PcmStreamFilter::Load(IStream* stream) {
  if (stream == nullptr) return E_POINTER;
  CriticalSectionLock settings(&formatLock);
  // Refused before anything is read, so the caller's stream stays where it was; ApplyFormat checks
  // the state again where it writes.
  if (State() != State_Stopped) return E_FAIL;

  BYTE record[kRecordBytes];
  HRESULT hr = ReadFully(*stream, record, kHeaderBytes);
  if (FAILED(hr)) return hr;
  if (std::memcmp(record, kTag, sizeof kTag) != 0) return VFW_E_INVALID_FILE_FORMAT;
  const BYTE* version = record + sizeof kTag;
  if (Take32(version) != kVersion) return VFW_E_INVALID_FILE_VERSION;
  // The body only once the version is known: a graph file holds the next filter's data after it.
  hr = ReadFully(*stream, record + kHeaderBytes, kFormatBytes);
  if (FAILED(hr)) return hr;
  const WAVEFORMATEX format = DecodeFormat(record + kHeaderBytes);
  if (!IsValidPcmFormat(format)) return VFW_E_INVALID_FILE_FORMAT;

  hr = ApplyFormat(format);
  // The filter now holds what the stream holds.
  if (SUCCEEDED(hr)) streamFormat.Commit(false);
  return hr;
}

HRESULT PcmStreamFilter::Save(IStream* stream, BOOL clearDirty) {
  if (stream == nullptr) return E_POINTER;
  // The filter's own record: a change still in the graph's reconnection is not saved.
  uint64_t commits = 0;
  BYTE record[kRecordBytes];
  EncodeRecord(streamFormat.GetCommitted(&commits), record);
  ULONG written = 0;
  const HRESULT hr = stream->Write(record, kRecordBytes, &written);
  if (FAILED(hr)) return hr;
  // A part of the record is no saved format, whatever the stream answered.
  if (written != kRecordBytes) return STG_E_MEDIUMFULL;
  if (clearDirty) streamFormat.MarkSaved(commits);
  return S_OK;
}

HRESULT PcmStreamFilter::GetSizeMax(ULARGE_INTEGER* size) {
  if (size == nullptr) return E_POINTER;
  size->QuadPart = kRecordBytes;
  return S_OK;
}
