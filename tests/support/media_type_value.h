// A media type held by value: what the fakes record of every type passed to them, what they offer,
// and the helpers that turn it into the task-memory records a COM caller receives and frees.
#pragma once

#include <string>
#include <vector>

#include "platform/dshow.h"
// After the WAVEFORMATEX it builds.
#include "include/velmora_pcm_format.h"

namespace fakes {

struct MediaTypeValue {
  GUID majortype = GUID_NULL;
  GUID subtype = GUID_NULL;
  BOOL bFixedSizeSamples = TRUE;
  BOOL bTemporalCompression = FALSE;
  ULONG lSampleSize = 1;
  GUID formattype = GUID_NULL;
  bool hadUnknown = false;    // the record carried a pUnk (never handed out again)
  std::vector<BYTE> format;   // the format block, cbFormat bytes

  // A copy of a record; the format block is read only when cbFormat is not 0 and pbFormat is set.
  static MediaTypeValue From(const AM_MEDIA_TYPE& record);
  // The PCM audio type that a WAVEFORMATEX describes, with the 18 bytes as its format block.
  static MediaTypeValue PcmAudio(const WAVEFORMATEX& wave);
  // A type with only these GUIDs set.
  static MediaTypeValue Of(const GUID& major, const GUID& sub = GUID_NULL, const GUID& formatType = GUID_NULL);

  // A record that borrows this value's format bytes, for passing into a call; valid while the
  // value lives unchanged. pUnk is null.
  AM_MEDIA_TYPE View() const;
  // Fills a record that owns nothing with a copy whose format block is task memory. False (and no
  // format block) when task memory runs out.
  bool FillTaskRecord(AM_MEDIA_TYPE* record) const;
  // A task-memory record with a task-memory format block, as an enumerator hands out; null when
  // task memory runs out.
  AM_MEDIA_TYPE* NewTaskRecord() const;
  // The first 18 format bytes as a WAVEFORMATEX (zeros where the block is shorter).
  WAVEFORMATEX Wave() const;

  // "major/sub/formattype/cbFormat", for log entries.
  std::string Summary() const;

  bool operator==(const MediaTypeValue& other) const;
  bool operator!=(const MediaTypeValue& other) const { return !(*this == other); }
};

// Frees what a record owns: the format block (when cbFormat is not 0) and the pUnk reference.
void FreeTaskFields(AM_MEDIA_TYPE* record);
// Frees a task-memory record handed out by an enumerator or a sample, with what it owns.
void FreeTaskRecord(AM_MEDIA_TYPE* record);

// The module's default stream format: 44100 Hz, 16 bit, two channels.
WAVEFORMATEX DefaultPcmWave();

}  // namespace fakes
