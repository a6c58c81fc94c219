// Reference counting, the live-object count, aggregation and the destruction rule of ComObjectBase.
#include <gtest/gtest.h>

#include "framework/com_object_base.h"
#include "platform/dshow.h"
#include "tests/support/counting_unknown.h"

namespace {

// Exercises ComObjectBase through FaceObject, whose face methods forward to OwnerUnknown() while
// InnerQueryInterface answers the face and passes other ids to the base. The tests drive an object
// through its non-delegating unknown or its face, and watch the returned counts, an integer raised
// by the destructor, and the total kept by LiveObjectCounter. That total is compared with a
// reading taken at the start of the test, so objects living elsewhere do not matter. A new object
// starts at a count of zero, so a test takes a reference before it queries or releases.
constexpr IID IID_ITestFace = {0x1D5E7A30, 0x6B2C, 0x4C11, {0x8A, 0x4F, 0x21, 0x9C, 0x05, 0xE7, 0x3B, 0x6D}};

struct ITestFace : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Ping() = 0;
};

// An object with one face; its destructor can take and drop a reference through that face, as a
// derived object's teardown may.
class FaceObject final : public ComObjectBase, public ITestFace {
 public:
  // The object writes to *destructions from its destructor, so the caller's integer has to outlive
  // the object.
  FaceObject(IUnknown* outer, int* destructions, bool touchFaceInDestructor)
      : ComObjectBase(outer), destructions(destructions), touchFace(touchFaceInDestructor) {}
  ~FaceObject() override {
    // Counted before the face is touched, so a second run of the destructor would show as 2.
    ++*destructions;
    if (touchFace) {
      ITestFace* face = this;
      // Without an outer object this pair works on the count of the object being destroyed. A base
      // that let the Release reach zero as an ordinary last release would delete the object a
      // second time.
      face->AddRef();
      face->Release();
    }
  }

