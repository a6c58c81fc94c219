// The COM server keys, checked as whole registry trees: natively against the hosted registry, on
// win32 against Wine's real registry (test-only class identifiers, removed again by every test).
#include <gtest/gtest.h>

#include <string>

#include "module/registry_key.h"
#include "module/server_registration.h"
#include "platform/kernel.h"
#include "tests/support/registry_tree.h"
#include "tests/support/server_table_value.h"
#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace {

using fakes::RegistryTree;
using fakes::WriteRegistryString;

// {0C080FF1-3481-4CAE-A63D-E07FD9F82E3C}
constexpr CLSID kFilterTestClass = {0x0C080FF1, 0x3481, 0x4CAE, {0xA6, 0x3D, 0xE0, 0x7F, 0xD9, 0xF8, 0x2E, 0x3C}};
// {FAC33F57-538C-45EF-8FC9-3634B83CAFCA}
constexpr CLSID kPageTestClass = {0xFAC33F57, 0x538C, 0x45EF, {0x8F, 0xC9, 0x36, 0x34, 0xB8, 0x3C, 0xAF, 0xCA}};
// {EC735DF1-22D6-4E86-BEE1-435DED1FC714}: a neighbour that no row names.
constexpr CLSID kNeighbourClass = {0xEC735DF1, 0x22D6, 0x4E86, {0xBE, 0xE1, 0x43, 0x5D, 0xED, 0x1F, 0xC7, 0x14}};

const std::string kFilterKey = "CLSID\\{0C080FF1-3481-4CAE-A63D-E07FD9F82E3C}";
const std::string kPageKey = "CLSID\\{FAC33F57-538C-45EF-8FC9-3634B83CAFCA}";
const std::string kNeighbourKey = "CLSID\\{EC735DF1-22D6-4E86-BEE1-435DED1FC714}";

const fakes::ServerTableValue kRows(nullptr, {{u"Velmora LPCM Quorbell", &kFilterTestClass, nullptr},
                                              {u"LPCM Setting", &kPageTestClass, nullptr}});
const fakes::ServerTableValue kFirstRow(nullptr, {kRows.Row(0)});

constexpr LPCWSTR kModulePath = u"C:\\Velmora\\velmora_lpcm.ax";

// The tree one row leaves, as far as its writing got.
const std::string kFilterClassKey = "[" + kFilterKey + "]\n";
const std::string kFilterNamed = kFilterClassKey + "@=\"Velmora LPCM Quorbell\"\n";
const std::string kFilterServerKey = kFilterNamed + "[" + kFilterKey + "\\InprocServer32]\n";
const std::string kFilterWithPath = kFilterServerKey + "@=\"C:\\Velmora\\velmora_lpcm.ax\"\n";
const std::string kFilterComplete = kFilterWithPath + "\"ThreadingModel\"=\"Both\"\n";
const std::string kPageComplete = "[" + kPageKey + "]\n@=\"LPCM Setting\"\n[" + kPageKey +
                                  "\\InprocServer32]\n@=\"C:\\Velmora\\velmora_lpcm.ax\"\n\"ThreadingModel\"=\"Both\"\n";

class ServerKeysTest : public testing::Test {
 protected:
  void SetUp() override {
#if !PLATFORM_IS_WIN32
    hosted::ClearRegistry();
#endif
    RemoveAll();
  }
  void TearDown() override {
    RemoveAll();
#if !PLATFORM_IS_WIN32
    EXPECT_EQ(hosted::OpenRegistryKeyCount(), 0u) << "a registry key was left open";
    hosted::ClearRegistry();
#endif
  }
  static void RemoveAll() {
    for (const CLSID* classId : {&kFilterTestClass, &kPageTestClass, &kNeighbourClass}) RemoveServerKey(*classId);
  }
  static std::string Tree(const std::string& key) { return RegistryTree(HKEY_CLASSES_ROOT, key); }
};

TEST_F(ServerKeysTest, WritesTheClassKeyWithItsNameAndTheServerKeyWithPathAndThreadingModel) {
  EXPECT_EQ(WriteServerKey(kFilterTestClass, u"Velmora LPCM Quorbell", kModulePath, kThreadingModelBoth, kServerKeyName),
            S_OK);
  EXPECT_EQ(Tree(kFilterKey), kFilterComplete);
}

