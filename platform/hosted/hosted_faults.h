// Internal to the hosted layer: the shared fault counters.
#pragma once

#include "platform/hosted/hosted_platform.h"

namespace hosted {
// Counts one call of the kind and answers whether it may succeed. `site` is the code address the
// call came from (the caller's return address), recorded when the call is the one failed.
bool PermitCall(Fault kind, const void* site);
}  // namespace hosted

namespace hosted {
// Task memory blocks currently allocated (kept by the COM part of the layer).
int64_t LiveTaskBlocks();
}  // namespace hosted
