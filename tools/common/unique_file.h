// The owner of a file handle of the tools: the module's owner of one resource, closed with
// CloseHandle. CreateFileW answers INVALID_HANDLE_VALUE, not null, for a file it could not open;
// OwnFile turns that into the owner's empty value, so that `if (!file)` asks whether it opened.
#pragma once

#include <windows.h>

#include "framework/unique_any.h"

using UniqueFile = UniqueAny<HANDLE, &CloseHandle>;

inline UniqueFile OwnFile(HANDLE file) { return UniqueFile(file == INVALID_HANDLE_VALUE ? nullptr : file); }
