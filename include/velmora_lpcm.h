/*
 * Velmora LPCM Parser: client header, for C and C++.
 *
 * Needs only the platform SDK headers, which it includes (<objbase.h>, <mmreg.h>); include it
 * before or after <windows.h> and <dshow.h>. It gives the module's class identifiers, the media
 * subtype its input pin takes, and the private format settings interface:
 *
 *   CLSID_PcmStreamFilter    the parser filter
 *   CLSID_PcmFormatPage      its property page
 *   MEDIASUBTYPE_LpcmStream  headerless big-endian linear PCM (set it on the source's output)
 *   IPcmFormatSettings       SetFormat / GetFormat of the 18-byte WAVEFORMATEX the stream is
 *                            read with (1 or 2 channels, 8 or 16 bit, any rate; cbSize 0).
 *                            SetFormat needs a stopped filter and answers E_FAIL otherwise, or
 *                            for an invalid record; with a connected output the graph reconnects
 *                            it with the new type, and a failed reconnection restores the old
 *                            format.
 *   VelmoraPcmFormat         builds that record from a rate, a width and a channel count
 *                            (velmora_pcm_format.h, included here).
 *
 * The identifiers are DEFINE_GUID declarations, as in the SDK's own headers: exactly as there, the
 * program's sources include this header as it is, and at least one of them defines the values by
 * including it under INITGUID (#define INITGUID before the first SDK header, or #include
 * <initguid.h> just before this one). Several sources may define them; the definitions are
 * "selectany" and the linker keeps one.
 *
 * C++: IPcmFormatSettings carries its IID, so __uuidof(IPcmFormatSettings), IID_PPV_ARGS and the
 * smart pointers that rest on __uuidof work (MinGW-w64 through __CRT_UUID_DECL, Visual C++ through
 * the uuid attribute). C (or C++ under CINTERFACE): a struct with a vtable pointer, and under
 * COBJMACROS the call macros IPcmFormatSettings_QueryInterface, _AddRef, _Release, _SetFormat and
 * _GetFormat, as the SDK gives them for its interfaces.
 *
 * What the filter delivers (MEDIATYPE_Audio / MEDIASUBTYPE_PCM, the format as set):
 *   - Every byte pair of the stream swapped, counted from where reading starts: the stream is read
 *     as 16-bit words, most significant byte first. So 16-bit samples come out little-endian, and
 *     an 8-bit stream comes out with each two neighbouring samples swapped.
 *   - 8-bit samples are passed on as they are, and 8-bit PCM in a WAVEFORMATEX is unsigned (128 is
 *     silence), as WAV files hold it: an 8-bit source must be unsigned; signed ones are not
 *     converted.
 *   - A sample's stop time is its start time + 1 (100 ns units), not the end of its audio; after
 *     IMediaSeeking::SetRate both are divided by the rate. Take a sample's duration from its
 *     length and nAvgBytesPerSec.
 *
 * Media Foundation hosts (the Source Reader, the media session) open files ending in ".lpcm"
 * through the module's byte-stream handler, CLSID_LpcmByteStreamHandler. Its media source reads the
 * stream with, in this order: the format in the property store handed to the source resolver
 * (PKEY_LpcmStreamFormat: the 18-byte WAVEFORMATEX as VT_BLOB, or { rate, bits, channels } as
 * VT_VECTOR | VT_UI4; an invalid one fails the creation with MF_E_INVALIDMEDIATYPE), else the
 * per-user default (HKEY_CURRENT_USER\Software\Velmora\LPCM Parser, REG_BINARY "DefaultFormat":
 * the 26-byte record below; an invalid one fails the creation with its code), else 44100 Hz,
 * 16 bit, stereo. It delivers MFAudioFormat_PCM: 16-bit samples little-endian, 8-bit samples
 * exactly as they are (no pair swap: that stays the filter's, for those who rely on it); a
 * sample's time is where its bytes begin and its duration where they end, in 100 ns units.
 *
 * The filter also answers IPersistStream: Save writes its format as a 26-byte record ("VLPF",
 * version 1, the WAVEFORMATEX; every value little-endian) and Load takes one back under the
 * rules of SetFormat.
 */
#ifndef VELMORA_LPCM_H
#define VELMORA_LPCM_H

#include <objbase.h>
#include <mmreg.h>

#include "velmora_pcm_format.h"

