/*
 * Goes through a finished call log and reports where one object's calls break the order that
 * follows a flush: a new segment first, then a sample that starts at 0, and no sample after the
 * end of stream until the next segment. One state is carried from call to call, and an empty
 * result means that no fault was found.
 */
#include "tests/support/flush_order.h"

#include <cstdlib>

namespace fakes {
namespace {

// The start stamp of a logged Receive ("length, start, stop"); false for "length, notime".
bool ReceiveStart(const std::string& args, long long* start) {
  const size_t comma = args.find(", ");
  if (comma == std::string::npos || args.compare(comma + 2, 6, "notime") == 0) return false;
  *start = std::strtoll(args.c_str() + comma + 2, nullptr, 10);
  return true;
}

}  // namespace

std::vector<std::string> StaleAfterFlush(const CallLog& log, const std::string& object) {
  enum class Expect { Anything, NewSegment, FirstSample, NoSampleUntilSegment };
  std::vector<std::string> faults;
  Expect expect = Expect::Anything;
  size_t index = 0;
  for (const LoggedCall& call : log.Calls()) {
    // Counts the calls of other objects too, so the number in a fault is the place in the whole
    // log.
    ++index;
    if (call.object != object) continue;
    const std::string where = "call " + std::to_string(index) + ", " + call.method + "(" + call.args + ")";
    if (call.method == "EndFlush") {
      expect = Expect::NewSegment;
    } else if (call.method == "NewSegment") {
      expect = Expect::FirstSample;
    } else if (call.method == "EndOfStream") {
      if (expect == Expect::NewSegment) faults.push_back(where + ": after EndFlush, before the new segment");
      expect = Expect::NoSampleUntilSegment;
    } else if (call.method == "Receive") {
      if (expect == Expect::NewSegment) {
        // The state stays put, so each further sample before the segment is reported as well.
        faults.push_back(where + ": after EndFlush, before the new segment");
      } else if (expect == Expect::NoSampleUntilSegment) {
        faults.push_back(where + ": after the segment's EndOfStream");
      } else if (expect == Expect::FirstSample) {
        long long start = 0;
        if (ReceiveStart(call.args, &start) && start != 0) {
          faults.push_back(where + ": the segment's first sample is not its start");
        }
        expect = Expect::Anything;
      }
    }
  }
  return faults;
}

}  // namespace fakes
