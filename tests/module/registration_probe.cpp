// A DLL that carries the module's registration and nothing else, so registration tools can drive it
// as they drive the module: its class table has the module's names and the parser filter's shape
// under identifiers of its own, which no graph would pick.
#include "framework/filter_setup_data.h"
#include "module/pcm_filter_setup_data.h"
#include "module/server_table.h"
#include "platform/dshow.h"

extern "C" char __ImageBase;  // the linker's symbol for this image's load address

namespace {

// {6A0F5D3E-8B21-4C7A-9E14-D2B3C4A5F607}
constexpr CLSID kProbeFilterClass = {0x6A0F5D3E, 0x8B21, 0x4C7A, {0x9E, 0x14, 0xD2, 0xB3, 0xC4, 0xA5, 0xF6, 0x07}};
// {6A0F5D3E-8B21-4C7A-9E14-D2B3C4A5F608}
constexpr CLSID kProbePageClass = {0x6A0F5D3E, 0x8B21, 0x4C7A, {0x9E, 0x14, 0xD2, 0xB3, 0xC4, 0xA5, 0xF6, 0x08}};
// {6A0F5D3E-8B21-4C7A-9E14-D2B3C4A5F609}
constexpr GUID kProbeSubtype = {0x6A0F5D3E, 0x8B21, 0x4C7A, {0x9E, 0x14, 0xD2, 0xB3, 0xC4, 0xA5, 0xF6, 0x09}};

const REGPINTYPES kInputTypes[] = {{&GUID_NULL, &kProbeSubtype}};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
const REGFILTERPINS kPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &GUID_NULL, u"Output", 1, kInputTypes},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &GUID_NULL, u"Input", 1, kOutputTypes},
};
const FilterSetupData kSetup = {&kProbeFilterClass, u"Velmora LPCM Parser", kMeritOnlyWhenAddedByClient, 2, kPins};

class ProbeTable final : public ServerTable {
 public:
  HMODULE Module() const override { return reinterpret_cast<HMODULE>(&__ImageBase); }
  int RowCount() const override { return 2; }
  ServerRow Row(int index) const override {
    return index == 0 ? ServerRow{u"Velmora LPCM Quorbell", &kProbeFilterClass, &kSetup}
                      : ServerRow{u"LPCM Setting", &kProbePageClass, nullptr};
  }
};

const ProbeTable kTable;

}  // namespace

const ServerTable& ModuleServerTable() { return kTable; }
