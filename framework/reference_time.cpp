/*
 * Tests for NaN and both limits before the cast, whose result is undefined outside the int64_t
 * range.
 */
#include "framework/reference_time.h"

#include <cmath>
#include <limits>

int64_t TruncateToInt64(double value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(value)) return 0;
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}
