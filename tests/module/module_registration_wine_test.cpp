// Registration of a class table against Wine's real registry and filter mapper. The table names
// test-only classes and a test-only input subtype, so nothing a graph builds can pick it up, and
// every test takes its registration away again.
#include <gtest/gtest.h>

#include <string>

#include "framework/filter_setup_data.h"
#include "module/module_registration.h"
#include "module/server_registration.h"
#include "platform/dshow.h"
#include "platform/kernel.h"
#include "tests/support/registry_tree.h"
#include "tests/support/server_table_value.h"

namespace {

// {7E4A2C51-93D0-4F1B-B2E6-5C0D8A4F1E23}
constexpr CLSID kFilterClass = {0x7E4A2C51, 0x93D0, 0x4F1B, {0xB2, 0xE6, 0x5C, 0x0D, 0x8A, 0x4F, 0x1E, 0x23}};
// {2B9F6E08-4C1A-47D5-8E3B-91A7C2D0F654}
constexpr CLSID kPageClass = {0x2B9F6E08, 0x4C1A, 0x47D5, {0x8E, 0x3B, 0x91, 0xA7, 0xC2, 0xD0, 0xF6, 0x54}};
// {C3D18B7A-6E25-4A90-9F4C-0B8E7D12A3F5}
constexpr GUID kStreamSubtype = {0xC3D18B7A, 0x6E25, 0x4A90, {0x9F, 0x4C, 0x0B, 0x8E, 0x7D, 0x12, 0xA3, 0xF5}};

const std::string kFilterKey = "CLSID\\{7E4A2C51-93D0-4F1B-B2E6-5C0D8A4F1E23}";
const std::string kPageKey = "CLSID\\{2B9F6E08-4C1A-47D5-8E3B-91A7C2D0F654}";

// The parser filter's shape under test identifiers.
const REGPINTYPES kInputTypes[] = {{&GUID_NULL, &kStreamSubtype}};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
const REGFILTERPINS kPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, u"Output", 1, kInputTypes},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, u"Input", 1, kOutputTypes},
};
const FilterSetupData kSetup = {&kFilterClass, u"Velmora Registration Test Filter", MERIT_NORMAL, 2, kPins};
// The test program stands in for the module: its own file is what gets registered.
const fakes::ServerTableValue kTable(nullptr, {{u"Velmora Registration Test Class", &kFilterClass, &kSetup},
                                               {u"Velmora Registration Test Page", &kPageClass, nullptr}});

std::string ProgramPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, length);
}

std::string ServerKey(const std::string& classKey) {
  return "[" + classKey + "\\InprocServer32]\n@=\"" + ProgramPath() + "\"\n\"ThreadingModel\"=\"Both\"\n";
}

// The names the mapper lists for an input of the test subtype at `merit` or better.
std::u16string MatchingFilterNames(DWORD merit) {
  IFilterMapper* mapper = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                              reinterpret_cast<void**>(&mapper)))) {
    return u"(no mapper)";
  }
  std::u16string names;
  IEnumRegFilters* filters = nullptr;
  if (SUCCEEDED(mapper->EnumMatchingFilters(&filters, merit, TRUE, GUID_NULL, kStreamSubtype, FALSE, FALSE, GUID_NULL,
                                            GUID_NULL)) &&
      filters != nullptr) {
    REGFILTER* found = nullptr;
    ULONG fetched = 0;
    while (filters->Next(1, &found, &fetched) == S_OK && fetched == 1) {
      if (found->Clsid == kFilterClass) names += std::u16string(found->Name) + u";";
      CoTaskMemFree(found);
    }
    filters->Release();
  }
  mapper->Release();
  return names;
}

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
    RemoveServerKey(kFilterClass);
    RemoveServerKey(kPageClass);
  }
};

TEST_F(ModuleRegistrationWineTest, RegistersTheClassesAndTheFilterAndTakesThemAwayAgain) {
  ASSERT_EQ(RegisterModule(kTable, TRUE), S_OK);
  // The mapper may file its own data below the filter's class key; the server key is ours alone.
  const std::string filterKeys = fakes::RegistryTree(HKEY_CLASSES_ROOT, kFilterKey);
  EXPECT_EQ(filterKeys.rfind("[" + kFilterKey + "]\n@=\"Velmora Registration Test Class\"\n", 0), 0u) << filterKeys;
  EXPECT_EQ(fakes::RegistryTree(HKEY_CLASSES_ROOT, kFilterKey + "\\InprocServer32"), ServerKey(kFilterKey));
  EXPECT_EQ(fakes::RegistryTree(HKEY_CLASSES_ROOT, kPageKey),
            "[" + kPageKey + "]\n@=\"Velmora Registration Test Page\"\n" + ServerKey(kPageKey));
  EXPECT_EQ(MatchingFilterNames(MERIT_NORMAL), u"Velmora Registration Test Filter;");
  EXPECT_EQ(MatchingFilterNames(MERIT_NORMAL + 1), u"") << "registered above its merit";

  // Registering again replaces the filter rather than adding a second one.
  ASSERT_EQ(RegisterModule(kTable, TRUE), S_OK);
  EXPECT_EQ(MatchingFilterNames(MERIT_NORMAL), u"Velmora Registration Test Filter;");

  ASSERT_EQ(RegisterModule(kTable, FALSE), S_OK);
  EXPECT_EQ(fakes::RegistryTree(HKEY_CLASSES_ROOT, kFilterKey) + fakes::RegistryTree(HKEY_CLASSES_ROOT, kPageKey), "");
  EXPECT_EQ(MatchingFilterNames(0), u"");
}

TEST_F(ModuleRegistrationWineTest, UnregisteringWhatWasNeverRegisteredSucceeds) {
  EXPECT_EQ(RegisterModule(kTable, FALSE), S_OK);
  EXPECT_EQ(fakes::RegistryTree(HKEY_CLASSES_ROOT, kFilterKey), "");
}

}  // namespace
