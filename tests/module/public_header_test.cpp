// The public client header and the module's own declarations describe the same identifiers and
// the same settings interface: a client that compiles the header reaches the module's objects.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "identifiers/pcm_identifiers.h"
#include "platform/wave_format.h"
// After the module's WAVEFORMATEX, which it builds here.
#include "include/velmora_pcm_format.h"
#include "public_header_client.h"

namespace {

TEST(PublicHeaderTest, IdentifiersAgreeWithTheModule) {
  const GUID* module[client::kIdentifierCount] = {&CLSID_PcmStreamFilter, &CLSID_PcmFormatPage,
                                                  &IID_IPcmFormatSettings, &MEDIASUBTYPE_LpcmStream};
  client::Identifier published[client::kIdentifierCount];
  client::PublicIdentifiers(published);
  for (int i = 0; i < client::kIdentifierCount; ++i) {
    SCOPED_TRACE(published[i].name);
    EXPECT_EQ(0, std::memcmp(published[i].bytes, module[i], sizeof(GUID)));
    // No two of the module's identifiers coincide.
    for (int j = 0; j < i; ++j) EXPECT_FALSE(*module[i] == *module[j]) << published[j].name;
  }
}

// The module's declaration of the settings interface, implemented as the filter does: a client
// calling through the public header must land in the right slots with the right arguments.
class RecordingSettings final : public IPcmFormatSettings {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid != IID_IUnknown && iid != IID_IPcmFormatSettings) return E_NOINTERFACE;
    *object = static_cast<IPcmFormatSettings*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) override {
    if (!format) return E_FAIL;
    stored = *format;
    return static_cast<HRESULT>(0x00000123);  // a distinct answer per slot
  }
  HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format) override {
    if (!format) return E_FAIL;
    *format = stored;
    format->nSamplesPerSec += 1;  // shows the answer came from here
    return static_cast<HRESULT>(0x00000456);
  }
  ULONG refs = 1;
  WAVEFORMATEX stored = {};
};

client::SettingsCalls CallInC(void* settings, const uint8_t* in, uint8_t* out) {
  int32_t results[3];
  CallSettingsInC(settings, in, out, results);
  return {results[0], results[1], results[2]};
}

// The C++ declaration (with __uuidof and IID_PPV_ARGS) and the C vtable with COBJMACROS.
TEST(PublicHeaderTest, SettingsInterfaceHasTheModulesSlotsAndLayout) {
  ASSERT_EQ(18, client::ClientWaveFormatSize());
  const struct {
    const char* name;
    client::SettingsCalls (*call)(void*, const uint8_t*, uint8_t*);
  } clients[] = {{"C++", client::CallSettingsThroughPublicHeader}, {"C", CallInC}};
  for (const auto& c : clients) {
    SCOPED_TRACE(c.name);
    RecordingSettings settings;
    const WAVEFORMATEX in = {1, 1, 22050, 44100, 2, 16, 0};
    uint8_t inBytes[18];
    std::memcpy(inBytes, &in, sizeof(inBytes));
    uint8_t outBytes[18] = {};
    const client::SettingsCalls calls = c.call(static_cast<IUnknown*>(&settings), inBytes, outBytes);
    EXPECT_EQ(S_OK, calls.query);
    EXPECT_EQ(0x123, calls.set);
    EXPECT_EQ(0x456, calls.get);
    EXPECT_EQ(0, std::memcmp(&settings.stored, &in, sizeof(in)));
    WAVEFORMATEX out;
    std::memcpy(&out, outBytes, sizeof(out));
    EXPECT_EQ(22051u, out.nSamplesPerSec);
    EXPECT_EQ(44100u, out.nAvgBytesPerSec);
    EXPECT_EQ(1u, settings.refs);
  }
}

// One builder serves the module and its clients: C++ and C clients of the public header get the
// record the module builds over its own declarations, byte for byte.
TEST(PublicHeaderTest, ClientsBuildTheModulesPcmRecord) {
  const struct {
    DWORD rate;
    WORD bits;
    WORD channels;
  } cases[] = {{44100, 16, 2}, {22050, 8, 1}, {8000, 16, 1}, {96000, 8, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.bits << " bit, " << c.channels << " ch");
    const WAVEFORMATEX module = VelmoraPcmFormat(c.rate, c.bits, c.channels);
    uint8_t cpp[18] = {};
    uint8_t plainC[18] = {};
    client::ClientPcmFormat(c.rate, c.bits, c.channels, cpp);
    ClientPcmFormatInC(c.rate, c.bits, c.channels, plainC);
    EXPECT_EQ(0, std::memcmp(&module, cpp, sizeof(cpp)));
    EXPECT_EQ(0, std::memcmp(&module, plainC, sizeof(plainC)));
  }
}

}  // namespace
