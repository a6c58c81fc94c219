// What a downstream pin must never see around a seek's or a stop's flush: anything of the segment
// that the flush abandoned once the flush has ended. Read from the call log of the downstream fake,
// which logs each call when downstream takes it in. For streams whose every segment begins with a
// NewSegment and whose buffers are never re-sized (a re-size flushes without a new segment).
#pragma once

#include <string>
#include <vector>

#include "tests/support/call_log.h"

namespace fakes {

// One line per call that breaks the order, naming its place in the log:
//   - a Receive or EndOfStream between an EndFlush and the NewSegment that follows it;
//   - a segment whose first sample is not stamped 0 (the start of the piece the seek names);
//   - a Receive after an EndOfStream and before the next NewSegment.
std::vector<std::string> StaleAfterFlush(const CallLog& log, const std::string& object);

}  // namespace fakes
