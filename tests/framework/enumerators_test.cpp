// The pin and media type enumerators with their version checks, and the pointer list behind the
// pin enumerator.
#include <gtest/gtest.h>

#include <vector>

#include "framework/media_type_enumerator.h"
#include "framework/pin_enumerator.h"
#include "framework/pointer_list.h"
#include "tests/framework/test_filter_kit.h"

namespace {

using fakes::ComRef;
using fakes::MediaTypeValue;
using fwtest::ProbePin;
using fwtest::TestFilter;

// Checks how the pin and media type enumerators move, clone, count references and react when the
// filter or pin behind them reports a new version, and checks the pointer list on its own. Each
// fixture builds a TestFilter with ProbePins, asks for an enumerator in SetUp, and reads it
// through a Take helper that checks the result of Next and gives back what it received. Tests then
// change the filter or pin under the live enumerator. The two kinds differ: the pin enumerator's
// Next takes up a new version by itself, while the type enumerator stays out of step until Reset.
class PinEnumeration : public testing::Test {
 protected:
  void SetUp() override {
    face = TestFilter::Create(&filter);
    first = filter->AddPin<ProbePin>(u"First", PINDIR_INPUT, log, "first");
    second = filter->AddPin<ProbePin>(u"Second", PINDIR_OUTPUT, log, "second");
    ASSERT_EQ(S_OK, face->EnumPins(pins.put()));
  }

  // Takes `count` pins with one Next and releases them; returns which pins came, in order.
  std::vector<IPin*> Take(IEnumPins* enumerator, ULONG count, HRESULT expected) {
    // The spare slot keeps the array non-empty even for a count of 0, so Next is never given a
    // null array here.
    std::vector<IPin*> got(count + 1, nullptr);
    // 99 is above the counts the tests ask for. If Next leaves it untouched, the resize below
    // empties the list and no null pin is released.
    ULONG fetched = 99;
    EXPECT_EQ(expected, enumerator->Next(count, got.data(), &fetched));
    got.resize(fetched <= count ? fetched : 0);
    // The pointers returned are for comparison only. They stay valid because `face` keeps the
    // filter, and with it the pins, alive.
    for (IPin* pin : got) pin->Release();
    return got;
  }

  fakes::SharedLog log = fakes::NewLog();
  // Borrowed, like the two pins below: `face` holds the reference. `pins` is declared last and so
  // is released first.
  TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face;
  ProbePin* first = nullptr;
  ProbePin* second = nullptr;
  ComRef<IEnumPins> pins;
};

TEST_F(PinEnumeration, NextHandsOutThePinsOnceUntilReset) {
  EXPECT_EQ((std::vector<IPin*>{first->PinFace(), second->PinFace()}), Take(pins.get(), 3, S_FALSE));
  EXPECT_TRUE(Take(pins.get(), 1, S_FALSE).empty());
  ASSERT_EQ(S_OK, pins->Reset());
  EXPECT_EQ((std::vector<IPin*>{first->PinFace()}), Take(pins.get(), 1, S_OK));
  EXPECT_EQ((std::vector<IPin*>{second->PinFace()}), Take(pins.get(), 1, S_OK));
}

TEST_F(PinEnumeration, NextWithoutAFetchedCountTakesOnePinAtMost) {
  IPin* got[2] = {nullptr, nullptr};
  // Without a fetched count the caller could not learn how many pins came, so a request for two is
  // refused before anything is stored.
  EXPECT_EQ(E_INVALIDARG, pins->Next(2, got, nullptr));
  EXPECT_EQ(nullptr, got[0]);
  ASSERT_EQ(S_OK, pins->Next(1, got, nullptr));
  EXPECT_EQ(first->PinFace(), got[0]);
  got[0]->Release();
  EXPECT_EQ(E_POINTER, pins->Next(1, nullptr, nullptr));
}

TEST_F(PinEnumeration, SkipMovesWithinThePinsOnly) {
  ASSERT_EQ(S_OK, pins->Skip(1));
  EXPECT_EQ((std::vector<IPin*>{second->PinFace()}), Take(pins.get(), 1, S_OK));
  ASSERT_EQ(S_OK, pins->Reset());
  // Three is more than the two pins left, so nothing moves: the position stays at 0 and the next
  // pin is the first. The type enumerator does move in this case.
  EXPECT_EQ(S_FALSE, pins->Skip(3));
  EXPECT_EQ((std::vector<IPin*>{first->PinFace()}), Take(pins.get(), 1, S_OK)) << "the position was kept";
  // From position 1 this reaches the end, 2, which still counts as success. Skipping nothing there
  // succeeds too, and only one step more fails.
  EXPECT_EQ(S_OK, pins->Skip(1));
  EXPECT_EQ(S_OK, pins->Skip(0));
  EXPECT_EQ(S_FALSE, pins->Skip(1));
}

TEST_F(PinEnumeration, AfterTheFilterChangedItsPinsNextStartsAgainWithoutRepeatsAndTheRestIsOutOfStep) {
  EXPECT_EQ((std::vector<IPin*>{first->PinFace()}), Take(pins.get(), 1, S_OK));
  // Only the version the filter reports changes. Its two pins stay the same, so any difference in
  // the answers comes from the version check.
  filter->pinVersionOverride = 2;
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pins->Skip(1));
  IEnumPins* clone = reinterpret_cast<IEnumPins*>(0x1);
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, pins->Clone(&clone));
  EXPECT_EQ(nullptr, clone);
  // Two pins are asked for and one is new, hence S_FALSE with a single pin.
  EXPECT_EQ((std::vector<IPin*>{second->PinFace()}), Take(pins.get(), 2, S_FALSE))
      << "the new snapshot starts at the first pin but the first was handed out already";
  ASSERT_EQ(S_OK, pins->Skip(0)) << "Next took the new version";
}

