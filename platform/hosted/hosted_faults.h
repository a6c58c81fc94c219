// Internal to the hosted layer: the shared fault counters.
#pragma once

#include "platform/hosted/hosted_platform.h"

namespace hosted {
// Counts one call of the kind and answers whether it may succeed.
bool PermitCall(Fault kind);
}  // namespace hosted

namespace hosted {
// Task memory blocks currently allocated (kept by the COM part of the layer).
int64_t LiveTaskBlocks();
}  // namespace hosted
