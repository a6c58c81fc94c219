// Registration of a whole class table natively: the COM server keys in the hosted registry and the
// filter registration handed to the fake filter mappers that the hosted CoCreateInstance serves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identifiers/pcm_identifiers.h"
#include "module/dll_registration.h"
#include "module/module_registration.h"
#include "module/pcm_filter_setup_data.h"
#include "module/server_registration.h"
#include "platform/hosted/hosted_platform.h"
#include "platform/kernel.h"
#include "tests/support/call_log.h"
#include "tests/support/fake_filter_mapper.h"
#include "tests/support/fake_filter_mapper2.h"
#include "tests/support/registry_tree.h"
#include "tests/support/server_table_value.h"

namespace {

using fakes::ComRef;
using fakes::RegistryTree;

constexpr HRESULT kNotRegistered = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
const std::string kModuleFile = "C:\\Program Files\\Velmora\\velmora_lpcm.ax";

// {5D7D33B6-0E4C-4B8B-9A3C-0A6A1C7E92D1}: a second filter, for walks over more than one filter row.
constexpr CLSID kSecondFilterClass = {0x5D7D33B6, 0x0E4C, 0x4B8B, {0x9A, 0x3C, 0x0A, 0x6A, 0x1C, 0x7E, 0x92, 0xD1}};
const FilterSetupData kSecondFilterSetup = {&kSecondFilterClass, u"Second", MERIT_NORMAL, 0, nullptr};

const ServerRow kFilterRow = {u"Velmora LPCM Quorbell", &CLSID_PcmStreamFilter, &PcmStreamFilterSetupData};
const ServerRow kPageRow = {u"LPCM Setting", &CLSID_PcmFormatPage, nullptr};
const ServerRow kSecondFilterRow = {u"Second", &kSecondFilterClass, &kSecondFilterSetup};

const std::string kFilterKey = "CLSID\\{438605F1-1312-4999-AFE1-739760C78EFA}";
const std::string kPageKey = "CLSID\\{31A42FB9-3A18-4813-8DFC-5D0551C8E4F4}";
const std::string kFilterKeys = "[" + kFilterKey + "]\n@=\"Velmora LPCM Quorbell\"\n[" + kFilterKey +
                                "\\InprocServer32]\n@=\"" + kModuleFile + "\"\n\"ThreadingModel\"=\"Both\"\n";
const std::string kPageKeys = "[" + kPageKey + "]\n@=\"LPCM Setting\"\n[" + kPageKey + "\\InprocServer32]\n@=\"" +
                              kModuleFile + "\"\n\"ThreadingModel\"=\"Both\"\n";

// The module's own table, as DllRegisterServer registers it.
const fakes::ServerTableValue kModuleTable(nullptr, {kFilterRow, kPageRow});

enum class Mappers { Both, OnlyFirstGeneration, None };

class ModuleRegistrationTest : public testing::Test {
 protected:
  void SetUp() override {
    hosted::ClearRegistry();
    hosted::ClearClassTable();
    hosted::SetModuleFileName(kModuleFile);
    mapperHandedOut = 0;
  }
  void TearDown() override {
    hosted::ClearClassTable();
    EXPECT_EQ(hosted::OpenRegistryKeyCount(), 0u) << "a registry key was left open";
    EXPECT_EQ(hosted::ComInitialisationDepth(), 0) << "COM initialisation not balanced";
    // Registration releases every mapper it created: only the test's own reference is left.
    EXPECT_EQ(mapper2->RefCount(), 1u);
    EXPECT_EQ(mapper->RefCount(), 1u);
    hosted::ClearRegistry();
  }

  void Offer(Mappers offered) {
    hosted::ClearClassTable();
    if (offered == Mappers::Both) {
      hosted::RegisterClass(CLSID_FilterMapper2, [this](IUnknown*, REFIID iid, void** object) {
        ++mapperHandedOut;
        return mapper2->QueryInterface(iid, object);
      });
    }
    if (offered != Mappers::None) {
      hosted::RegisterClass(CLSID_FilterMapper, [this](IUnknown*, REFIID iid, void** object) {
        ++mapperHandedOut;
        return mapper->QueryInterface(iid, object);
      });
    }
  }

  // Scripted answers that a case did not use must not reach the next case.
  void RestartScripts() {
    for (fakes::AnswerScript* script : {&mapper2->unregisterFilter, &mapper2->registerFilter, &mapper->unregisterFilter,
                                        &mapper->registerFilter, &mapper->registerPin, &mapper->registerPinType}) {
      script->Restart();
    }
  }

