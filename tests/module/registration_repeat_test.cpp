// Registration repeated at every level that writes it: the COM server key of one class, the
// server keys of a class table, the two filter mapper walks over the parser's setup record, the
// filter's own IAMovieSetup, and the module's whole registration (natively against the hosted
// registry and fake mappers, under Wine against the real registry and filter mapper). At each,
// registering twice succeeds and leaves exactly what registering once leaves, and unregistering
// what was never registered succeeds and leaves nothing. The mappers answer "not registered" for
// a filter they do not hold, as real ones do.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/filter_setup_data.h"
#include "identifiers/pcm_identifiers.h"
#include "module/module_registration.h"
#include "module/pcm_filter_setup_data.h"
#include "module/server_registration.h"
#include "platform/com.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/fake_filter_mapper.h"
#include "tests/support/fake_filter_mapper2.h"
#include "tests/support/registry_tree.h"
#include "tests/support/server_table_value.h"
#if PLATFORM_IS_WIN32
#include "tests/module/test_class_table.h"
#else
#include "platform/hosted/hosted_platform.h"
#include "tests/framework/test_filter_kit.h"
#endif

namespace {

using fakes::ComRef;
using fakes::RegistryTree;

// Test-only classes for the levels that write keys directly, of this program alone: under Wine the
// registry is shared with the other registration tests, which may run at the same time.
// {38A39307-4CF5-4147-81FF-A154698E34B0} and {1C6FBACF-FF43-4ED4-9528-6817E6663CFE}.
constexpr CLSID kFilterTestClass = {0x38A39307, 0x4CF5, 0x4147, {0x81, 0xFF, 0xA1, 0x54, 0x69, 0x8E, 0x34, 0xB0}};
constexpr CLSID kPageTestClass = {0x1C6FBACF, 0xFF43, 0x4ED4, {0x95, 0x28, 0x68, 0x17, 0xE6, 0x66, 0x3C, 0xFE}};
const std::string kFilterTestKey = "CLSID\\{38A39307-4CF5-4147-81FF-A154698E34B0}";
const std::string kPageTestKey = "CLSID\\{1C6FBACF-FF43-4ED4-9528-6817E6663CFE}";
constexpr LPCWSTR kModulePath = u"C:\\Velmora\\velmora_lpcm.ax";

std::string ServerKeys(const std::string& classKey, const std::string& name, const std::string& path) {
  return "[" + classKey + "]\n@=\"" + name + "\"\n[" + classKey + "\\InprocServer32]\n@=\"" + path +
         "\"\n\"ThreadingModel\"=\"Both\"\n";
}

// What the old mapper holds after the parser's record was walked into it.
// The parser's record as a mapper keeps it; both mapper generations keep the same record.
const std::string kParserInMapper =
    "{438605F1-1312-4999-AFE1-739760C78EFA} filter Velmora LPCM Parser, merit 0x00200000\n"
    "{438605F1-1312-4999-AFE1-739760C78EFA} pin Input, 0, 0, 0, 0, GUID_NULL, Output\n"
    "{438605F1-1312-4999-AFE1-739760C78EFA} type of Input: GUID_NULL, {94A5BFC2-B46A-4D39-8BFE-4A63BBEADD4D}\n"
    "{438605F1-1312-4999-AFE1-739760C78EFA} pin Output, 0, 1, 0, 0, GUID_NULL, Input\n"
    "{438605F1-1312-4999-AFE1-739760C78EFA} type of Output: MEDIATYPE_Audio, GUID_NULL\n";

// One level of registration: how it registers and unregisters, and what it leaves, as text.
class Level {
 public:
  virtual ~Level() = default;
  virtual HRESULT Update(BOOL registering) = 0;
  // What is registered now; empty when nothing is.
  virtual std::string Registered() = 0;
  // What one registration leaves.
  virtual std::string Expected() = 0;
};

// WriteServerKey and RemoveServerKey: the keys of one class.
class ServerKeyLevel final : public Level {
 public:
  // Under Wine the registry outlives the program: whatever an earlier run left goes first.
  ServerKeyLevel() { RemoveServerKey(kFilterTestClass); }
  ~ServerKeyLevel() override { RemoveServerKey(kFilterTestClass); }
  HRESULT Update(BOOL registering) override {
    return registering ? WriteServerKey(kFilterTestClass, u"Velmora LPCM Quorbell", kModulePath, kThreadingModelBoth,
                                        kServerKeyName)
                       : RemoveServerKey(kFilterTestClass);
  }
  std::string Registered() override { return RegistryTree(HKEY_CLASSES_ROOT, kFilterTestKey); }
  std::string Expected() override {
    return ServerKeys(kFilterTestKey, "Velmora LPCM Quorbell", "C:\\Velmora\\velmora_lpcm.ax");
  }
};

// UpdateServerKeys: the keys of every row of a class table.
class ServerTableLevel final : public Level {
 public:
  ServerTableLevel() { Clean(); }
  ~ServerTableLevel() override { Clean(); }
  HRESULT Update(BOOL registering) override { return UpdateServerKeys(table, kModulePath, registering); }
  std::string Registered() override {
    return RegistryTree(HKEY_CLASSES_ROOT, kFilterTestKey) + RegistryTree(HKEY_CLASSES_ROOT, kPageTestKey);
  }
  std::string Expected() override {
    return ServerKeys(kFilterTestKey, "Velmora LPCM Quorbell", "C:\\Velmora\\velmora_lpcm.ax") +
           ServerKeys(kPageTestKey, "LPCM Setting", "C:\\Velmora\\velmora_lpcm.ax");
  }

