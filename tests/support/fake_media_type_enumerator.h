// IEnumMediaTypes over a fixed list of types: each Next hands out task-memory copies that the
// caller frees. Logs Next, Skip, Reset and Clone under its object name.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/media_type_value.h"

namespace fakes {

class FakeMediaTypeEnumerator final : public IEnumMediaTypes {
 public:
  FakeMediaTypeEnumerator(std::string object, std::vector<MediaTypeValue> types, SharedLog log,
                          size_t position = 0);
  FakeMediaTypeEnumerator(const FakeMediaTypeEnumerator&) = delete;
  FakeMediaTypeEnumerator& operator=(const FakeMediaTypeEnumerator&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** mediaTypes, ULONG* fetched) override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
  HRESULT STDMETHODCALLTYPE Reset() override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** enumerator) override;

  ULONG RefCount() const { return refs_.Current(); }

 private:
  ~FakeMediaTypeEnumerator() = default;

  const std::string object_;
  const std::vector<MediaTypeValue> types_;
  const SharedLog log_;
  FakeRefCount refs_;
  std::mutex mutex_;
  size_t position_;  // guarded by mutex_
};

}  // namespace fakes
