// The filter model's records, enumerations and result codes: media types, allocator and sample
// properties, pin and filter descriptions, registration records. Layouts are the platform's; the
// i686 and x86-64 sizes and offsets are pinned at the end of the file.
#pragma once

#include <cstddef>

#include "com.h"
#include "wave_format.h"

using DWORD_PTR = ULONG_PTR;

// The records below hold only pointers to these, so this header can do without dshow_interfaces.h,
// which itself includes this one.
struct IPin;
struct IBaseFilter;
struct IFilterGraph;
struct IMoniker;
struct IBindCtx;
struct IEnumMoniker;

// Description of a stream. The format block (cbFormat bytes at pbFormat) is task memory; a non-null
// pUnk is a reference owned by the record.
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  // Meaningful when bFixedSizeSamples is set. For 16-bit stereo PCM the unit is one block of 2
  // channels x 2 bytes = 4.
  ULONG lSampleSize;
  // Names the structure at pbFormat. Both this field and cbFormat have to be checked before the
  // block is cast, since the pointer itself tells nothing about its type or length.
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};

// Sizes are in bytes for each buffer. cbPrefix is room in front of the address that GetPointer
// returns and is not counted in cbBuffer; cbAlign is the alignment of that address.
struct ALLOCATOR_PROPERTIES {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
};

// Everything a sample carries, as IMediaSample2::GetProperties hands it out in one piece.
struct AM_SAMPLE2_PROPERTIES {
  // The size of the record itself, 48 on i686 and 64 on x86-64.
  DWORD cbData;
  DWORD dwTypeSpecificFlags;
  DWORD dwSampleFlags;
  // Bytes of valid data, at most cbBuffer.
  LONG lActual;
  // Holds a time only if dwSampleFlags has AM_SAMPLE_TIMEVALID; tStop needs AM_SAMPLE_STOPVALID as
  // well. Without the bits the values mean nothing.
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStreamId;
  // Set when AM_SAMPLE_TYPECHANGED is present. It is borrowed from the sample, so the receiver
  // must not free it.
  AM_MEDIA_TYPE* pMediaType;
  BYTE* pbBuffer;
  LONG cbBuffer;
};

// Bits of AM_SAMPLE2_PROPERTIES::dwSampleFlags.
constexpr DWORD AM_SAMPLE_SPLICEPOINT = 0x1;
constexpr DWORD AM_SAMPLE_PREROLL = 0x2;
constexpr DWORD AM_SAMPLE_DATADISCONTINUITY = 0x4;
constexpr DWORD AM_SAMPLE_TYPECHANGED = 0x8;
// The bits combine freely: 0x111 is a splice point (0x1) with a valid start (0x10) and a valid
// stop (0x100).
constexpr DWORD AM_SAMPLE_TIMEVALID = 0x10;
constexpr DWORD AM_SAMPLE_TIMEDISCONTINUITY = 0x40;
constexpr DWORD AM_SAMPLE_FLUSH_ON_PAUSE = 0x80;
constexpr DWORD AM_SAMPLE_STOPVALID = 0x100;
constexpr DWORD AM_SAMPLE_ENDOFSTREAM = 0x200;
constexpr DWORD AM_STREAM_MEDIA = 0;

// Flags of IMemAllocator::GetBuffer.
constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
constexpr DWORD AM_GBF_NOWAIT = 4;

// The fixed 32-bit base keeps the enumeration at 4 bytes inside PIN_INFO, where achName follows it
// directly.
enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

// A graph passes through the paused state on its way between stopped and running.
enum FILTER_STATE : int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Counts the terminator, so a name has at most 127 characters. The array takes 256 bytes, as the
// offset of pGraph below confirms.
constexpr size_t MAX_FILTER_NAME = 128;
constexpr size_t MAX_PIN_NAME = 128;

// pGraph carries a reference that the receiver releases.
struct FILTER_INFO {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;
};

// pFilter carries a reference that the receiver releases.
struct PIN_INFO {
  IBaseFilter* pFilter;
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
};

enum QualityMessageType : int32_t { Famine = 0, Flood = 1 };

struct Quality {
  QualityMessageType Type;
  // In thousandths of the present data rate: 1000 keeps it, 500 asks for half and 2000 for twice
  // as much.
  LONG Proportion;
  // Positive when samples come too late, negative when they are early.
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
};

// Counted array of GUIDs in task memory (the property pages a filter names).
struct CAUUID {
  ULONG cElems;
  GUID* pElems;
};

