// A role that one thread alone plays, for what belongs to that thread ("pump thread only",
// "delivery thread only"): the fields are GUARDED_BY the role and the functions REQUIRE it, the
// thread's body opens a ThreadRoleScope, and clang's analysis reports any other use. A function that
// another party may call but that acts only when it runs on that thread asserts the role once it has
// checked. Nothing of it exists at run time but that check.
#pragma once

#include "platform/thread_annotations.h"

struct CAPABILITY("thread role") ThreadRole {};

class SCOPED_CAPABILITY ThreadRoleScope {
 public:
  explicit ThreadRoleScope(const ThreadRole& role) ACQUIRE(role) {}
  ~ThreadRoleScope() RELEASE() {}
  ThreadRoleScope(const ThreadRoleScope&) = delete;
  ThreadRoleScope& operator=(const ThreadRoleScope&) = delete;
};
