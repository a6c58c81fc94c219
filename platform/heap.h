// The module's one allocation point for heap objects and buffers. Every `new` of the module goes
// through these helpers, so the hosted build can fail any chosen allocation for fault tests. They
// are always inlined: the hosted layer then sees each allocating call site as a code address of
// its own, and a fault walk can count the distinct allocation points it has failed.
#pragma once

#include <new>
#include <utility>

#include "platform_types.h"

// True when the next heap allocation may proceed. Always true on Windows; the hosted layer counts
// calls and can refuse one.
#if PLATFORM_IS_WIN32
inline bool HeapAllocationPermitted() { return true; }
#else
bool HeapAllocationPermitted();
#endif

#define PLATFORM_ALWAYS_INLINE inline __attribute__((always_inline))

template <class T, class... Args>
PLATFORM_ALWAYS_INLINE T* NewObject(Args&&... args) {
  if (!HeapAllocationPermitted()) return nullptr;
  return new (std::nothrow) T(std::forward<Args>(args)...);
}

template <class T>
PLATFORM_ALWAYS_INLINE T* NewArray(size_t count) {
  if (!HeapAllocationPermitted()) return nullptr;
  return new (std::nothrow) T[count];
}