// Filter registration records. Every GUID pointer points at a GUID; GUID_NULL stands for "any".
struct REGPINTYPES {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};

// The platform declares strName without const; the pointer is only read, so the layout is the same.
struct REGFILTERPINS {
  const WCHAR* strName;
  BOOL bRendered;
  BOOL bOutput;
  // bZero allows a filter without an instance of this pin, bMany one with several.
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  const WCHAR* strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
};

struct REGPINMEDIUM {
  CLSID clsMedium;
  DWORD dw1;
  DWORD dw2;
};

// Bits of REGFILTERPINS2::dwFlags.
constexpr DWORD REG_PINFLAG_B_ZERO = 0x1;
constexpr DWORD REG_PINFLAG_B_RENDERER = 0x2;
constexpr DWORD REG_PINFLAG_B_MANY = 0x4;
constexpr DWORD REG_PINFLAG_B_OUTPUT = 0x8;

struct REGFILTERPINS2 {
  DWORD dwFlags;
  UINT cInstances;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
  UINT nMediums;
  const REGPINMEDIUM* lpMedium;
  const CLSID* clsPinCategory;
};

// dwVersion 1 uses cPins/rgPins, version 2 cPins2/rgPins2; both pairs share the same storage.
struct REGFILTER2 {
  // Has to be looked at before either union. The two pin records differ in layout and size, 56
  // against 48 bytes on x86-64, so the wrong member would misread the whole array.
  DWORD dwVersion;
  DWORD dwMerit;
  union {
    ULONG cPins;
    ULONG cPins2;
  };
  union {
    const REGFILTERPINS* rgPins;
    const REGFILTERPINS2* rgPins2;
  };
};

// One entry of the old mapper's filter enumeration.
struct REGFILTER {
  CLSID Clsid;
  LPWSTR Name;
};

// Filter merits.
constexpr DWORD MERIT_PREFERRED = 0x800000;
constexpr DWORD MERIT_NORMAL = 0x600000;
constexpr DWORD MERIT_UNLIKELY = 0x400000;
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;
constexpr DWORD MERIT_SW_COMPRESSOR = 0x100000;
constexpr DWORD MERIT_HW_COMPRESSOR = 0x100050;

// IMediaSeeking positioning flags.
constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
// Equals the absolute and relative values combined, so testing a single bit cannot tell the modes
// apart. Mask first, then compare: flags 0xB masked with 0x3 give 0x3, incremental, and the
// remaining 0x8 is AM_SEEKING_ReturnTime.
constexpr DWORD AM_SEEKING_IncrementalPositioning = 0x3;
constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;
constexpr DWORD AM_SEEKING_SeekToKeyFrame = 0x4;
constexpr DWORD AM_SEEKING_ReturnTime = 0x8;
constexpr DWORD AM_SEEKING_Segment = 0x10;
constexpr DWORD AM_SEEKING_NoFlush = 0x20;

// IMediaSeeking capability bits.
constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
constexpr DWORD AM_SEEKING_CanSeekForwards = 0x2;
constexpr DWORD AM_SEEKING_CanSeekBackwards = 0x4;
constexpr DWORD AM_SEEKING_CanGetCurrentPos = 0x8;
constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;
constexpr DWORD AM_SEEKING_CanPlayBackwards = 0x40;
constexpr DWORD AM_SEEKING_CanDoSegments = 0x80;
constexpr DWORD AM_SEEKING_Source = 0x100;

// Event codes sent through IMediaEventSink::Notify.
constexpr LONG EC_COMPLETE = 0x01;
constexpr LONG EC_USERABORT = 0x02;
constexpr LONG EC_ERRORABORT = 0x03;
constexpr LONG EC_STREAM_ERROR_STOPPED = 0x06;
constexpr LONG EC_STREAM_ERROR_STILLPLAYING = 0x07;
constexpr LONG EC_ERROR_STILLPLAYING = 0x08;
constexpr LONG EC_PAUSED = 0x0E;
// Sent in place of EC_COMPLETE at the end of a seek made with AM_SEEKING_Segment, so that the
// application can queue the next segment without a stop.
constexpr LONG EC_END_OF_SEGMENT = 0x1C;
constexpr LONG EC_SEGMENT_STARTED = 0x1D;

