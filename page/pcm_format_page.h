// The property page on which a user sets the format the parser filter reads its headerless input
// with: sample rate, sample width and channel count, as three groups of radio buttons (dialog
// IDD_PCM_FORMAT_PAGE, title IDS_PCM_FORMAT_PAGE_TITLE). The page reads the filter's format through
// IPcmFormatSettings when it is given the filter and writes the chosen one back on Apply.
#pragma once

#include "identifiers/pcm_identifiers.h"
#include "page/property_page_base.h"

class PcmFormatPage final : public PropertyPageBase {
 public:
  explicit PcmFormatPage(IUnknown* outer);
  ~PcmFormatPage() override;

 protected:
  HRESULT OnObjectSet(IUnknown* object) override;
  HRESULT OnObjectsCleared() override;
  HRESULT OnDialogCreated() override;
  HRESULT OnDialogClosing() override;
  HRESULT OnApply() override;
  INT_PTR OnDialogMessage(HWND window, UINT message, WPARAM first, LPARAM second) override;

 private:
  // Reads the checked button of each group into the format copy and recomputes the derived fields.
  void ReadControls();
  bool IsChecked(int controlId) const;

  // TRUE from the end of OnDialogCreated until OnDialogClosing or the next OnObjectSet: only then
  // do control notifications come from the user, so only then do they make the page dirty.
  BOOL controlsInitialized = FALSE;
  // As read from the filter and as edited by the user. Zero (no button checked) until the first
  // binding.
  WAVEFORMATEX format{};
  ComRef<IPcmFormatSettings> settings;  // held while an object is bound
};

// The create function of the page's class-table row: the new page's non-delegating unknown with a
// count of 0, or null with E_OUTOFMEMORY in *result (when result is not null).
ComObjectBase* CreatePcmFormatPage(IUnknown* outer, HRESULT* result);
