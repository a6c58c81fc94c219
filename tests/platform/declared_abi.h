// The two halves of the declarations' layout test, which cannot share a translation unit: our
// declarations (declared_abi_ours.cpp) and the SDK's (declared_abi_test.cpp) name the same types.
// Both expand the list that declared_abi.py makes of platform/'s headers (declared_abi_list.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace declared_abi {

// An object that implements the interface as platform/ declares it, every method answering the
// slot that declaration gives it; slots past the last declared one answer beyond + 0, 1, ...
// Null for a name that platform/ does not declare.
constexpr long long beyond = 1000;
void* AnsweringObject(const char* interfaceName);

// A slot as the result of the method in it, and back: most results are numbers, a few pointers.
template <typename Result>
Result AsResult(long long slot) {
  if constexpr (std::is_pointer_v<Result>) {
    return reinterpret_cast<Result>(static_cast<intptr_t>(slot));
  } else {
    return static_cast<Result>(slot);
  }
}
template <typename Result>
long long AsSlot(Result result) {
  if constexpr (std::is_pointer_v<Result>) {
    return static_cast<long long>(reinterpret_cast<intptr_t>(result));
  } else {
    return static_cast<long long>(result);
  }
}

// The IID that platform/ gives the interface, as its 16 bytes; false for one it gives none.
bool OurIid(const char* interfaceName, unsigned char (&iid)[16]);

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
