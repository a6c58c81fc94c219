// The page site a property frame gives its pages: logs every OnStatusChange with its flags, tells
// the locale 0x0409, and has no container and no accelerators.
#pragma once

#include <string>

#include "platform/property_page.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"

namespace fakes {

class FakePageSite final : public IPropertyPageSite {
 public:
  explicit FakePageSite(SharedLog log, std::string object = "site");
  FakePageSite(const FakePageSite&) = delete;
  FakePageSite& operator=(const FakePageSite&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetLocaleID(LCID* locale) override;
  HRESULT STDMETHODCALLTYPE GetPageContainer(IUnknown** container) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

  ULONG RefCount() const { return refs_.Current(); }

 private:
  ~FakePageSite() = default;

  const SharedLog log_;
  const std::string object_;
  FakeRefCount refs_;
};

}  // namespace fakes
