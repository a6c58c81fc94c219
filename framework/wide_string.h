// The few operations the framework needs on terminated wide strings.
#pragma once

#include <cstddef>

#include "platform/platform_types.h"

// Characters before the terminator; 0 for null.
size_t WideLength(const WCHAR* text);

// A heap copy with its terminator, freed with delete[]; null for a null text or when the copy
// cannot be allocated.
WCHAR* NewWideCopy(const WCHAR* text);

// A task-memory copy with its terminator, for a COM caller to free; null when it cannot be allocated.
WCHAR* NewTaskWideCopy(const WCHAR* text);

// Copies at most capacity - 1 characters and a terminator into a fixed buffer (empty for null).
void CopyWideTruncated(WCHAR* destination, size_t capacity, const WCHAR* text);

// Exact comparison of the 16-bit values, case-sensitive; a null text equals nothing.
bool WideEquals(const WCHAR* a, const WCHAR* b);
