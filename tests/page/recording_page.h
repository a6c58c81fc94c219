// A page on the base that records every hook call and answers as scripted, so that tests see
// which hooks the base calls, when, and what it does with their results.
#pragma once

#include <string>

#include "page/page_resource_ids.h"
#include "page/property_page_base.h"
#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"

class RecordingPage final : public PropertyPageBase {
 public:
  explicit RecordingPage(fakes::SharedLog log, IUnknown* outer = nullptr,
                         DWORD dialogResourceId = IDD_PCM_FORMAT_PAGE,
                         DWORD titleStringId = IDS_PCM_FORMAT_PAGE_TITLE);

  // A new page and the first reference to it, taken through its non-delegating unknown.
  static fakes::ComRef<IPropertyPage> Create(fakes::SharedLog log);

  fakes::AnswerScript objectSet;
  fakes::AnswerScript objectsCleared;
  fakes::AnswerScript apply;

  void MakeDirty() { MarkDirty(); }
  HWND Dialog() const { return DialogWindow(); }

 protected:
  HRESULT OnObjectSet(IUnknown* object) override;
  HRESULT OnObjectsCleared() override;
  HRESULT OnDialogCreated() override;
  // Records whether the dialog still has WS_EX_CONTROLPARENT at this point.
  HRESULT OnDialogClosing() override;
  HRESULT OnApply() override;

 private:
  // Records whether the site was already given up.
  ~RecordingPage() override;

  const fakes::SharedLog log_;
};
