// Media Foundation's records, constants and identifiers that the module's byte-stream handler and
// media source use: the tagged value (PROPVARIANT) in which events, positions and properties
// travel, property keys, event types, result codes, attribute keys and the audio type's GUIDs.
#pragma once

#include <cstddef>

#include "guid.h"
#include "platform_types.h"

using QWORD = uint64_t;
using MFTIME = int64_t;
using VARTYPE = uint16_t;
using MediaEventType = DWORD;

// The types of PROPVARIANT that the module reads or writes.
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_BLOB = 65;
constexpr VARTYPE VT_VECTOR = 0x1000;

struct IUnknown;

struct BLOB {
  ULONG cbSize;
  BYTE* pBlobData;
};
struct CAUB {
  ULONG cElems;
  BYTE* pElems;
};
struct CAUL {
  ULONG cElems;
  ULONG* pElems;
};

// A tagged value: `vt` says which member of the union holds it. Only the members the module uses
// are named; the union is as wide as the platform's on both architectures (8 bytes of value on
// i686, 16 on x86-64, where a counted array is a 32-bit count and a pointer).
struct PROPVARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG hVal;
    float fltVal;
    ULONGLONG uhVal;
    ULONG ulVal;
    IUnknown* punkVal;
    BLOB blob;
    CAUB caub;
    CAUL caul;
  };
};
using REFPROPVARIANT = const PROPVARIANT&;

struct PROPERTYKEY {
  GUID fmtid;
  DWORD pid;
};
using REFPROPERTYKEY = const PROPERTYKEY&;

// What a byte-stream handler creates, and what the resolver asks it for.
enum MF_OBJECT_TYPE { MF_OBJECT_MEDIASOURCE = 0, MF_OBJECT_BYTESTREAM = 1, MF_OBJECT_INVALID = 2 };
constexpr DWORD MF_RESOLUTION_MEDIASOURCE = 0x1;

// Attribute kinds and matching, named only in IMFAttributes' method list.
enum MF_ATTRIBUTE_TYPE {
  MF_ATTRIBUTE_UINT32 = VT_UI4,
  MF_ATTRIBUTE_UINT64 = 21,
  MF_ATTRIBUTE_DOUBLE = 5,
  MF_ATTRIBUTE_GUID = 72,
  MF_ATTRIBUTE_STRING = 31,
  MF_ATTRIBUTE_BLOB = VT_VECTOR | VT_UI1,
  MF_ATTRIBUTE_IUNKNOWN = VT_UNKNOWN
};
enum MF_ATTRIBUTES_MATCH_TYPE {
  MF_ATTRIBUTES_MATCH_OUR_ITEMS = 0,
  MF_ATTRIBUTES_MATCH_THEIR_ITEMS = 1,
  MF_ATTRIBUTES_MATCH_ALL_ITEMS = 2,
  MF_ATTRIBUTES_MATCH_INTERSECTION = 3,
  MF_ATTRIBUTES_MATCH_SMALLER = 4
};
// Origins of IMFByteStream::Seek, named only in its method list.
enum MF_BYTESTREAM_SEEK_ORIGIN { msoBegin = 0, msoCurrent = 1 };

// The rate directions of IMFRateSupport.
enum MFRATE_DIRECTION { MFRATE_FORWARD = 0, MFRATE_REVERSE = 1 };

// Event types of a media source and its streams.
constexpr MediaEventType MEError = 1;
constexpr MediaEventType MESourceStarted = 201;
constexpr MediaEventType MEStreamStarted = 202;
constexpr MediaEventType MESourceSeeked = 203;
constexpr MediaEventType MEStreamSeeked = 204;
constexpr MediaEventType MENewStream = 205;
constexpr MediaEventType MEUpdatedStream = 206;
constexpr MediaEventType MESourceStopped = 207;
constexpr MediaEventType MEStreamStopped = 208;
constexpr MediaEventType MESourcePaused = 209;
constexpr MediaEventType MEStreamPaused = 210;
constexpr MediaEventType MEEndOfPresentation = 211;
constexpr MediaEventType MEEndOfStream = 212;
constexpr MediaEventType MEMediaSample = 213;
constexpr MediaEventType MESourceRateChanged = 217;

// Characteristics of a media source, and capabilities of a byte stream.
constexpr DWORD MFMEDIASOURCE_CAN_SEEK = 0x2;
constexpr DWORD MFMEDIASOURCE_CAN_PAUSE = 0x4;
constexpr DWORD MFBYTESTREAM_IS_READABLE = 0x1;
constexpr DWORD MFBYTESTREAM_IS_SEEKABLE = 0x4;

