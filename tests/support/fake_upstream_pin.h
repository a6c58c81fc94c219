// The pin a filter's input pulls from: an output IPin that also offers IAsyncReader over bytes in
// memory (unless built without it). The available count can be set below the total, and Length and
// SyncRead answer as scripted, so a test can fail the Nth read.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "tests/support/fake_pin.h"

namespace fakes {

// IAsyncReader's BeginFlush and EndFlush share their names with IPin's; this face gives them names
// of their own so that one object can implement both interfaces.
class AsyncReaderFace : public IAsyncReader {
 public:
  HRESULT STDMETHODCALLTYPE BeginFlush() final { return ReaderBeginFlush(); }
  HRESULT STDMETHODCALLTYPE EndFlush() final { return ReaderEndFlush(); }

 protected:
  virtual HRESULT ReaderBeginFlush() = 0;
  virtual HRESULT ReaderEndFlush() = 0;
};

class FakeUpstreamPin final : public FakePin, public AsyncReaderFace {
 public:
  struct Options {
    std::string object = "upstream";
    std::u16string pinName = u"Output";
    bool offerAsyncReader = true;  // false: QueryInterface refuses IID_IAsyncReader
    bool fillPastEnd = true;       // false: a read past the data leaves those buffer bytes untouched
  };
  FakeUpstreamPin(SharedLog log, std::vector<BYTE> data) : FakeUpstreamPin(std::move(log), std::move(data), Options()) {}
  FakeUpstreamPin(SharedLog log, std::vector<BYTE> data, Options options);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return FakePin::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return FakePin::Release(); }

  // IAsyncReader. Only the synchronous part does anything; the rest is logged and not implemented.
  HRESULT STDMETHODCALLTYPE RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                             IMemAllocator** actual) override;
  HRESULT STDMETHODCALLTYPE Request(IMediaSample* sample, DWORD_PTR user) override;
  HRESULT STDMETHODCALLTYPE WaitForNext(DWORD timeoutMs, IMediaSample** sample, DWORD_PTR* user) override;
  HRESULT STDMETHODCALLTYPE SyncReadAligned(IMediaSample* sample) override;
  // Copies the bytes at [position, position + length); a range past the data is zero-filled (unless
  // turned off) and answered S_FALSE. A scripted failure copies nothing; a scripted success code is returned as is.
  HRESULT STDMETHODCALLTYPE SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
  // Total: the data size; available: as set (the data size by default). A scripted failure writes nothing.
  HRESULT STDMETHODCALLTYPE Length(LONGLONG* total, LONGLONG* available) override;

  AnswerScript length;
  AnswerScript syncRead;
  // Where Length and SyncRead can hold their caller on entry. Shared, so that a test can hold a
  // thread in a reader whose last reference another thread releases meanwhile: the point outlives
  // the pin, and the held call then returns into a pin that is gone.
  const std::shared_ptr<HoldPoint> lengthEntry = std::make_shared<HoldPoint>();
  const std::shared_ptr<HoldPoint> syncReadEntry = std::make_shared<HoldPoint>();

  void SetAvailable(LONGLONG available) { available_.store(available); }
  const std::vector<BYTE>& Data() const { return data_; }

 protected:
  // Logged as "ReaderBeginFlush" and "ReaderEndFlush"; S_OK.
  HRESULT ReaderBeginFlush() override;
  HRESULT ReaderEndFlush() override;

 private:
  ~FakeUpstreamPin() override = default;

  const std::vector<BYTE> data_;
  const bool offerAsyncReader_;
  const bool fillPastEnd_;
  std::atomic<LONGLONG> available_;
};

}  // namespace fakes
