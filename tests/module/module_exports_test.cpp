// The exported entry points over the module's own class table, creating the real filter.
#include <gtest/gtest.h>

#include "framework/live_object_counter.h"
#include "identifiers/pcm_identifiers.h"
#include "module/factory_templates.h"
#include "module/module_entry.h"
#include "module/module_state.h"
#include "module/pcm_filter_setup_data.h"
#include "module/server_table.h"
#include "page/dialog_resources.h"
#include "platform/dshow.h"
#include "platform/media_foundation_interfaces.h"
#include "platform/property_page.h"
#include "tests/support/com_ref.h"
#include "tests/support/counting_unknown.h"

namespace {

using fakes::ComRef;
using fakes::CountingUnknown;

bool SameText(LPCWSTR a, LPCWSTR b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

class ModuleExportsTest : public testing::Test {
 protected:
  void SetUp() override {
    baseline = LiveObjectCounter::LiveObjects();
    ModuleLockCount.store(0);
  }
  void TearDown() override {
    EXPECT_EQ(baseline, LiveObjectCounter::LiveObjects());
    EXPECT_EQ(S_OK, DllCanUnloadNow());
  }
  ComRef<IClassFactory> FilterFactory() {
    ComRef<IClassFactory> factory;
    EXPECT_EQ(S_OK, DllGetClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, factory.put_void()));
    return factory;
  }
  LONG baseline = 0;
};

TEST_F(ModuleExportsTest, TableHoldsTheFilterThePageAndTheByteStreamHandler) {
  ASSERT_EQ(3, FactoryTemplateCount);
  const FactoryTemplate& filter = FactoryTemplates[0];
  EXPECT_TRUE(SameText(u"Velmora LPCM Quorbell", filter.name));
  EXPECT_TRUE(*filter.classId == CLSID_PcmStreamFilter);
  EXPECT_EQ(nullptr, filter.init);
  ASSERT_EQ(&PcmStreamFilterSetupData, filter.setupData);
  EXPECT_TRUE(*filter.setupData->classId == *filter.classId) << "registration names the same class";
  const FactoryTemplate& page = FactoryTemplates[1];
  EXPECT_TRUE(SameText(u"LPCM Setting", page.name));
  EXPECT_TRUE(*page.classId == CLSID_PcmFormatPage);
  EXPECT_EQ(nullptr, page.init);
  EXPECT_EQ(nullptr, page.setupData) << "the page is no filter";
  const FactoryTemplate& handler = FactoryTemplates[2];
  EXPECT_TRUE(SameText(u"Velmora LPCM Byte Stream Handler", handler.name));
  EXPECT_TRUE(*handler.classId == CLSID_LpcmByteStreamHandler);
  EXPECT_EQ(nullptr, handler.init);
  EXPECT_EQ(nullptr, handler.setupData) << "the handler is no filter";
}

// The hosted platform has no Media Foundation, as a system without it: the class is there, but
// its instance is refused cleanly, and the filter is made as ever. Wine has it: the handler is made.
TEST_F(ModuleExportsTest, ByteStreamHandlerIsMadeOnlyWithMediaFoundationAndTheFilterAlways) {
  ComRef<IClassFactory> factory;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_LpcmByteStreamHandler, IID_IClassFactory, factory.put_void()));
  ComRef<IMFByteStreamHandler> handler;
  const HRESULT made = factory->CreateInstance(nullptr, IID_IMFByteStreamHandler, handler.put_void());
  if (PLATFORM_IS_WIN32) {
    EXPECT_EQ(S_OK, made);
    QWORD bytes = 1;
    ASSERT_NE(nullptr, handler.get());
    EXPECT_EQ(S_OK, handler->GetMaxNumberOfBytesRequiredForResolution(&bytes));
    EXPECT_EQ(0u, bytes) << "a headerless stream needs nothing read to be resolved";
  } else {
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), made);
    EXPECT_EQ(nullptr, handler.get());
  }
  handler.reset();
  ComRef<IBaseFilter> filter;
  EXPECT_EQ(S_OK, FilterFactory()->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void()));
}

TEST_F(ModuleExportsTest, RegistrationSeesTheClassTableAndTheLoadedModule) {
  const HINSTANCE before = ModuleInstance;
  ModuleInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x6E000000));
  const ServerTable& table = ModuleServerTable();
  EXPECT_EQ(ModuleInstance, table.Module());
  ASSERT_EQ(FactoryTemplateCount, table.RowCount());
  for (int i = 0; i < FactoryTemplateCount; ++i) {
    const ServerRow row = table.Row(i);
    EXPECT_EQ(FactoryTemplates[i].name, row.name);
    EXPECT_EQ(FactoryTemplates[i].classId, row.classId);
    EXPECT_EQ(FactoryTemplates[i].setupData, row.setup);
  }
  ModuleInstance = before;
}

