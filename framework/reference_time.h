// Arithmetic on stream times (100 ns units) that never overflows. Positions and rates reach the
// filter unchecked, so a wild value wraps or saturates where a plain operation would be undefined.
#pragma once

#include "platform/platform_types.h"

// Two's-complement sum and difference, wrapping as the platform's 64-bit arithmetic does.
constexpr REFERENCE_TIME WrappingSum(REFERENCE_TIME a, REFERENCE_TIME b) {
  return static_cast<REFERENCE_TIME>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
constexpr REFERENCE_TIME WrappingDifference(REFERENCE_TIME a, REFERENCE_TIME b) {
  return static_cast<REFERENCE_TIME>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Truncation toward zero into 64 bits; values outside the range saturate and NaN gives 0, so
// wild positions or rates never overflow the conversion.
int64_t TruncateToInt64(double value);
