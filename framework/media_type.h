// Owned media types. The free operations work on any AM_MEDIA_TYPE record the system receives or
// hands out; MediaType is a record that owns what it points to and frees it when it goes.
//
// Ownership: the format block is task memory owned by the record and counts as present exactly
// when cbFormat is not 0; a non-null pUnk is one reference owned by the record. A record handed to
// another party is itself task memory, freed with DeleteTypeRecord.
#pragma once

#include "platform/dshow.h"

// Every field zero or null, then bFixedSizeSamples TRUE and lSampleSize 1. Frees nothing.
void ResetType(AM_MEDIA_TYPE& type);
// Frees the format block (only when cbFormat is not 0) and releases pUnk; other fields stay.
void ClearType(AM_MEDIA_TYPE& type);
// ClearType, then frees the task-memory record itself; null is ignored.
void DeleteTypeRecord(AM_MEDIA_TYPE* type);
// Deep copy into a destination that owns nothing. E_OUTOFMEMORY leaves the destination without a
// format block; its pUnk reference is taken in either case.
HRESULT CopyType(AM_MEDIA_TYPE& destination, const AM_MEDIA_TYPE& source);
// Replaces what the destination holds with a copy of the source; a record assigned to itself keeps
// its contents.
HRESULT Assign(AM_MEDIA_TYPE& destination, const AM_MEDIA_TYPE& source);
// Same major type, subtype, format type and format block; the sample-size fields and pUnk do not
// count.
BOOL Equals(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);
// A type whose major type or format type is GUID_NULL (the subtype does not decide).
BOOL IsPartial(const AM_MEDIA_TYPE& type);
// Whether a complete type fits a partial pattern, GUID_NULL in the pattern matching anything; a
// pattern that names a format type also requires the same format block.
BOOL MatchesPattern(const AM_MEDIA_TYPE& type, const AM_MEDIA_TYPE& pattern);

class MediaType : public AM_MEDIA_TYPE {
 public:
  MediaType() { ResetType(*this); }
  ~MediaType() { ClearType(*this); }
  // Copies can fail, so they are made with Assign, never implicitly.
  MediaType(const MediaType&) = delete;
  MediaType& operator=(const MediaType&) = delete;

  HRESULT Assign(const AM_MEDIA_TYPE& source) { return ::Assign(*this, source); }
  BOOL IsPartial() const { return ::IsPartial(*this); }
  BOOL MatchesPattern(const AM_MEDIA_TYPE& pattern) const { return ::MatchesPattern(*this, pattern); }

  void SetMajorType(REFGUID guid) { majortype = guid; }
  void SetSubtype(REFGUID guid) { subtype = guid; }
  void SetFormatType(REFGUID guid) { formattype = guid; }

  // A format block of `length` bytes: the current one when the length is unchanged, else a new one
  // that replaces it. When memory runs out: null if more was asked for (the record is unchanged),
  // else the old, larger block.
  BYTE* ReserveFormatBlock(ULONG length);
  // ReserveFormatBlock, then copies `length` bytes; FALSE when no block was had.
  BOOL SetFormatBlock(const BYTE* bytes, ULONG length);

  // Moves every field into `destination`, which owns nothing; this record then owns nothing.
  void MoveTo(AM_MEDIA_TYPE& destination);
};

static_assert(sizeof(MediaType) == sizeof(AM_MEDIA_TYPE), "a MediaType is passed as an AM_MEDIA_TYPE");