 private:
  static void Clean() {
    RemoveServerKey(kFilterTestClass);
    RemoveServerKey(kPageTestClass);
  }
  const fakes::ServerTableValue table{
      nullptr, {{u"Velmora LPCM Quorbell", &kFilterTestClass, nullptr}, {u"LPCM Setting", &kPageTestClass, nullptr}}};
};

// RegisterWithFilterMapper: the parser's record walked into the old mapper.
class MapperWalkLevel final : public Level {
 public:
  MapperWalkLevel() { mapper->KeepRegistrations(); }
  HRESULT Update(BOOL registering) override {
    return RegisterWithFilterMapper(&PcmStreamFilterSetupData, mapper.get(), registering);
  }
  std::string Registered() override { return mapper->Registrations(); }
  std::string Expected() override { return kParserInMapper; }

 private:
  ComRef<fakes::FakeFilterMapper> mapper{new fakes::FakeFilterMapper(fakes::NewLog())};
};

// RegisterWithFilterMapper2: the parser's record handed to the second generation mapper.
class Mapper2WalkLevel final : public Level {
 public:
  Mapper2WalkLevel() { mapper->KeepRegistrations(); }
  HRESULT Update(BOOL registering) override {
    return RegisterWithFilterMapper2(&PcmStreamFilterSetupData, mapper.get(), registering);
  }
  std::string Registered() override { return mapper->Registrations(); }
  std::string Expected() override { return kParserInMapper; }

 private:
  ComRef<fakes::FakeFilterMapper2> mapper{new fakes::FakeFilterMapper2(fakes::NewLog())};
};

#if !PLATFORM_IS_WIN32
// A filter's IAMovieSetup, which walks its setup record into the old mapper that the hosted COM
// library creates.
class FilterSetupLevel final : public Level {
 public:
  FilterSetupLevel() {
    mapper->KeepRegistrations();
    face = fwtest::TestFilter::Create(&filter);
    filter->setup = &PcmStreamFilterSetupData;
    fakes::FakeFilterMapper* served = mapper.get();
    hosted::RegisterClass(CLSID_FilterMapper,
                          [served](IUnknown*, REFIID iid, void** object) { return served->QueryInterface(iid, object); });
    EXPECT_EQ(S_OK, face->QueryInterface(IID_IAMovieSetup, setup.put_void()));
  }
  ~FilterSetupLevel() override { hosted::UnregisterClass(CLSID_FilterMapper); }
  HRESULT Update(BOOL registering) override { return registering ? setup->Register() : setup->Unregister(); }
  std::string Registered() override { return mapper->Registrations(); }
  std::string Expected() override { return kParserInMapper; }

