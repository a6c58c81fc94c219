// The class factory and the table-driven entry steps, driven with a test table whose create
// function answers as each case configures it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/com_object_base.h"
#include "module/class_factory.h"
#include "module/module_entry.h"
#include "module/module_state.h"
#include "tests/support/com_ref.h"
#include "tests/support/counting_unknown.h"

#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace {

using fakes::ComRef;
using fakes::CountingUnknown;

// Runs GetClassObject, the factories it returns, and the attach, detach and unload steps against a
// three-row table. A factory leads to CreateTestObject, which obeys the global script and records
// in it what it was given, so each test can check both the answer and the call behind it. Live
// objects, the lock count and the recorded init calls are process-wide state; SetUp resets them or
// takes a baseline, and TearDown checks that no test object or factory is left. Ids and out
// pointers carry distinct values so that a wrong row or a stray write shows.
constexpr CLSID kFirstClass = {0x5A0B1E11, 0x0001, 0x4000, {0x80, 1, 2, 3, 4, 5, 6, 7}};
constexpr CLSID kSecondClass = {0x5A0B1E11, 0x0002, 0x4000, {0x80, 1, 2, 3, 4, 5, 6, 7}};
// The same value as kFirstClass in a separate object, so that the rows can be told apart.
constexpr CLSID kFirstClassAgain = {0x5A0B1E11, 0x0001, 0x4000, {0x80, 1, 2, 3, 4, 5, 6, 7}};
// No row of the table has this id.
constexpr CLSID kUnknownClass = {0x5A0B1E11, 0x0003, 0x4000, {0x80, 1, 2, 3, 4, 5, 6, 7}};
// The one interface a test object has beside IUnknown.
constexpr IID IID_ITestFace = {0x5A0B1E11, 0x00F0, 0x4000, {0x80, 1, 2, 3, 4, 5, 6, 7}};
// Neither the factory nor the test object answers this id, so it serves for refusals at both
// levels.
constexpr IID IID_IOther = {0x5A0B1E11, 0x00F1, 0x4000, {0x80, 1, 2, 3, 4, 5, 6, 7}};
// Differs from E_FAIL and E_OUTOFMEMORY, so a code passed through can be told from one the factory
// substitutes.
constexpr HRESULT kCreateFailure = static_cast<HRESULT>(0x80070005u);

// Object leads from a face back to the implementation, so a test can ask an aggregated object who
// its owner is.
struct ITestFace : IUnknown {
  virtual ComObjectBase* STDMETHODCALLTYPE Object() = 0;
};

// Calls on the ITestFace side go to the owner, which is the outer object when there is one.
// InnerQueryInterface answers for the object itself and is what the non-delegating unknown relies
// on to find the face.
class TestObject final : public ComObjectBase, public ITestFace {
 public:
  explicit TestObject(IUnknown* outer) : ComObjectBase(outer) { ++alive; }
  ~TestObject() override { --alive; }

  HRESULT InnerQueryInterface(REFIID iid, void** object) override {
    // A null pointer is not handled here but goes on to the base, like every id other than
    // ITestFace.
    if (object != nullptr && iid == IID_ITestFace) return HandOutInterface(static_cast<ITestFace*>(this), object);
    return ComObjectBase::InnerQueryInterface(iid, object);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return OwnerUnknown()->QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return OwnerUnknown()->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return OwnerUnknown()->Release(); }
  ComObjectBase* STDMETHODCALLTYPE Object() override { return this; }

  // Counts objects across all tests; a refused creation must bring it back to 0.
  static inline std::atomic<int> alive{0};
};

// How the test create function answers.
enum class Creation { Object, NullKeepsResult, NullWithFailure, ObjectWithFailure };
// Holds orders and observations together: mode and failure are set before a call, the other three
// are filled in by it. Assigning a fresh CreateScript therefore resets both.
struct CreateScript {
  Creation mode = Creation::Object;
  HRESULT failure = E_FAIL;
  int calls = 0;
  IUnknown* outerSeen = nullptr;
  // Starts as a failure code, so a later S_OK proves that the create function ran and found S_OK
  // in its result.
  HRESULT resultOnEntry = E_UNEXPECTED;
};
CreateScript script;

