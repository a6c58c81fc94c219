// The format settings page with the real dialog manager: activated through IPropertyPage in a real
// parent window with a test page site, clicked like a user clicks it, applied to a stand-in filter.
// Also the dialog resource exactly as the module carries it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "page/dialog_resources.h"
#include "page/page_resource_ids.h"
#include "page/pcm_format_page.h"
#include "platform/kernel.h"
#include "tests/page/recording_page.h"
#include "tests/page/ui_driver.h"
#include "tests/support/fake_format_settings.h"
#include "tests/support/fake_page_site.h"

using fakes::ComRef;
using fakes::FakeFormatSettings;
using fakes::FormatText;

namespace {

// Drives a property page with real windows from binding to release, and checks what it shows,
// sends and reports. The fixture owns the host window, the filter, the page and one shared log;
// OpenPage creates and binds a new page, and ActivatePage then looks up its window in `dialog`.
// Tests act through IPropertyPage or by clicking buttons, and read the outcome from the checked
// buttons, the site's log entries and the formats the filter received. Binding comes before
// activation, and `dialog` is valid only until the page is deactivated or released.
constexpr int kAllButtons[] = {IDC_RATE_8000, IDC_RATE_11025, IDC_RATE_22050, IDC_RATE_32000, IDC_RATE_44100,
                               IDC_RATE_48000, IDC_BITS_8,    IDC_BITS_16,    IDC_CHANNELS_1, IDC_CHANNELS_2};

HWND AsHwnd(uidriver::Window window) { return static_cast<HWND>(window); }

// FALSE leaves each message to the dialog manager's default handling.
INT_PTR WINAPI IgnoringDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The size of the platform's PROPPAGEINFO, which a frame of the same architecture expects.
#if defined(_WIN64)
constexpr ULONG kPageInfoSize = 48;
#else
// Seven 4-byte fields make 28. With 8-byte pointers, the three strings take 24 bytes, the size 8,
// and cb and the help context 4 each plus 4 of padding, which makes 48.
constexpr ULONG kPageInfoSize = 28;
#endif

// Compares the template field by field, so an intended change to the dialog, even a button moved
// by one unit, must be repeated in the table below.
TEST(PageResourcesTest, Dialog101IsTheFormatDialog) {
  const uidriver::DialogTemplate dialog = uidriver::ReadDialogTemplate(nullptr, IDD_PCM_FORMAT_PAGE, 0x0409);
  ASSERT_TRUE(dialog.found) << "dialog 101, language 0x0409, as a classic template";
  // The comparison is exact, so it also proves what is absent: without WS_VISIBLE the dialog is
  // created hidden and appears only when the page shows it.
  EXPECT_EQ(WS_CHILD | DS_SETFONT, dialog.style);
  EXPECT_EQ(0u, dialog.extendedStyle);
  EXPECT_EQ(187, dialog.cx);
  EXPECT_EQ(100, dialog.cy);
  EXPECT_FALSE(dialog.hasMenu);
  EXPECT_FALSE(dialog.hasClass);
  EXPECT_EQ(u"", dialog.caption);
  EXPECT_EQ(u"Tahoma", dialog.fontName);
  EXPECT_EQ(10, dialog.pointSize);

  constexpr DWORD kBox = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
  constexpr DWORD kRadio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
  // WS_GROUP starts a new radio group that runs to the next control with that style. Clicking 1007
  // therefore clears 1006 but leaves the rate chosen among 1000 to 1005 alone. If 1006 lost the
  // style, choosing a sample size would clear the rate.
  constexpr DWORD kFirstRadio = kRadio | WS_GROUP;
  // Positions and sizes are in dialog units, not pixels. The id 0xFFFF is -1 in 16 bits, the usual
  // id of a control that no code looks up, here the group boxes.
  struct Item {
    uint16_t id;
    std::u16string caption;
    int16_t x, y, cx, cy;
    DWORD style;
  };
  const Item expected[] = {
      {0xFFFF, u"Frequency", 7, 7, 86, 86, kBox},
      {1000, u"8000 Hz", 16, 20, 43, 10, kFirstRadio},
      {1001, u"11025 Hz", 16, 32, 47, 10, kRadio},
      {1002, u"22050 Hz", 16, 44, 47, 10, kRadio},
      {1003, u"32000 Hz", 16, 56, 47, 10, kRadio},
      {1004, u"44100 Hz", 16, 68, 47, 10, kRadio},
      {1005, u"48000 Hz", 16, 80, 47, 10, kRadio},
      {0xFFFF, u"Bit", 102, 7, 48, 40, kBox},
      {1006, u"8 Bit", 107, 17, 31, 10, kFirstRadio},
      {1007, u"16 Bit", 107, 31, 35, 10, kRadio},
      {0xFFFF, u"Channel", 102, 50, 72, 43, kBox},
      {1008, u"Single Channel", 107, 63, 65, 10, kFirstRadio},
      {1009, u"Two Channels", 107, 76, 62, 10, kRadio},
  };
  // A fatal check, because the loop indexes dialog.items by the expected count. The order of the
  // items matters too: it decides which buttons belong to which radio group.
  ASSERT_EQ(std::size(expected), dialog.items.size());
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Item& want = expected[i];
    const uidriver::DialogItem& item = dialog.items[i];
    SCOPED_TRACE("control " + std::to_string(i + 1) + ": " + fakes::NarrowText(want.caption.c_str()));
    EXPECT_EQ(want.id, item.id);
    EXPECT_EQ(want.caption, item.caption);
    EXPECT_EQ(0x0080, item.classOrdinal) << "the button class";
    EXPECT_EQ(want.style, item.style) << "no tab stop, nothing else";
    EXPECT_EQ(0u, item.extendedStyle);
    EXPECT_EQ((std::vector<int>{want.x, want.y, want.cx, want.cy}), (std::vector<int>{item.x, item.y, item.cx, item.cy}));
  }