 private:
  ComRef<fakes::FakeFilterMapper> mapper{new fakes::FakeFilterMapper(fakes::NewLog())};
  fwtest::TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face;
  ComRef<IAMovieSetup> setup;
};

// RegisterModule over the module's own rows: the server keys in the hosted registry and the filter
// in the second generation mapper, which the hosted COM library serves with the old one.
class ModuleLevel final : public Level {
 public:
  ModuleLevel() {
    hosted::SetModuleFileName("C:\\Program Files\\Velmora\\velmora_lpcm.ax");
    mapper2->KeepRegistrations();
    mapper->KeepRegistrations();
    fakes::FakeFilterMapper2* served2 = mapper2.get();
    fakes::FakeFilterMapper* served = mapper.get();
    hosted::RegisterClass(CLSID_FilterMapper2,
                          [served2](IUnknown*, REFIID iid, void** object) { return served2->QueryInterface(iid, object); });
    hosted::RegisterClass(CLSID_FilterMapper,
                          [served](IUnknown*, REFIID iid, void** object) { return served->QueryInterface(iid, object); });
  }
  ~ModuleLevel() override { hosted::ClearClassTable(); }
  HRESULT Update(BOOL registering) override { return RegisterModule(table, registering); }
  std::string Registered() override {
    return RegistryTree(HKEY_CLASSES_ROOT, kFilterKey) + RegistryTree(HKEY_CLASSES_ROOT, kPageKey) +
           mapper2->Registrations() + mapper->Registrations();
  }
  std::string Expected() override {
    const std::string path = "C:\\Program Files\\Velmora\\velmora_lpcm.ax";
    return ServerKeys(kFilterKey, "Velmora LPCM Quorbell", path) + ServerKeys(kPageKey, "LPCM Setting", path) +
           kParserInMapper;
  }

 private:
  const std::string kFilterKey = "CLSID\\{438605F1-1312-4999-AFE1-739760C78EFA}";
  const std::string kPageKey = "CLSID\\{31A42FB9-3A18-4813-8DFC-5D0551C8E4F4}";
  const fakes::ServerTableValue table{nullptr,
                                      {{u"Velmora LPCM Quorbell", &CLSID_PcmStreamFilter, &PcmStreamFilterSetupData},
                                       {u"LPCM Setting", &CLSID_PcmFormatPage, nullptr}}};
  ComRef<fakes::FakeFilterMapper2> mapper2{new fakes::FakeFilterMapper2(fakes::NewLog())};
  ComRef<fakes::FakeFilterMapper> mapper{new fakes::FakeFilterMapper(fakes::NewLog())};
};
#else
// RegisterModule over a table of test-only classes against Wine's registry and filter mapper. The
// mapper may file its own data below the filter's class key; what it lists is read through it.
class WineModuleLevel final : public Level {
 public:
  // {D697A907-3E5A-46DC-A527-7B3380E767F1}, {BCBB9041-0B83-48BB-BC8C-FAE3EC0CD7A6} and the subtype
  // {78CCB184-5A2E-4785-9C00-A6FC8D33FC9E}.
  const regtest::TestClassTable classes{
      {0xD697A907, 0x3E5A, 0x46DC, {0xA5, 0x27, 0x7B, 0x33, 0x80, 0xE7, 0x67, 0xF1}},
      {0xBCBB9041, 0x0B83, 0x48BB, {0xBC, 0x8C, 0xFA, 0xE3, 0xEC, 0x0C, 0xD7, 0xA6}},
      {0x78CCB184, 0x5A2E, 0x4785, {0x9C, 0x00, 0xA6, 0xFC, 0x8D, 0x33, 0xFC, 0x9E}}};