TEST_F(PinEnumeration, APinMissingBelowTheCountIsOutOfStep) {
  // The filter now reports three pins but can give only two. The enumerator is made after the
  // change so that it starts in step and fails on the missing third pin, not on a version.
  filter->phantomPins = 1;
  ComRef<IEnumPins> fresh;
  ASSERT_EQ(S_OK, face->EnumPins(fresh.put()));
  IPin* got[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, fresh->Next(3, got, &fetched));
  // Pins stored before the failure carry references of their own. The test goes by the non-null
  // slots, since it makes no claim about `fetched` after a failure.
  for (IPin* pin : got) {
    if (pin != nullptr) pin->Release();
  }
}

TEST_F(PinEnumeration, CloneContinuesFromItsSourceAndThenMovesOnItsOwn) {
  EXPECT_EQ((std::vector<IPin*>{first->PinFace()}), Take(pins.get(), 1, S_OK));
  ComRef<IEnumPins> clone;
  ASSERT_EQ(S_OK, pins->Clone(clone.put()));
  EXPECT_EQ((std::vector<IPin*>{second->PinFace()}), Take(clone.get(), 1, S_OK));
  EXPECT_EQ((std::vector<IPin*>{second->PinFace()}), Take(pins.get(), 1, S_OK)) << "the source kept its position";

  // The clone also knows what its source handed out.
  ASSERT_EQ(S_OK, pins->Reset());
  // The second pin was handed out before the Reset as well. That the clone still gives it below
  // shows that Reset also forgets which pins were handed out.
  EXPECT_EQ((std::vector<IPin*>{first->PinFace()}), Take(pins.get(), 1, S_OK));
  ASSERT_EQ(S_OK, pins->Clone(clone.put()));
  filter->pinVersionOverride = 3;
  // The new version sends the clone back to the first pin, which it passes over because its source
  // had already given it, so one pin comes where two were asked for.
  EXPECT_EQ((std::vector<IPin*>{second->PinFace()}), Take(clone.get(), 2, S_FALSE));
}

