// Ownership, copying, comparison and pattern matching of media type records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/media_type.h"
#include "tests/framework/test_filter_kit.h"
#include "tests/support/counting_unknown.h"

namespace {

using fakes::CountingUnknown;
using fwtest::FailNthTaskMemory;
using fwtest::LiveTaskBlocks;

// Exercises media type records on two levels: free functions that take a plain AM_MEDIA_TYPE, and
// the MediaType wrapper, which is handed to the same functions. A test builds a record, mostly
// through Fill, acts on it, and then looks at its fields, the address of its format block, the
// CountingUnknown count and the number of live task-memory blocks. Ownership is proved by balance:
// a count read at the start must come back once the records are cleared or destroyed. Tests of
// failed allocations arm the fault directly before the call under test, because Fill and
// SetFormatBlock allocate too.
const BYTE kBlock[] = {1, 2, 3, 4, 5, 6};

// An empty block skips SetFormatBlock, which returns FALSE for length 0 and would trip the
// assertion. A failed assertion leaves this helper only; the calling test goes on.
void Fill(MediaType& type, const GUID& major, const GUID& sub, const GUID& format, std::vector<BYTE> block = {}) {
  type.SetMajorType(major);
  type.SetSubtype(sub);
  type.SetFormatType(format);
  if (!block.empty()) {
    ASSERT_TRUE(type.SetFormatBlock(block.data(), static_cast<ULONG>(block.size())));
  }
}

TEST(MediaType, ResetRecordHasOnlyTheTwoDefaults) {
  AM_MEDIA_TYPE record;
  // With no field starting at zero, one that ResetType forgets to write shows up below.
  std::memset(&record, 0xA5, sizeof record);
  ResetType(record);
  EXPECT_EQ(GUID_NULL, record.majortype);
  EXPECT_EQ(GUID_NULL, record.subtype);
  // This flag and the sample size of 1 are the two non-zero defaults; the remaining fields reset
  // to zero or null.
  EXPECT_EQ(TRUE, record.bFixedSizeSamples);
  EXPECT_EQ(FALSE, record.bTemporalCompression);
  EXPECT_EQ(1u, record.lSampleSize);
  EXPECT_EQ(GUID_NULL, record.formattype);
  EXPECT_EQ(nullptr, record.pUnk);
  EXPECT_EQ(0u, record.cbFormat);
  EXPECT_EQ(nullptr, record.pbFormat);
}

TEST(MediaType, ClearFreesTheBlockOnlyWhenItsLengthIsSet) {
  const int64_t blocksBefore = LiveTaskBlocks();
  auto* stray = static_cast<BYTE*>(CoTaskMemAlloc(4));
  const int64_t withStray = LiveTaskBlocks();
  AM_MEDIA_TYPE record;
  ResetType(record);
  record.pbFormat = stray;  // cbFormat 0: the record does not own it
  ClearType(record);
  // ClearType decides by cbFormat, not by the pointer, so with length 0 it neither frees nor nulls
  // pbFormat, and the test has to free the block itself.
  EXPECT_EQ(stray, record.pbFormat);
  EXPECT_EQ(withStray, LiveTaskBlocks());
  CoTaskMemFree(stray);

  CountingUnknown unknown;
  // pbFormat still holds the address freed above, so it must be replaced before ClearType runs
  // with a non-zero length.
  record.cbFormat = 4;
  record.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(4));
  record.pUnk = &unknown;
  // Storing the pointer takes no reference, so the record's share is added by hand. The count goes
  // from 1 to 2 here and back to 1 when ClearType releases it.
  unknown.AddRef();
  record.majortype = MEDIATYPE_Audio;
  ClearType(record);
  EXPECT_EQ(0u, record.cbFormat);
  EXPECT_EQ(nullptr, record.pbFormat);
  EXPECT_EQ(nullptr, record.pUnk);
  EXPECT_EQ(1u, unknown.refs);
  EXPECT_EQ(MEDIATYPE_Audio, record.majortype) << "the other fields stay";
  EXPECT_EQ(blocksBefore, LiveTaskBlocks());
}

TEST(MediaType, DeleteTypeRecordFreesRecordAndBlockAndIgnoresNull) {
  const int64_t blocksBefore = LiveTaskBlocks();
  DeleteTypeRecord(nullptr);
  auto* record = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  // CoTaskMemAlloc leaves the memory uninitialised; without the reset, pUnk would be a garbage
  // pointer when the record is deleted.
  ResetType(*record);
  record->cbFormat = 8;
  record->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(8));
  DeleteTypeRecord(record);
  EXPECT_EQ(blocksBefore, LiveTaskBlocks());
}

