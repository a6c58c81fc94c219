// The module's version resource, linked into this test program and read back the way installers
// and graph tools read it: through the version functions of the system.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// SetUp loads the version block anew for each test. VerQueryValueA hands out pointers into that
// block, so it must stay alive and keep its size while a result is in use.
class VersionResourceTest : public testing::Test {
 protected:
  void SetUp() override {
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    // A size of 0 means failure, and a fatal failure in SetUp keeps the test body from running on
    // an empty block.
    ASSERT_GT(size, 0u) << "no version resource";
    block.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
  }

  // The value of `key` in the US English, Windows Latin-1 string table; "(missing)" when absent.
  std::string Value(const std::string& key) {
    void* text = nullptr;
    UINT length = 0;
    // The table name joins language 0409 and code page 04e4 in hex; 0x04E4 is 1252, the code page
    // the Translation test expects.
    const std::string query = "\\StringFileInfo\\040904e4\\" + key;
    if (!VerQueryValueA(block.data(), query.c_str(), &text, &length) || text == nullptr) return "(missing)";
    return std::string(static_cast<const char*>(text));
  }

  std::vector<char> block;
};

TEST_F(VersionResourceTest, MarksTheModuleAsASelfRegisteringFilterModule) {
  struct Case {
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"OLESelfRegister", ""},
      {"ActiveMovie", "Filter dll"},
      {"ProductName", "Velmora LPCM Parser"},
      {"CompanyName", "Velmora"},
      {"OriginalFilename", "velmora_lpcm.ax"},
      {"FileVersion", "1.0.0.0"},
      {"ProductVersion", "1.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Value(c.key), c.value);
  }
}

TEST_F(VersionResourceTest, NamesItsLanguageAndCodePageAndADllOfVersionOne) {
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* data = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &data, &length));
  // One language and code page pair takes 4 bytes, so a second translation would fail here.
  ASSERT_EQ(length, sizeof(Translation));
  const Translation* translation = static_cast<const Translation*>(data);
  EXPECT_EQ(translation->language, 0x0409);
  EXPECT_EQ(translation->codePage, 1252);

  // The path "\\" selects the root block, which holds the fixed binary record instead of strings.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &data, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(data);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The high word is the major version and the low word the minor: 0x00010000 is 1.0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  // The type is what the resource declares, so it reads as a DLL even though the block sits in a
  // test executable.
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
}

}  // namespace