TEST_F(ModuleExportsTest, DllMainRecordsTheModuleOnlyAtProcessAttach) {
  const HINSTANCE before = ModuleInstance;
  const DWORD platformBefore = PlatformId;
  HINSTANCE other = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x6F000000));
  ModuleInstance = nullptr;
  PlatformId = 77;
  SetPageResourceModule(nullptr, 77);
  struct Case {
    DWORD reason;
    bool records;
  };
  const Case cases[] = {{DLL_THREAD_ATTACH, false}, {DLL_THREAD_DETACH, false}, {DLL_PROCESS_DETACH, false},
                        {99, false}, {DLL_PROCESS_ATTACH, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(TRUE, DllMain(other, c.reason, nullptr));
    EXPECT_EQ(c.records ? other : nullptr, ModuleInstance);
    EXPECT_EQ(c.records ? VER_PLATFORM_WIN32_NT : 77u, PlatformId);
    EXPECT_EQ(c.records ? other : nullptr, PageResourceModule()) << "the pages load from the module";
  }
  ModuleInstance = before;
  PlatformId = platformBefore;
  SetPageResourceModule(before, platformBefore);
}

TEST_F(ModuleExportsTest, ClassObjectsForTheModulesClasses) {
  void* out = nullptr;
  EXPECT_EQ(E_POINTER, DllGetClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, nullptr));
  EXPECT_EQ(E_NOINTERFACE, DllGetClassObject(CLSID_PcmStreamFilter, IID_IBaseFilter, &out));
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(IID_IPcmFormatSettings, IID_IUnknown, &out));
  EXPECT_EQ(nullptr, out);

  ComRef<IUnknown> filterFactory;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_PcmStreamFilter, IID_IClassFactory, filterFactory.put_void()));
  ComRef<IUnknown> pageFactory;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_PcmFormatPage, IID_IUnknown, pageFactory.put_void()));
  EXPECT_NE(filterFactory.get(), pageFactory.get());
  EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "a live factory holds the module";
}

TEST_F(ModuleExportsTest, FactoryCreatesThePage) {
  ComRef<IClassFactory> factory;
  ASSERT_EQ(S_OK, DllGetClassObject(CLSID_PcmFormatPage, IID_IClassFactory, factory.put_void()));
  ComRef<IPropertyPage> page;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPropertyPage, page.put_void()));
  void* out = reinterpret_cast<void*>(static_cast<uintptr_t>(1));
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IBaseFilter, &out));
  EXPECT_EQ(nullptr, out);
  factory.reset();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "a live page holds the module";
  EXPECT_EQ(0u, page.detach()->Release());
}

TEST_F(ModuleExportsTest, FactoryCreatesTheFilter) {
  ComRef<IClassFactory> factory = FilterFactory();
  ComRef<IBaseFilter> filter;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void()));
  CLSID classId = {};
  EXPECT_EQ(S_OK, filter->GetClassID(&classId));
  EXPECT_TRUE(classId == CLSID_PcmStreamFilter);
  ComRef<IPcmFormatSettings> settings;
  EXPECT_EQ(S_OK, filter->QueryInterface(IID_IPcmFormatSettings, settings.put_void()));
  factory.reset();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow()) << "a live filter holds the module";
  settings.reset();
  // The caller held the only reference.
  EXPECT_EQ(0u, filter.detach()->Release());
}

TEST_F(ModuleExportsTest, FilterIsAggregatedOnlyForIUnknown) {
  ComRef<IClassFactory> factory = FilterFactory();
  CountingUnknown outer;
  void* out = nullptr;
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(&outer, IID_IBaseFilter, &out));
  EXPECT_EQ(baseline + 1, LiveObjectCounter::LiveObjects()) << "only the factory lives";

  ComRef<IUnknown> inner;
  ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, inner.put_void()));
  EXPECT_NE(static_cast<IUnknown*>(&outer), inner.get());
  // The filter's faces reach the outer object, which answers nothing.
  ComRef<IBaseFilter> filter;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IBaseFilter, filter.put_void()));
  EXPECT_EQ(2u, outer.refs);
  void* viaFace = nullptr;
  EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(IID_IMediaSeeking, &viaFace));
  filter.reset();
  EXPECT_EQ(1u, outer.refs);
}

TEST_F(ModuleExportsTest, RefusedInterfaceDestroysTheCreatedFilter) {
  ComRef<IClassFactory> factory = FilterFactory();
  const LONG withFactory = LiveObjectCounter::LiveObjects();
  void* out = reinterpret_cast<void*>(static_cast<uintptr_t>(1));
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IPin, &out));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(withFactory, LiveObjectCounter::LiveObjects());
}

}  // namespace
