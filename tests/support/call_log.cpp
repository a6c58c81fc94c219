/*
 * Keeps the calls in arrival order under one mutex and wakes waiting tests when a call is added.
 * The query methods work on the copy that Calls returns, so they filter and format without holding
 * the lock while fakes go on recording. The free functions turn results, GUIDs, strings and times
 * into the text of an entry's arguments.
 */
#include "tests/support/call_log.h"

#include <cstdio>

namespace fakes {

void CallLog::Record(const std::string& object, const std::string& method, const std::string& args) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({object, method, args});
  }
  // Notified after the lock is dropped, so a woken waiter does not run straight into a held mutex.
  changed_.notify_all();
}

std::vector<LoggedCall> CallLog::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> CallLog::Entries() const {
  std::vector<std::string> entries;
  for (const LoggedCall& call : Calls()) entries.push_back(call.object + "." + call.method + "(" + call.args + ")");
  return entries;
}

std::vector<std::string> CallLog::EntriesOf(const std::string& object) const {
  std::vector<std::string> entries;
  for (const LoggedCall& call : Calls()) {
    if (call.object == object) entries.push_back(call.method + "(" + call.args + ")");
  }
  return entries;
}

std::vector<std::string> CallLog::MethodsOf(const std::string& object) const {
  std::vector<std::string> methods;
  for (const LoggedCall& call : Calls()) {
    if (call.object == object) methods.push_back(call.method);
  }
  return methods;
}

size_t CallLog::Count(const std::string& object, const std::string& method) const {
  size_t count = 0;
  for (const LoggedCall& call : Calls()) {
    if (call.object == object && call.method == method) ++count;
  }
  return count;
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

bool CallLog::WaitUntil(const std::function<bool(const std::vector<LoggedCall>&)>& done) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is tested before the first wait, so calls recorded earlier count; at the timeout
  // the result is its last evaluation.
  return changed_.wait_for(lock, kHangTimeout, [&] { return done(calls_); });
}

std::string HexResult(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

std::string GuidText(const GUID& guid) {
  struct Known {
    const GUID* guid;
    const char* name;
  };
  static const Known known[] = {
      {&GUID_NULL, "GUID_NULL"},
      {&MEDIATYPE_Audio, "MEDIATYPE_Audio"},
      {&MEDIATYPE_Video, "MEDIATYPE_Video"},
      {&MEDIATYPE_Stream, "MEDIATYPE_Stream"},
      {&MEDIASUBTYPE_PCM, "MEDIASUBTYPE_PCM"},
      {&FORMAT_WaveFormatEx, "FORMAT_WaveFormatEx"},
      {&TIME_FORMAT_MEDIA_TIME, "TIME_FORMAT_MEDIA_TIME"},
  };
  for (const Known& entry : known) {
    // Compared by value, so a caller's own copy of a GUID still gets its name.
    if (*entry.guid == guid) return entry.name;
  }
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

std::string NarrowText(const WCHAR* text) {
  if (text == nullptr) return "(null)";
  std::string narrow;
  // One character out per WCHAR in: a code unit of 0x80 or above becomes a question mark, so the
  // length is kept.
  for (; *text != 0; ++text) narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return narrow;
}

std::string TimeText(const REFERENCE_TIME* time) {
  return time == nullptr ? "null" : std::to_string(*time);
}

}  // namespace fakes
