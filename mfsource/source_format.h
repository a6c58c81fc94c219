// Which format the media source reads a headerless stream with: the host's property store first,
// then the user's default, then the filter's default (44100 Hz, 16 bit, stereo). Every format
// taken from outside passes the filter's rule (IsValidPcmFormat); an invalid one fails the
// source's creation rather than playing noise.
#pragma once

#include <cstddef>

#include "platform/media_foundation_interfaces.h"
#include "platform/wave_format.h"

// Where the per-user default lives: a 26-byte format record, the filter's IPersistStream record.
constexpr const char* kUserDefaultFormatKey = "Software\\Velmora\\LPCM Parser";
constexpr const char* kUserDefaultFormatValue = "DefaultFormat";

// The property's value: VT_BLOB of exactly 18 bytes (a WAVEFORMATEX as it lies in memory) or
// VT_VECTOR | VT_UI4 of three values (rate, bits, channels). S_OK with `format` written; S_FALSE
// for VT_EMPTY (no format given); MF_E_INVALIDMEDIATYPE for any other type, size or invalid format.
HRESULT DecodeFormatProperty(const PROPVARIANT& value, WAVEFORMATEX* format);

// The per-user default: S_OK with `format`, S_FALSE when none is set, or the record's refusal
// (DecodeFormatRecord) when the value is no valid record.
HRESULT ReadUserDefaultFormat(WAVEFORMATEX* format);

// The three sources in order. `properties` may be null (the ordinary paths hand none).
HRESULT ChooseSourceFormat(IPropertyStore* properties, WAVEFORMATEX* format);
