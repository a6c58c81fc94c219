// Every call our code makes into another filter's objects: the upstream reader, the pin at the
// other end of a connection and its IMemInputPin, the connection's allocator, the graph. Each one
// requires the `peerCalls` role (framework/peer_call.h), so that clang's analysis rejects a call
// made while one of our locks is held: a PeerCall scope, which grants the role, cannot be opened
// under any of them, and a function that opens one excludes the locks its callers might hold. The
// places where the design does call a peer under a lock of ours name their reason:
// `grep -rn "PeerCallsUnderLock(" filter framework pins` lists every one.
#pragma once

#include "framework/peer_call.h"
#include "platform/dshow.h"

// Why the design calls a peer while a lock of ours is held; each reason says what makes it safe.
enum class UnderLock {
  // Connect, ReceiveConnection, Disconnect hold the state lock, and the filter is stopped: no
  // streaming thread of ours runs that the other pin could be waiting for, and the graph makes
  // connections one at a time.
  connectionWhileStopped,
  // A state change commits or decommits the allocator under the state lock, as the platform's
  // model has it: an allocator's Commit and Decommit wait for no filter's thread.
  allocatorOnStateChange,
  // An end of stream or a new segment from upstream is passed on under the state lock, which keeps
  // the output's connection from changing under the call; it comes on upstream's thread, which no
  // state change of ours waits for.
  streamEventPassedOn,
  // A downstream BeginFlush or EndFlush, one at a time under flushCallLock and on graph threads
  // under the state lock, held as one that may wait for a streaming thread: a seek that
  // downstream's Receive makes meanwhile is handed over.
  flushCall,
  // The graph's event sink only queues the event and waits for nothing of ours.
  eventSink,
  // formatLock serialises format changes across the downstream question and the graph's
  // reconnection; nothing a streaming thread or a peer's call-back does takes it.
  formatChange,
};

// The exception, for the rest of the calling scope: calls into peers that the design makes while a
// lock of ours is held, for `reason`. Not checked beyond that.
inline void PeerCallsUnderLock(UnderLock /*reason*/) ASSERT_CAPABILITY(peerCalls) {}

namespace peer {

// IAsyncReader.
inline HRESULT Length(IAsyncReader* reader, LONGLONG* total, LONGLONG* available) REQUIRES(peerCalls) {
  return reader->Length(total, available);
}
inline HRESULT SyncRead(IAsyncReader* reader, LONGLONG position, LONG length, BYTE* buffer) REQUIRES(peerCalls) {
  return reader->SyncRead(position, length, buffer);
}

// IPin of a connected pin.
inline HRESULT BeginFlush(IPin* pin) REQUIRES(peerCalls) { return pin->BeginFlush(); }
inline HRESULT EndFlush(IPin* pin) REQUIRES(peerCalls) { return pin->EndFlush(); }
inline HRESULT EndOfStream(IPin* pin) REQUIRES(peerCalls) { return pin->EndOfStream(); }
inline HRESULT NewSegment(IPin* pin, REFERENCE_TIME start, REFERENCE_TIME stop, double rate) REQUIRES(peerCalls) {
  return pin->NewSegment(start, stop, rate);
}
inline HRESULT QueryAccept(IPin* pin, const AM_MEDIA_TYPE* type) REQUIRES(peerCalls) {
  return pin->QueryAccept(type);
}
inline HRESULT ReceiveConnection(IPin* pin, IPin* connector, const AM_MEDIA_TYPE* type) REQUIRES(peerCalls) {
  return pin->ReceiveConnection(connector, type);
}
inline HRESULT Disconnect(IPin* pin) REQUIRES(peerCalls) { return pin->Disconnect(); }
inline HRESULT QueryDirection(IPin* pin, PIN_DIRECTION* direction) REQUIRES(peerCalls) {
  return pin->QueryDirection(direction);
}
inline HRESULT EnumMediaTypes(IPin* pin, IEnumMediaTypes** types) REQUIRES(peerCalls) {
  return pin->EnumMediaTypes(types);
}

// IMemInputPin of a connected pin.
inline HRESULT Receive(IMemInputPin* pin, IMediaSample* sample) REQUIRES(peerCalls) { return pin->Receive(sample); }
inline HRESULT GetAllocator(IMemInputPin* pin, IMemAllocator** allocator) REQUIRES(peerCalls) {
  return pin->GetAllocator(allocator);
}
inline HRESULT NotifyAllocator(IMemInputPin* pin, IMemAllocator* allocator, BOOL readOnly) REQUIRES(peerCalls) {
  return pin->NotifyAllocator(allocator, readOnly);
}
inline HRESULT ReceiveCanBlock(IMemInputPin* pin) REQUIRES(peerCalls) { return pin->ReceiveCanBlock(); }
inline HRESULT GetAllocatorRequirements(IMemInputPin* pin, ALLOCATOR_PROPERTIES* properties) REQUIRES(peerCalls) {
  return pin->GetAllocatorRequirements(properties);
}

// IMemAllocator of a connection.
inline HRESULT GetBuffer(IMemAllocator* allocator, IMediaSample** sample, REFERENCE_TIME* start,
                         REFERENCE_TIME* stop, DWORD flags) REQUIRES(peerCalls) {
  return allocator->GetBuffer(sample, start, stop, flags);
}
inline HRESULT Commit(IMemAllocator* allocator) REQUIRES(peerCalls) { return allocator->Commit(); }
inline HRESULT Decommit(IMemAllocator* allocator) REQUIRES(peerCalls) { return allocator->Decommit(); }
inline HRESULT GetProperties(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) REQUIRES(peerCalls) {
  return allocator->GetProperties(properties);
}
inline HRESULT SetProperties(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual)
    REQUIRES(peerCalls) {
  return allocator->SetProperties(request, actual);
}

// The graph.
inline HRESULT ReconnectEx(IFilterGraph2* graph, IPin* pin, const AM_MEDIA_TYPE* type) REQUIRES(peerCalls) {
  return graph->ReconnectEx(pin, type);
}
inline HRESULT Reconnect(IFilterGraph* graph, IPin* pin) REQUIRES(peerCalls) { return graph->Reconnect(pin); }
inline HRESULT Notify(IMediaEventSink* sink, LONG code, LONG_PTR param1, LONG_PTR param2) REQUIRES(peerCalls) {
  return sink->Notify(code, param1, param2);
}

}  // namespace peer
