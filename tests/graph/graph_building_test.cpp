// The parser as graph building meets it once regsvr32 has installed it in the test prefix: the filter
// mapper keeps it at the merit of a filter that only a client adds, so intelligent connect never puts
// it into a graph for a file that nothing else reads, and a graph that adds it itself still plays.
// Unlike the other graph tests this program reaches the module through the registry alone.
#include <windows.h>
#include <dshow.h>
#include <qedit.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "graph_test_kit.h"
#include "velmora_lpcm.h"

namespace {

const wchar_t kParserClassText[] = L"{438605F1-1312-4999-AFE1-739760C78EFA}";
// Where the filter mapper files a DirectShow filter: below the instance key of the filters category.
const wchar_t kParserInstanceKey[] =
    L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{438605F1-1312-4999-AFE1-739760C78EFA}";

bool ParserIsRegistered() {
  HKEY key = nullptr;
  const std::wstring path = std::wstring(L"CLSID\\") + kParserClassText;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// COM for the program, and the built module registered as a user installs it. A prefix in which it
// was not registered before gets it unregistered again at the end.
class RegisteredModule : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    registeredBefore = ParserIsRegistered();
    const graphkit::ProcessResult run = graphkit::RunRegsvr32();
    ASSERT_TRUE(run.finished && run.exitCode == 0) << "regsvr32 /s answered " << run.exitCode;
  }
  void TearDown() override {
    if (!registeredBefore) graphkit::RunRegsvr32(true);
    CoUninitialize();
  }

 private:
  bool registeredBefore = false;
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new RegisteredModule);

std::vector<BYTE> ReadBinaryValue(const wchar_t* keyPath, const wchar_t* name) {
  std::vector<BYTE> data;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return data;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY) {
    data.resize(size);
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) data.clear();
  }
  RegCloseKey(key);
  return data;
}

DWORD DwordAt(const std::vector<BYTE>& data, size_t offset) {
  DWORD value = 0;
  memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

TEST(GraphBuildingTest, TheMapperKeepsTheParserAtTheMeritOfAFilterOnlyAClientAdds) {
  // The mapper's binary record opens with its version and the filter's merit.
  const std::vector<BYTE> record = ReadBinaryValue(kParserInstanceKey, L"FilterData");
  ASSERT_GE(record.size(), 8u) << "no FilterData for the parser";
  EXPECT_EQ(2u, DwordAt(record, 0)) << "record version";
  EXPECT_EQ(0x00200000u, DwordAt(record, 4)) << "MERIT_DO_NOT_USE: graph building never picks it by itself";
}

// The filter mapper's record of a filter, read back field by field: its version and merit, then each
// pin with its flags, instance count and media types (major and minor type), and the pin's mediums
// and category, which the parser registers none of.
struct MapperPin {
  DWORD flags = 0;
  DWORD instances = 0;
  std::vector<std::pair<GUID, GUID>> types;
  DWORD mediums = 0;
  bool hasCategory = false;
  bool operator==(const MapperPin& other) const {
    return flags == other.flags && instances == other.instances && types == other.types && mediums == other.mediums &&
           hasCategory == other.hasCategory;
  }
};
struct MapperRecord {
  DWORD version = 0;
  DWORD merit = 0;
  std::vector<MapperPin> pins;
  bool operator==(const MapperRecord& other) const {
    return version == other.version && merit == other.merit && pins == other.pins;
  }
};

std::ostream& operator<<(std::ostream& out, const GUID& id) {
  wchar_t text[40] = {};
  StringFromGUID2(id, text, 40);
  for (const wchar_t* c = text; *c; ++c) out << static_cast<char>(*c);
  return out;
}
std::ostream& operator<<(std::ostream& out, const MapperRecord& record) {
  out << "version " << record.version << ", merit 0x" << std::hex << record.merit << std::dec;
  for (const MapperPin& pin : record.pins) {
    out << "; pin: flags 0x" << std::hex << pin.flags << std::dec << ", instances " << pin.instances << ", types";
    for (const auto& type : pin.types) out << " " << type.first << "/" << type.second;
    out << ", mediums " << pin.mediums << (pin.hasCategory ? ", a category" : "");
  }
  return out;
}

// The record as the mapper stores it: a header of four DWORDs (version, merit, pin count, 0), then
// for each pin six DWORDs (a tag, flags, instances, type count, medium count, the category's
// offset) followed by its types, four DWORDs each (a tag, 0, the major and the minor type's
// offsets) and its mediums' offsets. The offsets count from the record's start; 0 is none.
bool ParseMapperRecord(const std::vector<BYTE>& data, MapperRecord& record) {
  size_t at = 0;
  auto next = [&](DWORD& value) {
    if (at + sizeof value > data.size()) return false;
    value = DwordAt(data, at);
    at += sizeof value;
    return true;
  };
  auto guidAt = [&](DWORD offset, GUID& id) {
    id = GUID_NULL;
    if (offset == 0) return true;
    if (offset + sizeof id > data.size()) return false;
    memcpy(&id, data.data() + offset, sizeof id);
    return true;
  };
  DWORD pins = 0, reserved = 0;
  if (!next(record.version) || !next(record.merit) || !next(pins) || !next(reserved)) return false;
  for (DWORD p = 0; p < pins; ++p) {
    MapperPin pin;
    DWORD tag = 0, types = 0, category = 0;
    if (!next(tag) || !next(pin.flags) || !next(pin.instances) || !next(types) || !next(pin.mediums) || !next(category))
      return false;
    pin.hasCategory = category != 0;
    for (DWORD t = 0; t < types; ++t) {
      DWORD typeTag = 0, zero = 0, major = 0, minor = 0;
      if (!next(typeTag) || !next(zero) || !next(major) || !next(minor)) return false;
      std::pair<GUID, GUID> type;
      if (!guidAt(major, type.first) || !guidAt(minor, type.second)) return false;
      pin.types.push_back(type);
    }
    for (DWORD m = 0; m < pin.mediums; ++m) {
      DWORD medium = 0;
      if (!next(medium)) return false;
    }
    record.pins.push_back(pin);
  }
  return true;
}

// The whole record, each pin's flags included: a wrong flag (a pin registered as one of many, or
// as a renderer) would change what graph building does with the parser.
TEST(GraphBuildingTest, TheMapperKeepsTheParsersWholePinRecord) {
  const std::vector<BYTE> data = ReadBinaryValue(kParserInstanceKey, L"FilterData");
  MapperRecord record;
  ASSERT_TRUE(ParseMapperRecord(data, record)) << "a FilterData record of " << data.size() << " bytes that does not parse";
  MapperRecord expected;
  expected.version = 2;
  expected.merit = 0x00200000;  // MERIT_DO_NOT_USE
  // Neither pin is a renderer, one of many or optional: the mapper keeps one instance of each.
  MapperPin input;
  input.instances = 1;
  input.types = {{GUID_NULL, MEDIASUBTYPE_LpcmStream}};
  MapperPin output;
  output.flags = REG_PINFLAG_B_OUTPUT;
  output.instances = 1;
  output.types = {{MEDIATYPE_Audio, GUID_NULL}};
  expected.pins = {input, output};
  EXPECT_EQ(expected, record);
}

// The classes of the filters in `graph`.
std::vector<CLSID> FilterClasses(IGraphBuilder* graph) {
  std::vector<CLSID> classes;
  IEnumFilters* filters = nullptr;
  if (FAILED(graph->EnumFilters(&filters))) return classes;
  IBaseFilter* filter = nullptr;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    CLSID id = GUID_NULL;
    filter->GetClassID(&id);
    classes.push_back(id);
    filter->Release();
  }
  filters->Release();
  return classes;
}

