#include "mfsource/media_foundation_binding.h"

#include <cstring>

#include "platform/kernel.h"

namespace {

bool Bind(MediaFoundationFunctions* table) {
  HMODULE library = LoadLibraryA("mfplat.dll");
  if (library == nullptr) return false;
  FARPROC found[sizeof(kMediaFoundationExportNames) / sizeof(kMediaFoundationExportNames[0])];
  for (size_t i = 0; i < sizeof found / sizeof found[0]; ++i) {
    found[i] = GetProcAddress(library, kMediaFoundationExportNames[i]);
    if (found[i] == nullptr) return false;
  }
  // The table is the exports' addresses in order, each a function pointer of its own type.
  static_assert(sizeof found == sizeof *table, "one address for every member");
  std::memcpy(table, found, sizeof found);
  return true;
}

}  // namespace

const MediaFoundationFunctions* BoundMediaFoundation() {
  static MediaFoundationFunctions table{};
  static const bool bound = Bind(&table);
  return bound ? &table : nullptr;
}
