/*
 * Holds packet pointers in a circular array, appended behind the newest entry, taken at the head
 * and doubled when full.
 */
#include "pins/packet_queue.h"

#include <cassert>

#include "platform/heap.h"

namespace {
constexpr size_t kInitialCapacity = 16;
}  // namespace

PacketQueue::~PacketQueue() {
  FreeAll();
  delete[] slots;
}

bool PacketQueue::Append(AudioPacket* packet) {
  // A new queue has capacity 0, so this allocates before the modulo below divides by it.
  if (count == capacity && !Grow()) return false;
  slots[(head + count) % capacity] = packet;
  ++count;
  return true;
}

AudioPacket* PacketQueue::RemoveHead() {
  assert(count > 0 && "RemoveHead needs an entry");
  AudioPacket* packet = slots[head];
  head = (head + 1) % capacity;
  --count;
  return packet;
}

void PacketQueue::FreeAll() {
  while (count > 0) FreePacket(RemoveHead());
  head = 0;
}

bool PacketQueue::Grow() {
  const size_t grown = capacity == 0 ? kInitialCapacity : capacity * 2;
  AudioPacket** larger = NewArray<AudioPacket*>(grown);
  if (!larger) return false;
  // Unwraps oldest first so head can restart at 0: with capacity 16 and head 14, slot 0 moves to
  // 2.
  for (size_t i = 0; i < count; ++i) larger[i] = slots[(head + i) % capacity];
  delete[] slots;
  slots = larger;
  capacity = grown;
  head = 0;
  return true;
}