  HRESULT InnerQueryInterface(REFIID iid, void** object) override {
    // A null `object` goes on to the base, which has the answer for it. The cast comes before the
    // pointer loses its type, because the ITestFace part may lie at another address than the whole
    // object.
    if (object != nullptr && iid == IID_ITestFace) return HandOutInterface(static_cast<ITestFace*>(this), object);
    return ComObjectBase::InnerQueryInterface(iid, object);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    return OwnerUnknown()->QueryInterface(iid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return OwnerUnknown()->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return OwnerUnknown()->Release(); }
  HRESULT STDMETHODCALLTYPE Ping() override { return S_OK; }

 private:
  int* const destructions;
  const bool touchFace;
};

TEST(ComObjectBase, NewObjectCountsItselfLiveAndGoesAtItsLastRelease) {
  const LONG before = LiveObjectCounter::LiveObjects();
  int destructions = 0;
  auto* object = new FaceObject(nullptr, &destructions, false);
  EXPECT_EQ(before + 1, LiveObjectCounter::LiveObjects());

  IUnknown* inner = object->NonDelegatingUnknown();
  EXPECT_EQ(inner, object->OwnerUnknown()) << "not aggregated: the object owns itself";
  EXPECT_EQ(1u, inner->AddRef());
  EXPECT_EQ(0u, inner->Release());
  EXPECT_EQ(1, destructions);
  EXPECT_EQ(before, LiveObjectCounter::LiveObjects());
}

TEST(ComObjectBase, CountsAreReportedAsAtLeastOneUntilTheLastRelease) {
  int destructions = 0;
  IUnknown* inner = (new FaceObject(nullptr, &destructions, false))->NonDelegatingUnknown();
  EXPECT_EQ(1u, inner->AddRef());
  EXPECT_EQ(2u, inner->AddRef());
  EXPECT_EQ(3u, inner->AddRef());
  EXPECT_EQ(2u, inner->Release());
  EXPECT_EQ(1u, inner->Release());
  EXPECT_EQ(0, destructions);
  EXPECT_EQ(0u, inner->Release());
  EXPECT_EQ(1, destructions);
}

TEST(ComObjectBase, QueryAnswersUnknownAndFacesAndRefusesTheRest) {
  int destructions = 0;
  auto* object = new FaceObject(nullptr, &destructions, false);
  IUnknown* inner = object->NonDelegatingUnknown();
  inner->AddRef();

  // The non-null start value proves that a refused query writes null.
  void* answer = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(E_NOINTERFACE, inner->QueryInterface(IID_IPin, &answer));
  EXPECT_EQ(nullptr, answer);
  EXPECT_EQ(E_POINTER, inner->QueryInterface(IID_IUnknown, nullptr));

  ASSERT_EQ(S_OK, inner->QueryInterface(IID_ITestFace, &answer));
  auto* face = static_cast<ITestFace*>(answer);
  EXPECT_EQ(static_cast<ITestFace*>(object), face);
  EXPECT_EQ(S_OK, face->Ping());
  // Any face answers IUnknown with the object's one identity.
  ASSERT_EQ(S_OK, face->QueryInterface(IID_IUnknown, &answer));
  EXPECT_EQ(inner, answer);
  // Both successful queries added a reference. Dropping the two leaves the test's own, so the
  // Release at the end answers 0.
  static_cast<IUnknown*>(answer)->Release();
  face->Release();

  EXPECT_EQ(0, destructions);
  EXPECT_EQ(0u, inner->Release());
  EXPECT_EQ(1, destructions);
}

TEST(ComObjectBase, AggregatedFacesReachTheOuterObjectAndTheInnerUnknownCountsItself) {
  fakes::CountingUnknown outer;
  int destructions = 0;
  auto* object = new FaceObject(&outer, &destructions, false);
  EXPECT_EQ(&outer, object->OwnerUnknown());
  IUnknown* inner = object->NonDelegatingUnknown();
  inner->AddRef();  // the outer object's reference on its inner part

  void* answer = nullptr;
  ASSERT_EQ(S_OK, inner->QueryInterface(IID_IUnknown, &answer));
  EXPECT_EQ(inner, answer) << "the inner unknown itself, not the outer object";
  EXPECT_EQ(1u, outer.refs) << "the inner count was raised, not the outer one";
  // The query took the inner count from 1 to 2, and this takes it back.
  EXPECT_EQ(1u, inner->Release());

  ASSERT_EQ(S_OK, inner->QueryInterface(IID_ITestFace, &answer));
  auto* face = static_cast<ITestFace*>(answer);
  EXPECT_EQ(2u, outer.refs) << "a face hands its reference to the outer object";
  face->Release();
  EXPECT_EQ(1u, outer.refs);

  // The face is still usable after its Release, since the inner reference keeps the object alive.
  // One query recorded by the outer object means that the two made on the inner unknown never got
  // there.
  EXPECT_EQ(E_NOINTERFACE, face->QueryInterface(IID_IPin, &answer));
  EXPECT_EQ(1, outer.queries);
  EXPECT_EQ(IID_IPin, outer.lastQueried);

  EXPECT_EQ(0u, inner->Release());
  EXPECT_EQ(1, destructions);
}

TEST(ComObjectBase, DestructorThatTouchesAFaceDestroysOnce) {
  const LONG before = LiveObjectCounter::LiveObjects();
  int destructions = 0;
  auto* object = new FaceObject(nullptr, &destructions, true);
  ITestFace* face = object;
  face->AddRef();
  EXPECT_EQ(0u, face->Release());
  EXPECT_EQ(1, destructions);
  EXPECT_EQ(before, LiveObjectCounter::LiveObjects());
}

// A base with nothing else: copies count as objects of their own.
class CounterOnly : public LiveObjectCounter {};

TEST(LiveObjectCounter, CountsEveryObjectWhileItLives) {
  const LONG before = LiveObjectCounter::LiveObjects();
  {
    CounterOnly first;
    // Were the copy constructor not to count, the total would be one short here and one below
    // `before` once both objects are gone.
    CounterOnly copy(first);
    EXPECT_EQ(before + 2, LiveObjectCounter::LiveObjects());
  }
  EXPECT_EQ(before, LiveObjectCounter::LiveObjects());
}

}  // namespace
