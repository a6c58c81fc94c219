// The shared record of calls made into the fakes. Every fake writes one entry per call, in the order
// the calls arrive from any thread, so a test can assert the exact sequence across several peers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow.h"
#include "tests/support/poll.h"

namespace fakes {

struct LoggedCall {
  std::string object;  // the name the test gave the fake, e.g. "downstream"
  std::string method;  // the interface method, e.g. "NewSegment"
  std::string args;    // the arguments as text, e.g. "0, 10000000, 1"
};

class CallLog {
 public:
  void Record(const std::string& object, const std::string& method, const std::string& args = {});

  std::vector<LoggedCall> Calls() const;
  // Every entry as "object.Method(args)".
  std::vector<std::string> Entries() const;
  // The entries of one object as "Method(args)".
  std::vector<std::string> EntriesOf(const std::string& object) const;
  // The method names of one object's calls, in order.
  std::vector<std::string> MethodsOf(const std::string& object) const;
  size_t Count(const std::string& object, const std::string& method) const;
  void Clear();

  // Waits until `done` holds for the recorded calls; false when it still does not after kHangTimeout.
  // `done` runs under the log's lock and must not call back into the log.
  bool WaitUntil(const std::function<bool(const std::vector<LoggedCall>&)>& done) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<LoggedCall> calls_;  // guarded by mutex_
};

using SharedLog = std::shared_ptr<CallLog>;
inline SharedLog NewLog() { return std::make_shared<CallLog>(); }

// Text forms used in log entries.
std::string HexResult(HRESULT hr);           // "0x80004005"
std::string GuidText(const GUID& guid);      // a known name such as "MEDIATYPE_Audio", else "{...}"
std::string NarrowText(const WCHAR* text);   // ASCII view of a wide string; "(null)" for null
std::string TimeText(const REFERENCE_TIME* time);  // the value, or "null"

}  // namespace fakes