  std::u16string title;
  EXPECT_TRUE(uidriver::ReadStringResource(nullptr, IDS_PCM_FORMAT_PAGE_TITLE, 0x0409, title));
  EXPECT_EQ(u"Audio Setting", title);
  constexpr uint16_t kVersionResourceType = 16;
  EXPECT_TRUE(uidriver::HasResource(nullptr, kVersionResourceType, 1, 0x0409)) << "the version record rides along";
}

class PcmFormatPageUiTest : public testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(uidriver::EnterOwnDesktop());
    host = uidriver::CreateHostWindow(520, 320);
    ASSERT_NE(nullptr, host);
  }
  void TearDown() override {
    // The page goes before the host. Its final release closes a dialog that is still open, while
    // destroying the host first would take that child window away under an active page.
    page.reset();
    uidriver::DestroyHostWindow(host);
    // The resource module and platform are shared by the whole process.
    // PageInfoMeasuresTheRealDialog leaves the platform at VER_PLATFORM_WIN32_WINDOWS, which would
    // carry over into later tests without this reset.
    SetPageResourceModule(PageResourceModule(), VER_PLATFORM_WIN32_NT);
  }

  // A new page bound to a filter with `format` and to the test's site, activated in the host.
  void OpenPage(const WAVEFORMATEX& format) {
    // On a second call the previous page is still bound to the previous filter; it lets go when
    // page.reset() destroys it on the next line.
    filter.reset(new FakeFormatSettings(log, format, "filter"));
    page.reset();
    HRESULT result = S_OK;
    ComObjectBase* created = CreatePcmFormatPage(nullptr, &result);
    ASSERT_NE(nullptr, created);
    // This query takes the first reference to the new object, so `page` is its only owner and
    // page.reset() destroys it.
    ASSERT_EQ(S_OK, created->InnerQueryInterface(IID_IPropertyPage, page.put_void()));
    ASSERT_EQ(S_OK, page->SetPageSite(site.get()));
    IUnknown* objects[1] = {filter->Unknown()};
    ASSERT_EQ(S_OK, page->SetObjects(1, objects));
    ActivatePage();
  }

  // Kept apart from OpenPage so that a test can activate the same page again. Deactivate destroys
  // the window, so `dialog` has to be looked up anew after each activation.
  void ActivatePage() {
    ASSERT_EQ(S_OK, page->Activate(AsHwnd(host), &pageRect, FALSE));
    dialog = uidriver::ChildDialogOf(host);
    ASSERT_NE(nullptr, dialog);
    uidriver::PumpMessages();
  }

  // Uses EXPECT because the fatal ASSERT macros need a function that returns void. A missing
  // button is reported here, and the null handle still goes back to the caller.
  uidriver::Window Button(int id) {
    uidriver::Window button = uidriver::FindButton(dialog, id);
    EXPECT_NE(nullptr, button) << "button " << id;
    return button;
  }

  // Asks all ten buttons, so comparing the set finds a button checked by mistake as well as one
  // that is missing.
  std::set<int> CheckedButtons() {
    std::set<int> checked;
    for (int id : kAllButtons) {
      if (uidriver::IsChecked(Button(id))) checked.insert(id);
    }
    return checked;
  }

  // Members are built from top to bottom, and `site` takes the log in its initializer, so the log
  // must stay above it.
  fakes::SharedLog log = fakes::NewLog();
  ComRef<fakes::FakePageSite> site{new fakes::FakePageSite(log)};
  ComRef<FakeFormatSettings> filter;
  ComRef<IPropertyPage> page;
  uidriver::Window host = nullptr;
  uidriver::Window dialog = nullptr;
  // In the host's client coordinates, as left, top, right and bottom: 400 by 230 pixels with the
  // corner at (8, 8).
  const RECT pageRect{8, 8, 408, 238};
};

