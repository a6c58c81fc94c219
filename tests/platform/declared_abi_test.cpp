// platform/'s declarations against the SDK's, on each Windows architecture: every declared
// interface's methods in the SDK's slots, every declared structure with the SDK's size and field
// offsets, and every IID the SDK's; what platform/ marks unchecked, the SDK must still lack. The list is made from platform/'s headers (declared_abi.py), so a new declaration
// is checked as soon as it is written; only its SDK header has to be included here.
#include <windows.h>
#include <mfidl.h>
#include <mfobjects.h>
#include <mmreg.h>
#include <ocidl.h>
#include <propidl.h>
#include <propsys.h>
#include <strmif.h>

#include <cstddef>
#include <cstring>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/declared_abi.h"
#include "declared_abi_list.h"

// What platform/ marks unchecked, because the toolchain's headers lack it: named here, so that an
// SDK that comes to declare one is seen below (the name is then a complete type).
#define VELMORA_UNCHECKED(NAME, HEADER) struct NAME;
VELMORA_UNCHECKED_DECLARATIONS
#undef VELMORA_UNCHECKED

namespace {
template <typename T, typename = void>
struct SdkDeclares : std::false_type {};
template <typename T>
struct SdkDeclares<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};

struct Unchecked {
  const char* name;
  const char* header;
  bool sdkDeclaresIt;
};
#define VELMORA_UNCHECKED(NAME, HEADER) Unchecked{#NAME, HEADER, SdkDeclares<::NAME>::value},
const std::vector<Unchecked> unchecked = {VELMORA_UNCHECKED_DECLARATIONS};
#undef VELMORA_UNCHECKED

// Any argument: a method here is only ever called on an object that ignores its arguments.
struct Zero {
  template <typename T>
  operator T() const {
    return T{};
  }
};

struct Call {
  const char* interfaceName;
  const char* method;
  long long slot;  // in platform/'s declaration
  long long (*through)(void* object);  // the method called through the SDK's declaration
};

// Each call in a function of its own (and this file built with frame pointers): a method whose
// parameters differ from the SDK's takes the wrong number of bytes off the stack, and the
// function's frame puts the stack back.
#define VELMORA_INTERFACE(I, BASE)
#define VELMORA_METHOD(I, SLOT, NAME, RESULT, PARAMETERS, ZEROS)                                 \
  Call{#I, #NAME, SLOT, [](void* object) -> long long {                                         \
         return declared_abi::AsSlot(static_cast<::I*>(static_cast<::IUnknown*>(object))->NAME ZEROS);   \
       }},
const Call calls[] = {VELMORA_DECLARED_INTERFACES};
#undef VELMORA_INTERFACE
#undef VELMORA_METHOD

const declared_abi::Layout sdkLayouts[] = {VELMORA_DECLARED_STRUCTS};

// Where the SDK's declaration of a method lands in platform/'s, from what it answered.
std::string WhereItLands(const char* interfaceName, long long answered) {
  if (answered >= declared_abi::beyond) return "past the last method that platform/ declares";
  for (const Call& call : calls) {
    if (std::string(call.interfaceName) == interfaceName && call.slot == answered) {
      return "slot " + std::to_string(answered) + ", where platform/ declares " + interfaceName + "::" + call.method;
    }
  }
  return "slot " + std::to_string(answered) + ", which platform/ does not declare";
}
}  // namespace

TEST(DeclaredAbi, EveryMethodSitsInTheSdksSlot) {
  for (const Call& call : calls) {
    void* object = declared_abi::AnsweringObject(call.interfaceName);
    ASSERT_NE(nullptr, object) << call.interfaceName;
    const long long answered = call.through(object);
    // Slot k of our implementation answers k: what answered is the SDK's slot of the method.
    EXPECT_EQ(call.slot, answered) << call.interfaceName << "::" << call.method << " is slot " << call.slot
                                   << " in platform/'s declaration, but the SDK's declaration calls "
                                   << WhereItLands(call.interfaceName, answered);
  }
}

TEST(DeclaredAbi, EveryStructureHasTheSdksSizeAndOffsets) {
  ASSERT_EQ(sizeof sdkLayouts / sizeof sdkLayouts[0], declared_abi::ourLayoutCount);
  for (size_t i = 0; i < declared_abi::ourLayoutCount; ++i) {
    const declared_abi::Layout& ours = declared_abi::ourLayouts[i];
    const declared_abi::Layout& sdk = sdkLayouts[i];
    if (*sdk.field == '\0') {
      EXPECT_EQ(sdk.value, ours.value) << "sizeof(" << sdk.structure << ")";
    } else {
      EXPECT_EQ(sdk.value, ours.value) << "offsetof(" << sdk.structure << ", " << sdk.field << ")";
    }
  }
}

TEST(DeclaredAbi, EveryIidIsTheSdks) {
  struct Iid {
    const char* interfaceName;
    IID sdk;
  };
#define VELMORA_IID(I) Iid{#I, __uuidof(::I)},
  const std::vector<Iid> iids = {VELMORA_DECLARED_IIDS};
#undef VELMORA_IID
  for (const Iid& iid : iids) {
    unsigned char ours[16];
    ASSERT_TRUE(declared_abi::OurIid(iid.interfaceName, ours)) << iid.interfaceName;
    static_assert(sizeof iid.sdk == sizeof ours, "an IID is 16 bytes");
    EXPECT_EQ(0, std::memcmp(&iid.sdk, ours, sizeof ours)) << "IID_" << iid.interfaceName << " in platform/ is not the SDK's";
  }
}

TEST(DeclaredAbi, WhatItCannotCheckTheSdkLacks) {
  for (const Unchecked& declaration : unchecked) {
    EXPECT_FALSE(declaration.sdkDeclaresIt)
        << declaration.name << " is marked unchecked in platform/" << declaration.header
        << ", but the toolchain's headers declare it: remove the mark, so that it is checked";
    std::cout << "Not checked against the toolchain's headers, which lack it: " << declaration.name
              << " (platform/" << declaration.header << ")\n";
  }
}
