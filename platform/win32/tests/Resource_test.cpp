/*
 * Tests that FindResourceW finds a resource by numeric id and type name, ignoring the case of the
 * type, both in the program itself and in a loaded library. The tests also check the failure cases
 * and what the bytes read back hold.
 */
#include "win32/Resource.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/Sandbox.h"
#include "win32/Error.h"
#include "win32/Module.h"
#include "win32/Path.h"

namespace {

// Reads size and data from the found resource; a null lock yields an empty string.
std::string Bytes(HMODULE module, HRSRC found) {
  const DWORD size = SizeofResource(module, found);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  return bytes != nullptr ? std::string(bytes, size) : std::string();
}

TEST(Resource, FoundByModuleIdAndTypeWithoutRegardToCase) {
  HRSRC own = FindResourceW(nullptr, MAKEINTRESOURCEW(130), L"ZIP");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(Bytes(nullptr, own), "bytes of the program");
  // A null module and the program's own handle lead to the same resource handle.
  EXPECT_EQ(FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(130), L"zip"), own);

  HMODULE library =
      LoadLibraryW((win32::FromPath(testsupport::TestsDir()) + L"/CvtbTestMod.dll").c_str());
  ASSERT_NE(library, nullptr);
  HRSRC theirs = FindResourceW(library, MAKEINTRESOURCEW(130), L"zip");
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(Bytes(library, theirs), "bytes of the library");
  FreeLibrary(library);

  // A wrong id or a wrong type each fail with ERROR_RESOURCE_NAME_NOT_FOUND.
  for (auto [id, type] : {std::pair{131, L"zip"}, std::pair{130, L"png"}}) {
    SetLastError(0);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(id), type), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  // Null handles give zero and null instead of failing in some other way.
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
}

}  // namespace