IUnknown* CreateTestObject(IUnknown* outer, HRESULT* result) {
  ++script.calls;
  script.outerSeen = outer;
  // Must be read before the switch, since two of the modes overwrite the result.
  script.resultOnEntry = *result;
  switch (script.mode) {
    case Creation::Object:
      // Returns the object's own unknown; a delegating face would send the factory's query and
      // release to the outer object.
      return (new TestObject(outer))->NonDelegatingUnknown();
    case Creation::NullKeepsResult:
      return nullptr;
    case Creation::NullWithFailure:
      *result = script.failure;
      return nullptr;
    case Creation::ObjectWithFailure:
      *result = script.failure;
      // Reports a failure and still hands over an object, which the factory then has to destroy.
      return (new TestObject(outer))->NonDelegatingUnknown();
  }
  return nullptr;
}

// Stays at 0 as long as the lookup stops at the first matching row.
int shadowRowCalls = 0;
IUnknown* CreateFromShadowRow(IUnknown*, HRESULT*) {
  ++shadowRowCalls;
  return nullptr;
}

// Keeps the address of the class id and not its value, because the first and third rows hold equal
// values.
struct InitCall {
  BOOL loading;
  const CLSID* classId;
};
std::vector<InitCall> initCalls;
void RecordInit(BOOL loading, const CLSID* classId) { initCalls.push_back({loading, classId}); }

// The middle row has no init function, so both the skipping and the order of the calls can be
// seen.
const FactoryTemplate kRows[] = {
    {u"First", &kFirstClass, CreateTestObject, RecordInit, nullptr},
    {u"Second", &kSecondClass, CreateTestObject, nullptr, nullptr},
    // A later row with the same class is never reached: the first match wins.
    {u"First again", &kFirstClassAgain, CreateFromShadowRow, RecordInit, nullptr},
};
// Must be kept equal to the number of rows in kRows.
constexpr int kRowCount = 3;

class ClassFactoryTest : public testing::Test {
 protected:
  void SetUp() override {
    script = CreateScript{};
    initCalls.clear();
    shadowRowCalls = 0;
    // Objects are counted relative to this, so any that exist before the test don't disturb the
    // checks.
    baseline = LiveObjectCounter::LiveObjects();
    ModuleLockCount.store(0);
  }
  // Runs after the test body's locals are destroyed, so references held in a ComRef are already
  // released when the counts are compared.
  void TearDown() override {
    EXPECT_EQ(0, TestObject::alive.load());
    EXPECT_EQ(baseline, LiveObjectCounter::LiveObjects());
    ModuleLockCount.store(0);
  }
  // A failure is recorded but doesn't stop the test; the returned reference is then whatever the
  // call left in it.
  ComRef<IClassFactory> FactoryFor(const CLSID& classId) {
    ComRef<IClassFactory> factory;
    EXPECT_EQ(S_OK, GetClassObject(kRows, kRowCount, classId, IID_IClassFactory, factory.put_void()));
    return factory;
  }
  LONG baseline = 0;
};

// A non-null marker that is only compared, never dereferenced: it tells an untouched out pointer
// from one set to null.
void* const kUntouched = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5EED));

