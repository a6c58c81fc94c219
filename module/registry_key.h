// Owner of one open registry key: the handle is taken only from a successful open or create and
// is closed exactly once, on reset or destruction.
#pragma once

#include <utility>

#include "platform/registry.h"

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() { reset(); }

  // RegCreateKeyA below `parent`; the held key changes only on success.
  LONG Create(HKEY parent, LPCSTR name) {
    HKEY created = nullptr;
    const LONG error = RegCreateKeyA(parent, name, &created);
    if (error == ERROR_SUCCESS) reset(created);
    return error;
  }
  // RegOpenKeyExA below `parent` with the given rights; the held key changes only on success.
  LONG Open(HKEY parent, LPCSTR name, REGSAM access) {
    HKEY opened = nullptr;
    const LONG error = RegOpenKeyExA(parent, name, 0, access, &opened);
    if (error == ERROR_SUCCESS) reset(opened);
    return error;
  }

  HKEY get() const { return key; }
  // Closes the held key (its result is of no use to anyone) and takes over `adopted`.
  void reset(HKEY adopted = nullptr) {
    HKEY old = std::exchange(key, adopted);
    if (old != nullptr) RegCloseKey(old);
  }
  HKEY release() { return std::exchange(key, nullptr); }

 private:
  HKEY key = nullptr;
};