/* {438605F1-1312-4999-AFE1-739760C78EFA} */
DEFINE_GUID(CLSID_PcmStreamFilter, 0x438605F1, 0x1312, 0x4999, 0xAF, 0xE1, 0x73, 0x97, 0x60, 0xC7, 0x8E, 0xFA);
/* {31A42FB9-3A18-4813-8DFC-5D0551C8E4F4} */
DEFINE_GUID(CLSID_PcmFormatPage, 0x31A42FB9, 0x3A18, 0x4813, 0x8D, 0xFC, 0x5D, 0x05, 0x51, 0xC8, 0xE4, 0xF4);
/* {1160EE86-C211-450A-A290-F8E19B0DCB74} */
DEFINE_GUID(IID_IPcmFormatSettings, 0x1160EE86, 0xC211, 0x450A, 0xA2, 0x90, 0xF8, 0xE1, 0x9B, 0x0D, 0xCB, 0x74);
/* {94A5BFC2-B46A-4D39-8BFE-4A63BBEADD4D} */
DEFINE_GUID(MEDIASUBTYPE_LpcmStream, 0x94A5BFC2, 0xB46A, 0x4D39, 0x8B, 0xFE, 0x4A, 0x63, 0xBB, 0xEA, 0xDD, 0x4D);

/* {4CB6D4D6-9331-4EF5-8DF3-A0C2EB891DF9} */
DEFINE_GUID(CLSID_LpcmByteStreamHandler, 0x4CB6D4D6, 0x9331, 0x4EF5, 0x8D, 0xF3, 0xA0, 0xC2, 0xEB, 0x89, 0x1D, 0xF9);
/* {E0EAA760-FB93-45AA-83ED-B43F19199E52}: the property set of PKEY_LpcmStreamFormat */
DEFINE_GUID(FMTID_LpcmStreamFormat, 0xE0EAA760, 0xFB93, 0x45AA, 0x83, 0xED, 0xB4, 0x3F, 0x19, 0x19, 0x9E, 0x52);
#define PID_LpcmStreamFormat 2
#ifdef DEFINE_PROPERTYKEY
DEFINE_PROPERTYKEY(PKEY_LpcmStreamFormat, 0xE0EAA760, 0xFB93, 0x45AA, 0x83, 0xED, 0xB4, 0x3F, 0x19, 0x19, 0x9E, 0x52,
                   PID_LpcmStreamFormat);
#endif

#if defined(__cplusplus) && !defined(CINTERFACE)

#ifdef MIDL_INTERFACE
MIDL_INTERFACE("1160EE86-C211-450A-A290-F8E19B0DCB74")
#else
struct
#endif
IPcmFormatSettings : public IUnknown {
 public:
  virtual HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format) = 0;
};
#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IPcmFormatSettings, 0x1160EE86, 0xC211, 0x450A, 0xA2, 0x90, 0xF8, 0xE1, 0x9B, 0x0D, 0xCB, 0x74)
#endif

#else /* C */

typedef struct IPcmFormatSettings IPcmFormatSettings;
typedef struct IPcmFormatSettingsVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(IPcmFormatSettings* self, REFIID iid, void** object);
  ULONG(STDMETHODCALLTYPE* AddRef)(IPcmFormatSettings* self);
  ULONG(STDMETHODCALLTYPE* Release)(IPcmFormatSettings* self);
  HRESULT(STDMETHODCALLTYPE* SetFormat)(IPcmFormatSettings* self, const WAVEFORMATEX* format);
  HRESULT(STDMETHODCALLTYPE* GetFormat)(IPcmFormatSettings* self, WAVEFORMATEX* format);
} IPcmFormatSettingsVtbl;
struct IPcmFormatSettings {
  const IPcmFormatSettingsVtbl* lpVtbl;
};

#ifdef COBJMACROS
#define IPcmFormatSettings_QueryInterface(self, iid, object) ((self)->lpVtbl->QueryInterface(self, iid, object))
#define IPcmFormatSettings_AddRef(self) ((self)->lpVtbl->AddRef(self))
#define IPcmFormatSettings_Release(self) ((self)->lpVtbl->Release(self))
#define IPcmFormatSettings_SetFormat(self, format) ((self)->lpVtbl->SetFormat(self, format))
#define IPcmFormatSettings_GetFormat(self, format) ((self)->lpVtbl->GetFormat(self, format))
#endif

#endif /* C */

#endif /* VELMORA_LPCM_H */
