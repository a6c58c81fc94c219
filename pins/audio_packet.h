// One piece of the stream on its way from the pump to the output pin's queue. The record and its
// data buffer are separate heap blocks owned by whoever holds the packet; a null packet pointer is
// the end-of-stream marker.
#pragma once

#include "platform/platform_types.h"

struct AudioPacket {
  BOOL discontinuity = FALSE;
  BOOL syncPoint = TRUE;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  uint32_t length = 0;
  uint8_t* data = nullptr;

  AudioPacket() = default;
  AudioPacket(const AudioPacket&) = delete;
  AudioPacket& operator=(const AudioPacket&) = delete;
  ~AudioPacket() { delete[] data; }
};

// Frees a packet record and its buffer; null (the marker) is ignored.
inline void FreePacket(AudioPacket* packet) { delete packet; }