TEST_F(ClassFactoryTest, GetClassObjectAnswersPerInterfaceAndClass) {
  struct Case {
    const char* what;
    const CLSID* classId;
    const IID* iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {"filter-like row as IClassFactory", &kFirstClass, &IID_IClassFactory, S_OK},
      {"second row as IUnknown", &kSecondClass, &IID_IUnknown, S_OK},
      {"unknown class", &kUnknownClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
      // The interface is checked before the class is looked up.
      {"known class, other interface", &kFirstClass, &IID_IOther, E_NOINTERFACE},
      {"unknown class, other interface", &kUnknownClass, &IID_IOther, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* out = kUntouched;
    ASSERT_EQ(c.expected, GetClassObject(kRows, kRowCount, *c.classId, *c.iid, &out));
    if (FAILED(c.expected)) {
      // Refusing a class or an interface leaves the out pointer alone, unlike the allocation
      // failure tested below, which stores null.
      EXPECT_EQ(kUntouched, out);
      continue;
    }
    // Takes over the reference it is given without adding one; otherwise the AddRef below would
    // answer 3.
    ComRef<IUnknown> factory(static_cast<IUnknown*>(out));
    // The factory itself counts as a live object, which is how it keeps the module loaded.
    EXPECT_EQ(baseline + 1, LiveObjectCounter::LiveObjects());
    // Handed out with exactly one reference.
    EXPECT_EQ(2u, factory->AddRef());
    EXPECT_EQ(1u, factory->Release());
  }
  // Looking up a class makes only the factory; no create function has run.
  EXPECT_EQ(0, script.calls);
}

TEST_F(ClassFactoryTest, NullOutPointerIsRefusedNotWritten) {
  // IID_IOther is in the list to show the order: the null pointer is refused before the interface
  // is examined.
  for (const IID* iid : {&IID_IClassFactory, &IID_IUnknown, &IID_IOther})
    EXPECT_EQ(E_POINTER, GetClassObject(kRows, kRowCount, kFirstClass, *iid, nullptr));
  // The null check comes before the class lookup too, or this would be CLASS_E_CLASSNOTAVAILABLE.
  EXPECT_EQ(E_POINTER, GetClassObject(kRows, kRowCount, kUnknownClass, IID_IClassFactory, nullptr));
  EXPECT_EQ(baseline, LiveObjectCounter::LiveObjects());
}

TEST_F(ClassFactoryTest, EveryCallMakesANewFactoryBoundToTheFirstMatchingRow) {
  ComRef<IClassFactory> one = FactoryFor(kFirstClass);
  ComRef<IClassFactory> two = FactoryFor(kFirstClass);
  ASSERT_TRUE(one && two);
  EXPECT_NE(one.get(), two.get());
  ComRef<IUnknown> object;
  EXPECT_EQ(S_OK, two->CreateInstance(nullptr, IID_IUnknown, object.put_void()));
  EXPECT_EQ(1, script.calls);
  EXPECT_EQ(0, shadowRowCalls);
  object.reset();
  // The created object is gone, so the two factories alone account for the 2, and they alone hold
  // the module on the next line.
  EXPECT_EQ(baseline + 2, LiveObjectCounter::LiveObjects());
  EXPECT_EQ(S_FALSE, CanUnloadModule());
  one.reset();
  two.reset();
  EXPECT_EQ(S_OK, CanUnloadModule());
}

#if !PLATFORM_IS_WIN32
TEST_F(ClassFactoryTest, FactoryAllocationFailureStoresNull) {
  // Makes the next heap allocation fail, which is the one for the factory.
  hosted::FailNth(hosted::Fault::Heap, 1);
  void* out = kUntouched;
  EXPECT_EQ(E_OUTOFMEMORY, GetClassObject(kRows, kRowCount, kFirstClass, IID_IClassFactory, &out));
  // The marker has been overwritten, so null is stored and not just left over.
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(baseline, LiveObjectCounter::LiveObjects());
}
#endif

TEST_F(ClassFactoryTest, QueryInterfaceGivesTheFactoryForItsTwoInterfacesOnly) {
  ComRef<IClassFactory> factory = FactoryFor(kSecondClass);
  EXPECT_EQ(E_POINTER, factory->QueryInterface(IID_IUnknown, nullptr));
  for (const IID* iid : {&IID_IUnknown, &IID_IClassFactory}) {
    void* out = nullptr;
    ASSERT_EQ(S_OK, factory->QueryInterface(*iid, &out));
    // Both interfaces share one address, so a caller may compare the pointers for identity.
    EXPECT_EQ(static_cast<IUnknown*>(factory.get()), out);
    // The query added one reference; after its release only the ComRef's is left.
    EXPECT_EQ(1u, static_cast<IUnknown*>(out)->Release());
  }
  void* out = kUntouched;
  EXPECT_EQ(E_NOINTERFACE, factory->QueryInterface(IID_IOther, &out));
  // A query on the factory clears the out pointer on refusal, whereas GetClassObject leaves it.
  EXPECT_EQ(nullptr, out);
}

// A plain object asked for one of its interfaces: the create function runs once, without an
// outer object and with S_OK in its result, and the caller holds the only reference.
TEST_F(ClassFactoryTest, CreateInstanceHandsOutAPlainObject) {
  ComRef<IClassFactory> factory = FactoryFor(kFirstClass);
  for (const IID* iid : {&IID_ITestFace, &IID_IUnknown}) {
    // Resets the call count, so each pass can expect exactly one call.
    script = CreateScript{};
    void* out = kUntouched;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, *iid, &out));
    EXPECT_EQ(1, script.calls);
    EXPECT_EQ(S_OK, script.resultOnEntry);
    EXPECT_EQ(nullptr, script.outerSeen);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(1, TestObject::alive.load());
    // Zero shows that the factory kept no reference of its own from the creation.
    EXPECT_EQ(0u, static_cast<IUnknown*>(out)->Release());
    EXPECT_EQ(0, TestObject::alive.load());
  }
}

