// A call that a streaming thread (the pump, the delivery thread) makes into another filter: a
// read upstream, a sample, a new segment or the end of the stream downstream. The other filter may
// call back into ours on the same thread, while a graph thread that holds the filter's lock waits
// for this one (Stop joins it, a seek hands it a command). So no lock of ours may be held across
// such a call: every lock of the module is ordered after `peerCalls`, the functions that call out
// require it, and a PeerCall scope, which grants it, cannot be opened while one of our locks is
// held without clang's analysis reporting the order broken. Nothing of it exists at run time.
#pragma once

#include "platform/thread_annotations.h"

struct CAPABILITY("role") PeerCallRole {};
// Never defined: it is named only in annotations.
extern PeerCallRole peerCalls;

class SCOPED_CAPABILITY PeerCall {
 public:
  PeerCall() ACQUIRE(peerCalls) {}
  ~PeerCall() RELEASE() {}
  PeerCall(const PeerCall&) = delete;
  PeerCall& operator=(const PeerCall&) = delete;
};