TEST_F(PinEnumeration, HoldsOneReferenceOnTheFilterAndAnswersItsOwnIdentity) {
  // The fixture's enumerator is already included here, so only differences from this number are
  // checked.
  const ULONG withOne = fwtest::RefCountOf(face.get());
  ComRef<IEnumPins> another;
  ASSERT_EQ(S_OK, face->EnumPins(another.put()));
  EXPECT_EQ(withOne + 1, fwtest::RefCountOf(face.get()));
  another.reset();
  EXPECT_EQ(withOne, fwtest::RefCountOf(face.get()));

  void* answer = nullptr;
  ASSERT_EQ(S_OK, pins->QueryInterface(IID_IUnknown, &answer));
  EXPECT_EQ(static_cast<IEnumPins*>(pins.get()), answer);
  // The query raised the enumerator from 1 to 2, and this Release takes it back to 1.
  EXPECT_EQ(1u, pins->Release()) << "Release answers the enumerator's own count";
  ASSERT_EQ(S_OK, pins->QueryInterface(IID_IEnumPins, &answer));
  // Drops the reference of the query above, which was counted on this same object.
  pins->Release();
  EXPECT_EQ(E_NOINTERFACE, pins->QueryInterface(IID_IEnumMediaTypes, &answer));
  EXPECT_EQ(nullptr, answer);
  EXPECT_EQ(E_POINTER, face->EnumPins(nullptr));
}

TEST_F(PinEnumeration, NoMemoryForAnEnumeratorOrAFullCloneIsReported) {
  if (!fwtest::CanInjectFaults()) GTEST_SKIP() << "needs heap fault injection";
  IEnumPins* made = reinterpret_cast<IEnumPins*>(0x1);
  // The first heap allocation is the enumerator itself.
  fwtest::FailNthHeap(1);
  EXPECT_EQ(E_OUTOFMEMORY, face->EnumPins(&made));
  EXPECT_EQ(nullptr, made);

  // Both pins must have been handed out, so that the clone has two list entries to copy and the
  // third allocation is the second of them.
  EXPECT_EQ((std::vector<IPin*>{first->PinFace(), second->PinFace()}), Take(pins.get(), 2, S_OK));
  // The clone itself is made, but the copy of the pins it must not repeat loses its second entry.
  fwtest::FailNthHeap(3);
  EXPECT_EQ(E_OUTOFMEMORY, pins->Clone(&made));
  EXPECT_EQ(nullptr, made);
  fwtest::ResetFaults();
}

class TypeEnumeration : public testing::Test {
 protected:
  void SetUp() override {
    face = TestFilter::Create(&filter);
    pin = filter->AddPin<ProbePin>(u"Out", PINDIR_OUTPUT, log, "out");
    // Set before the enumerator is asked for. The pin is left unconnected, and types are offered
    // all the same.
    pin->probe.offered = {fwtest::AudioType(1), fwtest::VideoType(2)};
    ASSERT_EQ(S_OK, pin->PinFace()->EnumMediaTypes(types.put()));
  }

  // Takes up to `count` types with one Next, copies each into a value that compares by content,
  // and frees the record, which belongs to the caller. The loop is bounded by `count` as well, so
  // the start value of 99 cannot lead it past the array.
  std::vector<MediaTypeValue> Take(IEnumMediaTypes* enumerator, ULONG count, HRESULT expected) {
    std::vector<AM_MEDIA_TYPE*> got(count + 1, nullptr);
    ULONG fetched = 99;
    EXPECT_EQ(expected, enumerator->Next(count, got.data(), &fetched));
    std::vector<MediaTypeValue> values;
    for (ULONG i = 0; i < fetched && i < count; ++i) {
      values.push_back(MediaTypeValue::From(*got[i]));
      DeleteTypeRecord(got[i]);
    }
    return values;
  }

  fakes::SharedLog log = fakes::NewLog();
  TestFilter* filter = nullptr;
  ComRef<IBaseFilter> face;
  ProbePin* pin = nullptr;
  ComRef<IEnumMediaTypes> types;
};

TEST_F(TypeEnumeration, NextHandsOutIndependentCopiesOfTheOfferedTypes) {
  EXPECT_EQ((std::vector<MediaTypeValue>{fwtest::AudioType(1), fwtest::VideoType(2)}), Take(types.get(), 3, S_FALSE));
  EXPECT_TRUE(Take(types.get(), 1, S_FALSE).empty());
  ASSERT_EQ(S_OK, types->Reset());
  EXPECT_EQ((std::vector<MediaTypeValue>{fwtest::AudioType(1)}), Take(types.get(), 1, S_OK))
      << "the copies freed before did not touch the pin's types";
}