// Aggregated for IUnknown: the outer object holds the inner object's own unknown, with the only
// reference to it; the inner object's faces reach the outer object.
TEST_F(ClassFactoryTest, CreateInstanceHandsAnAggregatedObjectItsOwnUnknown) {
  CountingUnknown outer;
  ComRef<IClassFactory> factory = FactoryFor(kFirstClass);
  void* out = kUntouched;
  ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, &out));
  EXPECT_EQ(1, script.calls);
  EXPECT_EQ(S_OK, script.resultOnEntry);
  EXPECT_EQ(&outer, script.outerSeen);
  ASSERT_NE(nullptr, out);
  IUnknown* handedOut = static_cast<IUnknown*>(out);
  // Getting the outer object's pointer back would leave the outer with no way to reach or release
  // the inner one.
  EXPECT_NE(static_cast<IUnknown*>(&outer), handedOut);
  ITestFace* face = nullptr;
  // The query goes to the inner unknown, but the reference for the face is counted on the outer
  // object, taking it from 1 to 2.
  ASSERT_EQ(S_OK, handedOut->QueryInterface(IID_ITestFace, reinterpret_cast<void**>(&face)));
  EXPECT_EQ(&outer, face->Object()->OwnerUnknown());
  // Gives back the face's reference through the outer object: 2 goes to 1, and the inner object is
  // not touched.
  EXPECT_EQ(1u, outer.Release());
  EXPECT_EQ(1u, outer.refs);
  // The inner unknown has its own count, so this destroys the inner object while the outer's count
  // stays at 1.
  EXPECT_EQ(0u, handedOut->Release());
  EXPECT_EQ(0, TestObject::alive.load());
  EXPECT_EQ(1u, outer.refs);
}

// An aggregated object can only be asked for IUnknown; nothing is made for another interface.
TEST_F(ClassFactoryTest, CreateInstanceRefusesAnAggregatedObjectForAnotherInterface) {
  CountingUnknown outer;
  ComRef<IClassFactory> factory = FactoryFor(kFirstClass);
  void* out = kUntouched;
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(&outer, IID_ITestFace, &out));
  EXPECT_EQ(0, script.calls);
  // The request is refused before anything is created, so the out pointer is not written either.
  EXPECT_EQ(kUntouched, out);
  EXPECT_EQ(1u, outer.refs);
}

