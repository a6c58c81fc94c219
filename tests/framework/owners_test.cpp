// The owners of a COM reference, a kernel handle and a task-memory block: each operation leaves
// exactly the references, handles and blocks it promises, and none is added or dropped behind the
// caller's back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "framework/com_ref.h"
#include "framework/task_memory.h"
#include "framework/unique_handle.h"
#include "platform/kernel.h"
#include "tests/support/counting_unknown.h"

#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace {

using fakes::CountingUnknown;

// Answers every query with `answer` and `result`, adding a reference only on success, as COM
// requires. A refusal that still writes a pointer is how a careless peer answers.
class AnsweringSource final : public IUnknown {
 public:
  AnsweringSource(IUnknown* answer, HRESULT result) : answer(answer), result(result) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
    *object = answer;
    if (SUCCEEDED(result) && answer != nullptr) answer->AddRef();
    return result;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

 private:
  IUnknown* const answer;
  const HRESULT result;
};

// Two objects that count their references; each starts with the one reference of its creator.
struct Counted {
  CountingUnknown first;
  CountingUnknown second;
};

struct ComRefCase {
  const char* name;
  // Runs on an owner that has adopted `first`'s creator reference.
  std::function<void(ComRef<IUnknown>& owner, Counted& objects)> act;
  // References on each object once the act is done, while the owner lives, and after it is gone.
  ULONG firstDuring, secondDuring;
  ULONG firstAfter, secondAfter;
};

const std::vector<ComRefCase>& ComRefCases() {
  static const std::vector<ComRefCase> cases = {
      {"destruction releases the held reference", [](ComRef<IUnknown>&, Counted&) {}, 1, 1, 0, 1},
      {"reset releases and adopts without adding",
       [](ComRef<IUnknown>& owner, Counted& o) { owner.reset(&o.second); }, 0, 1, 0, 0},
      {"reset to null releases", [](ComRef<IUnknown>& owner, Counted&) { owner.reset(); }, 0, 1, 0, 1},
      {"detach hands the reference over unreleased",
       [](ComRef<IUnknown>& owner, Counted& o) { EXPECT_EQ(&o.first, owner.detach()); }, 1, 1, 1, 1},
      {"put releases the held reference and adopts what the callee writes",
       [](ComRef<IUnknown>& owner, Counted& o) {
         IUnknown** out = owner.put();
         EXPECT_EQ(nullptr, *out);
         *out = &o.second;
       },
       0, 1, 0, 0},
      {"move construction transfers without counting",
       [](ComRef<IUnknown>& owner, Counted& o) {
         ComRef<IUnknown> other(std::move(owner));
         EXPECT_EQ(nullptr, owner.get());
         EXPECT_EQ(&o.first, other.get());
         EXPECT_EQ(1u, o.first.refs.load());
       },
       0, 1, 0, 1},
      {"move assignment releases the target's reference only",
       [](ComRef<IUnknown>& owner, Counted& o) {
         ComRef<IUnknown> other(&o.second);
         other = std::move(owner);
         EXPECT_EQ(0u, o.second.refs.load());
         EXPECT_EQ(1u, o.first.refs.load());
       },
       0, 0, 0, 0},
      {"copy_from adds one reference to the new and releases the old",
       [](ComRef<IUnknown>& owner, Counted& o) { owner.copy_from(&o.second); }, 0, 2, 0, 1},
      {"copy_from of the held object keeps it alive",
       [](ComRef<IUnknown>& owner, Counted& o) { owner.copy_from(&o.first); }, 1, 1, 0, 1},
      {"copy_to hands out one reference of the caller's",
       [](ComRef<IUnknown>& owner, Counted& o) {
         IUnknown* out = nullptr;
         owner.copy_to(&out);
         EXPECT_EQ(&o.first, out);
       },
       2, 1, 1, 1},
      {"query_from holds what a successful query hands out",
       [](ComRef<IUnknown>& owner, Counted& o) {
         AnsweringSource source(&o.second, S_OK);
         EXPECT_EQ(S_OK, owner.query_from(&source, IID_IUnknown));
         EXPECT_EQ(&o.second, owner.get());
       },
       0, 2, 0, 1},
      {"query_from releases nothing that a refused query wrote",
       [](ComRef<IUnknown>& owner, Counted& o) {
         AnsweringSource source(&o.second, E_NOINTERFACE);
         EXPECT_EQ(E_NOINTERFACE, owner.query_from(&source, IID_IUnknown));
         EXPECT_EQ(nullptr, owner.get());
       },
       0, 1, 0, 1},
  };
  return cases;
}

TEST(ComRefTest, EveryOperationLeavesExactlyTheReferencesItPromises) {
  for (const ComRefCase& c : ComRefCases()) {
    SCOPED_TRACE(c.name);
    Counted objects;
    {
      ComRef<IUnknown> owner(&objects.first);
      EXPECT_EQ(1u, objects.first.refs.load()) << "adopting adds no reference";
      c.act(owner, objects);
      EXPECT_EQ(c.firstDuring, objects.first.refs.load());
      EXPECT_EQ(c.secondDuring, objects.second.refs.load());
    }
    EXPECT_EQ(c.firstAfter, objects.first.refs.load());
    EXPECT_EQ(c.secondAfter, objects.second.refs.load());
  }
}