TEST(MediaType, CopyIsDeepAndTakesItsOwnUnknownReference) {
  // Declared ahead of the records, so it is destroyed after them and outlives the pointers they
  // hold.
  CountingUnknown unknown;
  MediaType source;
  Fill(source, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {1, 2, 3});
  source.lSampleSize = 4;
  source.pUnk = &unknown;
  unknown.AddRef();

  MediaType copy;
  ASSERT_EQ(S_OK, CopyType(copy, source));
  EXPECT_NE(source.pbFormat, copy.pbFormat);
  ASSERT_EQ(3u, copy.cbFormat);
  EXPECT_EQ(0, std::memcmp(source.pbFormat, copy.pbFormat, 3));
  EXPECT_EQ(4u, copy.lSampleSize);
  // One reference from the object's creation, one added for source, one taken by CopyType.
  EXPECT_EQ(3u, unknown.refs);
  EXPECT_TRUE(Equals(copy, source));
}

// A failed CopyType is not a no-op: the target already holds pUnk with its own reference and still
// has to be cleared. Length and pointer are both zero, so clearing it will not touch the source's
// block.
TEST(MediaType, CopyWithoutMemoryLeavesNoBlockButKeepsTheUnknownReference) {
  if (!fwtest::CanInjectFaults()) GTEST_SKIP() << "needs task-memory fault injection";
  CountingUnknown unknown;
  MediaType source;
  Fill(source, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {1, 2, 3});
  source.pUnk = &unknown;
  unknown.AddRef();

  MediaType copy;
  // Armed after Fill, whose own block would otherwise use up the failure; 1 means the next
  // allocation.
  FailNthTaskMemory(1);
  EXPECT_EQ(E_OUTOFMEMORY, CopyType(copy, source));
  EXPECT_EQ(0u, copy.cbFormat);
  EXPECT_EQ(nullptr, copy.pbFormat);
  EXPECT_EQ(&unknown, copy.pUnk);
  EXPECT_EQ(3u, unknown.refs);

  FailNthTaskMemory(1);
  MediaType assigned;
  EXPECT_EQ(E_OUTOFMEMORY, assigned.Assign(source));
  EXPECT_EQ(0u, assigned.cbFormat);
}

TEST(MediaType, AssignReplacesTheOldContentsAndToItselfKeepsThem) {
  const int64_t blocksBefore = LiveTaskBlocks();
  {
    // The inner scope destroys both records before the final count, so a block left over can only
    // be a leaked one.
    MediaType type;
    Fill(type, MEDIATYPE_Video, GUID_NULL, FORMAT_None, {9, 9, 9, 9});
    BYTE* const block = type.pbFormat;
    // Clearing the target before copying would free the very block being copied, so
    // self-assignment has to leave the address and the bytes alone.
    ASSERT_EQ(S_OK, type.Assign(type));
    EXPECT_EQ(block, type.pbFormat);
    EXPECT_EQ(4u, type.cbFormat);
    EXPECT_EQ(9, type.pbFormat[3]);

    MediaType other;
    Fill(other, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {1, 2});
    ASSERT_EQ(S_OK, type.Assign(other));
    EXPECT_TRUE(Equals(type, other));
    EXPECT_EQ(2u, type.cbFormat);
  }
  EXPECT_EQ(blocksBefore, LiveTaskBlocks()) << "the replaced block was freed";
}

