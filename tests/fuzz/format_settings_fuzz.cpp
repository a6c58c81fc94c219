// Fuzzes the format record's validation, IPcmFormatSettings::SetFormat and IPersistStream::Load with
// arbitrary 18-byte records, in arbitrary filter states. The first input byte picks the situation,
// the next 18 are the record:
//   bits 0-1  filter state: stopped, paused, running, or stopped again after running
//   bit 2     output connected (downstream accepts every type unless bit 3)
//   bit 3     downstream answers S_FALSE to QueryAccept
//   bit 4     the graph's reconnection fails (E_UNEXPECTED)
//   bit 5     SetFormat or Load is given a null pointer
//   bit 6     the filter has left its graph
//   bit 7     the record is loaded from a saved stream instead of set
// For a load, one more byte shapes the saved stream:
//   bit 0     the 8 bytes of tag and version come from the input (else the valid ones)
//   bits 1-7  below 26: the stream holds only that many bytes of the record; else all of it and
//             the next filter's data after it
// Every answer is checked against the rules the settings and persistence interfaces document, the
// record the filter holds afterwards against what the answer says happened, whether it is dirty,
// and what a Save then writes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/audio_format.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/reliability/filter_client.h"
#include "tests/support/fake_memory_stream.h"

using fuzzing::Check;