// Result codes.
constexpr HRESULT MF_E_INVALIDREQUEST = static_cast<HRESULT>(0xC00D36B2u);
constexpr HRESULT MF_E_INVALIDSTREAMNUMBER = static_cast<HRESULT>(0xC00D36B3u);
constexpr HRESULT MF_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0xC00D36B4u);
constexpr HRESULT MF_E_UNSUPPORTED_SERVICE = static_cast<HRESULT>(0xC00D36BAu);
constexpr HRESULT MF_E_UNSUPPORTED_BYTESTREAM_TYPE = static_cast<HRESULT>(0xC00D36C4u);
constexpr HRESULT MF_E_UNSUPPORTED_TIME_FORMAT = static_cast<HRESULT>(0xC00D36C5u);
constexpr HRESULT MF_E_UNSUPPORTED_RATE = static_cast<HRESULT>(0xC00D36D0u);
constexpr HRESULT MF_E_THINNING_UNSUPPORTED = static_cast<HRESULT>(0xC00D36D1u);
constexpr HRESULT MF_E_REVERSE_UNSUPPORTED = static_cast<HRESULT>(0xC00D36D2u);
constexpr HRESULT MF_E_OPERATION_CANCELLED = static_cast<HRESULT>(0xC00D36EDu);
constexpr HRESULT MF_E_INVALID_STATE_TRANSITION = static_cast<HRESULT>(0xC00D3E82u);
constexpr HRESULT MF_E_END_OF_STREAM = static_cast<HRESULT>(0xC00D3E84u);
constexpr HRESULT MF_E_SHUTDOWN = static_cast<HRESULT>(0xC00D3E85u);
constexpr HRESULT MF_E_MEDIA_SOURCE_WRONGSTATE = static_cast<HRESULT>(0xC00D3E9Bu);

// Attribute keys: the media type's, the presentation descriptor's duration.
constexpr GUID MF_MT_MAJOR_TYPE = {0x48EBA18E, 0xF8C9, 0x4687, {0xBF, 0x11, 0x0A, 0x74, 0xC9, 0xF9, 0x6A, 0x8F}};
constexpr GUID MF_MT_SUBTYPE = {0xF7E34C9A, 0x42E8, 0x4714, {0xB7, 0x4B, 0xCB, 0x29, 0xD7, 0x2C, 0x35, 0xE5}};
constexpr GUID MF_MT_ALL_SAMPLES_INDEPENDENT = {0xC9173739, 0x5E56, 0x461C, {0xB7, 0x13, 0x46, 0xFB, 0x99, 0x5C, 0xB9, 0x5F}};
constexpr GUID MF_MT_AUDIO_NUM_CHANNELS = {0x37E48BF5, 0x645E, 0x4C5B, {0x89, 0xDE, 0xAD, 0xA9, 0xE2, 0x9B, 0x69, 0x6A}};
constexpr GUID MF_MT_AUDIO_SAMPLES_PER_SECOND = {0x5FAEEAE7, 0x0290, 0x4C31, {0x9E, 0x8A, 0xC5, 0x34, 0xF6, 0x8D, 0x9D, 0xBA}};
constexpr GUID MF_MT_AUDIO_AVG_BYTES_PER_SECOND = {0x1AAB75C8, 0xCFEF, 0x451C, {0xAB, 0x95, 0xAC, 0x03, 0x4B, 0x8E, 0x17, 0x31}};
constexpr GUID MF_MT_AUDIO_BLOCK_ALIGNMENT = {0x322DE230, 0x9EEB, 0x43BD, {0xAB, 0x7A, 0xFF, 0x41, 0x22, 0x51, 0x54, 0x1D}};
constexpr GUID MF_MT_AUDIO_BITS_PER_SAMPLE = {0xF2DEB57F, 0x40FA, 0x4764, {0xAA, 0x33, 0xED, 0x4F, 0x2D, 0x1F, 0xF6, 0x69}};
constexpr GUID MF_PD_DURATION = {0x6C990D33, 0xBB8E, 0x477A, {0x85, 0x98, 0x0D, 0x5D, 0x96, 0xFC, 0xD8, 0x8A}};
constexpr GUID MFMediaType_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID MFAudioFormat_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// The attribute of a sample that carries the token of the request it answers.
constexpr GUID MFSampleExtension_Token = {0x8294DA66, 0xF328, 0x4805, {0xB5, 0x51, 0x00, 0xDE, 0xB4, 0xC5, 0x7A, 0x61}};
// The service under which a source answers IMFRateSupport and IMFRateControl.
constexpr GUID MF_RATE_CONTROL_SERVICE = {0x866FA297, 0xB802, 0x4BF8, {0x9D, 0xC9, 0x5E, 0x3B, 0x6A, 0x9F, 0x53, 0xC9}};

// Frees what a value owns (a blob, an array, a reference) and empties it (ole32).
PLATFORM_IMPORT HRESULT WINAPI PropVariantClear(PROPVARIANT* value);

#if defined(__i386__)
static_assert(sizeof(PROPVARIANT) == 16, "i686 PROPVARIANT is 16 bytes");
static_assert(sizeof(BLOB) == 8, "i686 BLOB is 8 bytes");
#elif defined(__x86_64__)
static_assert(sizeof(PROPVARIANT) == 24, "x86-64 PROPVARIANT is 24 bytes");
static_assert(sizeof(BLOB) == 16, "x86-64 BLOB is 16 bytes");
#endif
static_assert(offsetof(PROPVARIANT, hVal) == 8, "a PROPVARIANT's value follows its 8-byte tag");
static_assert(sizeof(PROPERTYKEY) == 20, "PROPERTYKEY is 20 bytes");
