// The answers of the registry functions that registration relies on, in both builds: natively
// they hold the hosted registry to what Windows does, under Wine they show the same answers from
// the real registry. Everything happens below a test-only key of HKEY_CURRENT_USER.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "module/registry_key.h"
#include "module/server_registration.h"
#include "platform/registry.h"
#include "tests/support/registry_tree.h"
#if !PLATFORM_IS_WIN32
#include "platform/hosted/hosted_platform.h"
#endif

namespace {

// A fixture builds a small key tree before each test and keeps a handle open at each of its three
// levels. The tests call the registry functions through those handles, or through keys they create
// below the base, and compare result codes, returned sizes or the text of the resulting tree. One
// test runs a table of calls in order over a single shared tree, so a case sees what earlier cases
// did. The other two follow default values and the spelling of names from writing to reading.
constexpr const char* kBase = "Software\\Velmora Registry Functions Test";

// Base
//   Child            "Name" = "Data"
//     Grandchild
class RegistryFunctionsTest : public testing::Test {
 protected:
  void SetUp() override {
#if !PLATFORM_IS_WIN32
    hosted::ClearRegistry();
#endif
    // The real registry outlives the program, so keys left by an interrupted run must go before
    // the tree is built.
    DeleteKeyTree(HKEY_CURRENT_USER, kBase);
    ASSERT_EQ(base.Create(HKEY_CURRENT_USER, kBase), ERROR_SUCCESS);
    ASSERT_EQ(child.Create(base.get(), "Child"), ERROR_SUCCESS);
    ASSERT_EQ(grandchild.Create(child.get(), "Grandchild"), ERROR_SUCCESS);
    // Size 5 is the four letters of "Data" and the terminator; the short buffer case depends on
    // it.
    ASSERT_EQ(RegSetValueExA(child.get(), "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("Data"), 5), ERROR_SUCCESS);
  }
  void TearDown() override {
    // The handles are closed before the tree is deleted and before the open keys are counted, as
    // any still held would make the count nonzero.
    grandchild.reset();
    child.reset();
    base.reset();
    DeleteKeyTree(HKEY_CURRENT_USER, kBase);
#if !PLATFORM_IS_WIN32
    EXPECT_EQ(hosted::OpenRegistryKeyCount(), 0u);
    hosted::ClearRegistry();
#endif
  }

  RegistryKey base;
  RegistryKey child;
  RegistryKey grandchild;
};

TEST_F(RegistryFunctionsTest, AnswerWithTheErrorCodesOfWindows) {
  struct Case {
    const char* label;
    std::function<LONG()> call;
    LONG expected;
  };
  // The cases share these locals by reference. The two lengths are both input and output, so a
  // case sets its own just before the call.
  char name[MAX_PATH];
  DWORD length = 0;
  BYTE data[MAX_PATH];
  DWORD size = 0;
  RegistryKey scratch;
  // Order matters: the cases that need Child to have a subkey come before the one that deletes
  // Grandchild.
  const Case cases[] = {
      {"opening a missing key", [&] { return scratch.Open(base.get(), "Missing", KEY_READ); }, ERROR_FILE_NOT_FOUND},
      {"opening in another case",
       [&] { return scratch.Open(base.get(), "CHILD\\grandCHILD", KEY_READ); }, ERROR_SUCCESS},
      {"deleting a key with subkeys", [&] { return RegDeleteKeyA(base.get(), "Child"); }, ERROR_ACCESS_DENIED},
      {"deleting a missing key", [&] { return RegDeleteKeyA(base.get(), "Missing"); }, ERROR_FILE_NOT_FOUND},
      {"enumerating past the last subkey",
       [&] {
         length = MAX_PATH;
         // Child has one subkey, at index 0, so index 1 is the first past the end.
         return RegEnumKeyExA(child.get(), 1, name, &length, nullptr, nullptr, nullptr, nullptr);
       },
       ERROR_NO_MORE_ITEMS},
      {"enumerating into a short buffer",
       [&] {
         // "Grandchild" needs 11 characters with its terminator, so 5 are too few.
         length = 5;
         return RegEnumKeyExA(child.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr);
       },
       ERROR_MORE_DATA},
      {"querying a missing value",
       [&] {
         size = MAX_PATH;
         return RegQueryValueExA(child.get(), "Missing", nullptr, nullptr, data, &size);
       },
       ERROR_FILE_NOT_FOUND},
      {"querying into a short buffer",
       [&] {
         // Two bytes cannot hold the five stored. The lower-case "name" must still find "Name", or
         // the answer would be ERROR_FILE_NOT_FOUND.
         size = 2;
         return RegQueryValueExA(child.get(), "name", nullptr, nullptr, data, &size);
       },
       ERROR_MORE_DATA},
      {"setting a value through a read-only handle",
       [&] {
         const LONG opened = scratch.Open(base.get(), "Child", KEY_READ);
         if (opened != ERROR_SUCCESS) return opened;
         return RegSetValueExA(scratch.get(), "Other", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
       },
       ERROR_ACCESS_DENIED},
      {"setting a value on a deleted key",
       [&] {
         // The fixture's handle to Grandchild is still open when the key is deleted, and the write
         // then goes through that handle.
         const LONG deleted = RegDeleteKeyA(child.get(), "Grandchild");
         if (deleted != ERROR_SUCCESS) return deleted;
         return RegSetValueExA(grandchild.get(), "Other", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
       },
       ERROR_KEY_DELETED},
      {"a default value other than REG_SZ", [&] { return RegSetValueA(child.get(), nullptr, REG_BINARY, "x", 2); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.call(), c.expected);
    // Closes what the case opened, so the next one starts with an empty scratch key.
    scratch.reset();
  }
}

TEST_F(RegistryFunctionsTest, DefaultValuesAreStringsStoredWithTheirTerminator) {
  // The size passed to RegSetValueA is ignored: the string and its terminator are stored.
  ASSERT_EQ(RegSetValueA(base.get(), "Sub\\Deeper", REG_SZ, "Both", 1), ERROR_SUCCESS);
  RegistryKey deeper;
  ASSERT_EQ(deeper.Open(base.get(), "Sub\\Deeper", KEY_READ), ERROR_SUCCESS);
  DWORD type = REG_NONE;
  BYTE data[MAX_PATH] = {};
  DWORD size = sizeof data;
  ASSERT_EQ(RegQueryValueExA(deeper.get(), nullptr, nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Four letters and the terminator, although the call passed 1.
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(reinterpret_cast<const char*>(data), "Both");

  char text[MAX_PATH] = "unchanged";
  // Holds the buffer's capacity going in and the stored size coming out, so it has to be set again
  // before the second read.
  LONG textSize = sizeof text;
  ASSERT_EQ(RegQueryValueA(base.get(), "Sub\\Deeper", text, &textSize), ERROR_SUCCESS);
  EXPECT_EQ(textSize, 5);
  EXPECT_STREQ(text, "Both");
  // A key whose default was never set reads as "".
  textSize = sizeof text;
  // "Sub" exists only because writing to "Sub\Deeper" created it on the way. The size of 1 is the
  // terminator alone.
  ASSERT_EQ(RegQueryValueA(base.get(), "Sub", text, &textSize), ERROR_SUCCESS);
  EXPECT_EQ(textSize, 1);
  EXPECT_STREQ(text, "");
}

TEST_F(RegistryFunctionsTest, NamesKeepTheCaseTheyWereCreatedWith) {
  RegistryKey created;
  ASSERT_EQ(created.Create(base.get(), "MiXed Case"), ERROR_SUCCESS);
  RegistryKey again;
  // Differs only in case, so this opens the key just created instead of adding a second one.
  ASSERT_EQ(again.Create(base.get(), "mixed CASE"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(again.get(), "VALUE", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), ERROR_SUCCESS);
  // Replaces the data of "VALUE" through the other handle: the first spelling stays and the data
  // becomes "2".
  ASSERT_EQ(RegSetValueExA(created.get(), "value", 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2), ERROR_SUCCESS);
  // The top line shows the path as the caller spelled it; the listing from the base below shows
  // the stored spelling, "MiXed Case".
  EXPECT_EQ(fakes::RegistryTree(base.get(), "MIXED case"), "[MIXED case]\n\"VALUE\"=\"2\"\n");
  EXPECT_EQ(fakes::RegistryTree(HKEY_CURRENT_USER, kBase),
            std::string("[") + kBase + "]\n[" + kBase + "\\Child]\n\"Name\"=\"Data\"\n[" + kBase +
                "\\Child\\Grandchild]\n[" + kBase + "\\MiXed Case]\n\"VALUE\"=\"2\"\n");
}

}  // namespace
