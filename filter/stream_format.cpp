/*
 * Each method copies under the lock, so slow work runs outside it and reports back with a counter.
 * GetForDuration and StoreDuration pair on `version`, GetCommitted and MarkSaved on `commits`; a
 * counter that has moved on voids the late result. Set and Restore leave `committed` alone until
 * Commit copies the present record there.
 */
#include "filter/stream_format.h"

#include <cstring>

#include "audio/audio_format.h"
#include "framework/critical_section.h"

StreamFormat::StreamFormat() {
  std::memset(&format, 0, sizeof format);
  format = DefaultPcmFormat();
  committed = format;
}

StreamFormat::~StreamFormat() = default;

WAVEFORMATEX StreamFormat::Get() const {
  CriticalSectionLock held(&lock);
  return format;
}

StreamFormat::Saved StreamFormat::Set(const WAVEFORMATEX& replacement) {
  CriticalSectionLock held(&lock);
  const Saved saved{format, durationKnown, duration};
  std::memcpy(&format, &replacement, sizeof(WAVEFORMATEX));
  ++version;
  // `duration` keeps its old value; only this flag stops it from being read.
  durationKnown = false;
  return saved;
}

void StreamFormat::Restore(const Saved& saved) {
  CriticalSectionLock held(&lock);
  format = saved.format;
  // A new version all the same: a duration being computed for the record now undone is not kept.
  ++version;
  durationKnown = saved.durationKnown;
  duration = saved.duration;
}

bool StreamFormat::KnownDuration(REFERENCE_TIME* known) const {
  CriticalSectionLock held(&lock);
  // When false is returned, `*known` is left unwritten.
  if (durationKnown) *known = duration;
  return durationKnown;
}

WAVEFORMATEX StreamFormat::GetForDuration(uint64_t* current) const {
  CriticalSectionLock held(&lock);
  *current = version;
  return format;
}

void StreamFormat::StoreDuration(uint64_t computedAt, REFERENCE_TIME computed) {
  CriticalSectionLock held(&lock);
  // Read at version 4, then a Set makes it 5: storing with 4 is dropped.
  if (computedAt != version) return;
  duration = computed;
  durationKnown = true;
}

void StreamFormat::ForgetDuration() {
  CriticalSectionLock held(&lock);
  ++version;
  durationKnown = false;
}

WAVEFORMATEX StreamFormat::GetCommitted(uint64_t* current) const {
  CriticalSectionLock held(&lock);
  *current = commits;
  return committed;
}

void StreamFormat::Commit(bool changed) {
  CriticalSectionLock held(&lock);
  committed = format;
  ++commits;
  // Assigned, not merged: Commit(false) also clears an earlier unsaved mark.
  unsaved = changed;
}

void StreamFormat::MarkSaved(uint64_t savedCommits) {
  CriticalSectionLock held(&lock);
  // If commit 3 arrives while commit 2 is being saved, MarkSaved(2) leaves the flag as commit 3
  // set it.
  if (savedCommits == commits) unsaved = false;
}

bool StreamFormat::Unsaved() const {
  CriticalSectionLock held(&lock);
  return unsaved;
}
