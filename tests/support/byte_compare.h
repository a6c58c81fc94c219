// Comparison of delivered byte streams that says where they part: a failure names the first frame
// and byte that differ (or where the shorter one ends) instead of printing whole megabytes.
#pragma once

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform_types.h"

namespace fakes {

// Success when `actual` equals `expected`. `frameBytes` is the block of the stream's format (4 for
// the default 16-bit stereo); the failure counts frames in it. Use as EXPECT_TRUE(SameBytes(...)).
testing::AssertionResult SameBytes(const std::vector<BYTE>& expected, const std::vector<BYTE>& actual,
                                   size_t frameBytes = 4);

}  // namespace fakes