  static std::string Keys() { return RegistryTree(HKEY_CLASSES_ROOT, "CLSID"); }
  static std::string ModuleKeys() { return "[CLSID]\n" + kPageKeys + kFilterKeys; }

  fakes::SharedLog log = fakes::NewLog();
  ComRef<fakes::FakeFilterMapper2> mapper2{new fakes::FakeFilterMapper2(log)};
  ComRef<fakes::FakeFilterMapper> mapper{new fakes::FakeFilterMapper(log)};
  int mapperHandedOut = 0;
};

TEST_F(ModuleRegistrationTest, RegistersTheKeysOfEveryRowAndTheFilterWithTheSecondGenerationMapper) {
  Offer(Mappers::Both);
  ASSERT_EQ(RegisterModule(kModuleTable, TRUE), S_OK);

  EXPECT_EQ(Keys(), ModuleKeys());
  EXPECT_EQ(log->Entries(), (std::vector<std::string>{"mapper2.UnregisterFilter(null, null)",
                                                      "mapper2.RegisterFilter(Velmora LPCM Parser, null, null, 1, "
                                                      "0x00200000, 2)"}));
  const std::vector<fakes::Mapper2Call> calls = mapper2->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].filter, CLSID_PcmStreamFilter);
  const fakes::Mapper2Call& registered = calls[1];
  EXPECT_EQ(registered.filter, CLSID_PcmStreamFilter);
  EXPECT_FALSE(registered.monikerRequested);
  ASSERT_TRUE(registered.registration.has_value());
  EXPECT_EQ(registered.registration->version, 1u);
  EXPECT_EQ(registered.registration->merit, MERIT_DO_NOT_USE);
  ASSERT_EQ(registered.registration->pins.size(), 2u);

  // Each pin as the record gives it; "any" arrives as GUID_NULL, never as a missing GUID.
  struct PinCase {
    std::u16string name;
    BOOL output;
    std::u16string connectsToPin;
    GUID major, sub;
  };
  const PinCase pins[] = {{u"Input", FALSE, u"Output", GUID_NULL, MEDIASUBTYPE_LpcmStream},
                          {u"Output", TRUE, u"Input", MEDIATYPE_Audio, GUID_NULL}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const fakes::RecordedPin& pin = registered.registration->pins[i];
    EXPECT_EQ(pin.name, pins[i].name);
    EXPECT_EQ(pin.rendered, FALSE);
    EXPECT_EQ(pin.output, pins[i].output);
    EXPECT_EQ(pin.zero, FALSE);
    EXPECT_EQ(pin.many, FALSE);
    EXPECT_EQ(pin.connectsToFilter, fakes::GuidSlot(GUID_NULL));
    EXPECT_EQ(pin.connectsToPin, pins[i].connectsToPin);
    ASSERT_EQ(pin.types.size(), 1u);
    EXPECT_EQ(pin.types[0].majorType, fakes::GuidSlot(pins[i].major));
    EXPECT_EQ(pin.types[0].subType, fakes::GuidSlot(pins[i].sub));
  }
}

TEST_F(ModuleRegistrationTest, FallsBackToTheFirstGenerationMapperPinByPin) {
  Offer(Mappers::OnlyFirstGeneration);
  ASSERT_EQ(RegisterModule(kModuleTable, TRUE), S_OK);

  EXPECT_EQ(Keys(), ModuleKeys());
  EXPECT_EQ(log->Entries(),
            (std::vector<std::string>{
                "mapper.UnregisterFilter()",
                "mapper.RegisterFilter(Velmora LPCM Parser, 0x00200000)",
                "mapper.RegisterPin(Input, 0, 0, 0, 0, GUID_NULL, Output)",
                "mapper.RegisterPinType(Input, GUID_NULL, {94A5BFC2-B46A-4D39-8BFE-4A63BBEADD4D})",
                "mapper.RegisterPin(Output, 0, 1, 0, 0, GUID_NULL, Input)",
                "mapper.RegisterPinType(Output, MEDIATYPE_Audio, GUID_NULL)",
            }));
  for (const fakes::MapperCall& call : mapper->Calls()) EXPECT_EQ(call.filter, CLSID_PcmStreamFilter) << call.method;
}

