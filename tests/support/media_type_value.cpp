/*
 * Copies media type records into plain values and back out. From reads a record into a value that
 * owns its format bytes, View lends those bytes for a call, and FillTaskRecord and NewTaskRecord
 * build on View to make task-memory copies, which FreeTaskFields and FreeTaskRecord free. A value
 * keeps no pUnk, only whether there was one, so the records made from it carry none.
 */
#include "tests/support/media_type_value.h"

#include <algorithm>
#include <cstring>

#include "tests/support/call_log.h"

namespace fakes {

MediaTypeValue MediaTypeValue::From(const AM_MEDIA_TYPE& record) {
  MediaTypeValue value;
  value.majortype = record.majortype;
  value.subtype = record.subtype;
  value.bFixedSizeSamples = record.bFixedSizeSamples;
  value.bTemporalCompression = record.bTemporalCompression;
  value.lSampleSize = record.lSampleSize;
  value.formattype = record.formattype;
  value.hadUnknown = record.pUnk != nullptr;
  if (record.cbFormat != 0 && record.pbFormat != nullptr) {
    value.format.assign(record.pbFormat, record.pbFormat + record.cbFormat);
  }
  return value;
}

MediaTypeValue MediaTypeValue::PcmAudio(const WAVEFORMATEX& wave) {
  MediaTypeValue value = Of(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&wave);
  value.format.assign(bytes, bytes + sizeof(WAVEFORMATEX));
  return value;
}

MediaTypeValue MediaTypeValue::Of(const GUID& major, const GUID& sub, const GUID& formatType) {
  MediaTypeValue value;
  value.majortype = major;
  value.subtype = sub;
  value.formattype = formatType;
  return value;
}

AM_MEDIA_TYPE MediaTypeValue::View() const {
  AM_MEDIA_TYPE record{};
  record.majortype = majortype;
  record.subtype = subtype;
  record.bFixedSizeSamples = bFixedSizeSamples;
  record.bTemporalCompression = bTemporalCompression;
  record.lSampleSize = lSampleSize;
  record.formattype = formattype;
  record.pUnk = nullptr;
  record.cbFormat = static_cast<ULONG>(format.size());
  // The record's field is not const, hence the cast; a callee that writes through it would change
  // this value's own bytes.
  record.pbFormat = format.empty() ? nullptr : const_cast<BYTE*>(format.data());
  return record;
}

// Overwrites the record without freeing anything in it. View first leaves a borrowed pbFormat
// there, which is replaced by task memory, or by null on failure, before returning, so the
// receiver never frees the vector's bytes.
bool MediaTypeValue::FillTaskRecord(AM_MEDIA_TYPE* record) const {
  *record = View();
  if (format.empty()) return true;
  record->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(format.size()));
  if (record->pbFormat == nullptr) {
    record->cbFormat = 0;
    return false;
  }
  std::memcpy(record->pbFormat, format.data(), format.size());
  return true;
}

AM_MEDIA_TYPE* MediaTypeValue::NewTaskRecord() const {
  auto* record = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (record == nullptr) return nullptr;
  if (!FillTaskRecord(record)) {
    // Only the record itself is freed, as a failed fill leaves no format block.
    CoTaskMemFree(record);
    return nullptr;
  }
  return record;
}

WAVEFORMATEX MediaTypeValue::Wave() const {
  WAVEFORMATEX wave{};
  // The smaller size bounds the copy: a 4-byte block fills the first two fields, and a 40-byte one
  // stops at 18.
  std::memcpy(&wave, format.data(), std::min(format.size(), sizeof wave));
  return wave;
}

std::string MediaTypeValue::Summary() const {
  return GuidText(majortype) + "/" + GuidText(subtype) + "/" + GuidText(formattype) + "/" +
         std::to_string(format.size());
}

// Format blocks compare by content, and a type that came with a pUnk differs from the same type
// without one.
bool MediaTypeValue::operator==(const MediaTypeValue& other) const {
  return majortype == other.majortype && subtype == other.subtype &&
         bFixedSizeSamples == other.bFixedSizeSamples &&
         bTemporalCompression == other.bTemporalCompression && lSampleSize == other.lSampleSize &&
         formattype == other.formattype && hadUnknown == other.hadUnknown && format == other.format;
}

// Clears each field it frees, so a second call on the same record frees nothing more.
void FreeTaskFields(AM_MEDIA_TYPE* record) {
  if (record->cbFormat != 0) CoTaskMemFree(record->pbFormat);
  record->cbFormat = 0;
  record->pbFormat = nullptr;
  if (record->pUnk != nullptr) record->pUnk->Release();
  record->pUnk = nullptr;
}

void FreeTaskRecord(AM_MEDIA_TYPE* record) {
  if (record == nullptr) return;
  FreeTaskFields(record);
  CoTaskMemFree(record);
}

WAVEFORMATEX DefaultPcmWave() { return VelmoraPcmFormat(44100, 16, 2); }

}  // namespace fakes
