// The owner of one block of COM task memory (CoTaskMemAlloc), freed with CoTaskMemFree. It
// allocates nothing itself: the caller allocates where it stands, so that every allocation point
// stays a call site of its own, and hands the block over.
//
// Only for blocks that own nothing further: a media type record holds a format block and a
// reference and is freed with DeleteTypeRecord instead.
#pragma once

#include "framework/unique_any.h"
#include "platform/com.h"

template <class T>
using TaskMemory = UniqueAny<T*, &CoTaskMemFree>;
