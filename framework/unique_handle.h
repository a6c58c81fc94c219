// The owner of one kernel handle of the module: an event from CreateEventA or a thread from
// CreateThread, closed with CloseHandle. Both functions answer null for a handle they could not
// make, so null is the only empty value (these are not file handles).
#pragma once

#include "framework/unique_any.h"
#include "platform/kernel.h"

using UniqueHandle = UniqueAny<HANDLE, &CloseHandle>;