// Result codes of the filter model.
constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;
constexpr HRESULT VFW_S_NO_STOP_TIME = 0x00040270;
// The literal exceeds the largest signed 32-bit value, so it is written unsigned and cast. The
// result is negative, which is what FAILED tests for.
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT VFW_E_INVALIDSUBTYPE = static_cast<HRESULT>(0x80040201u);
// The pins or types changed after the enumerator was made; Reset brings it up to date.
constexpr HRESULT VFW_E_ENUM_OUT_OF_SYNC = static_cast<HRESULT>(0x80040203u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_NO_TYPES = static_cast<HRESULT>(0x80040206u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT VFW_E_INVALID_DIRECTION = static_cast<HRESULT>(0x80040208u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_NO_ALLOCATOR = static_cast<HRESULT>(0x8004020Au);
constexpr HRESULT VFW_E_RUNTIME_ERROR = static_cast<HRESULT>(0x8004020Bu);
constexpr HRESULT VFW_E_BUFFER_NOTSET = static_cast<HRESULT>(0x8004020Cu);
constexpr HRESULT VFW_E_BUFFER_OVERFLOW = static_cast<HRESULT>(0x8004020Du);
constexpr HRESULT VFW_E_BADALIGN = static_cast<HRESULT>(0x8004020Eu);
constexpr HRESULT VFW_E_ALREADY_COMMITTED = static_cast<HRESULT>(0x8004020Fu);
constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = static_cast<HRESULT>(0x80040210u);
constexpr HRESULT VFW_E_NOT_COMMITTED = static_cast<HRESULT>(0x80040211u);
constexpr HRESULT VFW_E_SIZENOTSET = static_cast<HRESULT>(0x80040212u);
constexpr HRESULT VFW_E_NO_CLOCK = static_cast<HRESULT>(0x80040213u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_STATE_CHANGED = static_cast<HRESULT>(0x80040223u);
constexpr HRESULT VFW_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224u);
constexpr HRESULT VFW_E_NOT_PAUSED = static_cast<HRESULT>(0x80040225u);
constexpr HRESULT VFW_E_NOT_RUNNING = static_cast<HRESULT>(0x80040226u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = static_cast<HRESULT>(0x8004022Au);
constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022Eu);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022Fu);
constexpr HRESULT VFW_E_INVALID_FILE_VERSION = static_cast<HRESULT>(0x80040244u);
constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = static_cast<HRESULT>(0x80040249u);
constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = static_cast<HRESULT>(0x80040251u);

#if defined(__i386__)
// Three GUIDs and three 4-byte fields make 60, then pUnk at 60, cbFormat at 64 and pbFormat at 68
// end at 72 without padding.
static_assert(sizeof(AM_MEDIA_TYPE) == 72, "i686 AM_MEDIA_TYPE is 72 bytes");
static_assert(offsetof(AM_MEDIA_TYPE, cbFormat) == 64, "i686 AM_MEDIA_TYPE::cbFormat at 64");
static_assert(offsetof(AM_MEDIA_TYPE, pbFormat) == 68, "i686 AM_MEDIA_TYPE::pbFormat at 68");
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16, "i686 ALLOCATOR_PROPERTIES is 16 bytes");
static_assert(sizeof(AM_SAMPLE2_PROPERTIES) == 48, "i686 AM_SAMPLE2_PROPERTIES is 48 bytes");
// Four 4-byte fields put tStart at 16, already a multiple of 8, so the offset is the same on both
// targets.
static_assert(offsetof(AM_SAMPLE2_PROPERTIES, tStart) == 16, "i686 AM_SAMPLE2_PROPERTIES::tStart at 16");
static_assert(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) == 36,
              "i686 AM_SAMPLE2_PROPERTIES::pMediaType at 36");
