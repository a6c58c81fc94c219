// The format settings page's binding to the filter's settings interface and its lifetime, through
// IPropertyPage; nothing here needs a window.
#include <gtest/gtest.h>

#include <functional>

#include "framework/live_object_counter.h"
#include "page/pcm_format_page.h"
#include "tests/support/fake_filter.h"
#include "tests/support/fake_format_settings.h"
#include "tests/support/fake_page_site.h"

#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

using fakes::ComRef;
using fakes::FakeFormatSettings;

namespace {

// The checks are EXPECT because ASSERT needs a function returning void. After a failed creation
// the null guard skips the query and the caller gets an empty reference.
ComRef<IPropertyPage> NewFormatPage() {
  HRESULT result = S_OK;
  ComObjectBase* created = CreatePcmFormatPage(nullptr, &result);
  EXPECT_EQ(S_OK, result);
  ComRef<IPropertyPage> page;
  if (created != nullptr) {
    EXPECT_EQ(S_OK, created->InnerQueryInterface(IID_IPropertyPage, page.put_void()));
  }
  return page;
}

// Members are built in this order and destroyed in reverse: the log exists before the filter that
// writes to it, and the page goes first, while the filter it may be bound to is still alive.
class PcmFormatPageTest : public testing::Test {
 protected:
  fakes::SharedLog log = fakes::NewLog();
  ComRef<FakeFormatSettings> filter{new FakeFormatSettings(log, VelmoraPcmFormat(44100, 16, 2))};
  ComRef<IPropertyPage> page = NewFormatPage();
};

TEST_F(PcmFormatPageTest, CreatedPageCountsAsLiveUntilItsLastRelease) {
  // The fixture's own page is already alive, so the counts are compared with this starting value
  // and not with 0.
  const LONG before = LiveObjectCounter::LiveObjects();
  HRESULT result = S_OK;
  ComObjectBase* created = CreatePcmFormatPage(nullptr, &result);
  ASSERT_NE(nullptr, created);
  EXPECT_EQ(S_OK, result);
  EXPECT_EQ(before + 1, LiveObjectCounter::LiveObjects());
  EXPECT_EQ(1u, created->InnerAddRef()) << "a new page starts at a count of 0";
  // Dropping the one reference destroys the page, so created must not be used after this line.
  EXPECT_EQ(0u, created->InnerRelease());
  EXPECT_EQ(before, LiveObjectCounter::LiveObjects());
}

#if !PLATFORM_IS_WIN32
TEST_F(PcmFormatPageTest, CreateReportsAFailedAllocation) {
  const LONG before = LiveObjectCounter::LiveObjects();
  hosted::FailNth(hosted::Fault::Heap, 1);
  HRESULT result = S_OK;
  EXPECT_EQ(nullptr, CreatePcmFormatPage(nullptr, &result));
  EXPECT_EQ(E_OUTOFMEMORY, result);
  // The first fault was spent on the call above, so it is armed again. This time there is nowhere
  // to report the error, and the null return alone must tell of it.
  hosted::FailNth(hosted::Fault::Heap, 1);
  EXPECT_EQ(nullptr, CreatePcmFormatPage(nullptr, nullptr)) << "no result to write";
  EXPECT_EQ(before, LiveObjectCounter::LiveObjects());
}
#endif

// The page answers with its own codes: whatever the object's refusal, the caller sees
// E_NOINTERFACE, while a success that brings no pointer becomes E_FAIL. The format is read just
// when binding succeeds.
TEST_F(PcmFormatPageTest, BindingAsksForTheSettingsInterfaceAndReadsTheFormatOnce) {
  using Query = FakeFormatSettings::SettingsQuery;
  struct Case {
    const char* name;
    Query query;
    HRESULT refusal;
    HRESULT expected;
    size_t formatReads;
  };
  const Case cases[] = {
      {"offered", Query::Offer, S_OK, S_OK, 1},
      {"refused", Query::Refuse, E_NOINTERFACE, E_NOINTERFACE, 0},
      {"refused with another code", Query::Refuse, E_FAIL, E_NOINTERFACE, 0},
      {"success without a pointer", Query::SucceedWithNull, S_OK, E_FAIL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name "object" keeps this fake's log entries apart from those of the fixture's filter,
    // which shares the log.
    ComRef<FakeFormatSettings> object{new FakeFormatSettings(log, VelmoraPcmFormat(22050, 8, 1), "object")};
    object->SetSettingsQuery(c.query, c.refusal);
    ComRef<IPropertyPage> fresh = NewFormatPage();
    IUnknown* objects[1] = {object->Unknown()};
    EXPECT_EQ(c.expected, fresh->SetObjects(1, objects));
    EXPECT_EQ(c.formatReads, log->Count("object", "GetFormat"));
    EXPECT_EQ(SUCCEEDED(c.expected) ? 2u : 1u, object->RefCount()) << "the page holds one reference while bound";
    // The page is released while still bound, so its destruction must give the reference back
    // without a prior SetObjects(0, nullptr): the count falls from 2 to 1.
    fresh.reset();
    EXPECT_EQ(1u, object->RefCount()) << "and none after its last release";
    // Without this the first case's GetFormat entry would be counted again in the second, which
    // expects 0.
    log->Clear();
  }
}

TEST_F(PcmFormatPageTest, AnObjectThatIsNotTheFilterIsRefused) {
  ComRef<fakes::FakeFilter> other{new fakes::FakeFilter(log)};
  IUnknown* objects[1] = {other.get()};
  EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, objects));
  // A refused query must leave no reference behind, so the test's own is the one that remains.
  EXPECT_EQ(1u, other->RefCount());
}

