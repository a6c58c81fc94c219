/*
 * Holds one format record behind the settings interface while a test steers the answers. SetFormat
 * and GetFormat log first and then take a scripted answer; a successful SetFormat replaces the
 * record that GetFormat and Format() read. mutex_ covers the record, the sent list and the
 * SetSettingsQuery choice.
 */
#include "tests/support/fake_format_settings.h"

namespace fakes {

FakeFormatSettings::FakeFormatSettings(SharedLog log, const WAVEFORMATEX& format, std::string object)
    : log_(std::move(log)), object_(std::move(object)), format_(format) {}

HRESULT FakeFormatSettings::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Two bases derive from IUnknown, and COM identity needs one fixed pointer, so the
  // IPcmFormatSettings side is used here and in Unknown().
  if (iid == IID_IUnknown) {
    *object = static_cast<IPcmFormatSettings*>(this);
  } else if (iid == IID_ISpecifyPropertyPages) {
    *object = static_cast<ISpecifyPropertyPages*>(this);
  } else if (iid == IID_IPcmFormatSettings) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (query_ == SettingsQuery::Refuse) return refusal_;
    // Leaves before AddRef: no pointer was handed out, so the caller has no reference to release.
    if (query_ == SettingsQuery::SucceedWithNull) return S_OK;
    *object = static_cast<IPcmFormatSettings*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG FakeFormatSettings::AddRef() { return refs_.Add(); }

ULONG FakeFormatSettings::Release() {
  const ULONG count = refs_.Drop();
  if (count == 0) delete this;
  return count;
}

HRESULT FakeFormatSettings::SetFormat(const WAVEFORMATEX* format) {
  log_->Record(object_, "SetFormat", format != nullptr ? FormatText(*format) : "null");
  // A null format returns before Take() and is logged but not kept in sent_.
  if (format == nullptr) return E_FAIL;
  std::lock_guard<std::mutex> lock(mutex_);
  sent_.push_back(*format);
  const HRESULT hr = setFormat.Take();
  if (SUCCEEDED(hr)) format_ = *format;
  return hr;
}

HRESULT FakeFormatSettings::GetFormat(WAVEFORMATEX* format) {
  log_->Record(object_, "GetFormat");
  const HRESULT hr = getFormat.Take();
  // The scripted failure comes first, so it is returned even for a null format.
  if (FAILED(hr)) return hr;
  if (format == nullptr) return E_FAIL;
  std::lock_guard<std::mutex> lock(mutex_);
  *format = format_;
  return hr;
}

HRESULT FakeFormatSettings::GetPages(CAUUID* pages) {
  log_->Record(object_, "GetPages");
  if (pages == nullptr) return E_POINTER;
  // The caller frees this array with CoTaskMemFree, so it must come from the COM task allocator.
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (pages->pElems == nullptr) {
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pages->cElems = 1;
  pages->pElems[0] = CLSID_PcmFormatPage;
  return S_OK;
}

void FakeFormatSettings::SetSettingsQuery(SettingsQuery answer, HRESULT refusal) {
  std::lock_guard<std::mutex> lock(mutex_);
  query_ = answer;
  refusal_ = refusal;
}

WAVEFORMATEX FakeFormatSettings::Format() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return format_;
}

std::vector<WAVEFORMATEX> FakeFormatSettings::SentFormats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

std::string FormatText(const WAVEFORMATEX& format) {
  return std::to_string(format.nSamplesPerSec) + " Hz, " + std::to_string(format.wBitsPerSample) + " bit, " +
         std::to_string(format.nChannels) + " ch, align " + std::to_string(format.nBlockAlign) + ", " +
         std::to_string(format.nAvgBytesPerSec) + " B/s, tag " + std::to_string(format.wFormatTag) +
         ", cbSize " + std::to_string(format.cbSize);
}

}  // namespace fakes
