// The filter's input pin, "Input". It connects to an upstream output pin and takes that pin's
// IAsyncReader, through which the pump and the seeking interface read the stream. Its type check
// defers to the pin downstream of the output, and the flush, end-of-stream and new-segment calls
// that reach it go to the output side first. Samples pushed through IMemInputPin are only examined
// by the base: the data comes through the reader.
#pragma once

#include <atomic>

#include "framework/com_ref.h"
#include "framework/input_pin_base.h"
#include "framework/streaming_lock.h"

class PcmOutputPin;

// What the input pin needs of the filter it sits in. The filter offers it; the pin calls it under
// the filter's lock, which the two share.
class PcmInputPinHost {
 public:
  // The filter's output pin, for the calls the input passes on; null while the filter is being
  // made. No reference is handed out.
  virtual PcmOutputPin* OutputPin() = 0;
  // Keeps `allocator` (a reference of its own; null lets go) as the one the upstream filter last
  // notified the input of.
  virtual void ReplaceNotifiedAllocator(IMemAllocator* allocator) = 0;
  // The source changed: the duration known for the old one is forgotten.
  virtual void ForgetDuration() = 0;
  // The hand-over of the filter's state lock: the pin's flushes and what it passes downstream hold
  // the lock through it, since they wait for the delivery thread or call into downstream.
  virtual StreamingLock& StateLockHandOver() = 0;

 protected:
  ~PcmInputPinHost() = default;
};

class PcmInputPin final : public InputPinBase {
 public:
  // `filter` and its `filterLock` are the pin's owner and state lock; `result` receives a failure
  // of the base's construction.
  PcmInputPin(FilterBase* filter, CriticalSection* filterLock, PcmInputPinHost& host, HRESULT* result);
  // Releases a reader still held by a pin that was never disconnected.
  ~PcmInputPin() override;

  // PinBase hooks; the connection hooks run under the filter's lock.
  HRESULT CheckType(const AM_MEDIA_TYPE* type) override REQUIRES(peerCalls);
  HRESULT SetConnectionType(const AM_MEDIA_TYPE* type) override;
  HRESULT BreakConnection() override REQUIRES(peerCalls);
  HRESULT FinishConnection(IPin* upstream) override REQUIRES(peerCalls);

  // IPin.
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IMemInputPin.
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;

  // The upstream reader, or null; no reference added. Replaced only under the filter's lock while
  // the filter is stopped, so the pump may use it while it runs.
  IAsyncReader* Reader() const NO_THREAD_SAFETY_ANALYSIS { return reader.get(); }
  // The same with a reference of the caller's own, for a caller on another thread that may meet a
  // disconnection (the seeking queries).
  ComRef<IAsyncReader> HoldReader() const;

 private:
  void ReplaceReader(ComRef<IAsyncReader> replacement);

  PcmInputPinHost& host;  // the filter, which embeds the pin
  // The thread whose CheckType is asking the downstream pin (0: none), so that a check coming back
  // on that thread is not passed on a second time. Written and read by the checking threads.
  std::atomic<DWORD> typeCheckThread{0};
  // Innermost: held only to replace the reader or to add a reference to it (an AddRef, which calls
  // nothing back).
  mutable CriticalSection readerLock ACQUIRED_AFTER(peerCalls, innerLocks);
  ComRef<IAsyncReader> reader GUARDED_BY(readerLock);
};
