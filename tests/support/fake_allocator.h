// An allocator that hands out FakeMediaSamples: SetProperties grants the request up to configured
// limits (so the actual values can fall short), Commit and Decommit are tracked, GetBuffer fails
// before Commit or as scripted, and chosen samples can be made to fail individual calls.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/hold_point.h"
#include "tests/support/fake_media_sample.h"

namespace fakes {

class FakeAllocator final : public IMemAllocator {
 public:
  explicit FakeAllocator(SharedLog log, std::string object = "allocator");
  FakeAllocator(const FakeAllocator&) = delete;
  FakeAllocator& operator=(const FakeAllocator&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // Refused with VFW_E_ALREADY_COMMITTED while committed, as the runtime's allocator does.
  HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override;
  HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT STDMETHODCALLTYPE Commit() override;
  HRESULT STDMETHODCALLTYPE Decommit() override;
  // Samples are named "<allocator>.sample<N>" in the log; VFW_E_NOT_COMMITTED before Commit.
  HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                      DWORD flags) override;
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

  AnswerScript setProperties;
  AnswerScript getProperties;
  AnswerScript commit;
  AnswerScript decommit;
  AnswerScript getBuffer;
  // Where GetBuffer can hold its caller on entry.
  HoldPoint getBufferEntry;

  // The current properties, as if set (not logged).
  void SetCurrentProperties(const ALLOCATOR_PROPERTIES& properties);
  ALLOCATOR_PROPERTIES CurrentProperties() const;
  // SetProperties grants at most these (0: no limit).
  void SetGrantLimits(LONG maxBuffers, LONG maxBufferSize);
  // Samples get this size instead of the current cbBuffer (0: cbBuffer).
  void SetSampleSize(LONG size);
  // The Nth sample handed out (1-based; "<allocator>.sample<N>") fails that call.
  void FailSampleCall(size_t sampleNumber, SampleCall call, HRESULT result);
  // The sample options for every sample (IMediaSample2 offered, null buffer).
  void SetSamplesOfferSample2(bool offer);
  void SetSamplesHaveNullBuffer(bool nullBuffer);

  bool IsCommitted() const;
  std::vector<ALLOCATOR_PROPERTIES> RequestedProperties() const;  // every SetProperties request
  int OutstandingSamples() const { return live_->load(); }        // samples not yet released
  size_t SamplesHandedOut() const;
  ULONG RefCount() const { return refs_.Current(); }

 private:
  ~FakeAllocator() = default;

  const SharedLog log_;
  const std::string object_;
  const std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
  FakeRefCount refs_;
  mutable std::mutex mutex_;
  // All guarded by mutex_.
  ALLOCATOR_PROPERTIES current_{};
  std::vector<ALLOCATOR_PROPERTIES> requests_;
  LONG maxBuffers_ = 0;
  LONG maxBufferSize_ = 0;
  LONG sampleSize_ = 0;
  bool committed_ = false;
  size_t samplesHandedOut_ = 0;
  std::multimap<size_t, std::pair<SampleCall, HRESULT>> sampleFailures_;
  bool offerSample2_ = true;
  bool nullBuffer_ = false;
};

}  // namespace fakes
