#include "page/property_page_base.h"

#include "framework/wide_string.h"
#include "page/dialog_resources.h"

namespace {
// Counts are reported as at least 1 while the page lives; the value is only advisory.
ULONG ReportedCount(LONG count) {
  const ULONG value = static_cast<ULONG>(count);
  return value > 1 ? value : 1;
}

// The size a frame gets when the dialog cannot be measured.
constexpr SIZE kFallbackPageSize = {340, 150};

// The page a dialog was created for, from its user slot; null before WM_INITDIALOG and for a
// dialog created without a page.
PropertyPageBase* PageOfDialog(HWND window) {
  return static_cast<PropertyPageBase*>(DialogUserPointer(window));
}
}  // namespace

PropertyPageBase::PropertyPageBase(IUnknown* outer, DWORD dialogResourceId, DWORD titleStringId)
    : ComObjectBase(outer), titleStringId(titleStringId), dialogResourceId(dialogResourceId) {}

PropertyPageBase::~PropertyPageBase() = default;

HRESULT PropertyPageBase::QueryInterface(REFIID iid, void** object) {
  return OwnerUnknown()->QueryInterface(iid, object);
}
ULONG PropertyPageBase::AddRef() { return OwnerUnknown()->AddRef(); }
ULONG PropertyPageBase::Release() { return OwnerUnknown()->Release(); }

HRESULT PropertyPageBase::InnerQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IPropertyPage) return HandOutInterface(static_cast<IPropertyPage*>(this), object);
  return ComObjectBase::InnerQueryInterface(iid, object);
}

