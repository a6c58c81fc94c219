/*
 * Serves an IStream from a byte vector, with one position shared by Read, Write and Seek, so that
 * a test can feed a reader or collect what a writer produces. Scripted results, short reads,
 * overstated counts and a capacity limit let it imitate awkward streams. The remaining IStream
 * operations are only logged and refused with E_NOTIMPL. The test's setters and getters take the
 * same mutex but do not log.
 */
#include "tests/support/fake_memory_stream.h"

#include <algorithm>
#include <cstring>

namespace fakes {

FakeMemoryStream::FakeMemoryStream(SharedLog log, std::vector<BYTE> bytes, std::string object)
    : log_(std::move(log)), object_(std::move(object)), bytes_(std::move(bytes)) {}

HRESULT FakeMemoryStream::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
    *object = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG FakeMemoryStream::AddRef() { return refs_.Add(); }

ULONG FakeMemoryStream::Release() {
  const ULONG count = refs_.Drop();
  if (count == 0) delete this;
  return count;
}

HRESULT FakeMemoryStream::Read(void* buffer, ULONG size, ULONG* read) {
  log_->Record(object_, "Read", std::to_string(size));
  // this-> picks the member that supplies the result, since the parameter read hides it. The
  // result is taken before the buffer check, so a call with a null buffer uses one up too.
  const HRESULT hr = this->read.Take();
  if (read != nullptr) *read = 0;
  if (FAILED(hr)) return hr;
  if (buffer == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // A position at or past the end reads nothing; the test before the subtraction keeps the
  // unsigned difference from wrapping.
  size_t count = position_ < bytes_.size() ? std::min<size_t>(size, bytes_.size() - position_) : 0;
  // With 10 bytes and the position at 6, a request for 8 finds 4, and a piece limit of 3 cuts that
  // to 3. Zero means no limit.
  if (readPiece_ != 0) count = std::min<size_t>(count, readPiece_);
  if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  // Only the reported count is inflated; the copy and the position use the true one.
  if (read != nullptr) *read = static_cast<ULONG>(count) + overstatement_;
  // A success code other than S_OK reaches the caller unchanged, after the data has been copied.
  return hr;
}

HRESULT FakeMemoryStream::Write(const void* buffer, ULONG size, ULONG* written) {
  log_->Record(object_, "Write", std::to_string(size));
  const HRESULT hr = write.Take();
  if (written != nullptr) *written = 0;
  if (FAILED(hr)) return hr;
  if (buffer == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // With a capacity of 10 and the position at 8, writing 4 bytes stores 2. The call still returns
  // its success code, so only the written count reveals the short write.
  const size_t room = position_ < capacity_ ? capacity_ - position_ : 0;
  const size_t count = std::min<size_t>(size, room);
  // Grows the vector only when the write runs past its end; a gap left by seeking beyond the end
  // is filled with zeros.
  if (bytes_.size() < position_ + count) bytes_.resize(position_ + count);
  if (count > 0) std::memcpy(bytes_.data() + position_, buffer, count);
  position_ += count;
  if (written != nullptr) *written = static_cast<ULONG>(count);
  return hr;
}

HRESULT FakeMemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  log_->Record(object_, "Seek", std::to_string(move.QuadPart) + ", " + std::to_string(origin));
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t base = 0;
  if (origin == STREAM_SEEK_CUR) base = static_cast<int64_t>(position_);
  else if (origin == STREAM_SEEK_END) base = static_cast<int64_t>(bytes_.size());
  else if (origin != STREAM_SEEK_SET) return E_INVALIDARG;
  // From the end of 10 bytes, a move of -3 gives 7. A target past the end is allowed, but a
  // negative one is refused and leaves the position where it was.
  const int64_t target = base + move.QuadPart;
  if (target < 0) return E_INVALIDARG;
  position_ = static_cast<size_t>(target);
  if (newPosition != nullptr) newPosition->QuadPart = position_;
  return S_OK;
}

HRESULT FakeMemoryStream::SetSize(ULARGE_INTEGER) {
  log_->Record(object_, "SetSize");
  return E_NOTIMPL;
}

HRESULT FakeMemoryStream::CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
  log_->Record(object_, "CopyTo");
  return E_NOTIMPL;
}

HRESULT FakeMemoryStream::Commit(DWORD) {
  log_->Record(object_, "Commit");
  return E_NOTIMPL;
}

HRESULT FakeMemoryStream::Revert() {
  log_->Record(object_, "Revert");
  return E_NOTIMPL;
}

HRESULT FakeMemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  log_->Record(object_, "LockRegion");
  return E_NOTIMPL;
}

HRESULT FakeMemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) {
  log_->Record(object_, "UnlockRegion");
  return E_NOTIMPL;
}

HRESULT FakeMemoryStream::Stat(STATSTG*, DWORD) {
  log_->Record(object_, "Stat");
  return E_NOTIMPL;
}

HRESULT FakeMemoryStream::Clone(IStream** copy) {
  log_->Record(object_, "Clone");
  // The output is cleared even though the call is refused, so the caller is not left with a stale
  // pointer.
  if (copy != nullptr) *copy = nullptr;
  return E_NOTIMPL;
}

void FakeMemoryStream::SetReadPiece(ULONG bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  readPiece_ = bytes;
}

void FakeMemoryStream::SetReadOverstatement(ULONG bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  overstatement_ = bytes;
}

// Limits later writes only; bytes already held beyond the new capacity stay and can still be read.
void FakeMemoryStream::SetCapacity(size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  capacity_ = bytes;
}

// Lets a test read back what was written from the start without a Seek entry in the log.
void FakeMemoryStream::Rewind() {
  std::lock_guard<std::mutex> lock(mutex_);
  position_ = 0;
}

// Returns a copy made under the lock, so later writes do not alter what the test holds.
std::vector<BYTE> FakeMemoryStream::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

size_t FakeMemoryStream::Position() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return position_;
}

}  // namespace fakes