TEST(MediaType, EqualityLooksAtTheGuidsAndTheBlockOnly) {
  MediaType base;
  Fill(base, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {1, 2, 3, 4});

  struct Case {
    const char* change;
    void (*apply)(MediaType&);
    bool equal;
  };
  // Static, because a lambda that converts to a plain function pointer cannot capture a local
  // variable.
  static CountingUnknown unknown;
  // Each row after the first changes one property of a copy of base. The block rows cover both
  // ways to differ: byte 2 goes from 3 to 42 at equal length, and {1, 2, 3} is a mere prefix of
  // {1, 2, 3, 4}.
  const Case cases[] = {
      {"nothing", [](MediaType&) {}, true},
      {"lSampleSize", [](MediaType& t) { t.lSampleSize = 77; }, true},
      {"bFixedSizeSamples", [](MediaType& t) { t.bFixedSizeSamples = FALSE; }, true},
      {"bTemporalCompression", [](MediaType& t) { t.bTemporalCompression = TRUE; }, true},
      {"pUnk", [](MediaType& t) { t.pUnk = &unknown; unknown.AddRef(); }, true},
      {"majortype", [](MediaType& t) { t.SetMajorType(MEDIATYPE_Video); }, false},
      {"subtype", [](MediaType& t) { t.SetSubtype(MEDIASUBTYPE_None); }, false},
      {"formattype", [](MediaType& t) { t.SetFormatType(FORMAT_None); }, false},
      {"block byte", [](MediaType& t) { t.pbFormat[2] = 42; }, false},
      {"block length", [](MediaType& t) { const BYTE b[] = {1, 2, 3}; t.SetFormatBlock(b, 3); }, false},
  };
  for (const Case& c : cases) {
    // A fresh copy per row keeps one change from carrying over into the next.
    MediaType other;
    ASSERT_EQ(S_OK, other.Assign(base));
    c.apply(other);
    EXPECT_EQ(c.equal ? TRUE : FALSE, Equals(base, other)) << c.change;
    EXPECT_EQ(c.equal ? TRUE : FALSE, Equals(other, base)) << c.change;
  }
}

TEST(MediaType, PartialMeansNoMajorTypeOrNoFormatType) {
  struct Case {
    GUID major, sub, format;
    BOOL partial;
  };
  // The fourth row sets the rule's limit: a GUID_NULL subtype alone does not make a type partial.
  const Case cases[] = {
      {GUID_NULL, GUID_NULL, GUID_NULL, TRUE},
      {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, GUID_NULL, TRUE},
      {GUID_NULL, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, TRUE},
      {MEDIATYPE_Audio, GUID_NULL, FORMAT_WaveFormatEx, FALSE},
      {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, FALSE},
  };
  for (const Case& c : cases) {
    MediaType type;
    Fill(type, c.major, c.sub, c.format);
    EXPECT_EQ(c.partial, type.IsPartial());
  }
}

TEST(MediaType, PatternMatchingTreatsGuidNullAsAnything) {
  MediaType type;
  Fill(type, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {1, 2, 3});

  struct Case {
    const char* pattern;
    GUID major, sub, format;
    std::vector<BYTE> block;
    BOOL matches;
  };
  // The pattern's block counts only if the pattern names a format type. So {7} matches {1, 2, 3}
  // when the format type is GUID_NULL, while {1, 2} under FORMAT_WaveFormatEx fails on length, and
  // an empty block fails as well instead of acting as a wildcard.
  const Case cases[] = {
      {"all GUID_NULL", GUID_NULL, GUID_NULL, GUID_NULL, {}, TRUE},
      {"major only", MEDIATYPE_Audio, GUID_NULL, GUID_NULL, {}, TRUE},
      {"other major", MEDIATYPE_Video, GUID_NULL, GUID_NULL, {}, FALSE},
      {"other subtype", GUID_NULL, MEDIASUBTYPE_None, GUID_NULL, {}, FALSE},
      {"no format type ignores the block", MEDIATYPE_Audio, MEDIASUBTYPE_PCM, GUID_NULL, {7}, TRUE},
      {"format type and equal block", GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, {1, 2, 3}, TRUE},
      {"format type and other block", GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, {1, 2, 4}, FALSE},
      {"format type and shorter block", GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, {1, 2}, FALSE},
      {"format type without block", GUID_NULL, GUID_NULL, FORMAT_WaveFormatEx, {}, FALSE},
      {"other format type", GUID_NULL, GUID_NULL, FORMAT_None, {1, 2, 3}, FALSE},
  };
  for (const Case& c : cases) {
    MediaType pattern;
    Fill(pattern, c.major, c.sub, c.format, c.block);
    EXPECT_EQ(c.matches, type.MatchesPattern(pattern)) << c.pattern;
  }

  // The table cannot show this case, since its type carries three bytes: with no block on either
  // side, the equal format types decide.
  MediaType bare;
  Fill(bare, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_None);
  MediaType blockless;
  Fill(blockless, GUID_NULL, GUID_NULL, FORMAT_None);
  EXPECT_EQ(TRUE, bare.MatchesPattern(blockless)) << "equal format types, neither with a block";
}

