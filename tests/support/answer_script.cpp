/*
 * Decides what a fake method returns: Take numbers each call and looks that number up in the
 * scripted results, under one mutex so that concurrent callers get distinct numbers.
 */
#include "tests/support/answer_script.h"

namespace fakes {

void AnswerScript::SetDefault(HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  fallback_ = result;
}

void AnswerScript::SetNth(size_t callNumber, HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripted_[callNumber] = result;
}

void AnswerScript::SetNext(std::initializer_list<HRESULT> results) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t callNumber = calls_;
  // After two counted calls, two results go to calls 3 and 4, replacing anything already scripted
  // there.
  for (HRESULT result : results) scripted_[++callNumber] = result;
}

void AnswerScript::Restart() {
  std::lock_guard<std::mutex> lock(mutex_);
  scripted_.clear();
  calls_ = 0;
}

HRESULT AnswerScript::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++calls_;
  auto scripted = scripted_.find(calls_);
  return scripted == scripted_.end() ? fallback_ : scripted->second;
}

size_t AnswerScript::CallCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

}  // namespace fakes
