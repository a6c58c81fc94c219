// The generic IPropertyPage of the module's pages. A property frame hands the page a site and the
// object to edit, asks for its title and size, and activates, shows, moves, applies and
// deactivates it; the base turns that into a modeless child dialog built from a dialog resource of
// the module, keeps the dirty flag Apply consults, and calls the hooks a derived page implements.
//
// Every call and every dialog message arrives on the frame's user-interface thread, the one that
// owns the dialog; only the reference count is touched from other threads.
#pragma once

#include <atomic>

#include "framework/com_object_base.h"
#include "framework/com_ref.h"
#include "platform/property_page.h"

class PropertyPageBase : public IPropertyPage, public ComObjectBase {
 public:
  // IUnknown of the IPropertyPage face: forwarded to the owning unknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IPropertyPage
  HRESULT STDMETHODCALLTYPE SetPageSite(IPropertyPageSite* site) override;
  HRESULT STDMETHODCALLTYPE Activate(HWND parent, LPCRECT rect, BOOL modal) override;
  HRESULT STDMETHODCALLTYPE Deactivate() override;
  HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT STDMETHODCALLTYPE SetObjects(ULONG count, IUnknown** objects) override;
  HRESULT STDMETHODCALLTYPE Show(UINT command) override;
  HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override;
  HRESULT STDMETHODCALLTYPE IsPageDirty() override;
  HRESULT STDMETHODCALLTYPE Apply() override;
  HRESULT STDMETHODCALLTYPE Help(LPCOLESTR helpDirectory) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG* message) override;

  // The dialog procedure of every page dialog; the page travels as the init parameter and is kept
  // in the dialog's user slot.
  static INT_PTR WINAPI PageDialogProc(HWND window, UINT message, WPARAM first, LPARAM second);

  // Non-delegating unknown.
  HRESULT InnerQueryInterface(REFIID iid, void** object) override;
  ULONG InnerAddRef() override;
  ULONG InnerRelease() override;

 protected:
  PropertyPageBase(IUnknown* outer, DWORD dialogResourceId, DWORD titleStringId);
  ~PropertyPageBase() override;

  // Hooks, in this order after the IPropertyPage slots. The base's own versions do nothing and
  // succeed, except OnDialogMessage (below).
  virtual HRESULT OnObjectSet(IUnknown* object);  // from SetObjects (1); its result is returned
  virtual HRESULT OnObjectsCleared();             // from SetObjects (0) and the final release
  virtual HRESULT OnDialogCreated();              // from Activate, before the dialog is moved and shown
  virtual HRESULT OnDialogClosing();              // from Deactivate, before the dialog is destroyed
  virtual HRESULT OnApply();                      // from Apply on a dirty page; success cleans it
  // Every message of the page's dialog. The base's version keeps WS_EX_CONTROLPARENT on an active
  // page's dialog and hands everything else to DefWindowProcA; a derived page calls it for the
  // messages it does not handle.
  virtual INT_PTR OnDialogMessage(HWND window, UINT message, WPARAM first, LPARAM second);

  // The dialog as PageDialogProc saw it at WM_INITDIALOG; null before and after the page is active.
  HWND DialogWindow() const { return dialogWindow; }
  IPropertyPageSite* PageSite() const { return pageSite.get(); }  // no reference added
  void MarkDirty() { dirty = TRUE; }

 private:
  ComRef<IPropertyPageSite> pageSite;  // held while set
  HWND pageWindow = nullptr;              // the dialog Activate made; null while not active
  HWND dialogWindow = nullptr;
  BOOL dirty = FALSE;
  const DWORD titleStringId;
  const DWORD dialogResourceId;  // low 16 bits: an integer resource identifier
  BOOL objectsSet = FALSE;
  // The page's own count rather than ComObjectBase's, because the final release must give up the
  // site, the object and any open dialog while the whole page still exists. Changed from any
  // thread, only by atomic read-modify-write operations.
  std::atomic<LONG> pageRefCount{0};
};