TEST(MediaType, ReserveKeepsTheBlockForTheSameLengthAndReplacesItOtherwise) {
  MediaType type;
  const uint64_t allocationsBefore = fwtest::TaskMemoryCalls();
  EXPECT_EQ(nullptr, type.ReserveFormatBlock(0)) << "no block and none asked for";
  EXPECT_EQ(FALSE, type.SetFormatBlock(kBlock, 0));
  // Neither zero-length request reached the task allocator, though one returned null and the other
  // FALSE.
  EXPECT_EQ(allocationsBefore, fwtest::TaskMemoryCalls());

  BYTE* first = type.ReserveFormatBlock(6);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(6u, type.cbFormat);
  EXPECT_EQ(first, type.ReserveFormatBlock(6));
  ASSERT_EQ(TRUE, type.SetFormatBlock(kBlock, 6));
  EXPECT_EQ(first, type.pbFormat) << "the same length reuses the block";
  EXPECT_EQ(0, std::memcmp(kBlock, type.pbFormat, 6));

  // A shorter length also gets a new block, which leaves first dangling. Comparing the two
  // addresses would prove nothing, as the allocator may hand out the same one again.
  BYTE* second = type.ReserveFormatBlock(2);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(2u, type.cbFormat);
}

TEST(MediaType, ReserveWithoutMemoryFailsForMoreAndKeepsTheOldBlockForLess) {
  if (!fwtest::CanInjectFaults()) GTEST_SKIP() << "needs task-memory fault injection";
  MediaType type;
  ASSERT_EQ(TRUE, type.SetFormatBlock(kBlock, 6));
  BYTE* const block = type.pbFormat;

  FailNthTaskMemory(1);
  EXPECT_EQ(nullptr, type.ReserveFormatBlock(10));
  EXPECT_EQ(block, type.pbFormat);
  EXPECT_EQ(6u, type.cbFormat) << "a larger request that fails leaves the record unchanged";

  FailNthTaskMemory(1);
  // Success here does not mean cbFormat equals the requested 3; it stays 6, so callers must read
  // the length from the record.
  EXPECT_EQ(block, type.ReserveFormatBlock(3));
  EXPECT_EQ(6u, type.cbFormat) << "the old, larger block stands in";

  FailNthTaskMemory(1);
  EXPECT_EQ(FALSE, type.SetFormatBlock(kBlock, 10));
  // Fault injection is shared state and must not reach the tests that follow.
  fwtest::ResetFaults();
}

TEST(MediaType, ReserveOfNothingDropsTheBlockInsteadOfLeakingAnEmptyOne) {
  const int64_t blocksBefore = LiveTaskBlocks();
  {
    MediaType type;
    ASSERT_EQ(TRUE, type.SetFormatBlock(kBlock, 6));
    // CoTaskMemAlloc(0) can return a real block, and ClearType skips a block whose cbFormat is 0,
    // so keeping one would leak it.
    EXPECT_EQ(nullptr, type.ReserveFormatBlock(0));
    EXPECT_EQ(0u, type.cbFormat);
    EXPECT_EQ(nullptr, type.pbFormat);
    // Counted while the record is still alive, so the block was freed by the call itself; the
    // count after the scope shows that the destructor does not free it again.
    EXPECT_EQ(blocksBefore, LiveTaskBlocks());
  }
  EXPECT_EQ(blocksBefore, LiveTaskBlocks());
}

TEST(MediaType, MoveHandsEverythingOverAndLeavesAResetRecord) {
  CountingUnknown unknown;
  MediaType type;
  Fill(type, MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, {5, 6});
  type.pUnk = &unknown;
  unknown.AddRef();
  BYTE* const block = type.pbFormat;

  // Its fields are indeterminate, so MoveTo must overwrite the target without trying to clear it.
  AM_MEDIA_TYPE moved;
  type.MoveTo(moved);
  EXPECT_EQ(block, moved.pbFormat);
  EXPECT_EQ(&unknown, moved.pUnk);
  EXPECT_EQ(2u, unknown.refs) << "the reference moved, none was added";
  EXPECT_EQ(0u, type.cbFormat);
  EXPECT_EQ(nullptr, type.pUnk);
  // A plain AM_MEDIA_TYPE has no destructor, so the new owner has to clear it; that drops the
  // count from 2 to 1.
  ClearType(moved);
  EXPECT_EQ(1u, unknown.refs);
}

}  // namespace
