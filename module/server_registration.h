// The module's COM server keys under HKEY_CLASSES_ROOT. For every class of the class table:
//   CLSID\{class}                   default value: the class name
//   CLSID\{class}\InprocServer32    default value: the module path; "ThreadingModel": "Both"
// All values are REG_SZ, written through the ANSI registry functions after converting the wide
// strings with the process's ANSI code page. Every string handed to the registry fits a buffer of
// MAX_PATH bytes; one that does not is a failure, never a truncated value.
#pragma once

#include "platform/com.h"
#include "platform/registry.h"
#include "module/server_table.h"

constexpr LPCWSTR kServerKeyName = u"InprocServer32";
constexpr LPCWSTR kThreadingModelBoth = u"Both";

// The full file path of `module`, widened. A zero answer of GetModuleFileNameA gives 0x80070000 |
// GetLastError(); a path that does not fit MAX_PATH characters gives
// HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) rather than a truncated path.
HRESULT ReadModulePath(HMODULE module, WCHAR (&path)[MAX_PATH]);

// Creates or opens CLSID\{classId} with `name` as its default value and below it the server key
// with the module path as its default value and "ThreadingModel" set to `threadingModel`. The
// first failing registry call ends it with HRESULT_FROM_WIN32 of its error; whatever was written
// before stays.
HRESULT WriteServerKey(CLSID classId, LPCWSTR name, LPCWSTR modulePath, LPCWSTR threadingModel,
                       LPCWSTR serverKeyName);

// Deletes the whole CLSID\{classId} tree, as DeleteKeyTree does: S_OK once it is gone, also for a
// class that is not registered; a key that stays gives the registry's error.
HRESULT RemoveServerKey(CLSID classId);

// Deletes `name` below `parent` with all its subkeys. An empty name gives E_FAIL and deletes
// nothing; a key that does not exist gives S_OK (there is nothing to delete). A subkey that cannot
// be removed is left in place with its parents, and the rest is still removed; the answer is then
// HRESULT_FROM_WIN32 of the registry's error for the key that stayed, as it is for a key that
// cannot be opened or deleted.
HRESULT DeleteKeyTree(HKEY parent, LPCSTR name);

// Writes (registering) or removes each row's server keys in table order and stops after the first
// failure; the result is that of the last row handled.
HRESULT UpdateServerKeys(const ServerTable& table, LPCWSTR modulePath, BOOL registering);
