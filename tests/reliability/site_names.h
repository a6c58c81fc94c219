// Readable names for code addresses that the hosted layer reports as allocation points.
#pragma once

#include <string>

namespace reliability {
// "function file:line" when the build has a sanitizer's symbolizer, else the address in hex.
std::string SiteName(const void* site);
}  // namespace reliability
