/*
 * Each hook first writes an entry to the shared log; the object and apply hooks then return the
 * next scripted answer, while the two dialog hooks succeed.
 */
#include "tests/page/recording_page.h"

RecordingPage::RecordingPage(fakes::SharedLog log, IUnknown* outer, DWORD dialogResourceId, DWORD titleStringId)
    : PropertyPageBase(outer, dialogResourceId, titleStringId), log_(std::move(log)) {}

fakes::ComRef<IPropertyPage> RecordingPage::Create(fakes::SharedLog log) {
  auto* page = new RecordingPage(std::move(log));
  fakes::ComRef<IPropertyPage> ref;
  page->InnerQueryInterface(IID_IPropertyPage, ref.put_void());
  return ref;
}

// The base part is still intact while this body runs, so the site can be asked for here.
RecordingPage::~RecordingPage() { log_->Record("page", "destroyed", PageSite() == nullptr ? "no site" : "site held"); }

HRESULT RecordingPage::OnObjectSet(IUnknown*) {
  log_->Record("page", "OnObjectSet");
  return objectSet.Take();
}

HRESULT RecordingPage::OnObjectsCleared() {
  log_->Record("page", "OnObjectsCleared");
  return objectsCleared.Take();
}

HRESULT RecordingPage::OnDialogCreated() {
  log_->Record("page", "OnDialogCreated");
  return S_OK;
}

HRESULT RecordingPage::OnDialogClosing() {
  // The style must be read while the window exists: for a destroyed one GetWindowLongA returns 0,
  // which would be logged as "no control parent".
  const bool controlParent = (GetWindowLongA(DialogWindow(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0;
  log_->Record("page", "OnDialogClosing", controlParent ? "control parent" : "no control parent");
  return S_OK;
}

HRESULT RecordingPage::OnApply() {
  log_->Record("page", "OnApply");
  return apply.Take();
}
