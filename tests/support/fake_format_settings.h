// A stand-in for the parser filter as its property page and a property frame see it: the format
// settings interface over an 18-byte format record, and the property pages it names. Every call is
// logged; SetFormat answers as scripted (a failing answer, as a filter that is not stopped gives,
// leaves the record unchanged) and keeps every record it was sent.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "identifiers/pcm_identifiers.h"
#include "platform/dshow.h"
// After the WAVEFORMATEX it builds: the formats the fake is given.
#include "include/velmora_pcm_format.h"
#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"

namespace fakes {

class FakeFormatSettings final : public IPcmFormatSettings, public ISpecifyPropertyPages {
 public:
  // How QueryInterface answers for IID_IPcmFormatSettings.
  enum class SettingsQuery { Offer, Refuse, SucceedWithNull };

  FakeFormatSettings(SharedLog log, const WAVEFORMATEX& format, std::string object = "settings");
  FakeFormatSettings(const FakeFormatSettings&) = delete;
  FakeFormatSettings& operator=(const FakeFormatSettings&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) override;
  HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format) override;
  // Names CLSID_PcmFormatPage.
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

  AnswerScript setFormat;
  // A failing answer writes nothing.
  AnswerScript getFormat;
  void SetSettingsQuery(SettingsQuery answer, HRESULT refusal = E_NOINTERFACE);

  WAVEFORMATEX Format() const;
  // Every record SetFormat was given, accepted or not.
  std::vector<WAVEFORMATEX> SentFormats() const;
  ULONG RefCount() const { return refs_.Current(); }
  IUnknown* Unknown() { return static_cast<IPcmFormatSettings*>(this); }

 private:
  ~FakeFormatSettings() = default;

  const SharedLog log_;
  const std::string object_;
  FakeRefCount refs_;
  mutable std::mutex mutex_;
  // All guarded by mutex_.
  WAVEFORMATEX format_;
  std::vector<WAVEFORMATEX> sent_;
  SettingsQuery query_ = SettingsQuery::Offer;
  HRESULT refusal_ = E_NOINTERFACE;
};

// "22050 Hz, 8 bit, 1 ch, align 1, 22050 B/s, tag 1, cbSize 0"
std::string FormatText(const WAVEFORMATEX& format);

}  // namespace fakes
