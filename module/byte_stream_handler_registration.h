// The Media Foundation entry of a byte-stream handler: below
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows Media Foundation\ByteStreamHandlers\<extension>
// a REG_SZ value named by the handler's class ("{xxxxxxxx-...}"), the handler's name as its data.
// Written in the module's own view of the registry, so a 32-bit module registers for 32-bit hosts.
// The key is shared with every other handler of the extension: unregistering removes only our
// value and leaves the key and the others' values in place.
#pragma once

#include "platform/com.h"

constexpr const char* kByteStreamHandlersKey = "SOFTWARE\\Microsoft\\Windows Media Foundation\\ByteStreamHandlers";

// Registering writes the value (creating the key); unregistering deletes it, S_OK also when it
// was not there. A registry failure answers HRESULT_FROM_WIN32 of its error.
HRESULT UpdateByteStreamHandler(LPCSTR extension, REFCLSID handler, LPCSTR name, BOOL registering);
