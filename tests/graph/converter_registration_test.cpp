// The converter and the player with the module of their own architecture not registered: each says which
// architecture's module is missing and how to register it, and whether the other one is there.
// The registration is taken away with the system's regsvr32 and put back at the end.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "graph_test_kit.h"

namespace {

using graphkit::ProcessResult;

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += static_cast<char>(c);
  return out;
}

// Whether the other architecture's half of the registry names the parser's module.
bool OtherArchitectureRegistered() {
#ifdef _WIN64
  const REGSAM view = KEY_WOW64_32KEY;
#else
  const REGSAM view = KEY_WOW64_64KEY;  // the test prefix is a 64-bit one
#endif
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID\\{438605F1-1312-4999-AFE1-739760C78EFA}\\InprocServer32", 0,
                    KEY_READ | view, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// What a program of this build says when its architecture's module is not registered.
std::string NotRegistered(const std::string& program, bool other) {
  wchar_t system[MAX_PATH] = {};
#ifdef _WIN64
  GetSystemDirectoryW(system, MAX_PATH);
  std::string expected = program + ": the 64-bit LPCM parser is not registered (0x80040154): this 64-bit " + program +
                         " needs the module of its architecture, x64\\velmora_lpcm.ax; register it with " +
                         Narrow(system) + "\\regsvr32.exe as administrator";
  if (other) expected += " (only the 32-bit module is registered; x86\\" + program + ".exe uses that one)";
#else
  GetSystemWow64DirectoryW(system, MAX_PATH);
  std::string expected = program + ": the 32-bit LPCM parser is not registered (0x80040154): this 32-bit " + program +
                         " needs the module of its architecture, x86\\velmora_lpcm.ax; register it with " +
                         Narrow(system) + "\\regsvr32.exe as administrator";
  if (other) expected += " (only the 64-bit module is registered; x64\\" + program + ".exe uses that one)";
#endif
  return expected;
}

// The converter through the filter and the player alike name the missing module; the converter
// reading the file itself needs none.
TEST(ConverterRegistration, AMissingModuleIsNamedByItsArchitecture) {
  const graphkit::ScratchDirectory scratch{L"unregistered"};
  ASSERT_TRUE(scratch.Created());
  const std::wstring input = scratch.Path() + L"input.pcm";
  ASSERT_TRUE(graphkit::WriteFileBytes(input, graphkit::MakeStream(4000, 2)));
  const std::wstring output = scratch.Path() + L"output.wav";

  const ProcessResult unregistered = graphkit::RunRegsvr32(true);
  ASSERT_TRUE(unregistered.finished && unregistered.exitCode == 0) << "regsvr32 /u failed";
  const ProcessResult run =
      graphkit::RunProgram(WindowsPathOf(LPCM2WAV_PATH), {input, output, L"--via-filter"}, scratch.Path());
  // Reading the file itself, the converter needs no module.
  const ProcessResult read = graphkit::RunProgram(WindowsPathOf(LPCM2WAV_PATH), {input, output, L"-q"}, scratch.Path());
  const ProcessResult play = graphkit::RunProgram(WindowsPathOf(LPCMPLAY_PATH), {input}, scratch.Path());
  const bool other = OtherArchitectureRegistered();
  const ProcessResult registered = graphkit::RunRegsvr32();

  ASSERT_TRUE(run.finished);
  EXPECT_EQ(1u, run.exitCode);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(NotRegistered("lpcm2wav", other) + "\r\n", run.err);
  ASSERT_TRUE(read.finished);
  EXPECT_EQ(0u, read.exitCode) << read.err;
  EXPECT_EQ("", read.err);
  EXPECT_EQ(std::vector<std::wstring>{output}, scratch.FilesOtherThan({input})) << "the WAV alone";
  ASSERT_TRUE(play.finished);
  EXPECT_EQ(1u, play.exitCode);
  EXPECT_EQ("", play.out);
  EXPECT_EQ(NotRegistered("lpcmplay", other) + "\r\n", play.err);
  EXPECT_TRUE(registered.finished && registered.exitCode == 0) << "the module could not be registered again";
}

}  // namespace
