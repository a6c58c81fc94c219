/*
 * Walks a fixed list of media types the way a pin's enumerator does, handing out a fresh record
 * per type and logging the calls that move or copy it. The mutex guards the position, the only
 * part of the walk that changes.
 */
#include "tests/support/fake_media_type_enumerator.h"

namespace fakes {

FakeMediaTypeEnumerator::FakeMediaTypeEnumerator(std::string object, std::vector<MediaTypeValue> types,
                                                 SharedLog log, size_t position)
    : object_(std::move(object)), types_(std::move(types)), log_(std::move(log)), position_(position) {}

HRESULT FakeMediaTypeEnumerator::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IEnumMediaTypes) {
    *object = static_cast<IEnumMediaTypes*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeMediaTypeEnumerator::AddRef() { return refs_.Add(); }

ULONG FakeMediaTypeEnumerator::Release() {
  ULONG count = refs_.Drop();
  if (count == 0) delete this;
  return count;
}

HRESULT FakeMediaTypeEnumerator::Next(ULONG count, AM_MEDIA_TYPE** mediaTypes, ULONG* fetched) {
  log_->Record(object_, "Next", std::to_string(count));
  if (mediaTypes == nullptr) return E_POINTER;
  // Without a fetched count, a caller asking for several could not tell how many records it
  // received.
  if (fetched == nullptr && count > 1) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  ULONG handedOut = 0;
  while (handedOut < count && position_ < types_.size()) {
    AM_MEDIA_TYPE* record = types_[position_].NewTaskRecord();
    // A failed allocation ends the batch early; the position stays on that type, and the records
    // already handed out remain the caller's.
    if (record == nullptr) break;
    mediaTypes[handedOut++] = record;
    ++position_;
  }
  if (fetched != nullptr) *fetched = handedOut;
  // With three types and the position at 2, asking for two hands out one and answers S_FALSE.
  return handedOut == count ? S_OK : S_FALSE;
}

HRESULT FakeMediaTypeEnumerator::Skip(ULONG count) {
  log_->Record(object_, "Skip", std::to_string(count));
  std::lock_guard<std::mutex> lock(mutex_);
  // Compares with what is left, so a huge count cannot overflow; this needs position_ to be at
  // most the list size. At position 1 of 3, Skip(5) stops at 3 with S_FALSE, while Skip(2) reaches
  // 3 with S_OK.
  if (count > types_.size() - position_) {
    position_ = types_.size();
    return S_FALSE;
  }
  position_ += count;
  return S_OK;
}

HRESULT FakeMediaTypeEnumerator::Reset() {
  log_->Record(object_, "Reset");
  std::lock_guard<std::mutex> lock(mutex_);
  position_ = 0;
  return S_OK;
}

HRESULT FakeMediaTypeEnumerator::Clone(IEnumMediaTypes** enumerator) {
  log_->Record(object_, "Clone");
  if (enumerator == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *enumerator = new FakeMediaTypeEnumerator(object_, types_, log_, position_);
  return S_OK;
}

}  // namespace fakes