static_assert(sizeof(FILTER_INFO) == 260, "i686 FILTER_INFO is 260 bytes");
// A 4-byte pointer, the 4-byte direction and 256 bytes of name.
static_assert(sizeof(PIN_INFO) == 264, "i686 PIN_INFO is 264 bytes");
static_assert(sizeof(Quality) == 24, "i686 Quality is 24 bytes");
static_assert(sizeof(CAUUID) == 8, "i686 CAUUID is 8 bytes");
static_assert(sizeof(REGPINTYPES) == 8, "i686 REGPINTYPES is 8 bytes");
static_assert(sizeof(REGFILTERPINS) == 36, "i686 REGFILTERPINS is 36 bytes");
static_assert(sizeof(REGFILTERPINS2) == 28, "i686 REGFILTERPINS2 is 28 bytes");
static_assert(sizeof(REGFILTER2) == 16, "i686 REGFILTER2 is 16 bytes");
static_assert(offsetof(REGFILTER2, rgPins) == 12, "i686 REGFILTER2::rgPins at 12");
static_assert(sizeof(REGFILTER) == 20, "i686 REGFILTER is 20 bytes");
#elif defined(__x86_64__)
// The first six fields end at 60; 4 bytes of padding bring pUnk to 64. Another 4 follow cbFormat
// at 72, so pbFormat lands at 80 and the record ends at 88.
static_assert(sizeof(AM_MEDIA_TYPE) == 88, "x86-64 AM_MEDIA_TYPE is 88 bytes");
static_assert(offsetof(AM_MEDIA_TYPE, pUnk) == 64, "x86-64 AM_MEDIA_TYPE::pUnk at 64");
static_assert(offsetof(AM_MEDIA_TYPE, cbFormat) == 72, "x86-64 AM_MEDIA_TYPE::cbFormat at 72");
static_assert(offsetof(AM_MEDIA_TYPE, pbFormat) == 80, "x86-64 AM_MEDIA_TYPE::pbFormat at 80");
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16, "x86-64 ALLOCATOR_PROPERTIES is 16 bytes");
static_assert(sizeof(AM_SAMPLE2_PROPERTIES) == 64, "x86-64 AM_SAMPLE2_PROPERTIES is 64 bytes");
static_assert(offsetof(AM_SAMPLE2_PROPERTIES, tStart) == 16, "x86-64 AM_SAMPLE2_PROPERTIES::tStart at 16");
static_assert(offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) == 40,
              "x86-64 AM_SAMPLE2_PROPERTIES::pMediaType at 40");
static_assert(offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer) == 48, "x86-64 AM_SAMPLE2_PROPERTIES::pbBuffer at 48");
static_assert(offsetof(AM_SAMPLE2_PROPERTIES, cbBuffer) == 56, "x86-64 AM_SAMPLE2_PROPERTIES::cbBuffer at 56");
static_assert(sizeof(FILTER_INFO) == 264, "x86-64 FILTER_INFO is 264 bytes");
static_assert(offsetof(FILTER_INFO, pGraph) == 256, "x86-64 FILTER_INFO::pGraph at 256");
// The fields end at 8 + 4 + 256 = 268, and the pointer's alignment rounds this up to 272.
static_assert(sizeof(PIN_INFO) == 272, "x86-64 PIN_INFO is 272 bytes");
static_assert(offsetof(PIN_INFO, dir) == 8 && offsetof(PIN_INFO, achName) == 12, "x86-64 PIN_INFO fields");
static_assert(sizeof(Quality) == 24, "x86-64 Quality is 24 bytes");
static_assert(sizeof(CAUUID) == 16 && offsetof(CAUUID, pElems) == 8, "x86-64 CAUUID is 16 bytes");
static_assert(sizeof(REGPINTYPES) == 16, "x86-64 REGPINTYPES is 16 bytes");
static_assert(sizeof(REGFILTERPINS) == 56, "x86-64 REGFILTERPINS is 56 bytes");
static_assert(offsetof(REGFILTERPINS, clsConnectsToFilter) == 24 && offsetof(REGFILTERPINS, nMediaTypes) == 40 &&
                  offsetof(REGFILTERPINS, lpMediaType) == 48,
              "x86-64 REGFILTERPINS fields");
// Three 4-byte fields end at 12, so lpMediaType moves to 16; nMediums at 24 is padded likewise,
// which gives 32 for lpMedium and 40 for clsPinCategory.
static_assert(sizeof(REGFILTERPINS2) == 48, "x86-64 REGFILTERPINS2 is 48 bytes");
static_assert(offsetof(REGFILTERPINS2, lpMediaType) == 16 && offsetof(REGFILTERPINS2, lpMedium) == 32 &&
                  offsetof(REGFILTERPINS2, clsPinCategory) == 40,
              "x86-64 REGFILTERPINS2 fields");
// Version, merit and the shared count end at 12; padding moves the shared pointer to 16.
static_assert(sizeof(REGFILTER2) == 24, "x86-64 REGFILTER2 is 24 bytes");
static_assert(offsetof(REGFILTER2, rgPins) == 16, "x86-64 REGFILTER2::rgPins at 16");
static_assert(sizeof(REGFILTER) == 24, "x86-64 REGFILTER is 24 bytes");
#endif
// Holds no pointer, so 16 + 4 + 4 is right for both targets and the check stands outside the
// conditional.
static_assert(sizeof(REGPINMEDIUM) == 24, "REGPINMEDIUM is 24 bytes");
