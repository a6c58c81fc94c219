// The handler's Media Foundation entry, against the hosted registry natively and Wine's real one
// (in the test program's own view: the 32-bit program's entry lands in the 32-bit view). The
// extension is a test-only one, so no host picks the entry up.
#include <gtest/gtest.h>

#include <string>

#include "module/byte_stream_handler_registration.h"
#include "platform/registry.h"
#include "tests/support/registry_tree.h"

namespace {

constexpr const char* kExtension = ".velmoratest";
// {5A1E9C37-0D44-4B2A-9E61-7C3F2B8D4E10}
constexpr CLSID kHandler = {0x5A1E9C37, 0x0D44, 0x4B2A, {0x9E, 0x61, 0x7C, 0x3F, 0x2B, 0x8D, 0x4E, 0x10}};
const std::string kKey = std::string(kByteStreamHandlersKey) + "\\" + kExtension;
const std::string kOurs = "\"{5A1E9C37-0D44-4B2A-9E61-7C3F2B8D4E10}\"=\"Test Handler\"\n";
const std::string kOthers = "\"{00000000-1111-2222-3333-444444444444}\"=\"Another Handler\"\n";

class ByteStreamHandlerRegistrationTest : public testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey.c_str());
  }
};

TEST_F(ByteStreamHandlerRegistrationTest, WritesOurValueAndRemovesOnlyIt) {
  ASSERT_EQ(S_OK, UpdateByteStreamHandler(kExtension, kHandler, "Test Handler", TRUE));
  EXPECT_EQ("[" + kKey + "]\n" + kOurs, fakes::RegistryTree(HKEY_LOCAL_MACHINE, kKey));

  // Another handler of the extension shares the key; unregistering leaves it and the key.
  ASSERT_EQ(ERROR_SUCCESS, fakes::WriteRegistryString(HKEY_LOCAL_MACHINE, kKey,
                                                      "{00000000-1111-2222-3333-444444444444}", "Another Handler"));
  ASSERT_EQ(S_OK, UpdateByteStreamHandler(kExtension, kHandler, "Test Handler", FALSE));
  EXPECT_EQ("[" + kKey + "]\n" + kOthers, fakes::RegistryTree(HKEY_LOCAL_MACHINE, kKey));

  // Nothing of ours left to remove, and no key at all: both are done, not failures.
  EXPECT_EQ(S_OK, UpdateByteStreamHandler(kExtension, kHandler, "Test Handler", FALSE));
  Clean();
  EXPECT_EQ(S_OK, UpdateByteStreamHandler(kExtension, kHandler, "Test Handler", FALSE));
  EXPECT_EQ("", fakes::RegistryTree(HKEY_LOCAL_MACHINE, kKey));
}

#if PLATFORM_IS_WIN32
// The entry is written in the program's own view: a 32-bit program's under Wow6432Node, where the
// 32-bit resolver looks, and a 64-bit program's in the 64-bit view, where the 64-bit one does.
TEST_F(ByteStreamHandlerRegistrationTest, LandsInTheProgramsOwnView) {
  ASSERT_EQ(S_OK, UpdateByteStreamHandler(kExtension, kHandler, "Test Handler", TRUE));
  const std::string name = "{5A1E9C37-0D44-4B2A-9E61-7C3F2B8D4E10}";
  const bool is32 = sizeof(void*) == 4;
  const REGSAM views[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
  for (REGSAM view : views) {
    HKEY key = nullptr;
    const bool found = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, KEY_QUERY_VALUE | view, &key) == ERROR_SUCCESS &&
                       RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    if (key != nullptr) RegCloseKey(key);
    const bool ownView = (view == KEY_WOW64_32KEY) == is32;
    EXPECT_EQ(ownView, found) << (view == KEY_WOW64_32KEY ? "32-bit view" : "64-bit view");
  }
}
#endif

}  // namespace