// A value without a button leaves its group empty instead of checking the nearest choice: 96000
// Hz, 16 bit, mono gives two checked buttons, not three.
TEST_F(PcmFormatPageUiTest, OpensWithTheFilterFormatChecked) {
  struct Case {
    const char* name;
    WAVEFORMATEX format;
    std::set<int> checked;
  };
  const Case cases[] = {
      {"default 44100 Hz, 16 bit, stereo", VelmoraPcmFormat(44100, 16, 2), {IDC_RATE_44100, IDC_BITS_16, IDC_CHANNELS_2}},
      {"96000 Hz has no button", VelmoraPcmFormat(96000, 16, 1), {IDC_BITS_16, IDC_CHANNELS_1}},
      {"8000 Hz, 8 bit, mono", VelmoraPcmFormat(8000, 8, 1), {IDC_RATE_8000, IDC_BITS_8, IDC_CHANNELS_1}},
      {"three channels have no button", VelmoraPcmFormat(48000, 8, 3), {IDC_RATE_48000, IDC_BITS_8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One log serves all cases; without this, the counts below would include the entries of
    // earlier cases.
    log->Clear();
    OpenPage(c.format);
    EXPECT_EQ(c.checked, CheckedButtons());
    EXPECT_EQ(S_FALSE, page->IsPageDirty()) << "setting up the buttons is no change";
    EXPECT_EQ(0u, log->Count("site", "OnStatusChange"));
    EXPECT_EQ(S_OK, page->Deactivate());
  }
}

// Each click tells the site, also when the page is already dirty: three clicks give three
// OnStatusChange calls. Apply then sends one format and clears the flag.
TEST_F(PcmFormatPageUiTest, ClicksMakeThePageDirtyAndApplySendsTheChosenFormat) {
  WAVEFORMATEX unusual = VelmoraPcmFormat(32000, 16, 2);
  // If Apply built a new format from the buttons instead of changing the one it read, these two
  // values would be lost and the byte comparison below would fail.
  unusual.wFormatTag = 3;
  unusual.cbSize = 7;
  WAVEFORMATEX unusualSent = unusual;  // clicking the checked button changes nothing but the flag
  struct Case {
    const char* name;
    WAVEFORMATEX start;
    std::vector<int> clicks;
    WAVEFORMATEX sent;
  };
  const Case cases[] = {
      {"22050 Hz, 8 bit, mono", VelmoraPcmFormat(44100, 16, 2), {IDC_RATE_22050, IDC_BITS_8, IDC_CHANNELS_1},
       VelmoraPcmFormat(22050, 8, 1)},
      {"8 bit at a rate without a button", VelmoraPcmFormat(96000, 16, 1), {IDC_BITS_8}, VelmoraPcmFormat(96000, 8, 1)},
      {"the checked button again; tag and cbSize as read", unusual, {IDC_CHANNELS_2}, unusualSent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log->Clear();
    OpenPage(c.start);
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      uidriver::Click(Button(c.clicks[i]));
      EXPECT_EQ(S_OK, page->IsPageDirty());
      EXPECT_EQ(i + 1, log->Count("site", "OnStatusChange"));
    }
    EXPECT_EQ(std::vector<std::string>(c.clicks.size(), "OnStatusChange(0x1)"), log->EntriesOf("site"));
    EXPECT_EQ(S_OK, page->Apply());
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    const std::vector<WAVEFORMATEX> sent = filter->SentFormats();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(FormatText(c.sent), FormatText(sent[0]));
    // WAVEFORMATEX is packed, so there are no padding bytes to upset the comparison. It also
    // covers block alignment and byte rate, which must follow the chosen rate, bits and channels.
    // The text comparison above is there for a readable failure message.
    EXPECT_EQ(0, std::memcmp(&c.sent, &sent[0], sizeof(WAVEFORMATEX))) << "all 18 bytes";
    EXPECT_EQ(S_OK, page->Deactivate());
  }
}

// The filter's refusal does not reach the caller: SetFormat is tried once and fails, yet Apply
// returns S_OK and the page becomes clean, while the filter keeps 44100 Hz.
TEST_F(PcmFormatPageUiTest, ApplyWhileTheFilterRunsIsAcceptedAndChangesNothing) {
  const WAVEFORMATEX start = VelmoraPcmFormat(44100, 16, 2);
  OpenPage(start);
  filter->setFormat.SetDefault(E_FAIL);  // what a filter that is not stopped answers
  uidriver::Click(Button(IDC_RATE_8000));
  EXPECT_EQ(S_OK, page->Apply());
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  EXPECT_EQ(1u, filter->SentFormats().size());
  const WAVEFORMATEX kept = filter->Format();
  EXPECT_EQ(0, std::memcmp(&start, &kept, sizeof start));
}

// SetObjects passes on the hook's E_NOINTERFACE, but the page still counts as bound, so it can be
// activated. Apply therefore gets as far as its hook and fails there with E_POINTER; a page
// without an object would answer E_UNEXPECTED. The failure leaves the change pending.
TEST_F(PcmFormatPageUiTest, ApplyWithoutTheSettingsInterfaceFailsAndStaysDirty) {
  ComRef<FakeFormatSettings> other{new FakeFormatSettings(log, VelmoraPcmFormat(44100, 16, 2), "other")};
  other->SetSettingsQuery(FakeFormatSettings::SettingsQuery::Refuse);
  HRESULT result = S_OK;
  ASSERT_EQ(S_OK, CreatePcmFormatPage(nullptr, &result)->InnerQueryInterface(IID_IPropertyPage, page.put_void()));
  ASSERT_EQ(S_OK, page->SetPageSite(site.get()));
  IUnknown* objects[1] = {other->Unknown()};
  EXPECT_EQ(E_NOINTERFACE, page->SetObjects(1, objects));
  ActivatePage();
  EXPECT_EQ(std::set<int>{}, CheckedButtons()) << "nothing was read";
  uidriver::Click(Button(IDC_BITS_8));
  EXPECT_EQ(E_POINTER, page->Apply());
  EXPECT_EQ(S_OK, page->IsPageDirty());
}

// The choice has to outlive the window, so the page keeps it. The new dialog shows 11025 Hz and
// mono from the clicks and 16 bit from the first read, although the filter itself still holds
// 44100 Hz stereo.
TEST_F(PcmFormatPageUiTest, ReactivatedPageShowsTheSelectionItLastRead) {
  OpenPage(VelmoraPcmFormat(44100, 16, 2));
  uidriver::Click(Button(IDC_RATE_11025));
  uidriver::Click(Button(IDC_CHANNELS_1));
  ASSERT_EQ(S_OK, page->Deactivate());
  ActivatePage();
  EXPECT_EQ((std::set<int>{IDC_RATE_11025, IDC_BITS_16, IDC_CHANNELS_1}), CheckedButtons());
  EXPECT_EQ(S_OK, page->IsPageDirty()) << "deactivation keeps the pending change";
  // Applied after the dialog is gone, the selection read at closing is what is sent.
  ASSERT_EQ(S_OK, page->Deactivate());
  EXPECT_EQ(S_OK, page->Apply());
  ASSERT_EQ(1u, filter->SentFormats().size());
  EXPECT_EQ(FormatText(VelmoraPcmFormat(11025, 16, 1)), FormatText(filter->SentFormats()[0]));
}

TEST_F(PcmFormatPageUiTest, PageInfoMeasuresTheRealDialog) {
  OpenPage(VelmoraPcmFormat(44100, 16, 2));
  // The template's 187 x 100 units in the dialog's own font; a child dialog has no frame.
  int32_t width = 187, height = 100;
  // Converts both values in place. Taking the expected pixels from the live dialog keeps the test
  // independent of the font metrics and display scaling of the machine.
  uidriver::DialogUnitsToPixels(dialog, width, height);
  for (DWORD platform : {VER_PLATFORM_WIN32_NT, VER_PLATFORM_WIN32_WINDOWS}) {
    SCOPED_TRACE(platform == VER_PLATFORM_WIN32_NT ? "wide strings" : "ANSI strings");
    // Passes the current module back in, so only the platform changes, and with it the choice
    // between the wide and the ANSI calls. Both must give the same title and size.
    SetPageResourceModule(PageResourceModule(), platform);
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    EXPECT_EQ(kPageInfoSize, info.cb);
    EXPECT_EQ(u"Audio Setting", std::u16string(info.pszTitle));
    EXPECT_EQ(width, info.size.cx);
    EXPECT_EQ(height, info.size.cy);
    EXPECT_FALSE(info.size.cx == 340 && info.size.cy == 150) << "measured, not the fallback";
    // GetPageInfo hands the title over to the caller, who frees it with the COM task allocator.
    CoTaskMemFree(info.pszTitle);
  }
}

// Title and size fall back independently, and the call succeeds either way: a missing dialog gives
// 340 by 150 with the real title, a missing title gives an empty string with the measured size.
TEST_F(PcmFormatPageUiTest, PageInfoFallsBackWhereResourcesAreMissing) {
  constexpr DWORD kMissing = 999;
  struct Case {
    const char* name;
    DWORD dialogId;
    DWORD titleId;
    std::u16string title;
    bool fallbackSize;
  };
  const Case cases[] = {
      {"no such dialog", kMissing, IDS_PCM_FORMAT_PAGE_TITLE, u"Audio Setting", true},
      {"no such title", IDD_PCM_FORMAT_PAGE, kMissing, u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* recording = new RecordingPage(log, nullptr, c.dialogId, c.titleId);
    ComRef<IPropertyPage> other;
    ASSERT_EQ(S_OK, recording->InnerQueryInterface(IID_IPropertyPage, other.put_void()));
    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, other->GetPageInfo(&info));
    ASSERT_NE(nullptr, info.pszTitle) << "an empty title is still a block with its terminator";
    EXPECT_EQ(c.title, std::u16string(info.pszTitle));
    EXPECT_EQ(c.fallbackSize, info.size.cx == 340 && info.size.cy == 150);
    CoTaskMemFree(info.pszTitle);
  }
}

TEST_F(PcmFormatPageUiTest, ActiveDialogKeepsControlParentUntilDeactivated) {
  OpenPage(VelmoraPcmFormat(44100, 16, 2));
  // Attached after activation, so that the style changes made while opening the page are not
  // counted. Two are expected: the one forced below and the one Deactivate makes before it
  // destroys the window.
  uidriver::ExtendedStyleRecorder recorder(dialog);
  uidriver::SetExtendedStyle(dialog, 0);  // a host taking the style away
  EXPECT_NE(0u, uidriver::ExtendedStyleOf(dialog) & WS_EX_CONTROLPARENT);
  ASSERT_EQ(S_OK, page->Deactivate());
  EXPECT_FALSE(uidriver::IsWindowAlive(dialog));
  const std::vector<uint32_t> changes = recorder.Changes();
  ASSERT_EQ(2u, changes.size());
  EXPECT_NE(0u, changes[0] & WS_EX_CONTROLPARENT) << "kept while active";
  EXPECT_EQ(0u, changes[1] & WS_EX_CONTROLPARENT) << "removed by Deactivate";
}

// The dialog procedure answers through the page its dialog's user slot names: a dialog without a
// page (as the size measurement makes one) answers TRUE to everything, a page that is not active
// lets every style change through, and only the extended style of an active page's dialog keeps
// WS_EX_CONTROLPARENT.
TEST_F(PcmFormatPageUiTest, DialogProcedureAnswersThroughThePageInTheUserSlot) {
  OpenPage(VelmoraPcmFormat(44100, 16, 2));
  // The slot stores an untyped pointer, so the value put in must be exactly a PropertyPageBase*.
  // The casts go down to the concrete page and up to that base, because the interface pointer may
  // have a different address.
  PropertyPageBase* const active = static_cast<PcmFormatPage*>(page.get());
  ComRef<IPropertyPage> idlePage = RecordingPage::Create(log);
  PropertyPageBase* const idle = static_cast<RecordingPage*>(idlePage.get());
  // The last argument, 0, is the value the dialog procedure gets at initialization, so no page is
  // entered in the slot, as the check below confirms.
  const HWND bare = CreateDialogParamA(PageResourceModule(), MakeIntResourceA(IDD_PCM_FORMAT_PAGE), AsHwnd(host),
                                       PropertyPageBase::PageDialogProc, 0);
  ASSERT_NE(nullptr, bare);
  ASSERT_EQ(nullptr, DialogUserPointer(bare));

  struct Case {
    const char* name;
    HWND window;
    bool setSlot;  // for the bare dialog: what its user slot names
    PropertyPageBase* slot;
    int index;
    INT_PTR expected;
    bool controlParentAdded;
  };
  const Case cases[] = {
      {"dialog without a page", bare, false, nullptr, GWL_EXSTYLE, TRUE, false},
      {"the active page's dialog", AsHwnd(dialog), false, nullptr, GWL_EXSTYLE, 0, true},
      {"the active page's dialog, plain style", AsHwnd(dialog), false, nullptr, GWL_STYLE, 0, false},
      {"another dialog naming the active page", bare, true, active, GWL_EXSTYLE, 0, true},
      {"a dialog naming a page that is not active", bare, true, idle, GWL_EXSTYLE, 0, false},
  };
  // The order of the cases matters: the first needs the bare dialog's slot still empty, and the
  // last two overwrite it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setSlot) SetDialogUserPointer(bare, c.slot);
    // The old style has the flag and the new one lacks it, as when a host removes it. The
    // procedure is called directly, so no window changes; its answer is read from styleNew.
    STYLESTRUCT change{WS_EX_CONTROLPARENT, 0};
    EXPECT_EQ(c.expected, PropertyPageBase::PageDialogProc(c.window, WM_STYLECHANGING, static_cast<WPARAM>(c.index),
                                                           reinterpret_cast<LPARAM>(&change)));
    EXPECT_EQ(c.controlParentAdded ? WS_EX_CONTROLPARENT : 0u, change.styleNew);
  }
  // Empties the slot again, so that neither the command below nor the messages of DestroyWindow
  // reach a page through it.
  SetDialogUserPointer(bare, nullptr);
  // The upper half of the WPARAM is 0, which is BN_CLICKED, so this is a plain click on the 8 bit
  // button.
  EXPECT_EQ(TRUE, PropertyPageBase::PageDialogProc(bare, WM_COMMAND, IDC_BITS_8, 0)) << "no page, no dirty page";
  EXPECT_EQ(S_FALSE, page->IsPageDirty());
  DestroyWindow(bare);
  EXPECT_EQ(S_OK, page->Deactivate());
}

// The slot keeps every bit of a pointer: the active page's own address as the window manager
// holds it, and values whose upper half a 32-bit store would lose on x86-64, written on one side
// and read on the other.
TEST_F(PcmFormatPageUiTest, DialogUserSlotHoldsTheWholePointer) {
  OpenPage(VelmoraPcmFormat(44100, 16, 2));
  PropertyPageBase* const active = static_cast<PcmFormatPage*>(page.get());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(active), uidriver::DialogUserSlotOf(dialog));
  EXPECT_EQ(static_cast<void*>(active), DialogUserPointer(AsHwnd(dialog)));

  // A dialog whose procedure never looks at the slot, so that it may hold any value.
  const HWND bare = CreateDialogParamA(PageResourceModule(), MakeIntResourceA(IDD_PCM_FORMAT_PAGE), AsHwnd(host),
                                       IgnoringDialogProc, 0);
  ASSERT_NE(nullptr, bare);
  // A 32-bit store would keep only 0xFFFFFFF0 of the second value, which reads back with an upper
  // half of all zeros or all ones, never 1. The third would survive sign extension but not zero
  // extension. In a 32-bit build the casts cut the values to pointer size.
  const uintptr_t patterns[] = {static_cast<uintptr_t>(0x8765432112345678ull),
                                static_cast<uintptr_t>(0x00000001FFFFFFF0ull), ~static_cast<uintptr_t>(0xF)};
  for (const uintptr_t pattern : patterns) {
    SCOPED_TRACE(std::to_string(pattern));
    SetDialogUserPointer(bare, reinterpret_cast<void*>(pattern));
    EXPECT_EQ(pattern, uidriver::DialogUserSlotOf(bare)) << "stored by the module, read by a client";
    // The complement differs in every bit, so a value left over from the first store cannot pass
    // for this one.
    uidriver::SetDialogUserSlot(bare, ~pattern);
    EXPECT_EQ(reinterpret_cast<void*>(~pattern), DialogUserPointer(bare)) << "stored by a client, read by the module";
  }
  DestroyWindow(bare);
  EXPECT_EQ(S_OK, page->Deactivate());
}

