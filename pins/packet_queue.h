// The output pin's first-in first-out sequence of packets between the pump and the delivery
// thread. A null entry is the end-of-stream marker. The queue owns the packets it holds; removing
// one hands it to the remover. Not synchronised: its owner guards it with a lock.
#pragma once

#include <cstddef>

#include "pins/audio_packet.h"

class PacketQueue {
 public:
  PacketQueue() = default;
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;
  // Packets still queued are freed with the queue.
  ~PacketQueue();

  size_t Count() const { return count; }
  // False when no storage could be had; the packet then stays the caller's.
  bool Append(AudioPacket* packet);
  // Removes the head entry; the queue must not be empty.
  AudioPacket* RemoveHead();
  // Removes and frees every entry.
  void FreeAll();

 private:
  bool Grow();

  // A ring over storage that grows on demand; the admission rule of its owner bounds the depth.
  AudioPacket** slots = nullptr;
  size_t capacity = 0;
  size_t head = 0;
  size_t count = 0;
};