TEST(ComRefTest, AnEmptyOwnerReleasesNothingAndComparesToNull) {
  ComRef<IUnknown> owner;
  EXPECT_TRUE(owner == nullptr);
  EXPECT_FALSE(owner);
  CountingUnknown stale;
  IUnknown* out = &stale;  // copy_to must overwrite it
  owner.copy_to(&out);
  EXPECT_EQ(nullptr, out);
  owner.copy_from(nullptr);
  owner.reset();
  EXPECT_EQ(nullptr, owner.detach());
}

#if !PLATFORM_IS_WIN32
// The hosted layer counts open events and live task blocks, so these run natively; the Windows
// build has nothing to count them with.

struct EventKind {
  using Owner = UniqueHandle;
  using Value = HANDLE;
  static Value Make() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  static void Free(Value value) { CloseHandle(value); }
  static int64_t Live() { return hosted::CurrentCounts().events; }
};

struct TaskBlockKind {
  using Owner = TaskMemory<BYTE>;
  using Value = BYTE*;
  static Value Make() { return static_cast<BYTE*>(CoTaskMemAlloc(16)); }
  static void Free(Value value) { CoTaskMemFree(value); }
  static int64_t Live() { return hosted::CurrentCounts().taskBlocks; }
};

// Resources of the kind open now beyond those open when the test began.
template <class Kind>
int64_t& OpenAtStart() {
  static int64_t open = 0;
  return open;
}
template <class Kind>
int64_t Open() {
  return Kind::Live() - OpenAtStart<Kind>();
}

template <class Kind>
struct ResourceCase {
  const char* name;
  // Runs on an owner that has adopted a fresh resource; answers a resource the act took out of an
  // owner's hands, which the test then frees itself (or a null one).
  std::function<typename Kind::Value(typename Kind::Owner& owner)> act;
  // Resources open once the act is done, while the owner lives, and after it is gone.
  int64_t openDuring;
  int64_t openAfter;
};

template <class Kind>
std::vector<ResourceCase<Kind>> ResourceCases() {
  using Owner = typename Kind::Owner;
  using Value = typename Kind::Value;
  return {
      {"destruction frees the held resource", [](Owner&) { return Value{}; }, 1, 0},
      {"reset frees the held resource and adopts the new one",
       [](Owner& owner) {
         owner.reset(Kind::Make());
         return Value{};
       },
       1, 0},
      {"reset to null frees",
       [](Owner& owner) {
         owner.reset();
         EXPECT_FALSE(owner);
         return Value{};
       },
       0, 0},
      {"release hands the resource over unfreed",
       [](Owner& owner) {
         const Value held = owner.get();
         const Value released = owner.release();
         EXPECT_EQ(held, released);
         EXPECT_FALSE(owner);
         return released;
       },
       1, 1},
      {"put frees the held resource and adopts what the callee writes",
       [](Owner& owner) {
         Value* out = owner.put();
         EXPECT_EQ(Value{}, *out);
         EXPECT_EQ(0, Open<Kind>());
         *out = Kind::Make();
         return Value{};
       },
       1, 0},
      {"move construction transfers",
       [](Owner& owner) {
         const Value held = owner.get();
         Owner other(std::move(owner));
         EXPECT_FALSE(owner);
         EXPECT_EQ(held, other.get());
         EXPECT_EQ(1, Open<Kind>());
         return Value{};
       },
       0, 0},
      {"move assignment frees the target's resource only",
       [](Owner& owner) {
         Owner other(Kind::Make());
         other = std::move(owner);
         EXPECT_EQ(1, Open<Kind>());
         EXPECT_FALSE(owner);
         return Value{};
       },
       0, 0},
  };
}

template <class Kind>
class ResourceOwnerTest : public testing::Test {};
using ResourceKinds = testing::Types<EventKind, TaskBlockKind>;
TYPED_TEST_SUITE(ResourceOwnerTest, ResourceKinds);

TYPED_TEST(ResourceOwnerTest, EveryOperationLeavesExactlyTheResourcesItPromises) {
  OpenAtStart<TypeParam>() = TypeParam::Live();
  for (const ResourceCase<TypeParam>& c : ResourceCases<TypeParam>()) {
    SCOPED_TRACE(c.name);
    typename TypeParam::Value takenOut{};
    {
      typename TypeParam::Owner owner(TypeParam::Make());
      ASSERT_TRUE(owner);
      EXPECT_EQ(1, Open<TypeParam>());
      takenOut = c.act(owner);
      EXPECT_EQ(c.openDuring, Open<TypeParam>());
    }
    EXPECT_EQ(c.openAfter, Open<TypeParam>());
    if (takenOut != typename TypeParam::Value{}) TypeParam::Free(takenOut);
    EXPECT_EQ(0, Open<TypeParam>());
  }
}

TYPED_TEST(ResourceOwnerTest, AnOwnerOfARefusedResourceHoldsNothing) {
  // The platform answers null when it cannot make the resource; the owner then frees nothing.
  OpenAtStart<TypeParam>() = TypeParam::Live();
  typename TypeParam::Owner owner(typename TypeParam::Value{});
  EXPECT_FALSE(owner);
  owner.reset();
  EXPECT_EQ(0, Open<TypeParam>());
}
#endif

}  // namespace
