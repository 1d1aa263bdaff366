/*
 * Tests the desktop folder's path parsing and SHOpenFolderAndSelectItems. The fixture builds a
 * temporary tree with a.jpg in the folder and b.jpg in a sub-folder. It replaces the file
 * manager's bus call with a recorder that answers managerAnswers, and the shell opener with one
 * that records targets, so each test reads shown and opened to see which route was taken. TearDown
 * restores both, and Parse returns a list the caller frees with ILFree.
 */
#include "com/ShellFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/Sandbox.h"
#include "win32/Error.h"
#include "win32/Folders.h"
#include "win32/Path.h"
#include "win32/Process.h"
#include "win32/Strings.h"

namespace {

namespace fs = std::filesystem;

class ShellFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = testsupport::MakeTempDir("shell");
    testsupport::WriteFile(folder / "a.jpg", "x");
    testsupport::WriteFile(folder / "sub" / "b.jpg", "x");
    ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    // Each call records the URI list it was given; its answer decides whether the folder-opener
    // fallback runs.
    com::SetFileManagerForTest([this](const std::vector<std::string>& uris) {
      shown.push_back(uris);
      return managerAnswers;
    });
    win32::SetShellOpener([this](const std::string& target) {
      opened.push_back(target);
      return true;
    });
  }
  // Empty hooks restore the real bus call and opener for later tests.
  void TearDown() override {
    com::SetFileManagerForTest(nullptr);
    win32::SetShellOpener(nullptr);
  }
  LPITEMIDLIST Parse(const fs::path& path, HRESULT* result = nullptr) {
    std::wstring name = win32::FromPath(path);
    LPITEMIDLIST pidl = nullptr;
    const HRESULT hr =
        desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &pidl, nullptr);
    if (result != nullptr) *result = hr;
    return pidl;
  }

  fs::path folder;
  IShellFolder* desktop = nullptr;
  std::vector<std::vector<std::string>> shown;
  std::vector<std::string> opened;
  bool managerAnswers = true;
};

TEST_F(ShellFolderTest, OnlyExistingAbsolutePathsParse) {
  HRESULT hr = S_OK;
  EXPECT_EQ(Parse(folder / "missing.jpg", &hr), nullptr);
  EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // A relative path is not parsed even though the same file exists under the folder.
  EXPECT_EQ(Parse("relative/a.jpg", &hr), nullptr);
  LPITEMIDLIST item = Parse(folder / "a.jpg", &hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_NE(item, nullptr);
  ILFree(item);
}

// The desktop's item lists are the shell's own: its path reader takes them, its ILFree frees
// them.
TEST_F(ShellFolderTest, AParsedItemReadsBackAsItsPath) {
  // Spaces and non-ASCII characters must survive the round trip through the item list.
  const fs::path photo = folder / win32::ToPath(L"合唱 照片 1.jpg");
  testsupport::WriteFile(photo, "x");
  LPITEMIDLIST item = Parse(photo);
  ASSERT_NE(item, nullptr);
  wchar_t path[MAX_PATH] = L"";
  EXPECT_TRUE(SHGetPathFromIDListW(item, path));
  EXPECT_EQ(std::wstring(path), win32::FromPath(photo));
  ILFree(item);
}

TEST_F(ShellFolderTest, SelectsTheFoldersOwnEntriesElseOpensTheFolderAlone) {
  LPITEMIDLIST dir = Parse(folder), own = Parse(folder / "a.jpg"),
               deeper = Parse(folder / "sub" / "b.jpg");
  PCUITEMID_CHILD both[] = {own, deeper};
  // Only a.jpg lies directly in the folder; b.jpg is in sub, so the manager is handed one URI.
  EXPECT_EQ(SHOpenFolderAndSelectItems(dir, 2, both, 0), S_OK);
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].size(), 1u);
  EXPECT_EQ(testsupport::PathOfFileUri(shown[0][0]), folder / "a.jpg");
  EXPECT_TRUE(opened.empty());

  // Nothing of the folder's own to select, or no file manager on the bus: the folder opens.
  PCUITEMID_CHILD elsewhere[] = {deeper};
  // With only the deeper item, nothing of the folder's own remains, so the opener gets the folder.
  EXPECT_EQ(SHOpenFolderAndSelectItems(dir, 1, elsewhere, 0), S_OK);
  managerAnswers = false;
  // The manager refusing sends the call to the opener, giving the second entry in opened.
  EXPECT_EQ(SHOpenFolderAndSelectItems(dir, 2, both, 0), S_OK);
  EXPECT_EQ(opened, (std::vector<std::string>{folder.string(), folder.string()}));
  // A null folder is rejected before either route is tried.
  EXPECT_EQ(SHOpenFolderAndSelectItems(nullptr, 1, both, 0), E_INVALIDARG);
  for (LPITEMIDLIST pidl : {dir, own, deeper}) ILFree(pidl);
}

}  // namespace