  WineModuleLevel() {
    initialised = SUCCEEDED(CoInitialize(nullptr));
    EXPECT_TRUE(initialised);
    Clean();
  }
  ~WineModuleLevel() override {
    Clean();
    if (initialised) CoUninitialize();
  }
  HRESULT Update(BOOL registering) override { return RegisterModule(classes.Table(), registering); }
  std::string Registered() override {
    const std::u16string names = classes.MatchingFilterNames(0);
    std::string filterKeys = RegistryTree(HKEY_CLASSES_ROOT, classes.FilterKey());
    const std::string named = "[" + classes.FilterKey() + "]\n@=\"Velmora Registration Test Class\"\n";
    if (filterKeys.rfind(named, 0) == 0) filterKeys = named;  // the class key; the mapper's data below it are its own
    return filterKeys + RegistryTree(HKEY_CLASSES_ROOT, classes.FilterKey() + "\\InprocServer32") +
           RegistryTree(HKEY_CLASSES_ROOT, classes.PageKey()) + std::string(names.begin(), names.end());
  }
  std::string Expected() override {
    return "[" + classes.FilterKey() + "]\n@=\"Velmora Registration Test Class\"\n" +
           regtest::ServerKeyTree(classes.FilterKey()) + "[" + classes.PageKey() +
           "]\n@=\"Velmora Registration Test Page\"\n" + regtest::ServerKeyTree(classes.PageKey()) +
           "Velmora Registration Test Filter;";
  }

 private:
  void Clean() {
    RegisterModule(classes.Table(), FALSE);
    RemoveServerKey(classes.FilterClass());
    RemoveServerKey(classes.PageClass());
  }
  bool initialised = false;
};
#endif

struct LevelRow {
  const char* name;
  std::unique_ptr<Level> (*make)();
};

template <class L>
std::unique_ptr<Level> Make() {
  return std::make_unique<L>();
}

const LevelRow kLevels[] = {
    {"ServerKey", Make<ServerKeyLevel>},
    {"ServerTable", Make<ServerTableLevel>},
    {"FilterMapperWalk", Make<MapperWalkLevel>},
    {"FilterMapper2Walk", Make<Mapper2WalkLevel>},
#if !PLATFORM_IS_WIN32
    {"FilterSetup", Make<FilterSetupLevel>},
    {"Module", Make<ModuleLevel>},
#else
    {"ModuleInWine", Make<WineModuleLevel>},
#endif
};

class RegistrationRepeatTest : public testing::TestWithParam<LevelRow> {
 protected:
  void SetUp() override {
#if !PLATFORM_IS_WIN32
    hosted::ClearRegistry();
    hosted::ClearClassTable();
#endif
    level = GetParam().make();
    ASSERT_EQ("", level->Registered()) << "registered before the test";
  }
  void TearDown() override {
    level.reset();
#if !PLATFORM_IS_WIN32
    EXPECT_EQ(hosted::OpenRegistryKeyCount(), 0u) << "a registry key was left open";
    EXPECT_EQ(hosted::ComInitialisationDepth(), 0) << "COM initialisation not balanced";
    hosted::ClearRegistry();
#endif
  }

  std::unique_ptr<Level> level;
};

TEST_P(RegistrationRepeatTest, RegisteringTwiceSucceedsAndLeavesWhatOnceLeaves) {
  ASSERT_EQ(S_OK, level->Update(TRUE));
  EXPECT_EQ(level->Expected(), level->Registered());
  EXPECT_EQ(S_OK, level->Update(TRUE));
  EXPECT_EQ(level->Expected(), level->Registered());
  EXPECT_EQ(S_OK, level->Update(FALSE));
  EXPECT_EQ("", level->Registered());
}

TEST_P(RegistrationRepeatTest, UnregisteringWhatWasNeverRegisteredSucceedsAndLeavesNothing) {
  EXPECT_EQ(S_OK, level->Update(FALSE));
  EXPECT_EQ("", level->Registered());
}

INSTANTIATE_TEST_SUITE_P(Levels, RegistrationRepeatTest, testing::ValuesIn(kLevels),
                         [](const testing::TestParamInfo<LevelRow>& info) { return info.param.name; });

}  // namespace
