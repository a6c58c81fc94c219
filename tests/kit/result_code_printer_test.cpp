// What a failed comparison prints for each operand: result codes by name, every other integer as
// GoogleTest prints it.
#include <gtest/gtest.h>

#include "platform/dshow_types.h"
#include "platform/stream.h"

namespace {
struct Printed {
  int value;
  const char* text;
};

const Printed printed[] = {
    {VFW_E_NOT_CONNECTED, "0x80040209 (VFW_E_NOT_CONNECTED)"},
    {E_POINTER, "0x80004003 (E_POINTER)"},
    {STG_E_MEDIUMFULL, "0x80030070 (STG_E_MEDIUMFULL)"},
    {VFW_S_NO_MORE_ITEMS, "0x00040103 (VFW_S_NO_MORE_ITEMS)"},
    {HRESULT_FROM_WIN32(5), "0x80070005 (Win32 error 5)"},
    {static_cast<int>(0x80041234u), "0x80041234 (-2147216844)"},
    // Counts, sample values and S_OK/S_FALSE print as themselves.
    {0, "0"},
    {1, "1"},
    {-1, "-1"},
    {-8388608, "-8388608"},
    {123456, "123456"},
};
}  // namespace

TEST(ResultCodePrinter, NamesResultCodesAndLeavesOtherIntegersAsTheyWere) {
  for (const Printed& p : printed) {
    EXPECT_EQ(p.text, testing::internal::FormatForComparisonFailureMessage(p.value, 0)) << p.value;
  }
}
