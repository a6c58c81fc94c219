// The format settings page in the platform's own property frame, as a user meets it: the frame is
// opened on a stand-in filter with the page the filter names, shows the page under its title with
// the filter's format checked, is photographed for the build tree, and is cancelled.
//
// The frame's own OK and Apply buttons are not exercised: the frame of the platform this runs on
// never calls IPropertyPage::Apply from them, so the apply path is proven with the test page site
// (pcm_format_page_ui_test).
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "framework/live_object_counter.h"
#include "page/page_resource_ids.h"
#include "page/pcm_format_page.h"
#include "tests/page/ui_driver.h"
#include "tests/support/fake_format_settings.h"

using fakes::ComRef;

namespace {

// The class object of the page, by the module's create-function contract.
class PageClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return refs.Add(); }
  ULONG STDMETHODCALLTYPE Release() override { return refs.Drop(); }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (outer != nullptr && iid != IID_IUnknown) return E_NOINTERFACE;
    HRESULT result = S_OK;
    ComObjectBase* page = CreatePcmFormatPage(outer, &result);
    if (page == nullptr) return FAILED(result) ? result : E_OUTOFMEMORY;
    page->InnerAddRef();
    const HRESULT hr = page->InnerQueryInterface(iid, object);
    page->InnerRelease();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  fakes::FakeRefCount refs;
};

struct FrameSeen {
  bool frameFound = false;
  std::vector<std::u16string> tabs;
  std::set<int> buttonsFound;
  std::set<int> checked;
  bool screenshotSaved = false;
  std::string screenshotFailure;
};

constexpr int kAllButtons[] = {IDC_RATE_8000, IDC_RATE_11025, IDC_RATE_22050, IDC_RATE_32000, IDC_RATE_44100,
                               IDC_RATE_48000, IDC_BITS_8,    IDC_BITS_16,    IDC_CHANNELS_1, IDC_CHANNELS_2};

TEST(PropertyFrameUiTest, TheFrameShowsThePageWithTheFilterFormat) {
  ASSERT_TRUE(uidriver::EnterOwnDesktop());
  ASSERT_TRUE(uidriver::InitializeOle());
  const LONG liveBefore = LiveObjectCounter::LiveObjects();
  fakes::SharedLog log = fakes::NewLog();
  ComRef<fakes::FakeFormatSettings> filter{new fakes::FakeFormatSettings(log, VelmoraPcmFormat(22050, 8, 1), "filter")};
  PageClassFactory factory;
  uint32_t cookie = 0;
  ASSERT_TRUE(uidriver::RegisterClassObject(&CLSID_PcmFormatPage, static_cast<IClassFactory*>(&factory), cookie));

  ComRef<ISpecifyPropertyPages> pages;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_ISpecifyPropertyPages, pages.put_void()));
  CAUUID named{};
  ASSERT_EQ(S_OK, pages->GetPages(&named));
  ASSERT_EQ(1u, named.cElems);
  const CLSID pageClass = named.pElems[0];
  CoTaskMemFree(named.pElems);
  pages.reset();

  FrameSeen seen;
  const uint32_t frameThread = uidriver::CurrentThreadId();
  std::thread inspector([&seen, frameThread] {
    uidriver::EnterOwnDesktop();
    uidriver::Window frame = uidriver::WaitForFrame(frameThread);
    seen.frameFound = frame != nullptr;
    if (frame == nullptr) return;
    seen.tabs = uidriver::TabTitles(frame);
    for (int id : kAllButtons) {
      uidriver::Window button = uidriver::FindButton(frame, id);
      if (button == nullptr) continue;
      seen.buttonsFound.insert(id);
      if (uidriver::IsChecked(button)) seen.checked.insert(id);
    }
    uidriver::Repaint(frame);
    seen.screenshotSaved =
        uidriver::SaveScreenshot(VELMORA_SCREENSHOT_DIR "/pcm_format_page_in_property_frame.png", seen.screenshotFailure);
    uidriver::CancelFrame(frame);
  });
  const HRESULT frameResult = uidriver::OpenPropertyFrame(nullptr, u"LPCM filter", filter->Unknown(), &pageClass);
  inspector.join();
  uidriver::RevokeClassObject(cookie);

  EXPECT_EQ(S_OK, frameResult);
  ASSERT_TRUE(seen.frameFound) << "the property frame never appeared";
  EXPECT_EQ(std::vector<std::u16string>{u"Audio Setting"}, seen.tabs);
  EXPECT_EQ(std::set<int>(std::begin(kAllButtons), std::end(kAllButtons)), seen.buttonsFound)
      << "the page's controls inside the frame's window";
  EXPECT_EQ((std::set<int>{IDC_RATE_22050, IDC_BITS_8, IDC_CHANNELS_1}), seen.checked);
  EXPECT_TRUE(seen.screenshotSaved) << seen.screenshotFailure;
  EXPECT_EQ(0u, log->Count("filter", "SetFormat")) << "cancelled";
  EXPECT_EQ(1u, filter->RefCount()) << "the frame's page let the filter go";
  EXPECT_EQ(liveBefore, LiveObjectCounter::LiveObjects()) << "the frame released the page";
  uidriver::UninitializeOle();
}

}  // namespace
