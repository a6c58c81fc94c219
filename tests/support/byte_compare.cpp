/*
 * Finds the first position where two byte vectors part and reports it as a gtest failure in frames
 * and bytes.
 */
#include "tests/support/byte_compare.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace fakes {

namespace {
std::string Hex(uint8_t value) {
  char text[5];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}
}  // namespace

testing::AssertionResult SameBytes(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                                   size_t frameBytes) {
  if (expected == actual) return testing::AssertionSuccess();
  const size_t common = std::min(expected.size(), actual.size());
  // The search stops at the common length, because mismatch would otherwise read past the end of a
  // shorter actual.
  const size_t at = static_cast<size_t>(
      std::mismatch(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(common), actual.begin()).first -
      expected.begin());
  // Byte 10 with 4-byte frames lies in frame 2; a frame size of 0 skips the division and counts
  // bytes.
  const size_t frame = frameBytes > 0 ? at / frameBytes : at;
  testing::AssertionResult failure = testing::AssertionFailure();
  if (at < common) {
    failure << "the bytes differ first at frame " << frame << " (byte " << at << "): expected " << Hex(expected[at])
            << ", got " << Hex(actual[at]);
  } else {
    // Reached when one stream is a prefix of the other, so their sizes must differ.
    failure << "the first " << at << " bytes agree, then the " << (actual.size() < expected.size() ? "actual" : "expected")
            << " bytes end (at frame " << frame << ")";
  }
  return failure << "; expected " << expected.size() << " bytes, got " << actual.size();
}

}  // namespace fakes