bool Contains(const std::vector<CLSID>& classes, const CLSID& id) {
  for (const CLSID& c : classes)
    if (IsEqualCLSID(c, id)) return true;
  return false;
}

// Whether the mapper offers the parser, at any merit, for an input of `majorType` (any subtype) and an
// output of PCM audio: a candidate for graph building between such a source and such a sink.
bool MapperOffersTheParserFor(const GUID& majorType) {
  IFilterMapper2* mapper = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              reinterpret_cast<void**>(&mapper)))) {
    return false;
  }
  const GUID input[2] = {majorType, GUID_NULL};
  const GUID output[2] = {MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
  IEnumMoniker* found = nullptr;
  bool offered = false;
  if (SUCCEEDED(mapper->EnumMatchingFilters(&found, 0, FALSE, 0, TRUE, 1, input, nullptr, nullptr, FALSE, TRUE, 1,
                                            output, nullptr, nullptr)) &&
      found != nullptr) {
    IMoniker* moniker = nullptr;
    while (!offered && found->Next(1, &moniker, nullptr) == S_OK) {
      IPropertyBag* bag = nullptr;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(bag->Read(L"CLSID", &value, nullptr)) && value.vt == VT_BSTR)
          offered = _wcsicmp(value.bstrVal, kParserClassText) == 0;
        VariantClear(&value);
        bag->Release();
      }
      moniker->Release();
    }
    found->Release();
  }
  mapper->Release();
  return offered;
}

// Released in the reverse order of declaration: the pins before their filters, the graph last.
struct UnknownFileGraph {
  ComRef<IGraphBuilder> graph;
  ComRef<IBaseFilter> source;
  ComRef<IBaseFilter> grabber;
  ComRef<IPin> sourceOutput;
  ComRef<IPin> grabberInput;
};

