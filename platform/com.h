// COM essentials: IUnknown, IClassFactory, the COM library functions the module calls, and the
// well-known interface identifiers.
#pragma once

#include "guid.h"

// These three slots open the vtable of each interface derived from this one, so a derived
// interface's own methods start at slot 3. There is no virtual destructor, because it would add
// slots that COM callers do not expect; an object ends through its last Release.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
  // `outer` is null unless the new object is to be aggregated; an aggregated object may be asked
  // for IID_IUnknown only.
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;
};

struct IPersist : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) = 0;
};

constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;

// CoInitializeEx on a thread that is already in the other kind of apartment.
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

PLATFORM_IMPORT HRESULT WINAPI CoInitialize(void* reserved);
// Each successful call, S_FALSE included, needs its own CoUninitialize on the same thread; a
// failed one such as RPC_E_CHANGED_MODE must have none.
PLATFORM_IMPORT HRESULT WINAPI CoInitializeEx(void* reserved, DWORD flags);
PLATFORM_IMPORT void WINAPI CoUninitialize();
PLATFORM_IMPORT HRESULT WINAPI CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context,
                                               REFIID iid, void** object);
PLATFORM_IMPORT void WINAPI CoFreeUnusedLibraries();
// Memory that changes owner across an interface comes from here, so that either side can free it
// with CoTaskMemFree.
PLATFORM_IMPORT void* WINAPI CoTaskMemAlloc(size_t size);
PLATFORM_IMPORT void WINAPI CoTaskMemFree(void* block);
// `capacity` counts characters, not bytes: the braced text form takes 38 and the terminator 1, so
// 39 are needed. The result is 0 when the buffer is too small.
PLATFORM_IMPORT int WINAPI StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity);

// Signature of CoInitializeEx as found through GetProcAddress.
using CoInitializeExFunction = HRESULT(WINAPI*)(void* reserved, DWORD flags);