// A creation that fails destroys whatever was made and hands nothing out.
TEST_F(ClassFactoryTest, CreateInstanceRefusals) {
  struct Case {
    const char* what;
    const IID* iid;
    Creation mode;
    HRESULT failure;  // what the create function reports, where it reports one
    HRESULT expected;
    void* out;        // what the out pointer holds afterwards
  };
  const Case cases[] = {
      // The object is made and destroyed again; its own query clears the out pointer.
      {"interface the object lacks", &IID_IOther, Creation::Object, S_OK, E_NOINTERFACE, nullptr},
      {"no memory, result left at S_OK", &IID_ITestFace, Creation::NullKeepsResult, S_OK, E_OUTOFMEMORY, kUntouched},
      {"no object and a failure", &IID_ITestFace, Creation::NullWithFailure, kCreateFailure, kCreateFailure, kUntouched},
      {"object and a failure", &IID_ITestFace, Creation::ObjectWithFailure, E_OUTOFMEMORY, E_OUTOFMEMORY, kUntouched},
  };
  ComRef<IClassFactory> factory = FactoryFor(kFirstClass);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script = CreateScript{};
    // Set after the reset above, which would otherwise put the mode back to Object.
    script.mode = c.mode;
    script.failure = c.failure;
    void* out = kUntouched;
    EXPECT_EQ(c.expected, factory->CreateInstance(nullptr, *c.iid, &out));
    EXPECT_EQ(1, script.calls);
    EXPECT_EQ(S_OK, script.resultOnEntry);
    // Shows how far each creation got: null means the object's query ran and refused, the marker
    // means the factory stopped before querying.
    EXPECT_EQ(c.out, out);
    EXPECT_EQ(0, TestObject::alive.load()) << "a refused object must be destroyed";
  }
}

TEST_F(ClassFactoryTest, CreateInstanceWithNullOutPointerCreatesNothing) {
  ComRef<IClassFactory> factory = FactoryFor(kFirstClass);
  // With no place to put an object, the create function must not run at all.
  EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_ITestFace, nullptr));
  EXPECT_EQ(0, script.calls);
}

TEST_F(ClassFactoryTest, LockServerHoldsTheModuleAndHasNoFloor) {
  ComRef<IClassFactory> factory = FactoryFor(kFirstClass);
  // Two references now exist; detach hands the ComRef's over without releasing it, so the raw
  // calls below count 2, 1, 0.
  factory->AddRef();
  IClassFactory* raw = factory.detach();
  EXPECT_EQ(1u, raw->Release());
  EXPECT_EQ(0u, raw->Release());  // the factory is gone
  EXPECT_EQ(S_OK, CanUnloadModule());

  factory = FactoryFor(kFirstClass);
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  // The lock belongs to the module and not to the factory that took it, so releasing the factory
  // doesn't undo it.
  factory.reset();
  EXPECT_EQ(S_FALSE, CanUnloadModule()) << "a lock keeps the module after its factory is gone";
  factory = FactoryFor(kFirstClass);
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  // The count goes from 1 to 0 to -1: one more unlock than lock is accepted and not clamped.
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(-1, ModuleLockCount.load());
  // The factory has to go first, since a live object alone would make the answer S_FALSE.
  factory.reset();
  EXPECT_EQ(S_OK, CanUnloadModule()) << "a negative count counts as unlocked";
}

