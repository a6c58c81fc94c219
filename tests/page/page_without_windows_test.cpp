// The pages where the platform has no window system (the hosted build): no dialog can be created,
// so activation fails cleanly and the page reports its fallback size; its title comes from the
// string resources, wide or ANSI by platform.
#include <gtest/gtest.h>

#include <string>

#include "page/dialog_resources.h"
#include "page/pcm_format_page.h"
#include "platform/hosted/hosted_platform.h"
#include "platform/hosted/hosted_resources.h"
#include "platform/kernel.h"
#include "tests/page/recording_page.h"
#include "tests/support/fake_format_settings.h"

using fakes::ComRef;

namespace {

ComRef<IPropertyPage> NewFormatPage() {
  HRESULT result = S_OK;
  ComRef<IPropertyPage> page;
  CreatePcmFormatPage(nullptr, &result)->InnerQueryInterface(IID_IPropertyPage, page.put_void());
  return page;
}

// String resources and the page platform are process-wide, so TearDown puts both back for the next
// test. Passing PageResourceModule() back in keeps the module and changes just the platform.
class PageWithoutWindowsTest : public testing::Test {
 protected:
  void TearDown() override {
    hosted::ClearStringResources();
    SetPageResourceModule(PageResourceModule(), VER_PLATFORM_WIN32_NT);
  }
  fakes::SharedLog log = fakes::NewLog();
};

TEST_F(PageWithoutWindowsTest, PageInfoCarriesTheTitleAndTheFallbackSize) {
  // 300 characters exceed what a title may hold: both platform paths are expected to keep the
  // first 255 and still succeed.
  const std::u16string longTitle(300, u'x');
  struct Case {
    const char* name;
    DWORD platform;
    bool present;
    std::u16string text;
    std::u16string expected;
  };
  const Case cases[] = {
      {"wide", VER_PLATFORM_WIN32_NT, true, u"Audio Setting", u"Audio Setting"},
      {"ANSI", VER_PLATFORM_WIN32_WINDOWS, true, u"Audio Setting", u"Audio Setting"},
      {"ANSI beyond ASCII", VER_PLATFORM_WIN32_WINDOWS, true, u"R\u00e9glage", u"R\u00e9glage"},
      {"wide, missing", VER_PLATFORM_WIN32_NT, false, u"", u""},
      {"ANSI, missing", VER_PLATFORM_WIN32_WINDOWS, false, u"", u""},
      {"wide, too long", VER_PLATFORM_WIN32_NT, true, longTitle, longTitle.substr(0, 255)},
      {"ANSI, too long", VER_PLATFORM_WIN32_WINDOWS, true, longTitle, longTitle.substr(0, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing first matters for the missing cases, which would otherwise find the string of the
    // case before; they expect an empty title, not a failure.
    hosted::ClearStringResources();
    if (c.present) hosted::SetStringResource(1, c.text);
    SetPageResourceModule(PageResourceModule(), c.platform);
    ComRef<IPropertyPage> page = NewFormatPage();
    PROPPAGEINFO info;
    // The filler makes a field that the page leaves unwritten show up as garbage, where a zeroed
    // record would let the null and zero checks below pass by accident.
    std::memset(&info, 0xA5, sizeof info);
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_EQ(sizeof(PROPPAGEINFO), info.cb) << "the record's size: 28 on i686";
    ASSERT_NE(nullptr, info.pszTitle);
    EXPECT_EQ(c.expected, std::u16string(info.pszTitle));
    EXPECT_EQ(340, info.size.cx);
    EXPECT_EQ(150, info.size.cy);
    EXPECT_EQ(nullptr, info.pszDocString);
    EXPECT_EQ(nullptr, info.pszHelpFile);
    EXPECT_EQ(0u, info.dwHelpContext);
    // The title is task memory that passes to the caller, so each case frees its own.
    CoTaskMemFree(info.pszTitle);
  }
}

TEST_F(PageWithoutWindowsTest, PageInfoRefusesWithoutRecordOrMemory) {
  hosted::SetStringResource(1, u"Audio Setting");
  ComRef<IPropertyPage> page = NewFormatPage();
  EXPECT_EQ(E_POINTER, page->GetPageInfo(nullptr));
  PROPPAGEINFO info;
  std::memset(&info, 0xA5, sizeof info);
  const PROPPAGEINFO untouched = info;
  // The fault is armed after the page exists, so it hits the title's allocation inside
  // GetPageInfo. The record must then be unchanged byte for byte, which the copy taken above
  // proves.
  hosted::FailNth(hosted::Fault::TaskMemory, 1);
  EXPECT_EQ(E_OUTOFMEMORY, page->GetPageInfo(&info));
  EXPECT_EQ(0, std::memcmp(&untouched, &info, sizeof info));
}

TEST_F(PageWithoutWindowsTest, ActivateFailsWithoutCallingTheHooksAndLeavesThePageInactive) {
  ComRef<IPropertyPage> page = RecordingPage::Create(log);
  ComRef<fakes::FakeFormatSettings> object{new fakes::FakeFormatSettings(log, VelmoraPcmFormat(44100, 16, 2))};
  IUnknown* objects[1] = {object->Unknown()};
  ASSERT_EQ(S_OK, page->SetObjects(1, objects));
  const RECT rect{0, 0, 200, 100};
  // Binding may have logged calls of its own; clearing here means the last check sees just what
  // activation and the calls after it did.
  log->Clear();
  EXPECT_EQ(E_OUTOFMEMORY, page->Activate(nullptr, &rect, FALSE));
  // A repeated attempt must fail for the same reason as the first, and Deactivate and Show must
  // still treat the page as inactive.
  EXPECT_EQ(E_OUTOFMEMORY, page->Activate(nullptr, &rect, FALSE)) << "not active after the failure";
  EXPECT_EQ(E_UNEXPECTED, page->Deactivate());
  EXPECT_EQ(E_UNEXPECTED, page->Show(SW_SHOW));
  EXPECT_EQ(std::vector<std::string>{}, log->MethodsOf("page"));
}

}  // namespace
