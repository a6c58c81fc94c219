// What the fuzz targets share: reading values from the input, and the checks whose failure is a
// finding (they abort, so libFuzzer keeps the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform_types.h"

namespace fuzzing {

// Hands out the input's bytes in order; past the end everything reads as zero.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return offset_ >= size_; }
  uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  template <class T>
  T Value() {
    T value{};
    uint8_t bytes[sizeof(T)] = {};
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = Byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

// Aborts with the message when `holds` is false, and with what the call answered, and what it
// should have answered, where the check names them: a yes/no check prints no code it never had.
void Check(bool holds, const char* what);
void Check(bool holds, const char* what, HRESULT got);
void Check(bool holds, const char* what, HRESULT got, HRESULT expected);

// Called first for every input: the first call records what the process holds before any filter
// exists (the runtime's own objects).
void NoteBaseline();
// After a run: no thread of the module still running, no module object alive, and the hosted
// platform's event, thread, lock and task-memory counts back at the baseline.
void CheckNothingLeft();

}  // namespace fuzzing