TEST_F(TypeEnumeration, APinWithOneTypeGivesItOnceAndSkipAnswersWhetherATypeIsThere) {
  // The enumerator was made while two types were offered, yet it gives the new one: types are
  // asked of the pin at the time of Next, and the version has not changed.
  pin->probe.offered = {fwtest::AudioType(5)};
  EXPECT_EQ((std::vector<MediaTypeValue>{fwtest::AudioType(5)}), Take(types.get(), 1, S_OK));
  EXPECT_TRUE(Take(types.get(), 1, S_FALSE).empty());

  ComRef<IEnumMediaTypes> fresh;
  ASSERT_EQ(S_OK, pin->PinFace()->EnumMediaTypes(fresh.put()));
  EXPECT_EQ(S_OK, fresh->Skip(1));
  ASSERT_EQ(S_OK, fresh->Reset());
  // With one type, Skip(1) lands exactly at the end and succeeds, while Skip(2) goes beyond it and
  // answers S_FALSE.
  EXPECT_EQ(S_FALSE, fresh->Skip(2));
  EXPECT_TRUE(Take(fresh.get(), 1, S_FALSE).empty()) << "Skip moved on even when it found nothing";
}

TEST_F(TypeEnumeration, NextWithoutAFetchedCountTakesOneTypeAtMost) {
  AM_MEDIA_TYPE* got[2] = {nullptr, nullptr};
  EXPECT_EQ(E_INVALIDARG, types->Next(2, got, nullptr));
  ASSERT_EQ(S_OK, types->Next(1, got, nullptr));
  DeleteTypeRecord(got[0]);
  EXPECT_EQ(E_POINTER, types->Next(1, nullptr, nullptr));
}

TEST_F(TypeEnumeration, SkippingFarPastTheEndStaysPastTheEnd) {
  // Together the two skips make 0x1FFFFFFFE, more than 32 bits can hold, so the position has to be
  // kept past the end instead of being a plain sum.
  EXPECT_EQ(S_FALSE, types->Skip(0xFFFFFFFFu));
  EXPECT_EQ(S_FALSE, types->Skip(0xFFFFFFFFu)) << "the position does not wrap round to the first types";
  EXPECT_TRUE(Take(types.get(), 1, S_FALSE).empty());
}

TEST_F(TypeEnumeration, AChangedTypeListIsOutOfStepUntilReset) {
  pin->typeVersionOverride = 2;
  AM_MEDIA_TYPE* got[1] = {nullptr};
  ULONG fetched = 9;
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, types->Next(1, got, &fetched));
  // A skip of nothing succeeds even out of step. The failed Next did not take up the new version,
  // so the Skip and Clone below fail as well.
  EXPECT_EQ(S_OK, types->Skip(0));
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, types->Skip(1));
  IEnumMediaTypes* clone = reinterpret_cast<IEnumMediaTypes*>(0x1);
  EXPECT_EQ(VFW_E_ENUM_OUT_OF_SYNC, types->Clone(&clone));
  EXPECT_EQ(nullptr, clone);
  ASSERT_EQ(S_OK, types->Reset());
  EXPECT_EQ((std::vector<MediaTypeValue>{fwtest::AudioType(1)}), Take(types.get(), 1, S_OK));
}

TEST_F(TypeEnumeration, CloneContinuesFromItsSourceAndThenMovesOnItsOwn) {
  ASSERT_EQ(S_OK, types->Skip(1));
  ComRef<IEnumMediaTypes> clone;
  ASSERT_EQ(S_OK, types->Clone(clone.put()));
  EXPECT_EQ((std::vector<MediaTypeValue>{fwtest::VideoType(2)}), Take(clone.get(), 1, S_OK));
  EXPECT_EQ((std::vector<MediaTypeValue>{fwtest::VideoType(2)}), Take(types.get(), 1, S_OK));
  EXPECT_EQ(E_POINTER, types->Clone(nullptr));
}

