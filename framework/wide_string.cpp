/*
 * Measures, copies and compares wide strings by scanning to the terminator; both allocating copies
 * size their block from WideLength plus one.
 */
#include "framework/wide_string.h"

#include <cstring>

#include "platform/com.h"
#include "platform/heap.h"

size_t WideLength(const WCHAR* text) {
  if (text == nullptr) return 0;
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

WCHAR* NewWideCopy(const WCHAR* text) {
  if (text == nullptr) return nullptr;
  const size_t count = WideLength(text) + 1;
  WCHAR* copy = NewArray<WCHAR>(count);
  if (copy != nullptr) std::memcpy(copy, text, count * sizeof(WCHAR));
  return copy;
}

WCHAR* NewTaskWideCopy(const WCHAR* text) {
  static const WCHAR empty[] = {0};
  // A null text becomes an empty string, so a null result means only a failed allocation.
  if (text == nullptr) text = empty;
  const size_t bytes = (WideLength(text) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

void CopyWideTruncated(WCHAR* destination, size_t capacity, const WCHAR* text) {
  if (capacity == 0) return;
  size_t length = WideLength(text);
  // Leaves room for the terminator: five characters into a capacity of 4 copy three and put the
  // zero at index 3.
  if (length > capacity - 1) length = capacity - 1;
  if (length != 0) std::memcpy(destination, text, length * sizeof(WCHAR));
  destination[length] = 0;
}

bool WideEquals(const WCHAR* a, const WCHAR* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  // Equal only if both ended together: "ab" against "abc" stops at 0 against 'c' and gives false.
  return *a == *b;
}
