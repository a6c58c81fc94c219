// The platform's Media Foundation functions, found at run time in mfplat.dll: the module imports
// nothing of it, so it loads and its filter runs on a system without it.
#pragma once

#include "platform/media_foundation.h"

// The bound table, or null when the system has no mfplat.dll or it lacks one of the functions.
// Looked up once; the library stays loaded for the life of the process.
const MediaFoundationFunctions* BoundMediaFoundation();

// What a creation that needs the table answers without it.
constexpr HRESULT kMediaFoundationAbsent = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
