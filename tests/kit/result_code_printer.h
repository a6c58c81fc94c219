// Included ahead of every C++ source of the tests (tests/CMakeLists.txt): a failed comparison of
// result codes prints "0x80040209 (VFW_E_NOT_CONNECTED)" where GoogleTest would print
// -2147220983. Only values that read as result codes change (a code the platform layer names, or
// one with the failure bit and a facility); every other integer prints as before. It needs neither
// the platform layer nor the SDK's headers, so it serves the unit tests and the SDK clients alike.
#pragma once

#include <string>

namespace velmora_test {
// The text of an integer operand of a failed comparison (result_code_printer.cpp).
std::string ComparedIntegerText(long long value);
}  // namespace velmora_test

// GoogleTest formats each operand of a failed EXPECT_EQ, ASSERT_NE and the like through this
// template; its specialisations for the types a result code has are declared before any use.
namespace testing {
namespace internal {
template <typename ToPrint, typename OtherOperand>
class FormatForComparison;

#define VELMORA_FORMAT_RESULT_CODES(Value, Other)                                               \
  template <>                                                                                  \
  class FormatForComparison<Value, Other> {                                                    \
   public:                                                                                     \
    static ::std::string Format(const Value& value) { return ::velmora_test::ComparedIntegerText(value); } \
  }
VELMORA_FORMAT_RESULT_CODES(int, int);
#if defined(_WIN32)
// The SDK's HRESULT is a long, 32 bits on Windows.
VELMORA_FORMAT_RESULT_CODES(long, long);
VELMORA_FORMAT_RESULT_CODES(long, int);
VELMORA_FORMAT_RESULT_CODES(int, long);
#endif
#undef VELMORA_FORMAT_RESULT_CODES
}  // namespace internal
}  // namespace testing
