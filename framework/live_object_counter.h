// Membership in the module's count of live objects: every object the module hands to COM counts
// itself while it exists, so that the module is not unloaded under it.
#pragma once

#include "platform/platform_types.h"

class LiveObjectCounter {
 public:
  // The number of counted objects alive now, in every thread.
  static LONG LiveObjects();

 protected:
  LiveObjectCounter();
  // A copy is another live object.
  LiveObjectCounter(const LiveObjectCounter&);
  LiveObjectCounter& operator=(const LiveObjectCounter&) = default;
  // Runs for every object that was counted, also when a derived constructor gave up partway.
  ~LiveObjectCounter();
};
