// A registry subtree as text, read through the platform's registry functions, so tests compare
// whole trees in both builds (the hosted registry natively, the real one under Wine):
//   [CLSID\{...}]                  a key, as its path below the root
//   @="text"                       the default value
//   "name"="text"                  a REG_SZ value stored with exactly one terminator
//   "name"=hex(1):41,42            any other value, as type and bytes
// Keys and values are sorted without case; each key's values follow its line. Empty when the key
// does not exist.
#pragma once

#include <string>

#include "platform/registry.h"

namespace fakes {

std::string RegistryTree(HKEY root, const std::string& path);

// Creates `path` below `root` (with its parents) and, when `valueName` is given, sets that REG_SZ
// value; for tests that play another tool writing into the module's keys. Returns the error code.
LONG WriteRegistryString(HKEY root, const std::string& path, const char* valueName = nullptr,
                         const std::string& data = {});

}  // namespace fakes
