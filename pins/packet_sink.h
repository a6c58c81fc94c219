// Where the stream pump sends what it reads: the output's connection state, its new-segment
// notice, and the packet queue with its flush. The output pin's PacketDelivery is the sink; tests
// offer a recording one.
#pragma once

#include "framework/peer_call.h"
#include "pins/audio_packet.h"
#include "platform/dshow.h"

class PacketSink {
 public:
  // Whether a downstream pin is connected; read without a lock.
  virtual bool IsOutputConnected() = 0;
  // Downstream's NewSegment, on the pump thread; the pump does not use the result.
  virtual HRESULT SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) REQUIRES(peerCalls) = 0;
  // Takes ownership of `packet` (null: the end-of-stream marker) in every case. Negative: delivery
  // has failed; S_OK: queued; positive: refused and freed.
  virtual HRESULT QueuePacket(AudioPacket* packet) = 0;
  // The flush of everything queued and of downstream, bracketing every command sent to the pump.
  virtual HRESULT SendBeginFlush() = 0;
  virtual HRESULT SendEndFlush() = 0;

 protected:
  ~PacketSink() = default;
};
