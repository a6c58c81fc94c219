// Registration of a class table against Wine's real registry and filter mapper. The table names
// test-only classes and a test-only input subtype, so nothing a graph builds can pick it up, and
// the test takes its registration away again. Registering twice and unregistering what was never
// registered are rows of the registration level table (registration_repeat_test).
#include <gtest/gtest.h>

#include <string>

#include "framework/filter_setup_data.h"
#include "module/module_registration.h"
#include "module/server_registration.h"
#include "platform/com.h"
#include "tests/module/test_class_table.h"
#include "tests/support/registry_tree.h"

namespace {

using regtest::ServerKeyTree;

// {7E4A2C51-93D0-4F1B-B2E6-5C0D8A4F1E23}, {2B9F6E08-4C1A-47D5-8E3B-91A7C2D0F654} and the subtype
// {C3D18B7A-6E25-4A90-9F4C-0B8E7D12A3F5}.
const regtest::TestClassTable kClasses({0x7E4A2C51, 0x93D0, 0x4F1B, {0xB2, 0xE6, 0x5C, 0x0D, 0x8A, 0x4F, 0x1E, 0x23}},
                                       {0x2B9F6E08, 0x4C1A, 0x47D5, {0x8E, 0x3B, 0x91, 0xA7, 0xC2, 0xD0, 0xF6, 0x54}},
                                       {0xC3D18B7A, 0x6E25, 0x4A90, {0x9F, 0x4C, 0x0B, 0x8E, 0x7D, 0x12, 0xA3, 0xF5}});
const ServerTable& kTable = kClasses.Table();
const std::string& kFilterKey = kClasses.FilterKey();
const std::string& kPageKey = kClasses.PageKey();

std::u16string MatchingFilterNames(DWORD merit) { return kClasses.MatchingFilterNames(merit); }

class ModuleRegistrationWineTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    Clean();
  }
  void TearDown() override {
    Clean();
    EXPECT_EQ(fakes::RegistryTree(HKEY_CLASSES_ROOT, kFilterKey) + fakes::RegistryTree(HKEY_CLASSES_ROOT, kPageKey), "");
    CoUninitialize();
  }
  static void Clean() {
    RegisterModule(kTable, FALSE);
    RemoveServerKey(kClasses.FilterClass());
    RemoveServerKey(kClasses.PageClass());
  }
};

TEST_F(ModuleRegistrationWineTest, RegistersTheClassesAndTheFilterAndTakesThemAwayAgain) {
  ASSERT_EQ(RegisterModule(kTable, TRUE), S_OK);
  // The mapper may file its own data below the filter's class key; the server key is ours alone.
  const std::string filterKeys = fakes::RegistryTree(HKEY_CLASSES_ROOT, kFilterKey);
  EXPECT_EQ(filterKeys.rfind("[" + kFilterKey + "]\n@=\"Velmora Registration Test Class\"\n", 0), 0u) << filterKeys;
  EXPECT_EQ(fakes::RegistryTree(HKEY_CLASSES_ROOT, kFilterKey + "\\InprocServer32"), ServerKeyTree(kFilterKey));
  EXPECT_EQ(fakes::RegistryTree(HKEY_CLASSES_ROOT, kPageKey),
            "[" + kPageKey + "]\n@=\"Velmora Registration Test Page\"\n" + ServerKeyTree(kPageKey));
  EXPECT_EQ(MatchingFilterNames(MERIT_NORMAL), u"Velmora Registration Test Filter;");
  EXPECT_EQ(MatchingFilterNames(MERIT_NORMAL + 1), u"") << "registered above its merit";

  ASSERT_EQ(RegisterModule(kTable, FALSE), S_OK);
  EXPECT_EQ(fakes::RegistryTree(HKEY_CLASSES_ROOT, kFilterKey) + fakes::RegistryTree(HKEY_CLASSES_ROOT, kPageKey), "");
  EXPECT_EQ(MatchingFilterNames(0), u"");
}

}  // namespace
