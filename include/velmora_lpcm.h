/*
 * Velmora LPCM Parser: client header.
 *
 * Include after the platform SDK headers (<windows.h>, <dshow.h>). It gives the module's class
 * identifiers, the media subtype its input pin takes, and the private format settings interface.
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
 * The filter also answers IPersistStream: Save writes its format as a 26-byte record ("VLPF",
 * version 1, the WAVEFORMATEX; every value little-endian) and Load takes one back under the
 * rules of SetFormat.
 */
#ifndef VELMORA_LPCM_H
#define VELMORA_LPCM_H

#include <objbase.h>
#include <mmreg.h>

#include "velmora_pcm_format.h"

#define VELMORA_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  static const GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

/* {438605F1-1312-4999-AFE1-739760C78EFA} */
VELMORA_GUID(CLSID_PcmStreamFilter, 0x438605F1, 0x1312, 0x4999, 0xAF, 0xE1, 0x73, 0x97, 0x60, 0xC7, 0x8E, 0xFA);
/* {31A42FB9-3A18-4813-8DFC-5D0551C8E4F4} */
VELMORA_GUID(CLSID_PcmFormatPage, 0x31A42FB9, 0x3A18, 0x4813, 0x8D, 0xFC, 0x5D, 0x05, 0x51, 0xC8, 0xE4, 0xF4);
/* {1160EE86-C211-450A-A290-F8E19B0DCB74} */
VELMORA_GUID(IID_IPcmFormatSettings, 0x1160EE86, 0xC211, 0x450A, 0xA2, 0x90, 0xF8, 0xE1, 0x9B, 0x0D, 0xCB, 0x74);
/* {94A5BFC2-B46A-4D39-8BFE-4A63BBEADD4D} */
VELMORA_GUID(MEDIASUBTYPE_LpcmStream, 0x94A5BFC2, 0xB46A, 0x4D39, 0x8B, 0xFE, 0x4A, 0x63, 0xBB, 0xEA, 0xDD, 0x4D);

#undef VELMORA_GUID

#ifdef __cplusplus
struct IPcmFormatSettings : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format) = 0;
};
#else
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
#endif

#endif /* VELMORA_LPCM_H */
