// Comparison of delivered byte streams that says where they part: a failure names the first frame
// and byte that differ (or where the shorter one ends) instead of printing whole megabytes. It
// depends on nothing of the platform, so the native tests and the black-box tests in Wine share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace fakes {

// Success when `actual` equals `expected`. `frameBytes` is the block of the stream's format (4 for
// the default 16-bit stereo); the failure counts frames in it. Use as EXPECT_TRUE(SameBytes(...)).
testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                                   size_t frameBytes = 4);

}  // namespace fakes
