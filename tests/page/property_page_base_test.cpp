// The page base's answers in and out of turn, its dirty protocol and its lifetime, through
// IPropertyPage on a page that records its hooks. Nothing here needs a window.
#include <gtest/gtest.h>

#include <vector>

#include "framework/live_object_counter.h"
#include "tests/page/recording_page.h"
#include "tests/support/fake_format_settings.h"
#include "tests/support/fake_page_site.h"

using fakes::ComRef;

namespace {

// Checks the rules a property page keeps without a window: which calls it refuses, in which order
// it tests its arguments and state, when the dirty flag clears and what final release gives up. A
// test sets the answer of a RecordingPage hook, calls IPropertyPage, and compares the result with
// the log and the reference counts. The shared log is cleared after the setup, so that only the
// calls under test are compared. This cast reaches the hook answers and MakeDirty behind the
// interface, and is valid only for pages made as RecordingPage.
RecordingPage* Recording(const ComRef<IPropertyPage>& page) { return static_cast<RecordingPage*>(page.get()); }

class PropertyPageBaseTest : public testing::Test {
 protected:
  fakes::SharedLog log = fakes::NewLog();
  ComRef<fakes::FakePageSite> site{new fakes::FakePageSite(log)};
  ComRef<fakes::FakeFormatSettings> object{new fakes::FakeFormatSettings(log, VelmoraPcmFormat(44100, 16, 2))};
  ComRef<IPropertyPage> page = RecordingPage::Create(log);
  // Reads `object`, so it must be declared below it. The array holds a plain pointer without a
  // reference; `object` keeps the filter alive.
  IUnknown* objects[1] = {object->Unknown()};
  RECT rect{0, 0, 100, 50};
};

// A site cannot be swapped directly: it must be cleared with null first. Step 3 offers a site
// while one is set and gets E_UNEXPECTED with the count still at 2, so a refused call takes no
// reference.
TEST_F(PropertyPageBaseTest, SetPageSiteAlternatesAndHoldsOneReference) {
  struct Step {
    bool withSite;
    HRESULT expected;
    ULONG siteRefs;  // the test's own reference included
  };
  const Step steps[] = {
      {false, E_UNEXPECTED, 1}, {true, S_OK, 2},  {true, E_UNEXPECTED, 2},
      {false, S_OK, 1},         {false, E_UNEXPECTED, 1}, {true, S_OK, 2},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    EXPECT_EQ(steps[i].expected, page->SetPageSite(steps[i].withSite ? site.get() : nullptr));
    EXPECT_EQ(steps[i].siteRefs, site->RefCount());
  }
}

// A count of 1 needs a non-null array and first entry, a count of 2 is refused even with a valid
// array, and a count of 0 unbinds and accepts a null array. Refused calls run no hook.
TEST_F(PropertyPageBaseTest, SetObjectsChecksCountAndArrayBeforeTheHooks) {
  IUnknown* nullFirst[1] = {nullptr};
  struct Case {
    const char* name;
    ULONG count;
    IUnknown** array;
    HRESULT expected;
    std::vector<std::string> hooks;
    bool objectsSetAfter;  // seen through Apply on a clean page with a site
  };
  const Case cases[] = {
      {"one object", 1, objects, S_OK, {"OnObjectSet"}, true},
      {"null array", 1, nullptr, E_POINTER, {}, false},
      {"null first object", 1, nullFirst, E_POINTER, {}, false},
      {"two objects", 2, objects, E_UNEXPECTED, {}, false},
      {"none", 0, nullptr, S_OK, {"OnObjectsCleared"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new page for each case, so that an object bound by one case cannot make Apply succeed in
    // the next.
    ComRef<IPropertyPage> fresh = RecordingPage::Create(log);
    ASSERT_EQ(S_OK, fresh->SetPageSite(site.get()));
    log->Clear();
    EXPECT_EQ(c.expected, fresh->SetObjects(c.count, c.array));
    EXPECT_EQ(c.hooks, log->MethodsOf("page"));
    EXPECT_EQ(c.objectsSetAfter ? S_OK : E_UNEXPECTED, fresh->Apply());
  }
}

// The hook's answer goes back unchanged, including a success code other than S_OK.
TEST_F(PropertyPageBaseTest, SetObjectsReturnsWhatTheHooksAnswer) {
  Recording(page)->objectSet.SetDefault(E_NOINTERFACE);
  Recording(page)->objectsCleared.SetDefault(S_FALSE);
  EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, objects));
  EXPECT_EQ(S_FALSE, page->SetObjects(0, nullptr));
}

// The expected codes fix the order of the checks. Activate and Move test the rectangle before the
// state, so null gives E_POINTER even on an inactive page. Show tests the state before the
// command, so a bad command gives E_UNEXPECTED here.
TEST_F(PropertyPageBaseTest, WindowOperationsOfAnInactivePageAreRefused) {
  struct Case {
    const char* name;
    HRESULT (*call)(IPropertyPage*, const RECT*);
    HRESULT expected;
  };
  const Case cases[] = {
      {"Activate without rectangle", [](IPropertyPage* p, const RECT*) { return p->Activate(nullptr, nullptr, FALSE); }, E_POINTER},
      {"Activate without object", [](IPropertyPage* p, const RECT* r) { return p->Activate(nullptr, r, FALSE); }, E_UNEXPECTED},
      {"Deactivate", [](IPropertyPage* p, const RECT*) { return p->Deactivate(); }, E_UNEXPECTED},
      {"Show", [](IPropertyPage* p, const RECT*) { return p->Show(SW_SHOW); }, E_UNEXPECTED},
      {"Show with a bad command", [](IPropertyPage* p, const RECT*) { return p->Show(SW_SHOWMINIMIZED); }, E_UNEXPECTED},
      {"Move", [](IPropertyPage* p, const RECT* r) { return p->Move(r); }, E_UNEXPECTED},
      {"Move without rectangle", [](IPropertyPage* p, const RECT*) { return p->Move(nullptr); }, E_POINTER},
      {"Help", [](IPropertyPage* p, const RECT*) { return p->Help(u"C:\\help"); }, E_NOTIMPL},
      {"TranslateAccelerator", [](IPropertyPage* p, const RECT*) { return p->TranslateAccelerator(nullptr); }, E_NOTIMPL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, c.call(page.get(), &rect));
  }
  EXPECT_EQ(std::vector<std::string>{}, log->MethodsOf("page")) << "no hook runs for a refused call";
}

// Object and site are checked before the dirty flag, so a clean page that has both answers S_OK
// without running the hook. Any success code of the hook clears the flag and is returned as it is,
// S_FALSE included. A failure keeps the flag, so the same change can be applied again.
TEST_F(PropertyPageBaseTest, ApplyRunsTheHookOnlyOnADirtyPageWithObjectAndSite) {
  struct Case {
    const char* name;
    bool object;
    bool site;
    bool dirty;
    HRESULT hookAnswer;
    HRESULT expected;
    bool hookCalled;
    bool dirtyAfter;
  };
  const Case cases[] = {
      {"no object", false, true, true, S_OK, E_UNEXPECTED, false, true},
      {"no site", true, false, true, S_OK, E_UNEXPECTED, false, true},
      {"clean", true, true, false, S_OK, S_OK, false, false},
      {"dirty, hook succeeds", true, true, true, S_OK, S_OK, true, false},
      {"dirty, hook answers S_FALSE", true, true, true, S_FALSE, S_FALSE, true, false},
      {"dirty, hook fails", true, true, true, E_FAIL, E_FAIL, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComRef<IPropertyPage> fresh = RecordingPage::Create(log);
    Recording(fresh)->apply.SetDefault(c.hookAnswer);
    if (c.object) {
      ASSERT_EQ(S_OK, fresh->SetObjects(1, objects));
    }
    if (c.site) {
      ASSERT_EQ(S_OK, fresh->SetPageSite(site.get()));
    }
    // Works without a site too: the "no site" case is marked here and is still dirty after the
    // refused Apply.
    if (c.dirty) Recording(fresh)->MakeDirty();
    log->Clear();
    EXPECT_EQ(c.expected, fresh->Apply());
    EXPECT_EQ(c.hookCalled ? 1u : 0u, log->Count("page", "OnApply"));
    EXPECT_EQ(c.dirtyAfter ? S_OK : S_FALSE, fresh->IsPageDirty());
  }
}

TEST_F(PropertyPageBaseTest, OnlyASuccessfulApplyCleansThePage) {
  ASSERT_EQ(S_OK, page->SetObjects(1, objects));
  Recording(page)->MakeDirty();
  // Unbinding and binding again leave the changes pending.
  EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
  EXPECT_EQ(S_OK, page->SetObjects(1, objects));
  EXPECT_EQ(S_OK, page->IsPageDirty());
  // Apply needs a site as well as an object, so the page gets one only now; becoming dirty did not
  // need it.
  ASSERT_EQ(S_OK, page->SetPageSite(site.get()));
  EXPECT_EQ(S_OK, page->Apply());
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
}

// The clearing hook has to run before destruction starts: once the base destructor runs, the
// derived page and its overrides are gone. The entry "destroyed(no site)" shows that the site was
// released by then as well.
TEST_F(PropertyPageBaseTest, FinalReleaseGivesUpSiteAndObjectBeforeThePageGoes) {
  const LONG liveBefore = LiveObjectCounter::LiveObjects();
  ComRef<IPropertyPage> held = RecordingPage::Create(log);
  EXPECT_EQ(liveBefore + 1, LiveObjectCounter::LiveObjects());
  ASSERT_EQ(S_OK, held->SetPageSite(site.get()));
  ASSERT_EQ(S_OK, held->SetObjects(1, objects));
  log->Clear();
  held.reset();
  EXPECT_EQ((std::vector<std::string>{"OnObjectsCleared()", "destroyed(no site)"}), log->EntriesOf("page"));
  EXPECT_EQ(1u, site->RefCount());
  EXPECT_EQ(liveBefore, LiveObjectCounter::LiveObjects());
}

// Final release runs the hook even if SetObjects was never called, so an OnObjectsCleared override
// must cope with having nothing to clear.
TEST_F(PropertyPageBaseTest, FinalReleaseOfAnUnboundPageStillClearsTheObjects) {
  log->Clear();
  page.reset();
  EXPECT_EQ((std::vector<std::string>{"OnObjectsCleared()", "destroyed(no site)"}), log->EntriesOf("page"));
}

TEST_F(PropertyPageBaseTest, TheFaceAnswersThePageAndItsUnknown) {
  ComRef<IUnknown> unknown;
  ASSERT_EQ(S_OK, page->QueryInterface(IID_IUnknown, unknown.put_void()));
  ComRef<IPropertyPage> again;
  ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IPropertyPage, again.put_void()));
  EXPECT_EQ(page.get(), again.get());
  // Starts as a non-null pointer, so the check below proves that a failed query sets the output to
  // null.
  void* other = &rect;
  EXPECT_EQ(E_NOINTERFACE, page->QueryInterface(IID_IPropertyPageSite, &other));
  EXPECT_EQ(nullptr, other);
}

