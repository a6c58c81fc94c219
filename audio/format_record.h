// The module's saved format: 26 bytes in a fixed byte order whatever the host: the tag "VLPF", the
// version 1 as a 32-bit little-endian value, then the WAVEFORMATEX field by field, little-endian
// (18 bytes). A saved graph carries it, and so may any other store of a format.
#pragma once

#include <cstddef>

#include "platform/wave_format.h"

constexpr ULONG kFormatRecordHeaderBytes = 8;
constexpr ULONG kFormatRecordBodyBytes = 18;
constexpr ULONG kFormatRecordBytes = kFormatRecordHeaderBytes + kFormatRecordBodyBytes;

void EncodeFormatRecord(const WAVEFORMATEX& format, BYTE (&record)[kFormatRecordBytes]);

// The header alone, so that a reader of a stream learns whether the body is its to read:
// VFW_E_INVALID_FILE_FORMAT for another tag, VFW_E_INVALID_FILE_VERSION for another version.
HRESULT CheckFormatRecordHeader(const BYTE* header);

// The body's fields as they stand, valid or not.
WAVEFORMATEX DecodeFormatRecordBody(const BYTE* body);

// A whole record of exactly kFormatRecordBytes: its header's answer, or VFW_E_INVALID_FILE_FORMAT
// for another length or for a format that IsValidPcmFormat refuses; `format` is written only on S_OK.
HRESULT DecodeFormatRecord(const BYTE* record, size_t length, WAVEFORMATEX* format);