// Unregistering takes the filter out of the mapper first and then deletes both class key trees,
// whatever other tools added below them; a filter the mapper does not know is no error.
TEST_F(ModuleRegistrationTest, UnregisteringRemovesTheFilterAndEveryKeyBelowTheClassKeys) {
  struct Case {
    const char* label;
    Mappers offered;
    HRESULT mapperAnswer;
    std::string expectedLog;
  };
  const Case cases[] = {
      {"second generation", Mappers::Both, S_OK, "mapper2.UnregisterFilter(null, null)"},
      {"second generation, not registered", Mappers::Both, kNotRegistered, "mapper2.UnregisterFilter(null, null)"},
      {"first generation", Mappers::OnlyFirstGeneration, S_OK, "mapper.UnregisterFilter()"},
      {"first generation, not registered", Mappers::OnlyFirstGeneration, kNotRegistered, "mapper.UnregisterFilter()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Offer(c.offered);
    ASSERT_EQ(RegisterModule(kModuleTable, TRUE), S_OK);
    ASSERT_EQ(fakes::WriteRegistryString(HKEY_CLASSES_ROOT, kFilterKey + "\\Instance\\{1}", "Note", "x"),
              ERROR_SUCCESS);
    ASSERT_EQ(fakes::WriteRegistryString(HKEY_CLASSES_ROOT, kPageKey + "\\InprocServer32\\Extra", "", "y"),
              ERROR_SUCCESS);
    ASSERT_EQ(fakes::WriteRegistryString(HKEY_CLASSES_ROOT, "CLSID\\{Neighbour}", "", "z"), ERROR_SUCCESS);
    log->Clear();
    mapper2->unregisterFilter.SetNext({c.mapperAnswer});
    mapper->unregisterFilter.SetNext({c.mapperAnswer});

    EXPECT_EQ(RegisterModule(kModuleTable, FALSE), S_OK);
    EXPECT_EQ(log->Entries(), std::vector<std::string>{c.expectedLog});
    EXPECT_EQ(Keys(), "[CLSID]\n[CLSID\\{Neighbour}]\n@=\"z\"\n");
    hosted::ClearRegistry();
    RestartScripts();
  }
}

// What stays behind when a step fails: registering never takes back keys already written, and
// unregistering keeps the keys while the filter may still be registered.
TEST_F(ModuleRegistrationTest, AFailingStepEndsRegistrationAndKeepsTheKeys) {
  const HRESULT kRefused = static_cast<HRESULT>(0x80070005u);
  struct Case {
    const char* label;
    Mappers offered;
    BOOL registering;
    HRESULT unregisterAnswer;
    HRESULT registerAnswer;
    HRESULT expected;
    std::vector<std::string> expectedLog;
  };
  const Case cases[] = {
      {"no mapper, registering", Mappers::None, TRUE, S_OK, S_OK, REGDB_E_CLASSNOTREG, {}},
      {"no mapper, unregistering", Mappers::None, FALSE, S_OK, S_OK, REGDB_E_CLASSNOTREG, {}},
      {"the mapper refuses the filter", Mappers::Both, TRUE, S_OK, kRefused, kRefused,
       {"mapper2.UnregisterFilter(null, null)", "mapper2.RegisterFilter(Velmora LPCM Parser, null, null, 1, "
                                                "0x00200000, 2)"}},
      {"the first generation mapper refuses the filter", Mappers::OnlyFirstGeneration, TRUE, S_OK, kRefused, kRefused,
       {"mapper.UnregisterFilter()", "mapper.RegisterFilter(Velmora LPCM Parser, 0x00200000)"}},
      {"the mapper refuses to unregister", Mappers::Both, FALSE, kRefused, S_OK, kRefused,
       {"mapper2.UnregisterFilter(null, null)"}},
      {"the first generation mapper refuses to unregister", Mappers::OnlyFirstGeneration, FALSE, kRefused, S_OK,
       kRefused, {"mapper.UnregisterFilter()"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Offer(Mappers::Both);
    ASSERT_EQ(RegisterModule(kModuleTable, TRUE), S_OK);
    log->Clear();
    Offer(c.offered);
    for (fakes::AnswerScript* script : {&mapper2->unregisterFilter, &mapper->unregisterFilter}) {
      script->SetNext({c.unregisterAnswer});
    }
    for (fakes::AnswerScript* script : {&mapper2->registerFilter, &mapper->registerFilter}) {
      script->SetNext({c.registerAnswer});
    }

    EXPECT_EQ(RegisterModule(kModuleTable, c.registering), c.expected);
    EXPECT_EQ(log->Entries(), c.expectedLog);
    EXPECT_EQ(Keys(), ModuleKeys());
    hosted::ClearRegistry();
    RestartScripts();
  }
}

TEST_F(ModuleRegistrationTest, ANotRegisteredAnswerBeforeRegisteringIsPassedOver) {
  Offer(Mappers::Both);
  mapper2->unregisterFilter.SetDefault(kNotRegistered);
  EXPECT_EQ(RegisterModule(kModuleTable, TRUE), S_OK);
  EXPECT_EQ(log->MethodsOf("mapper2"), (std::vector<std::string>{"UnregisterFilter", "RegisterFilter"}));
}

// The walk over the rows stops at the first failure: a failing row keeps every later row away from
// the registry and the mapper.
TEST_F(ModuleRegistrationTest, AFailingFirstRowStopsTheSecond) {
  Offer(Mappers::Both);
  hosted::FailRegistryCall(hosted::RegistryCall::CreateKey, 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegisterModule(kModuleTable, TRUE), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Keys(), "");
  EXPECT_EQ(mapperHandedOut, 0) << "no filter registration after the keys failed";
  hosted::FailRegistryCall(hosted::RegistryCall::CreateKey, 0, 0);

  const fakes::ServerTableValue twoFilters(nullptr, {kFilterRow, kSecondFilterRow});
  mapper2->registerFilter.SetNext({E_FAIL});
  EXPECT_EQ(RegisterModule(twoFilters, TRUE), E_FAIL);
  for (const fakes::Mapper2Call& call : mapper2->Calls()) EXPECT_EQ(call.filter, CLSID_PcmStreamFilter);
  EXPECT_EQ(mapper2->Calls().size(), 2u);
}

// A row without setup data gets its keys and nothing from the mapper; with no filter row at all the
// result is that of creating the mapper.
TEST_F(ModuleRegistrationTest, RowsWithoutSetupDataGetKeysButNoFilterRegistration) {
  Offer(Mappers::Both);
  const fakes::ServerTableValue pageOnly(nullptr, {kPageRow});
  EXPECT_EQ(RegisterModule(pageOnly, TRUE), S_OK);
  EXPECT_EQ(Keys(), "[CLSID]\n" + kPageKeys);
  EXPECT_EQ(mapperHandedOut, 1);
  EXPECT_EQ(log->Entries(), std::vector<std::string>{});

  EXPECT_EQ(RegisterModule(pageOnly, FALSE), S_OK);
  EXPECT_EQ(Keys(), "[CLSID]\n");
}

// The module path is the first thing read; when it is unknown or too long for its buffer nothing
// is written and no mapper is asked.
TEST_F(ModuleRegistrationTest, AModulePathThatCannotBeReadWritesNothing) {
  Offer(Mappers::Both);
  struct Case {
    const char* label;
    std::string fileName;
    HRESULT expected;
  };
  const Case cases[] = {
      {"unknown module", "", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"path longer than its buffer", "C:\\" + std::string(MAX_PATH, 'p') + ".ax",
       HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hosted::SetModuleFileName(c.fileName);
    for (BOOL registering : {TRUE, FALSE}) {
      EXPECT_EQ(RegisterModule(kModuleTable, registering), c.expected);
      EXPECT_EQ(Keys(), "");
      EXPECT_EQ(mapperHandedOut, 0);
    }
  }
}

// A caller whose thread already lives in the multithreaded apartment keeps it: registration only
// undoes an initialisation of its own.
TEST_F(ModuleRegistrationTest, LeavesTheCallersApartmentAsItWas) {
  Offer(Mappers::Both);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(RegisterModule(kModuleTable, TRUE), S_OK);
  EXPECT_EQ(hosted::ComInitialisationDepth(), 1);
  EXPECT_EQ(RegisterModule(kModuleTable, FALSE), S_OK);
  EXPECT_EQ(hosted::ComInitialisationDepth(), 1);
  CoUninitialize();
}

}  // namespace

// The module's table as the entry point would define it.
const ServerTable& ModuleServerTable() { return kModuleTable; }

namespace {

TEST_F(ModuleRegistrationTest, TheExportsRegisterAndUnregisterTheModulesTable) {
  Offer(Mappers::Both);
  EXPECT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(Keys(), ModuleKeys());
  EXPECT_EQ(mapper2->Calls().size(), 2u);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_EQ(Keys(), "[CLSID]\n");
  EXPECT_EQ(mapper2->Calls().size(), 3u);
}

}  // namespace