TEST_F(TypeEnumeration, HoldsOneReferenceOnThePinsFilter) {
  const ULONG withOne = fwtest::RefCountOf(face.get());
  types.reset();
  EXPECT_EQ(withOne - 1, fwtest::RefCountOf(face.get()));
}

// The null record ends Next like the end of the list does: S_FALSE with a count of 0, and no error
// code for the lack of memory. The start values of 0x1 make it visible that the first slot was
// written.
TEST_F(TypeEnumeration, ARecordThatCannotBeAllocatedEndsNextAndLeaksNothing) {
  if (!fwtest::CanInjectFaults()) GTEST_SKIP() << "needs task-memory fault injection";
  // The offered type's format block is the first allocation, the record the second.
  fwtest::FailNthTaskMemory(2);
  AM_MEDIA_TYPE* got[2] = {reinterpret_cast<AM_MEDIA_TYPE*>(0x1), reinterpret_cast<AM_MEDIA_TYPE*>(0x1)};
  ULONG fetched = 9;
  EXPECT_EQ(S_FALSE, types->Next(2, got, &fetched));
  EXPECT_EQ(0u, fetched);
  EXPECT_EQ(nullptr, got[0]) << "the failed record is stored as null";
  fwtest::ResetFaults();
}

TEST(PointerListTest, KeepsItemsInOrderAndFindsTheFirstEqualOne) {
  int a = 0, b = 0, c = 0;
  PointerList list;
  EXPECT_EQ(nullptr, list.Find(&a));
  PointerList::Node* nodeA = list.AddTail(&a);
  list.AddTail(&b);
  // The same item may be in the list twice. Each AddTail makes its own node, and Find gives the
  // earlier one.
  PointerList::Node* secondA = list.AddTail(&a);
  ASSERT_NE(nullptr, secondA);
  EXPECT_EQ(3, list.Count());
  EXPECT_EQ(nodeA, list.Find(&a));
  EXPECT_EQ(nullptr, list.Find(&c));
  EXPECT_EQ(secondA, list.Tail());
  // Walks back from the second `a` over `b` to the first, which checks the backward links.
  EXPECT_EQ(nodeA, secondA->previous->previous);

  PointerList copy;
  // The list starts with an item of its own, so the order below shows that AppendAll adds behind
  // what is there and does not replace it.
  copy.AddTail(&c);
  ASSERT_EQ(TRUE, copy.AppendAll(list));
  std::vector<void*> items;
  for (PointerList::Node* node = copy.Head(); node != nullptr; node = node->next) items.push_back(node->item);
  EXPECT_EQ((std::vector<void*>{&c, &a, &b, &a}), items);

  // Only the nodes go. The items are local integers here, so the list must not try to free them.
  list.RemoveAll();
  EXPECT_EQ(0, list.Count());
  EXPECT_EQ(nullptr, list.Head());
  EXPECT_EQ(nullptr, list.Tail());
  PointerList empty;
  EXPECT_EQ(TRUE, list.AppendAll(empty));
}

TEST(PointerListTest, ANodeThatCannotBeAllocatedLeavesTheListAsItWas) {
  if (!fwtest::CanInjectFaults()) GTEST_SKIP() << "needs heap fault injection";
  int a = 0, b = 0;
  PointerList list;
  list.AddTail(&a);
  fwtest::FailNthHeap(1);
  EXPECT_EQ(nullptr, list.AddTail(&b));
  EXPECT_EQ(1, list.Count());
  EXPECT_EQ(nullptr, list.Find(&b));

  // The fault hit a single allocation, so this second attempt works and the list holds two items.
  list.AddTail(&b);
  PointerList copy;
  // Copying two items takes two nodes: the one for `a` is made, the one for `b` fails.
  fwtest::FailNthHeap(2);
  EXPECT_EQ(FALSE, copy.AppendAll(list));
  EXPECT_EQ(1, copy.Count()) << "what was appended before the failure stays";
  fwtest::ResetFaults();
}

}  // namespace
