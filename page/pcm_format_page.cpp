#include "page/pcm_format_page.h"

#include <iterator>

#include "page/page_resource_ids.h"
#include "platform/heap.h"

namespace {
enum class FormatField { SamplesPerSec, BitsPerSample, Channels };

struct FormatButton {
  int id;
  FormatField field;
  DWORD value;
};

// Every button and the format value it stands for, group by group in id order; no other value has
// a button.
constexpr FormatButton kFormatButtons[] = {
    {IDC_RATE_8000, FormatField::SamplesPerSec, 8000},
    {IDC_RATE_11025, FormatField::SamplesPerSec, 11025},
    {IDC_RATE_22050, FormatField::SamplesPerSec, 22050},
    {IDC_RATE_32000, FormatField::SamplesPerSec, 32000},
    {IDC_RATE_44100, FormatField::SamplesPerSec, 44100},
    {IDC_RATE_48000, FormatField::SamplesPerSec, 48000},
    {IDC_BITS_8, FormatField::BitsPerSample, 8},
    {IDC_BITS_16, FormatField::BitsPerSample, 16},
    {IDC_CHANNELS_1, FormatField::Channels, 1},
    {IDC_CHANNELS_2, FormatField::Channels, 2},
};

DWORD FieldValue(const WAVEFORMATEX& format, FormatField field) {
  switch (field) {
    case FormatField::SamplesPerSec: return format.nSamplesPerSec;
    case FormatField::BitsPerSample: return format.wBitsPerSample;
    case FormatField::Channels: return format.nChannels;
  }
  return 0;
}

void SetFieldValue(WAVEFORMATEX& format, FormatField field, DWORD value) {
  switch (field) {
    case FormatField::SamplesPerSec: format.nSamplesPerSec = value; break;
    case FormatField::BitsPerSample: format.wBitsPerSample = static_cast<WORD>(value); break;
    case FormatField::Channels: format.nChannels = static_cast<WORD>(value); break;
  }
}
}  // namespace

PcmFormatPage::PcmFormatPage(IUnknown* outer)
    : PropertyPageBase(outer, IDD_PCM_FORMAT_PAGE, IDS_PCM_FORMAT_PAGE_TITLE) {}

PcmFormatPage::~PcmFormatPage() = default;

HRESULT PcmFormatPage::OnObjectSet(IUnknown* object) {
  if (object == nullptr) return E_POINTER;
  // A second binding without SetObjects (0) in between gives up the first one instead of leaking it.
  OnObjectsCleared();
  if (FAILED(settings.query_from(object, IID_IPcmFormatSettings))) return E_NOINTERFACE;
  if (settings == nullptr) return E_FAIL;
  settings->GetFormat(&format);  // a refusal leaves the copy as it was
  controlsInitialized = FALSE;
  return S_OK;
}

HRESULT PcmFormatPage::OnObjectsCleared() {
  settings.reset();
  return S_OK;
}

HRESULT PcmFormatPage::OnDialogCreated() {
  // One button per group at most; a value without a button leaves its group unchecked. Setting a
  // check sends no notification, and the flag is still clear anyway.
  for (const FormatButton& button : kFormatButtons) {
    if (FieldValue(format, button.field) == button.value)
      SendDlgItemMessageA(DialogWindow(), button.id, BM_SETCHECK, BST_CHECKED, 0);
  }
  controlsInitialized = TRUE;
  return S_OK;
}

HRESULT PcmFormatPage::OnDialogClosing() {
  controlsInitialized = FALSE;
  ReadControls();
  return S_OK;
}

HRESULT PcmFormatPage::OnApply() {
  ReadControls();
  if (settings == nullptr) return E_POINTER;
  // A refusal (the filter is not stopped) is not reported: the filter keeps its format.
  settings->SetFormat(&format);
  return S_OK;
}

INT_PTR PcmFormatPage::OnDialogMessage(HWND window, UINT message, WPARAM first, LPARAM second) {
  if (message != WM_COMMAND) return PropertyPageBase::OnDialogMessage(window, message, first, second);
  if (controlsInitialized) {
    MarkDirty();
    if (PageSite() != nullptr) PageSite()->OnStatusChange(PROPPAGESTATUS_DIRTY);
  }
  return TRUE;
}

bool PcmFormatPage::IsChecked(int controlId) const {
  // Without a dialog every button reads as unchecked.
  if (DialogWindow() == nullptr) return false;
  return SendDlgItemMessageA(DialogWindow(), controlId, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED);
}

void PcmFormatPage::ReadControls() {
  // The first checked button of a group sets its field; a group without one keeps its value.
  bool groupRead[3] = {false, false, false};
  for (const FormatButton& button : kFormatButtons) {
    bool& read = groupRead[static_cast<int>(button.field)];
    if (read || !IsChecked(button.id)) continue;
    SetFieldValue(format, button.field, button.value);
    read = true;
  }
  format.nBlockAlign = static_cast<WORD>((format.wBitsPerSample >> 3) * format.nChannels);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
}

ComObjectBase* CreatePcmFormatPage(IUnknown* outer, HRESULT* result) {
  PcmFormatPage* const page = NewObject<PcmFormatPage>(outer);
  if (page == nullptr) {
    if (result != nullptr) *result = E_OUTOFMEMORY;
    return nullptr;
  }
  return page;
}