ULONG PropertyPageBase::InnerAddRef() {
  return ReportedCount(pageRefCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

ULONG PropertyPageBase::InnerRelease() {
  const LONG count = pageRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count != 0) return ReportedCount(count);
  // Held at 1 while the page takes itself apart, so that a reference taken and dropped on the way
  // cannot start a second destruction.
  pageRefCount.store(1, std::memory_order_relaxed);
  // A frame that never deactivated the page would otherwise leave a dialog whose user slot points
  // at the destroyed page.
  if (pageWindow != nullptr) Deactivate();
  SetPageSite(nullptr);
  SetObjects(0, nullptr);
  delete this;
  return 0;
}

HRESULT PropertyPageBase::SetPageSite(IPropertyPageSite* site) {
  if (site != nullptr) {
    if (pageSite != nullptr) return E_UNEXPECTED;
    pageSite.copy_from(site);
    return S_OK;
  }
  if (pageSite == nullptr) return E_UNEXPECTED;
  pageSite.reset();
  return S_OK;
}

HRESULT PropertyPageBase::Activate(HWND parent, LPCRECT rect, BOOL) {
  if (rect == nullptr) return E_POINTER;
  if (!objectsSet) return E_UNEXPECTED;
  if (pageWindow != nullptr) return E_UNEXPECTED;
  const HWND dialog = CreateDialogParamA(PageResourceModule(), MakeIntResourceA(dialogResourceId), parent,
                                         PageDialogProc, reinterpret_cast<LPARAM>(this));
  if (dialog == nullptr) {
    dialogWindow = nullptr;
    return E_OUTOFMEMORY;
  }
  pageWindow = dialog;
  OnDialogCreated();
  Move(rect);
  return Show(SW_SHOWNORMAL);
}

HRESULT PropertyPageBase::Deactivate() {
  if (pageWindow == nullptr) return E_UNEXPECTED;
  const HWND dialog = pageWindow;
  const LONG extendedStyle = GetWindowLongA(dialog, GWL_EXSTYLE);
  // With the member cleared, OnDialogMessage lets this one style change through.
  pageWindow = nullptr;
  SetWindowLongA(dialog, GWL_EXSTYLE, extendedStyle & ~static_cast<LONG>(WS_EX_CONTROLPARENT));
  pageWindow = dialog;
  OnDialogClosing();
  DestroyWindow(dialog);
  pageWindow = nullptr;
  // The handle names no window any more and may be reused for another one.
  dialogWindow = nullptr;
  return S_OK;
}

HRESULT PropertyPageBase::GetPageInfo(PROPPAGEINFO* info) {
  if (info == nullptr) return E_POINTER;
  WCHAR title[kResourceStringCapacity];
  LoadResourceString(title, titleStringId);
  WCHAR* const copy = NewTaskWideCopy(title);
  if (copy == nullptr) return E_OUTOFMEMORY;

  info->cb = sizeof(PROPPAGEINFO);
  info->pszTitle = copy;
  info->size = kFallbackPageSize;
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  MeasureDialog(dialogResourceId, PageDialogProc, 0, &info->size);
  return S_OK;
}

HRESULT PropertyPageBase::SetObjects(ULONG count, IUnknown** objects) {
  if (count == 1) {
    if (objects == nullptr || objects[0] == nullptr) return E_POINTER;
    objectsSet = TRUE;
    return OnObjectSet(objects[0]);
  }
  if (count == 0) {
    objectsSet = FALSE;
    return OnObjectsCleared();
  }
  return E_UNEXPECTED;
}

HRESULT PropertyPageBase::Show(UINT command) {
  if (pageWindow == nullptr) return E_UNEXPECTED;
  if (command != SW_HIDE && command != SW_SHOWNORMAL && command != SW_SHOW) return E_INVALIDARG;
  ShowWindow(pageWindow, static_cast<int>(command));
  InvalidateRect(pageWindow, nullptr, TRUE);
  return S_OK;
}

HRESULT PropertyPageBase::Move(LPCRECT rect) {
  if (rect == nullptr) return E_POINTER;
  if (pageWindow == nullptr) return E_UNEXPECTED;
  MoveWindow(pageWindow, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT PropertyPageBase::IsPageDirty() { return dirty ? S_OK : S_FALSE; }

HRESULT PropertyPageBase::Apply() {
  if (!objectsSet) return E_UNEXPECTED;
  if (pageSite == nullptr) return E_UNEXPECTED;
  if (!dirty) return S_OK;
  const HRESULT hr = OnApply();
  if (SUCCEEDED(hr)) dirty = FALSE;
  return hr;
}

HRESULT PropertyPageBase::Help(LPCOLESTR) { return E_NOTIMPL; }

HRESULT PropertyPageBase::TranslateAccelerator(MSG*) { return E_NOTIMPL; }

HRESULT PropertyPageBase::OnObjectSet(IUnknown*) { return S_OK; }
HRESULT PropertyPageBase::OnObjectsCleared() { return S_OK; }
HRESULT PropertyPageBase::OnDialogCreated() { return S_OK; }
HRESULT PropertyPageBase::OnDialogClosing() { return S_OK; }
HRESULT PropertyPageBase::OnApply() { return S_OK; }

INT_PTR PropertyPageBase::OnDialogMessage(HWND window, UINT message, WPARAM first, LPARAM second) {
  // The page the dialog belongs to, not necessarily the object this was called on.
  PropertyPageBase* const page = PageOfDialog(window);
  // Not active, or Deactivate is taking the style away on purpose.
  if (page == nullptr || page->pageWindow == nullptr) return 0;
  if (message == WM_STYLECHANGING && static_cast<int>(first) == GWL_EXSTYLE) {
    // The frame's tab navigation must keep reaching into the page's controls.
    reinterpret_cast<STYLESTRUCT*>(second)->styleNew |= WS_EX_CONTROLPARENT;
    return 0;
  }
  return DefWindowProcA(window, message, first, second);
}

INT_PTR WINAPI PropertyPageBase::PageDialogProc(HWND window, UINT message, WPARAM first, LPARAM second) {
  if (message == WM_INITDIALOG) {
    SetDialogUserPointer(window, reinterpret_cast<void*>(second));
    if (second == 0) return TRUE;
    reinterpret_cast<PropertyPageBase*>(second)->dialogWindow = window;
  }
  PropertyPageBase* const page = PageOfDialog(window);
  if (page == nullptr) return TRUE;
  return page->OnDialogMessage(window, message, first, second);
}
