// The filter's IPersistStream: the format travels in a saved graph, because a headerless stream is
// readable only with it, as the module's 26-byte record (audio/format_record.h). Load installs a
// saved record by SetFormat's own step.
#include "audio/audio_format.h"
#include "audio/format_record.h"
#include "filter/pcm_stream_filter.h"
#include "framework/critical_section.h"

namespace {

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

  BYTE record[kFormatRecordBytes];
  HRESULT hr = ReadFully(*stream, record, kFormatRecordHeaderBytes);
  if (FAILED(hr)) return hr;
  hr = CheckFormatRecordHeader(record);
  if (FAILED(hr)) return hr;
  // The body only once the version is known: a graph file holds the next filter's data after it.
  hr = ReadFully(*stream, record + kFormatRecordHeaderBytes, kFormatRecordBodyBytes);
  if (FAILED(hr)) return hr;
  const WAVEFORMATEX format = DecodeFormatRecordBody(record + kFormatRecordHeaderBytes);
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
  BYTE record[kFormatRecordBytes];
  EncodeFormatRecord(streamFormat.GetCommitted(&commits), record);
  ULONG written = 0;
  const HRESULT hr = stream->Write(record, kFormatRecordBytes, &written);
  if (FAILED(hr)) return hr;
  // A part of the record is no saved format, whatever the stream answered.
  if (written != kFormatRecordBytes) return STG_E_MEDIUMFULL;
  if (clearDirty) streamFormat.MarkSaved(commits);
  return S_OK;
}

HRESULT PcmStreamFilter::GetSizeMax(ULARGE_INTEGER* size) {
  if (size == nullptr) return E_POINTER;
  size->QuadPart = kFormatRecordBytes;
  return S_OK;
}