TEST_F(PcmFormatPageTest, UnbindingReleasesTheSettingsInterface) {
  IUnknown* objects[1] = {filter->Unknown()};
  ASSERT_EQ(S_OK, page->SetObjects(1, objects));
  EXPECT_EQ(2u, filter->RefCount());
  EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
  EXPECT_EQ(1u, filter->RefCount());
  EXPECT_EQ(S_OK, page->SetObjects(0, nullptr)) << "nothing left to release";
}

// Each SetObjects call drops the old binding whatever the new one brings. The second object goes
// from 2 references back to 1 even though its successor is refused.
TEST_F(PcmFormatPageTest, BindingAgainGivesUpTheFirstObject) {
  ComRef<FakeFormatSettings> second{new FakeFormatSettings(log, VelmoraPcmFormat(8000, 8, 1), "second")};
  IUnknown* first[1] = {filter->Unknown()};
  IUnknown* next[1] = {second->Unknown()};
  ASSERT_EQ(S_OK, page->SetObjects(1, first));
  ASSERT_EQ(S_OK, page->SetObjects(1, next));
  EXPECT_EQ(1u, filter->RefCount()) << "the first binding's reference would leak";
  EXPECT_EQ(2u, second->RefCount());
  // A refused binding leaves nothing bound either.
  ComRef<FakeFormatSettings> refusing{new FakeFormatSettings(log, VelmoraPcmFormat(8000, 8, 1), "refusing")};
  refusing->SetSettingsQuery(FakeFormatSettings::SettingsQuery::Refuse);
  IUnknown* third[1] = {refusing->Unknown()};
  EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, third));
  EXPECT_EQ(1u, second->RefCount());
}

// Binding reads the format but does not mark the page as changed, so Apply succeeds without
// writing the same format back to the filter. The count is taken under "settings", the name the
// fixture's filter logs by.
TEST_F(PcmFormatPageTest, ApplyOnACleanPageSendsNothing) {
  ComRef<fakes::FakePageSite> site{new fakes::FakePageSite(log)};
  IUnknown* objects[1] = {filter->Unknown()};
  ASSERT_EQ(S_OK, page->SetObjects(1, objects));
  ASSERT_EQ(S_OK, page->SetPageSite(site.get()));
  EXPECT_EQ(S_OK, page->Apply());
  EXPECT_EQ(0u, log->Count("settings", "SetFormat"));
}

}  // namespace