// Follows one window from activation to destruction. A second Activate or Deactivate is refused
// with E_UNEXPECTED, and the refused Activate neither replaces the dialog nor adds another.
TEST_F(PcmFormatPageUiTest, ActivateShowAndMoveDriveOneDialog) {
  OpenPage(VelmoraPcmFormat(44100, 16, 2));
  const uidriver::Rect placed = uidriver::RectInParent(dialog);
  EXPECT_EQ((std::vector<int>{8, 8, 408, 238}), (std::vector<int>{placed.left, placed.top, placed.right, placed.bottom}));
  EXPECT_TRUE(uidriver::IsVisible(dialog));

  EXPECT_EQ(E_UNEXPECTED, page->Activate(AsHwnd(host), &pageRect, FALSE));
  EXPECT_EQ(dialog, uidriver::ChildDialogOf(host)) << "the first dialog stays";
  EXPECT_TRUE(uidriver::IsWindowAlive(dialog));

  // An active page rejects the command itself; an inactive one answers E_UNEXPECTED before it
  // looks at the command.
  EXPECT_EQ(E_INVALIDARG, page->Show(SW_SHOWMINIMIZED));
  EXPECT_EQ(S_OK, page->Show(SW_HIDE));
  EXPECT_FALSE(uidriver::IsVisible(dialog));
  EXPECT_EQ(S_OK, page->Show(SW_SHOW));
  EXPECT_TRUE(uidriver::IsVisible(dialog));

  // Right and bottom are coordinates, not a width and height: the dialog becomes 300 by 200 at
  // (20, 30).
  const RECT moved{20, 30, 320, 230};
  EXPECT_EQ(S_OK, page->Move(&moved));
  const uidriver::Rect now = uidriver::RectInParent(dialog);
  EXPECT_EQ((std::vector<int>{20, 30, 320, 230}), (std::vector<int>{now.left, now.top, now.right, now.bottom}));

  EXPECT_EQ(S_OK, page->Deactivate());
  EXPECT_FALSE(uidriver::IsWindowAlive(dialog));
  EXPECT_EQ(E_UNEXPECTED, page->Deactivate());
}

TEST_F(PcmFormatPageUiTest, FinalReleaseOfAnActivePageClosesItsDialog) {
  OpenPage(VelmoraPcmFormat(44100, 16, 2));
  page.reset();  // a host that never deactivated the page
  EXPECT_FALSE(uidriver::IsWindowAlive(dialog)) << "no window may point at the destroyed page";
  // One reference each is the test's own, so the page has given back both of its references
  // without SetObjects(0) or SetPageSite(nullptr) being called.
  EXPECT_EQ(1u, filter->RefCount());
  EXPECT_EQ(1u, site->RefCount());
  // Delivers messages that are still queued, so that one reaching for the destroyed page would
  // show up in this test and not in a later one.
  uidriver::PumpMessages();
}

}  // namespace