// An outer object that logs the calls its inner page forwards to it.
class LoggingOuter final : public IUnknown {
 public:
  explicit LoggingOuter(fakes::SharedLog log) : log_(std::move(log)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    log_->Record("outer", "QueryInterface");
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    log_->Record("outer", "AddRef");
    // A fixed count is enough: the object lives on the test's stack and nothing deletes it.
    return 2;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    log_->Record("outer", "Release");
    return 1;
  }

 private:
  const fakes::SharedLog log_;
};

// The page itself would answer IID_IUnknown with S_OK, so the E_NOINTERFACE below can only come
// from the outer object. The log must hold exactly three calls: AddRef from handing out the face,
// the forwarded query, and the Release. Queries on the inner unknown are not forwarded.
TEST_F(PropertyPageBaseTest, AnAggregatedPageForwardsItsFaceToTheOuterObject) {
  LoggingOuter outer(log);
  auto* inner = new RecordingPage(log, &outer);
  ComRef<IUnknown> innerUnknown;
  ASSERT_EQ(S_OK, inner->InnerQueryInterface(IID_IUnknown, innerUnknown.put_void()));
  IPropertyPage* face = nullptr;
  ASSERT_EQ(S_OK, innerUnknown->QueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&face)));
  void* other = nullptr;
  EXPECT_EQ(E_NOINTERFACE, face->QueryInterface(IID_IUnknown, &other));
  face->Release();
  EXPECT_EQ((std::vector<std::string>{"AddRef", "QueryInterface", "Release"}), log->MethodsOf("outer"));
  // The inner unknown alone controls the page's lifetime, so releasing it destroys the page
  // whatever count the outer object reports.
  innerUnknown.reset();
  EXPECT_EQ(1u, log->Count("page", "destroyed"));
}

}  // namespace
