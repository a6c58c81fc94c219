// The configurable answer of one fake method: a default result, and results for chosen calls by
// their ordinal, so that a test can say "the third SyncRead fails with E_FAIL". Thread-safe.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <mutex>

#include "platform/platform_types.h"

namespace fakes {

class AnswerScript {
 public:
  explicit AnswerScript(HRESULT fallback = S_OK) : fallback_(fallback) {}

  // The answer of every call that has no scripted result.
  void SetDefault(HRESULT result);
  // The answer of the call with this ordinal (1-based, counted since construction or Restart).
  void SetNth(size_t callNumber, HRESULT result);
  // Answers of the next calls in order, starting with the next call made.
  void SetNext(std::initializer_list<HRESULT> results);
  // Forgets the scripted results and the call count; keeps the default.
  void Restart();

  // Counts one call and gives its answer.
  HRESULT Take();
  size_t CallCount() const;

 private:
  mutable std::mutex mutex_;
  HRESULT fallback_;                    // guarded by mutex_
  std::map<size_t, HRESULT> scripted_;  // guarded by mutex_
  size_t calls_ = 0;                    // guarded by mutex_
};

}  // namespace fakes