TEST_F(ClassFactoryTest, CountsHoldUnderConcurrentCallers) {
  ComRef<IClassFactory> factory = FactoryFor(kFirstClass);
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The threads share the test's ComRef by reference, which is valid because they are joined
    // before it leaves scope.
    threads.emplace_back([&factory] {
      // Each thread takes all its locks and references before giving any back, so the four
      // together can reach 80000 of each. A lost update in either counter leaves a wrong total at
      // the end.
      for (int i = 0; i < kRounds; ++i) {
        factory->LockServer(TRUE);
        factory->AddRef();
      }
      for (int i = 0; i < kRounds; ++i) {
        factory->Release();
        factory->LockServer(FALSE);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, ModuleLockCount.load());
  // Exactly the test's own reference is left.
  EXPECT_EQ(2u, factory->AddRef());
  EXPECT_EQ(1u, factory->Release());
}

TEST_F(ClassFactoryTest, AttachRecordsTheModuleAndRunsInitFunctionsInTableOrder) {
  // Attaching overwrites these globals for the whole process, so they are put back at the end.
  const HINSTANCE before = ModuleInstance;
  const DWORD platformBefore = PlatformId;
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000000));
#if !PLATFORM_IS_WIN32
  hosted::ClearThreadLibraryCallsDisabled();
  hosted::SetPlatformId(VER_PLATFORM_WIN32_NT);
#endif
  AttachModule(instance, kRows, kRowCount);
  EXPECT_EQ(instance, ModuleInstance);
  // Wine, like every NT system, answers the version query with the NT platform.
  EXPECT_EQ(VER_PLATFORM_WIN32_NT, PlatformId);
  // Three rows less the one without an init function.
  ASSERT_EQ(2u, initCalls.size());
  EXPECT_EQ(TRUE, initCalls[0].loading);
  // Compares addresses: an equal id from the third row would not pass here.
  EXPECT_EQ(&kFirstClass, initCalls[0].classId);
  EXPECT_EQ(&kFirstClassAgain, initCalls[1].classId) << "rows without an init function are skipped";

  initCalls.clear();
  // Detaching walks the table in the same order as attaching, not in reverse.
  DetachModule(kRows, kRowCount);
  ASSERT_EQ(2u, initCalls.size());
  EXPECT_EQ(FALSE, initCalls[0].loading);
  EXPECT_EQ(&kFirstClass, initCalls[0].classId);
  EXPECT_EQ(FALSE, initCalls[1].loading);
  EXPECT_EQ(&kFirstClassAgain, initCalls[1].classId);
#if !PLATFORM_IS_WIN32
  // A single entry means that attaching turned the thread notifications off once and detaching did
  // not do it again.
  EXPECT_EQ(std::vector<HMODULE>{instance}, hosted::ThreadLibraryCallsDisabled());
  hosted::ClearThreadLibraryCallsDisabled();
#endif
  ModuleInstance = before;
  PlatformId = platformBefore;
}

#if !PLATFORM_IS_WIN32
TEST_F(ClassFactoryTest, PlatformIdFollowsTheVersionQuery) {
  const DWORD platformBefore = PlatformId;
  struct Case {
    const char* what;
    bool queryFails;
    DWORD reported;
    DWORD expected;
  };
  const Case cases[] = {
      {"NT", false, VER_PLATFORM_WIN32_NT, VER_PLATFORM_WIN32_NT},
      {"Windows 9x", false, VER_PLATFORM_WIN32_WINDOWS, VER_PLATFORM_WIN32_WINDOWS},
      {"Win32s", false, VER_PLATFORM_WIN32s, VER_PLATFORM_WIN32s},
      {"the query fails", true, VER_PLATFORM_WIN32_NT, VER_PLATFORM_WIN32_WINDOWS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // None of the cases expects 77, so a value that was never written fails the check.
    PlatformId = 77;
    hosted::SetPlatformId(c.reported);
    // In the last case the platform is set to NT but the query fails, so the expected Windows 9x
    // id can only come from the fallback.
    hosted::SetVersionQueryFails(c.queryFails);
    // An empty table keeps init functions out of it, and passing the current instance leaves
    // ModuleInstance as it was.
    AttachModule(ModuleInstance, nullptr, 0);
    EXPECT_EQ(c.expected, PlatformId);
  }
  // The hosted settings outlast the test, so later ones need the query working and reporting NT
  // again.
  hosted::SetVersionQueryFails(false);
  hosted::SetPlatformId(VER_PLATFORM_WIN32_NT);
  hosted::ClearThreadLibraryCallsDisabled();
  PlatformId = platformBefore;
}
#endif

}  // namespace
