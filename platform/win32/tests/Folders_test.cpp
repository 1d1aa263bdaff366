#include "win32/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testsupport/Sandbox.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

std::string Special(int csidl, BOOL create = FALSE) {
  wchar_t buf[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, buf, csidl, create)) return "<fail>";
  return win32::ToUtf8(buf);
}

}  // namespace

TEST(Folders, AppDataAndDocumentsFollowXdg) {
  EXPECT_EQ(Special(CSIDL_APPDATA), std::getenv("XDG_CONFIG_HOME"));
  EXPECT_EQ(Special(CSIDL_PERSONAL), std::getenv("XDG_DOCUMENTS_DIR"));
  EXPECT_EQ(Special(0x1C), "<fail>");  // only the two folders the program asks for

  const std::string home = std::getenv("HOME");
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(Special(CSIDL_PERSONAL), home + "/Documents");
  testsupport::WriteFile(fs::path(std::getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs",
                         "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(Special(CSIDL_PERSONAL), home + "/Docs");
  EXPECT_FALSE(fs::exists(home + "/Docs"));
  EXPECT_EQ(Special(CSIDL_PERSONAL, TRUE), home + "/Docs");
  EXPECT_TRUE(fs::is_directory(home + "/Docs"));

  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(Special(CSIDL_APPDATA), home + "/.config");
}

TEST(Folders, ItemListsCarryThePath) {
  LPITEMIDLIST list = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list), S_OK);
  char narrow[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListA(list, narrow));
  EXPECT_EQ(std::string(narrow), std::getenv("XDG_CONFIG_HOME"));
  CoTaskMemFree(list);
}

TEST(Folders, ChooserAnswersCancelledWithoutADisplayHost) {
  wchar_t name[MAX_PATH] = L"";
  BROWSEINFOW info{};
  info.lpszTitle = L"\u9009\u62E9";
  info.pszDisplayName = name;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX;
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);

  std::wstring seenTitle;
  win32::SetFolderChooser([&](HWND, const std::wstring& title) -> std::optional<std::wstring> {
    seenTitle = title;
    return L"/music/\u6B4C";
  });
  LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
  ASSERT_NE(chosen, nullptr);
  wchar_t path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListW(chosen, path));
  EXPECT_EQ(std::wstring(path), L"/music/\u6B4C");
  EXPECT_EQ(std::wstring(name), L"\u6B4C");
  EXPECT_EQ(seenTitle, info.lpszTitle);
  ILFree(chosen);
  win32::SetFolderChooser(nullptr);
}