// A player's first step with a file nobody reads: a file source that loads it without a type, and
// an input that takes PCM audio (a sample grabber set to it), both in a new graph.
void BuildUnknownFileGraph(const std::wstring& file, UnknownFileGraph& g) {
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   g.graph.put_void()));
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   g.source.put_void()));
  ASSERT_EQ(S_OK, g.graph->AddFilter(g.source.get(), L"Source"));
  ComRef<IFileSourceFilter> fileSource;
  ASSERT_EQ(S_OK, fileSource.query_from(g.source.get(), IID_IFileSourceFilter));
  ASSERT_EQ(S_OK, fileSource->Load(file.c_str(), nullptr));

  ASSERT_EQ(S_OK, CoCreateInstance(kSampleGrabberClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   g.grabber.put_void()));
  ComRef<ISampleGrabber> grab;
  ASSERT_EQ(S_OK, grab.query_from(g.grabber.get(), IID_ISampleGrabber));
  AM_MEDIA_TYPE audio = {};
  audio.majortype = MEDIATYPE_Audio;
  audio.subtype = MEDIASUBTYPE_PCM;
  ASSERT_EQ(S_OK, grab->SetMediaType(&audio));
  ASSERT_EQ(S_OK, g.graph->AddFilter(g.grabber.get(), L"PCM audio input"));

  g.sourceOutput.reset(FindPinOf(g.source.get(), PINDIR_OUTPUT));
  g.grabberInput.reset(FindPinOf(g.grabber.get(), PINDIR_INPUT));
  ASSERT_TRUE(g.sourceOutput && g.grabberInput);
}

// The type the source announces for the file.
bool FirstTypeOf(IPin* pin, AM_MEDIA_TYPE& type) {
  IEnumMediaTypes* types = nullptr;
  if (FAILED(pin->EnumMediaTypes(&types))) return false;
  AM_MEDIA_TYPE* first = nullptr;
  const bool found = types->Next(1, &first, nullptr) == S_OK;
  types->Release();
  if (!found) return false;
  type = *first;
  if (first->cbFormat) CoTaskMemFree(first->pbFormat);
  if (first->pUnk) first->pUnk->Release();
  CoTaskMemFree(first);
  type.cbFormat = 0;
  type.pbFormat = nullptr;
  type.pUnk = nullptr;
  return true;
}

TEST(GraphBuildingTest, IntelligentConnectOfAFileNothingReadsToPcmAudioLeavesTheParserOut) {
  const std::vector<uint8_t> noise = graphkit::MakeStream(64 * 1024, 13);
  for (const wchar_t* extension : {L"bin", L"xyz", L"pcm"}) {
    SCOPED_TRACE(std::string(extension, extension + wcslen(extension)));
    const std::wstring file = graphkit::WriteTempFile(noise, L"unknown", extension);
    ASSERT_FALSE(file.empty());
    {
      UnknownFileGraph g;
      ASSERT_NO_FATAL_FAILURE(BuildUnknownFileGraph(file, g));
      // By its pin types the parser is a candidate between the two: only its merit keeps it out.
      AM_MEDIA_TYPE announced = {};
      ASSERT_TRUE(FirstTypeOf(g.sourceOutput.get(), announced));
      EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Stream, announced.majortype));
      EXPECT_TRUE(MapperOffersTheParserFor(announced.majortype));

      const HRESULT hr = g.graph->Connect(g.sourceOutput.get(), g.grabberInput.get());
      EXPECT_TRUE(FAILED(hr)) << "graph building connected noise to PCM audio: " << HexOf(hr);
      EXPECT_FALSE(Contains(FilterClasses(g.graph.get()), CLSID_PcmStreamFilter)) << "the parser was put into the graph";
    }
    graphkit::RemoveFile(file);
  }
}

// What a graph tool does: the user adds the parser, and graph building connects the file source's
// untyped output to it and the parser's output to a PCM input.
TEST(GraphBuildingTest, AGraphThatAddsTheParserItselfStillPlays) {
  const std::vector<uint8_t> stream = graphkit::MakeStream(256 * 1024, 14);
  const std::wstring file = graphkit::WriteTempFile(stream, L"added", L"bin");
  ASSERT_FALSE(file.empty());
  {
    graphkit::Recording recording;
    ParserGraph graph;
    ParserGraphOptions options;
    options.untypedSource = true;
    options.intelligentConnect = true;
    ASSERT_EQ(S_OK, graph.Build(file, nullptr, &recording, options)) << graph.Failure();
    // Nothing was put between the pins: source, parser, grabber and renderer.
    EXPECT_EQ(4u, FilterClasses(graph.Graph()).size());
    ASSERT_EQ(S_OK, graph.RunToCompletion(60000));
    EXPECT_TRUE(recording.Bytes() == graphkit::Swapped(stream)) << "delivered " << recording.Bytes().size()
                                                                 << " bytes of " << stream.size();
  }
  graphkit::RemoveFile(file);
}

}  // namespace
