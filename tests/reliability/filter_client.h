// A client of the module as a graph would drive it: the parser filter and its property page made
// through the class factory, the filter connected among fakes of its peers (an upstream reader over
// bytes in memory, a downstream pin with its own allocator, a graph with IFilterGraph2). Unlike the
// unit tests' rig it asserts nothing on the way: every step answers its result, so that the
// reliability tests can drive it while the platform refuses resources, and judge what comes back.
// Teardown (also from the destructor) stops the filter, breaks every connection and releases every
// reference the client holds, whatever state a failed step left.
#pragma once

#include <string>
#include <vector>

#include "identifiers/pcm_identifiers.h"
#include "platform/dshow.h"
#include "platform/property_page.h"
#include "tests/support/call_log.h"
#include "tests/support/com_ref.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_downstream_pin.h"
#include "tests/support/fake_filter_graph.h"
#include "tests/support/fake_page_site.h"
#include "tests/support/fake_upstream_pin.h"
#include "tests/support/parser_rig.h"

namespace reliability {

// The module's two classes, as its class table lists them.
HRESULT GetModuleClassObject(REFCLSID classId, REFIID iid, void** object);

// The test stream and its expected delivery, shared with the unit tests' rig.
using fakes::PcmWave;
using fakes::SameBytes;
using fakes::StreamBytes;
using fakes::Swapped;

class FilterClient {
 public:
  explicit FilterClient(std::vector<BYTE> stream);
  ~FilterClient();
  FilterClient(const FilterClient&) = delete;
  FilterClient& operator=(const FilterClient&) = delete;

  // Class factory, CreateInstance(IID_IBaseFilter), JoinFilterGraph.
  HRESULT Create();
  // The two pins through EnumPins.
  HRESULT FindPins();
  // The upstream pin connects to the input with a stream type; the input is then notified of an
  // allocator, as an upstream filter does.
  HRESULT ConnectInput();
  // The output connects to the downstream pin, negotiating the type.
  HRESULT ConnectOutput();
  // The seeking and settings interfaces through QueryInterface.
  HRESULT QuerySeeking();
  HRESULT QuerySettings();
  // Makes the graph's ReconnectEx break and remake the output connection with the proposed type.
  void ReconnectForReal();

  // Waits until downstream has seen `count` end-of-stream notices; false after the hang timeout.
  bool WaitForEndOfStream(size_t count) { return downstream->WaitForEndOfStream(count); }
  // The bytes of every sample received from `firstSample` on, joined.
  std::vector<BYTE> BytesFrom(size_t firstSample) const;
  size_t SampleCount() const { return downstream->SampleCount(); }

  // Stops the filter, disconnects both sides of both connections, leaves the graph and releases
  // every reference. Harmless when nothing was made.
  void Teardown();

  const fakes::SharedLog log = fakes::NewLog();
  fakes::ComRef<fakes::FakeUpstreamPin> upstream;
  fakes::ComRef<fakes::FakeDownstreamPin> downstream;
  fakes::ComRef<fakes::FakeAllocator> outputAllocator;  // the downstream pin's own
  fakes::ComRef<fakes::FakeAllocator> inputAllocator;   // notified to the input pin
  fakes::ComRef<fakes::FakeFilterGraph> graph;

  fakes::ComRef<IBaseFilter> filter;
  fakes::ComRef<IPin> input;
  fakes::ComRef<IPin> output;
  fakes::ComRef<IMediaSeeking> seeking;
  fakes::ComRef<IPcmFormatSettings> settings;
};

// The property page as a frame drives it natively (there is no window system): made through the
// class factory, given a site and the filter, asked for its page information, cleared and released.
// Answers the first failing step's result, or S_OK.
HRESULT ExercisePage(IUnknown* filter, const fakes::SharedLog& log);

}  // namespace reliability
