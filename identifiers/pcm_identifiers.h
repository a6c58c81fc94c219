// The module's own identifiers and its private settings interface, as the module's sources see
// them. include/velmora_lpcm.h publishes the same values for clients.
#pragma once

#include "platform/com.h"
#include "platform/wave_format.h"

// {438605F1-1312-4999-AFE1-739760C78EFA}
constexpr CLSID CLSID_PcmStreamFilter = {0x438605F1, 0x1312, 0x4999, {0xAF, 0xE1, 0x73, 0x97, 0x60, 0xC7, 0x8E, 0xFA}};
// {31A42FB9-3A18-4813-8DFC-5D0551C8E4F4}
constexpr CLSID CLSID_PcmFormatPage = {0x31A42FB9, 0x3A18, 0x4813, {0x8D, 0xFC, 0x5D, 0x05, 0x51, 0xC8, 0xE4, 0xF4}};
// {1160EE86-C211-450A-A290-F8E19B0DCB74}
constexpr IID IID_IPcmFormatSettings = {0x1160EE86, 0xC211, 0x450A, {0xA2, 0x90, 0xF8, 0xE1, 0x9B, 0x0D, 0xCB, 0x74}};
// {94A5BFC2-B46A-4D39-8BFE-4A63BBEADD4D}: the headerless big-endian stream the input pin takes.
constexpr GUID MEDIASUBTYPE_LpcmStream = {0x94A5BFC2, 0xB46A, 0x4D39, {0x8B, 0xFE, 0x4A, 0x63, 0xBB, 0xEA, 0xDD, 0x4D}};

// {4CB6D4D6-9331-4EF5-8DF3-A0C2EB891DF9}: the Media Foundation byte-stream handler of the same stream.
constexpr CLSID CLSID_LpcmByteStreamHandler = {0x4CB6D4D6, 0x9331, 0x4EF5, {0x8D, 0xF3, 0xA0, 0xC2, 0xEB, 0x89, 0x1D, 0xF9}};
// {E0EAA760-FB93-45AA-83ED-B43F19199E52}, property 2: the format a host hands the handler in its
// property store (a 18-byte WAVEFORMATEX as VT_BLOB, or rate, bits and channels as VT_VECTOR|VT_UI4).
constexpr GUID FMTID_LpcmStreamFormat = {0xE0EAA760, 0xFB93, 0x45AA, {0x83, 0xED, 0xB4, 0x3F, 0x19, 0x19, 0x9E, 0x52}};
constexpr DWORD PID_LpcmStreamFormat = 2;

// The filter's format record: SetFormat validates and installs an 18-byte WAVEFORMATEX (the filter
// must be stopped), GetFormat copies the current one out.
struct IPcmFormatSettings : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format) = 0;
};
