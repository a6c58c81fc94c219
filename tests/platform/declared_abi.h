// The two halves of the declarations' layout test, which cannot share a translation unit: our
// declarations (declared_abi_ours.cpp) and the SDK's (declared_abi_test.cpp) name the same types.
// Both expand the list that declared_abi.py makes of platform/'s headers (declared_abi_list.h).
#pragma once

#include <cstddef>

namespace declared_abi {

// An object that implements the interface as platform/ declares it, every method answering the
// slot that declaration gives it; slots past the last declared one answer beyond + 0, 1, ...
// Null for a name that platform/ does not declare.
constexpr long long beyond = 1000;
void* AnsweringObject(const char* interfaceName);

// A structure's size (field empty) or a field's offset, in the order of the list.
struct Layout {
  const char* structure;
  const char* field;
  size_t value;
};
extern const Layout ourLayouts[];
extern const size_t ourLayoutCount;

}  // namespace declared_abi

#define VELMORA_STRUCT(S) ::declared_abi::Layout{#S, "", sizeof(S)},
#define VELMORA_FIELD(S, F) ::declared_abi::Layout{#S, #F, offsetof(S, F)},