TEST_F(ServerKeysTest, UnregisteringRemovesWhatOtherToolsAddedAndNothingBeside) {
  ASSERT_EQ(UpdateServerKeys(kRows, kModulePath, TRUE), S_OK);
  ASSERT_EQ(WriteRegistryString(HKEY_CLASSES_ROOT, kFilterKey, "AppID", "{00000000-0000-0000-0000-000000000000}"),
            ERROR_SUCCESS);
  ASSERT_EQ(WriteRegistryString(HKEY_CLASSES_ROOT, kFilterKey + "\\InprocServer32\\Extra\\Deeper", "Note", "x"),
            ERROR_SUCCESS);
  ASSERT_EQ(WriteRegistryString(HKEY_CLASSES_ROOT, kFilterKey + "\\Implemented Categories\\{A}"), ERROR_SUCCESS);
  ASSERT_EQ(WriteRegistryString(HKEY_CLASSES_ROOT, kPageKey + "\\ProgID", "", "Velmora.Page"), ERROR_SUCCESS);
  ASSERT_EQ(WriteRegistryString(HKEY_CLASSES_ROOT, kNeighbourKey + "\\InprocServer32", "", "other.dll"), ERROR_SUCCESS);
  const std::string neighbour = Tree(kNeighbourKey);

  EXPECT_EQ(UpdateServerKeys(kRows, kModulePath, FALSE), S_OK);
  EXPECT_EQ(Tree(kFilterKey) + Tree(kPageKey), "");
  EXPECT_EQ(Tree(kNeighbourKey), neighbour);
}

