#include "tests/reliability/site_names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RELIABILITY_HAS_SYMBOLIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RELIABILITY_HAS_SYMBOLIZER 1
#endif

#if RELIABILITY_HAS_SYMBOLIZER
extern "C" void __sanitizer_symbolize_pc(void* pc, const char* format, char* out, size_t size);
#endif

namespace reliability {

std::string SiteName(const void* site) {
  char text[512];
#if RELIABILITY_HAS_SYMBOLIZER
  // The site is a return address; the call itself is the instruction before it.
  void* call = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(site) - 1);
  text[0] = text[1] = '\0';
  __sanitizer_symbolize_pc(call, "%f %s:%l", text, sizeof text - 1);
  text[sizeof text - 1] = text[sizeof text - 2] = '\0';
  // One string per frame of the inlining chain, innermost first, ended by an empty one: the
  // outermost is the function that made the call.
  const char* outermost = text;
  for (const char* frame = text; *frame != '\0'; frame += std::strlen(frame) + 1) outermost = frame;
  if (*outermost != '\0') return outermost;
#endif
  std::snprintf(text, sizeof text, "%p", site);
  return text;
}

}  // namespace reliability
