// A parser filter among fakes of its peers, for the unit tests of the filter and its pins: an
// upstream pin with IAsyncReader over bytes in memory, a downstream pin with its own allocator, a
// graph with IFilterGraph2, and an allocator that the input pin is notified of (so that sizing the
// output buffers never has to create a platform allocator). The rig connects what a test asks for
// and, when it goes, stops the filter, drops every connection and releases the filter, so each test
// ends with no thread and no reference left.
#pragma once

#include <functional>
#include <vector>

#include "filter/pcm_stream_filter.h"
#include "pins/pcm_output_pin.h"
#include "tests/support/byte_compare.h"
#include "tests/support/com_ref.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_downstream_pin.h"
#include "tests/support/fake_filter_graph.h"
#include "tests/support/fake_upstream_pin.h"
#include "tests/support/media_type_value.h"

namespace fakes {

// The big-endian test stream: byte i is i modulo 251, so that no two neighbouring pieces match.
std::vector<BYTE> StreamBytes(size_t count);
// What the filter must deliver for `stream`: every byte pair swapped (an odd last byte unchanged).
std::vector<BYTE> Swapped(const std::vector<BYTE>& stream);
// A valid PCM record.
WAVEFORMATEX PcmWave(WORD channels, DWORD rate, WORD bits);
// What the filter's IPersistStream saves for `format`: "VLPF", the version, then the record's
// fields in order, every value little-endian; 26 bytes.
std::vector<BYTE> SavedFormatRecord(const WAVEFORMATEX& format, uint32_t version = 1);

class ParserRig {
 public:
  struct Options {
    std::vector<BYTE> stream = StreamBytes(2500);
    FakeUpstreamPin::Options upstream;
    FakeDownstreamPin::Options downstream;
    FakeFilterGraph::Options graph;
    bool joinGraph = true;
    bool notifyInputAllocator = true;
    LONG inputBufferBytes = 0;  // cbBuffer of the notified allocator (0: none set)
  };
  ParserRig() : ParserRig(Options()) {}
  explicit ParserRig(Options options);
  ~ParserRig();
  ParserRig(const ParserRig&) = delete;
  ParserRig& operator=(const ParserRig&) = delete;

  // The upstream pin connects to the input with `type` (by default a stream type).
  HRESULT ConnectInput();
  HRESULT ConnectInput(const MediaTypeValue& type);
  // The output connects to the downstream pin, negotiating as a graph would.
  HRESULT ConnectOutput();
  HRESULT ConnectBoth();
  // Disconnects the input on both sides (the filter must be stopped for the filter's side).
  HRESULT DisconnectInput();
  // Makes the graph's ReconnectEx reconnect the output for real, with the proposed type.
  void ReconnectForReal();

  // The filter's faces; no references of their own.
  PcmStreamFilter& Filter() const { return *filter_; }
  IBaseFilter* Base() const { return filter_->BaseFilterFace(); }
  IMediaSeeking* Seeking() const { return filter_->SeekingFace(); }
  IPcmFormatSettings* Settings() const { return filter_; }
  PcmInputPin& Input() const { return filter_->InputPin(); }
  PcmOutputPin& Output() const { return *filter_->OutputPin(); }
  IPin* InputFace() const { return Input().PinFace(); }
  IPin* OutputFace() const { return Output().PinFace(); }
  FILTER_STATE State() const;

  // Gives up the rig's reference without stopping; returns the count the release answered.
  ULONG ReleaseFilter();
  bool HasFilter() const { return filter_ != nullptr; }

  const SharedLog log = NewLog();
  ComRef<FakeUpstreamPin> upstream;
  ComRef<FakeDownstreamPin> downstream;
  ComRef<FakeAllocator> outputAllocator;  // the downstream pin's own
  ComRef<FakeAllocator> inputAllocator;   // notified to the input pin after it connects
  ComRef<FakeFilterGraph> graph;

 private:
  const Options options_;
  PcmStreamFilter* filter_ = nullptr;  // one reference, the rig's
};

// The stream type an upstream source offers.
MediaTypeValue StreamType();

// A record over a copy of a type value, for passing into a call: AsRecord(type) converts to the
// record's address for the whole expression it stands in.
class TypeRecord {
 public:
  explicit TypeRecord(const MediaTypeValue& value) : value_(value), record_(value_.View()) {}
  TypeRecord(const TypeRecord&) = delete;
  TypeRecord& operator=(const TypeRecord&) = delete;
  operator const AM_MEDIA_TYPE*() const { return &record_; }

 private:
  const MediaTypeValue value_;
  const AM_MEDIA_TYPE record_;
};
inline TypeRecord AsRecord(const MediaTypeValue& value) { return TypeRecord(value); }

// Fault injection of the hosted platform; the Windows build cannot inject (tests then skip).
bool CanInjectFaults();
void FailNthHeap(uint64_t n);
void FailNthTaskMemory(uint64_t n);
void ResetFaults();

}  // namespace fakes