// Every string is converted into a MAX_PATH buffer before anything is written: one that does not
// fit fails the row and leaves no key behind.
TEST_F(ServerKeysTest, AStringThatDoesNotFitItsBufferWritesNothing) {
  const std::u16string fits(MAX_PATH - 1, u'n');
  const std::u16string tooLong(MAX_PATH, u'n');
  const std::string narrowFits(MAX_PATH - 1, 'n');
  const std::string longestTree = "[" + kFilterKey + "]\n@=\"" + narrowFits + "\"\n[" + kFilterKey +
                                  "\\InprocServer32]\n@=\"" + narrowFits + "\"\n\"ThreadingModel\"=\"Both\"\n";
  const HRESULT kTooLong = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
  struct Case {
    const char* label;
    std::u16string name, path, model, serverKey;
    HRESULT expected;
    std::string tree;
  };
  const Case cases[] = {
      {"longest name and path", fits, fits, u"Both", u"InprocServer32", S_OK, longestTree},
      {"name", tooLong, u"C:\\a.ax", u"Both", u"InprocServer32", kTooLong, ""},
      {"path", u"Name", tooLong, u"Both", u"InprocServer32", kTooLong, ""},
      {"model", u"Name", u"C:\\a.ax", tooLong, u"InprocServer32", kTooLong, ""},
      {"server key", u"Name", u"C:\\a.ax", u"Both", tooLong, kTooLong, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(WriteServerKey(kFilterTestClass, c.name.c_str(), c.path.c_str(), c.model.c_str(), c.serverKey.c_str()),
              c.expected);
    EXPECT_EQ(Tree(kFilterKey), c.tree);
    RemoveServerKey(kFilterTestClass);
  }
}

TEST_F(ServerKeysTest, DeleteKeyTreeRefusesAnEmptyNameAndAnswersOkForAMissingKey) {
  ASSERT_EQ(UpdateServerKeys(kFirstRow, kModulePath, TRUE), S_OK);
  RegistryKey classKey;
  ASSERT_EQ(classKey.Open(HKEY_CLASSES_ROOT, kFilterKey.c_str(), MAXIMUM_ALLOWED), ERROR_SUCCESS);

  // An empty name would name the opened key itself.
  EXPECT_EQ(DeleteKeyTree(classKey.get(), ""), E_FAIL);
  EXPECT_EQ(DeleteKeyTree(classKey.get(), nullptr), E_FAIL);
  EXPECT_EQ(DeleteKeyTree(classKey.get(), "Missing"), S_OK);
  EXPECT_EQ(Tree(kFilterKey), kFilterComplete);

  EXPECT_EQ(DeleteKeyTree(classKey.get(), "InprocServer32"), S_OK);
  EXPECT_EQ(Tree(kFilterKey), kFilterNamed);
}

TEST(ModulePathTest, IsTheFileOfTheGivenModule) {
  char expected[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, expected, MAX_PATH);
  ASSERT_GT(length, 0u);
  ASSERT_LT(length, MAX_PATH);
  WCHAR path[MAX_PATH];
  ASSERT_EQ(ReadModulePath(nullptr, path), S_OK);
  EXPECT_EQ(std::u16string(path), std::u16string(expected, expected + length));
}

#if PLATFORM_IS_WIN32
TEST(ModulePathTest, AnUnknownModuleFailsWithTheLoadersError) {
  WCHAR path[MAX_PATH];
  // An address where no module is mapped.
  EXPECT_EQ(ReadModulePath(reinterpret_cast<HMODULE>(0x7F3A0000), path), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
}
#else
// A module path of MAX_PATH - 1 characters, the longest that fits with its terminator.
std::string LongestPathThatFits() { return "C:\\" + std::string(MAX_PATH - 1 - 3 - 3, 'p') + ".ax"; }

TEST(ModulePathTest, ReadsTheLongestPathThatFits) {
  const std::string longest = LongestPathThatFits();
  ASSERT_EQ(longest.size(), MAX_PATH - 1u);
  hosted::SetModuleFileName(longest);
  WCHAR path[MAX_PATH];
  EXPECT_EQ(ReadModulePath(GetModuleHandleA(nullptr), path), S_OK);
  EXPECT_EQ(std::u16string(path), std::u16string(longest.begin(), longest.end()));
  hosted::SetModuleFileName("C:\\Program Files\\Velmora\\velmora_lpcm.ax");
}

// A path that does not fit MAX_PATH characters is a failure; registering it cut short would point
// COM at another file.
TEST(ModulePathTest, FailsRatherThanTruncating) {
  const std::string longest = LongestPathThatFits();
  struct Case {
    const char* label;
    std::string fileName;
    HRESULT expected;
  };
  const Case cases[] = {
      {"one character too long", longest + "x", HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
      {"far too long", std::string(4 * MAX_PATH, 'p'), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
      {"unknown module", "", HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hosted::SetModuleFileName(c.fileName);
    WCHAR path[MAX_PATH];
    EXPECT_EQ(ReadModulePath(GetModuleHandleA(nullptr), path), c.expected);
  }
  hosted::SetModuleFileName("C:\\Program Files\\Velmora\\velmora_lpcm.ax");
}

// The first failing registry call ends the row with its error as a result code; what was written
// before stays, and the next row is not touched.
TEST_F(ServerKeysTest, AFailingRegistryCallEndsTheWalkAndKeepsWhatWasWritten) {
  using hosted::RegistryCall;
  struct Case {
    const char* label;
    RegistryCall call;
    uint64_t failAt;
    DWORD error;
    std::string filterTree;
  };
  const Case cases[] = {
      {"creating the class key", RegistryCall::CreateKey, 1, ERROR_ACCESS_DENIED, ""},
      {"setting the name", RegistryCall::SetValue, 1, ERROR_KEY_DELETED, kFilterClassKey},
      {"creating the server key", RegistryCall::CreateKey, 2, ERROR_INVALID_HANDLE, kFilterNamed},
      {"setting the path", RegistryCall::SetValue, 2, ERROR_INVALID_PARAMETER, kFilterServerKey},
      {"setting the threading model", RegistryCall::SetValueEx, 1, ERROR_FILE_NOT_FOUND, kFilterWithPath},
      {"creating the second row's class key", RegistryCall::CreateKey, 3, ERROR_ACCESS_DENIED, kFilterComplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hosted::FailRegistryCall(c.call, c.failAt, c.error);
    EXPECT_EQ(UpdateServerKeys(kRows, kModulePath, TRUE), HRESULT_FROM_WIN32(c.error));
    hosted::FailRegistryCall(c.call, 0, 0);
    EXPECT_EQ(hosted::OpenRegistryKeyCount(), 0u);
    EXPECT_EQ(Tree(kFilterKey), c.filterTree);
    EXPECT_EQ(Tree(kPageKey), "");
    RemoveAll();
  }
}

// Removing keys that stay is a failure, never a success: the first row that keeps its key ends the
// walk with the registry's error, and the rows after it are not touched.
TEST_F(ServerKeysTest, AKeyThatStaysFailsTheRemoval) {
  using hosted::RegistryCall;
  struct Case {
    const char* label;
    RegistryCall call;
    uint64_t failAt;
  };
  const Case cases[] = {
      {"opening the class key", RegistryCall::OpenKey, 1},
      {"opening the server key", RegistryCall::OpenKey, 2},
      {"listing the class key's subkeys", RegistryCall::EnumKey, 1},
      {"deleting the server key", RegistryCall::DeleteKey, 1},
      {"deleting the class key", RegistryCall::DeleteKey, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(UpdateServerKeys(kRows, kModulePath, TRUE), S_OK);
    hosted::FailRegistryCall(c.call, c.failAt, ERROR_ACCESS_DENIED);
    EXPECT_EQ(UpdateServerKeys(kRows, kModulePath, FALSE), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    hosted::FailRegistryCall(c.call, 0, 0);
    EXPECT_NE(Tree(kFilterKey), "");
    EXPECT_EQ(Tree(kPageKey), kPageComplete);
    EXPECT_EQ(hosted::OpenRegistryKeyCount(), 0u);
    EXPECT_EQ(UpdateServerKeys(kRows, kModulePath, FALSE), S_OK);
    EXPECT_EQ(Tree(kFilterKey) + Tree(kPageKey), "");
  }
}

// A subkey that cannot be removed is stepped over: the walk ends, removes every other subkey and
// keeps only the stubborn one with its parents, and says that the tree stayed.
TEST_F(ServerKeysTest, DeleteKeyTreeEndsWhenASubkeyCannotBeRemoved) {
  const std::string longName(MAX_PATH + 40, 'L');  // longer than any name buffer of the walk
  const std::string classKey = "[" + kFilterKey + "]\n";
  const std::string b = "[" + kFilterKey + "\\B]\n";
  const std::string bInner = "[" + kFilterKey + "\\B\\Inner]\n";
  struct Case {
    const char* label;
    std::string stubborn;
    hosted::KeyGuard guard;
    std::string remaining;  // the tree reader cannot list the long name, so it shows only its parent
    bool innerStays;
  };
  const Case cases[] = {
      {"it cannot be deleted", "B", hosted::KeyGuard::NoDelete, classKey + b, false},
      {"it cannot be opened", "B", hosted::KeyGuard::NoAccess, classKey + b + bInner, true},
      {"its listed name does not open it", "B", hosted::KeyGuard::Unnamable, classKey + b + bInner, true},
      {"its name does not fit the buffer", longName, hosted::KeyGuard::None, classKey, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string& sub : {std::string("A\\Inner"), c.stubborn + "\\Inner", std::string("C\\Inner"),
                                   std::string("D")}) {
      ASSERT_EQ(WriteRegistryString(HKEY_CLASSES_ROOT, kFilterKey + "\\" + sub), ERROR_SUCCESS);
    }
    const std::string stubbornPath = kFilterKey + "\\" + c.stubborn;
    ASSERT_TRUE(hosted::GuardRegistryKey(HKEY_CLASSES_ROOT, stubbornPath, c.guard));

    // The class key cannot go while a subkey stays.
    EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, kFilterKey.c_str()), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(hosted::GuardRegistryKey(HKEY_CLASSES_ROOT, stubbornPath, hosted::KeyGuard::None));
    EXPECT_EQ(Tree(kFilterKey), c.remaining);
    EXPECT_EQ(RegistryTree(HKEY_CLASSES_ROOT, stubbornPath + "\\Inner") != "", c.innerStays);
    EXPECT_EQ(hosted::OpenRegistryKeyCount(), 0u);
    // Clean up the long key by hand: DeleteKeyTree cannot name it.
    DeleteKeyTree(HKEY_CLASSES_ROOT, (stubbornPath + "\\Inner").c_str());
    DeleteKeyTree(HKEY_CLASSES_ROOT, stubbornPath.c_str());
    EXPECT_EQ(RemoveServerKey(kFilterTestClass), S_OK);
    EXPECT_EQ(Tree(kFilterKey), "");
  }
}
#endif

}  // namespace
