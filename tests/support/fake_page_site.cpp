/*
 * Stands in for the frame's side of a property page: the four IPropertyPageSite calls are written
 * to the shared log before their arguments are checked, then get fixed answers. QueryInterface
 * hands out counted references to this one object, and Release deletes it when the count reaches
 * zero.
 */
#include "tests/support/fake_page_site.h"

#include <cstdio>

namespace fakes {

FakePageSite::FakePageSite(SharedLog log, std::string object) : log_(std::move(log)), object_(std::move(object)) {}

HRESULT FakePageSite::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPropertyPageSite) {
    *object = static_cast<IPropertyPageSite*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakePageSite::AddRef() { return refs_.Add(); }

ULONG FakePageSite::Release() {
  const ULONG count = refs_.Drop();
  // The count was kept in a local because no member may be touched after the delete.
  if (count == 0) delete this;
  return count;
}

HRESULT FakePageSite::OnStatusChange(DWORD flags) {
  char text[16];
  // Flags of 5 are logged as "0x5"; the longest text, "0xFFFFFFFF", needs 11 bytes with its
  // terminator.
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(flags));
  log_->Record(object_, "OnStatusChange", text);
  return S_OK;
}

HRESULT FakePageSite::GetLocaleID(LCID* locale) {
  log_->Record(object_, "GetLocaleID");
  if (locale == nullptr) return E_POINTER;
  *locale = 0x0409;
  return S_OK;
}

HRESULT FakePageSite::GetPageContainer(IUnknown** container) {
  log_->Record(object_, "GetPageContainer");
  if (container != nullptr) *container = nullptr;
  return E_NOTIMPL;
}

HRESULT FakePageSite::TranslateAccelerator(MSG*) {
  log_->Record(object_, "TranslateAccelerator");
  return E_NOTIMPL;
}

}  // namespace fakes
