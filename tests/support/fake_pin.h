// The IPin side shared by the upstream and downstream fakes: a pin that keeps a real connection
// state (the connected pin holds one reference), offers a configurable list of media types,
// answers each call as scripted and logs every call under its object name.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow.h"
#include "tests/support/answer_script.h"
#include "tests/support/call_log.h"
#include "tests/support/hold_point.h"
#include "tests/support/com_ref.h"
#include "tests/support/media_type_value.h"

namespace fakes {

struct NewSegmentCall {
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  double rate;
};

class FakePin : public IPin {
 public:
  // `object` names the pin in the log; `pinName` is what QueryId and QueryPinInfo answer.
  FakePin(std::string object, std::u16string pinName, PIN_DIRECTION direction, SharedLog log);
  FakePin(const FakePin&) = delete;
  FakePin& operator=(const FakePin&) = delete;

  // IUnknown: IID_IUnknown and IID_IPin; derived fakes add their interfaces.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IPin. Connect proposes the given type, or else the first offered one, to the receiver's
  // ReceiveConnection; ReceiveConnection connects when its script answers S_OK.
  HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* mediaType) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mediaType) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* mediaType) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* mediaType) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // Scripted answers (S_OK unless set otherwise).
  AnswerScript connect;            // a failure is returned before the receiver is called
  AnswerScript receiveConnection;  // S_OK connects
  AnswerScript queryAccept;        // used when no accept rule is set
  AnswerScript enumMediaTypes;     // a failure hands out no enumerator
  AnswerScript endOfStream;
  AnswerScript beginFlush;
  AnswerScript endFlush;
  AnswerScript newSegment;

  // Points where a calling thread can be held (see HoldPoint), each on entry, before the call is
  // logged: a held EndOfStream has not been seen downstream yet.
  HoldPoint queryAcceptEntry;
  HoldPoint endOfStreamEntry;
  HoldPoint beginFlushEntry;
  HoldPoint endFlushEntry;
  // Where AddRef can hold its caller, shared so that it outlives the pin: a test can hold a thread
  // that is about to take a reference while another thread releases the last one.
  const std::shared_ptr<HoldPoint> addRefEntry = std::make_shared<HoldPoint>();

  // QueryAccept by rule instead of the script, e.g. "only PCM audio".
  void SetAcceptRule(std::function<HRESULT(const MediaTypeValue&)> rule);
  // The types EnumMediaTypes hands out, in order.
  void SetOfferedTypes(std::vector<MediaTypeValue> types);
  // The filter QueryPinInfo names; the pin holds a reference to it.
  void SetOwner(IBaseFilter* filter);

  // What the pin saw (copies; safe from any thread).
  IPin* ConnectedPin() const;  // no reference added
  bool IsConnected() const { return ConnectedPin() != nullptr; }
  MediaTypeValue ConnectionType() const;
  std::vector<MediaTypeValue> ReceivedConnectionTypes() const;  // every ReceiveConnection's type
  std::vector<MediaTypeValue> QueriedTypes() const;             // every QueryAccept's type
  std::vector<NewSegmentCall> NewSegments() const;
  bool IsFlushing() const;  // between BeginFlush and EndFlush

  // Waits (up to kHangTimeout) until this pin has logged `count` calls of `method`.
  // A failure says what it waited for and how many calls came.
  testing::AssertionResult WaitForCalls(const std::string& method, size_t count) const;

  ULONG RefCount() const { return refs_.Current(); }
  const std::string& ObjectName() const { return object_; }
  CallLog& Log() const { return *log_; }

 protected:
  virtual ~FakePin();
  void Record(const std::string& method, const std::string& args = {}) const;
  // BeginFlush after its hold point: flushing, logged, answered as scripted.
  HRESULT BeginFlushPassed();
  // Drops the connection; returns whether there was one.
  bool DropConnection();

  const std::string object_;
  const SharedLog log_;
  mutable std::mutex mutex_;

 private:
  const std::u16string pinName_;
  const PIN_DIRECTION direction_;
  FakeRefCount refs_;
  IPin* connected_ = nullptr;  // one reference while set; guarded by mutex_
  MediaTypeValue connectionType_;
  std::vector<MediaTypeValue> offeredTypes_;
  std::vector<MediaTypeValue> receivedConnectionTypes_;
  std::vector<MediaTypeValue> queriedTypes_;
  std::vector<NewSegmentCall> newSegments_;
  std::function<HRESULT(const MediaTypeValue&)> acceptRule_;
  IBaseFilter* owner_ = nullptr;  // one reference while set
  bool flushing_ = false;
};

}  // namespace fakes
