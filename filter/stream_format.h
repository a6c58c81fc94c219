// The stream's format record and the duration derived from it. The record is read on every thread:
// by the pump at the start of each segment, by seeking, by the output's type checks (also when a
// peer asks on a streaming thread) and by the settings interface; SetFormat writes it while the
// filter is stopped. Its lock is innermost and held only to copy, never across a call out, so the
// pump, which must not take the filter's lock, and a peer's call-back can read one whole record.
// It also keeps what IPersistStream saves: the last record that a format change or a load made the
// filter's own, and whether that has been saved since. A graph saves under its own lock, so Save
// and IsDirty read these here, under this lock alone, and never wait for a format change that is
// in the graph's reconnection.
#pragma once

#include <cstdint>

#include "platform/dshow_types.h"
#include "framework/critical_section.h"
#include "framework/peer_call.h"
#include "platform/kernel.h"
#include "platform/wave_format.h"

namespace pcm_filter_detail {
struct FilterLocks;
}  // namespace pcm_filter_detail

class StreamFormat {
 public:
  // Starts with the default format.
  StreamFormat();
  ~StreamFormat();
  StreamFormat(const StreamFormat&) = delete;
  StreamFormat& operator=(const StreamFormat&) = delete;

  WAVEFORMATEX Get() const;
  // What Restore puts back: the record and the duration known for it.
  struct Saved {
    WAVEFORMATEX format;
    bool durationKnown;
    REFERENCE_TIME duration;
  };
  // Replaces the record; the duration known for the old one is forgotten. Returns what was there.
  Saved Set(const WAVEFORMATEX& format);
  // Undoes a Set whose change did not go through, with the duration that was known then.
  void Restore(const Saved& saved);

  // The duration stored for the present record and source; false when none is known.
  bool KnownDuration(REFERENCE_TIME* duration) const;
  // The record together with the version that StoreDuration compares.
  WAVEFORMATEX GetForDuration(uint64_t* version) const;
  // Keeps `duration` only if neither the record nor the source changed since `version` was read,
  // so a duration computed for an old format is never kept for the new one.
  void StoreDuration(uint64_t version, REFERENCE_TIME duration);
  // The source changed: the known duration belongs to the old one.
  void ForgetDuration();

  // The record to save, and the count of commits that MarkSaved compares.
  WAVEFORMATEX GetCommitted(uint64_t* commits) const;
  // The present record is the filter's own now (the change went through); `unsaved` marks it as
  // not saved yet, which a load, whose record is in its stream, does not.
  void Commit(bool unsaved);
  // A save of what GetCommitted answered with `commits` went through: saved, unless a record was
  // committed since.
  void MarkSaved(uint64_t commits);
  bool Unsaved() const;

 private:
  mutable CriticalSection lock ACQUIRED_AFTER(peerCalls, innerLocks);
  WAVEFORMATEX format GUARDED_BY(lock);
  // Advanced by every change of the record or the source.
  uint64_t version GUARDED_BY(lock) = 0;
  bool durationKnown GUARDED_BY(lock) = false;
  REFERENCE_TIME duration GUARDED_BY(lock) = 0;
  WAVEFORMATEX committed GUARDED_BY(lock);
  uint64_t commits GUARDED_BY(lock) = 0;
  bool unsaved GUARDED_BY(lock) = false;
};
