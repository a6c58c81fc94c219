// The functions of the platform's Media Foundation library (mfplat.dll) that the module's media
// source calls. They are never imported: a system without Media Foundation must still load the
// module and run its filter, so the source finds them at run time (BindMediaFoundation) and fails
// its creation cleanly when they are absent. The hosted build's library finds no mfplat.dll, and
// its tests hand the source a table of fakes instead.
#pragma once

#include "media_foundation_interfaces.h"

struct MediaFoundationFunctions {
  HRESULT(WINAPI* CreateEventQueue)(IMFMediaEventQueue** queue);
  HRESULT(WINAPI* CreateMediaType)(IMFMediaType** type);
  HRESULT(WINAPI* CreateStreamDescriptor)(DWORD identifier, DWORD typeCount, IMFMediaType** types,
                                          IMFStreamDescriptor** descriptor);
  HRESULT(WINAPI* CreatePresentationDescriptor)(DWORD streamCount, IMFStreamDescriptor** streams,
                                                IMFPresentationDescriptor** descriptor);
  HRESULT(WINAPI* CreateSample)(IMFSample** sample);
  HRESULT(WINAPI* CreateMemoryBuffer)(DWORD maxLength, IMFMediaBuffer** buffer);
  HRESULT(WINAPI* CreateAsyncResult)(IUnknown* object, IMFAsyncCallback* callback, IUnknown* state,
                                     IMFAsyncResult** result);
  HRESULT(WINAPI* InvokeCallback)(IMFAsyncResult* result);
  HRESULT(WINAPI* AllocateWorkQueue)(DWORD* queue);
  HRESULT(WINAPI* UnlockWorkQueue)(DWORD queue);
  HRESULT(WINAPI* PutWorkItem)(DWORD queue, IMFAsyncCallback* callback, IUnknown* state);
};

// The exports' names in mfplat.dll, in the order of the table's members.
inline constexpr const char* kMediaFoundationExportNames[] = {
    "MFCreateEventQueue",   "MFCreateMediaType",   "MFCreateStreamDescriptor", "MFCreatePresentationDescriptor",
    "MFCreateSample",       "MFCreateMemoryBuffer", "MFCreateAsyncResult",     "MFInvokeCallback",
    "MFAllocateWorkQueue",  "MFUnlockWorkQueue",    "MFPutWorkItem"};
static_assert(sizeof(kMediaFoundationExportNames) / sizeof(kMediaFoundationExportNames[0]) * sizeof(void*) ==
                  sizeof(MediaFoundationFunctions),
              "one export name for every function of the table");