namespace {

// The validity rule as the format record documents it, checked in order.
bool DocumentedValid(const WAVEFORMATEX& w) {
  if (w.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (w.nChannels != 1 && w.nChannels != 2) return false;
  if (w.wBitsPerSample != 8 && w.wBitsPerSample != 16) return false;
  if (w.nBlockAlign != w.nChannels * w.wBitsPerSample / 8) return false;
  if (w.nAvgBytesPerSec != static_cast<uint64_t>(w.nSamplesPerSec) * w.nBlockAlign) return false;
  if (w.cbSize != 0) return false;
  return w.nAvgBytesPerSec != 0;
}

bool SameRecord(const WAVEFORMATEX& a, const WAVEFORMATEX& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

constexpr size_t kHeaderBytes = 8;
constexpr size_t kRecordBytes = 26;

// The saved stream a load reads, and what its header and length make of it.
struct SavedStream {
  std::vector<BYTE> bytes;
  size_t recordBytes = 0;  // of the record, before anything that follows it
  bool tagRight = true;
  bool versionRight = true;
};

SavedStream ShapeStream(fuzzing::InputReader& in, const WAVEFORMATEX& record) {
  SavedStream saved;
  saved.bytes = fakes::SavedFormatRecord(record);
  const uint8_t shape = in.Byte();
  if (shape & 1) {
    for (size_t i = 0; i < kHeaderBytes; ++i) saved.bytes[i] = in.Byte();
    saved.tagRight = std::memcmp(saved.bytes.data(), "VLPF", 4) == 0;
    saved.versionRight = saved.bytes[4] == 1 && saved.bytes[5] == 0 && saved.bytes[6] == 0 && saved.bytes[7] == 0;
  }
  const size_t cut = shape >> 1;
  if (cut < kRecordBytes) {
    saved.bytes.resize(cut);
  } else {
    saved.bytes.insert(saved.bytes.end(), {0xEE, 0xEE, 0xEE, 0xEE});
  }
  saved.recordBytes = std::min(saved.bytes.size(), kRecordBytes);
  return saved;
}

void RunInput(fuzzing::InputReader& in) {
  const uint8_t situation = in.Byte();
  WAVEFORMATEX record{};
  static_assert(sizeof record == 18, "the record is 18 bytes");
  uint8_t bytes[18];
  for (uint8_t& b : bytes) b = in.Byte();
  std::memcpy(&record, bytes, sizeof record);

  const bool valid = DocumentedValid(record);
  Check(IsValidPcmFormat(record) == valid, "IsValidPcmFormat disagrees with the documented rule");

  const int state = situation & 3;
  const bool connectOutput = (situation & 4) != 0;
  const bool refuses = (situation & 8) != 0;
  const bool reconnectFails = (situation & 16) != 0;
  const bool nullRecord = (situation & 32) != 0;
  const bool leaveGraph = (situation & 64) != 0;
  const bool load = (situation & 128) != 0;
  const SavedStream saved = load ? ShapeStream(in, record) : SavedStream();

  reliability::FilterClient client(reliability::StreamBytes(64));
  Check(client.Create() == S_OK, "the filter could not be made");
  Check(client.FindPins() == S_OK, "the pins could not be found");
  Check(client.QuerySettings() == S_OK, "no settings interface");
  if (refuses) client.downstream->queryAccept.SetDefault(S_FALSE);
  if (reconnectFails) client.graph->reconnectEx.SetDefault(E_UNEXPECTED);
  else client.ReconnectForReal();

  const bool needsInput = connectOutput || state != 0;
  if (needsInput) Check(client.ConnectInput() == S_OK, "the input could not be connected");
  if (connectOutput) {
    // A refusing downstream pin refuses the connection too; then the output stays unconnected.
    client.downstream->queryAccept.SetDefault(S_OK);
    Check(client.ConnectOutput() == S_OK, "the output could not be connected");
    if (refuses) client.downstream->queryAccept.SetDefault(S_FALSE);
  }
  if (state == 1) Check(client.filter->Pause() == S_OK, "Pause failed");
  if (state == 2 || state == 3) Check(client.filter->Run(0) == S_OK, "Run failed");
  if (state == 3) Check(client.filter->Stop() == S_OK, "Stop failed");
  if (leaveGraph) client.filter->JoinFilterGraph(nullptr, nullptr);

  fakes::ComRef<IPersistStream> persist;
  Check(client.filter->QueryInterface(IID_IPersistStream, persist.put_void()) == S_OK, "no IPersistStream");
  fakes::ComRef<fakes::FakeMemoryStream> stream(new fakes::FakeMemoryStream(client.log, saved.bytes));

  WAVEFORMATEX before{};
  Check(client.settings->GetFormat(&before) == S_OK, "GetFormat failed");
  HRESULT hr;
  if (load) hr = persist->Load(nullRecord ? nullptr : stream.get());
  else hr = client.settings->SetFormat(nullRecord ? nullptr : &record);

  HRESULT expected = S_OK;
  const bool stopped = state == 0 || state == 3;
  if (load && nullRecord) expected = E_POINTER;
  else if (!stopped) expected = E_FAIL;
  else if (load && (saved.recordBytes < kHeaderBytes || !saved.tagRight)) expected = VFW_E_INVALID_FILE_FORMAT;
  else if (load && !saved.versionRight) expected = VFW_E_INVALID_FILE_VERSION;
  else if (load && (saved.recordBytes < kRecordBytes || !valid)) expected = VFW_E_INVALID_FILE_FORMAT;
  else if (nullRecord || !valid) expected = E_FAIL;
  else if (!connectOutput) expected = S_OK;
  else if (refuses || leaveGraph) expected = E_FAIL;
  else if (reconnectFails) expected = E_UNEXPECTED;
  Check(hr == expected, load ? "Load answered other than documented" : "SetFormat answered other than documented",
        hr, expected);
  // A refused load reads nothing, a wrong header no more than itself, any other load no further
  // than the record.
  size_t position = 0;
  if (load && !nullRecord && stopped) {
    const bool headerRight = saved.recordBytes >= kHeaderBytes && saved.tagRight && saved.versionRight;
    position = headerRight ? saved.recordBytes : std::min(saved.recordBytes, kHeaderBytes);
  }
  Check(stream->Position() == position, "the load read other than the record");

  WAVEFORMATEX after{};
  Check(client.settings->GetFormat(&after) == S_OK, "GetFormat failed");
  Check(SameRecord(after, SUCCEEDED(hr) ? record : before), "the record held does not follow the answer");
  Check(client.settings->GetFormat(nullptr) == E_FAIL, "GetFormat(null) must answer E_FAIL");
  // A new filter is not dirty; a set format is until saved, a loaded one is what the stream holds.
  const HRESULT dirty = !load && SUCCEEDED(hr) ? S_OK : S_FALSE;
  Check(persist->IsDirty() == dirty, "IsDirty does not follow the change", persist->IsDirty(), dirty);
  fakes::ComRef<fakes::FakeMemoryStream> written(new fakes::FakeMemoryStream(client.log, {}, "written"));
  Check(persist->Save(written.get(), TRUE) == S_OK, "Save failed");
  Check(written->Bytes() == fakes::SavedFormatRecord(after), "Save did not write the record held");
  Check(persist->IsDirty() == S_FALSE, "a clearing Save left the filter dirty");

  if (SUCCEEDED(hr) && connectOutput) {
    // Reconnected for real: the output's connection carries the new record.
    AM_MEDIA_TYPE type{};
    Check(client.output->ConnectionMediaType(&type) == S_OK, "the output lost its connection");
    Check(type.cbFormat >= sizeof record && std::memcmp(type.pbFormat, &record, sizeof record) == 0,
          "the output's connection does not carry the new record");
    CoTaskMemFree(type.pbFormat);
  }
  client.Teardown();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::NoteBaseline();
  fuzzing::InputReader in(data, size);
  RunInput(in);
  fuzzing::CheckNothingLeft();
  return 0;
}
