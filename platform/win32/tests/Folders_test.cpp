/*
 * Tests the shell-folder and temp-path layer against a Unix environment. Special folders come from
 * XDG variables, user-dirs.dirs and HOME, and item lists carry the same path. The folder chooser
 * answers null unless a chooser callback is installed. Runtime and temp folders must be private to
 * the user. EnvGuard saves a variable when it is built and restores or unsets it when the test
 * ends, so tests may change the environment freely. The tests expect the sandbox to have set HOME,
 * TMPDIR and the XDG variables, because getenv results go straight into std::string.
 */
#include "win32/Folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
 public:
  // Records whether the variable existed, so the destructor can tell an absent variable from an
  // empty one.
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    if (v) value_ = v;
    had_ = v != nullptr;
  }
  ~EnvGuard() {
    if (had_)
      setenv(name_, value_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the tests pass string literals.
  const char* name_;
  std::string value_;
  bool had_ = false;
};

// Converts the wide result to UTF-8, or returns "<fail>" when the call reports failure, so a
// failure never equals a real path.
std::string Special(int csidl, BOOL create = FALSE) {
  wchar_t buf[MAX_PATH];
  if (!SHGetSpecialFolderPathW(nullptr, buf, csidl, create)) return "<fail>";
  return win32::ToUtf8(buf);
}

}  // namespace

TEST(Folders, AppDataAndDocumentsFollowXdg) {
  EnvGuard config("XDG_CONFIG_HOME"), docs("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(Special(CSIDL_APPDATA), std::getenv("XDG_CONFIG_HOME"));
  EXPECT_EQ(Special(CSIDL_PERSONAL), std::getenv("XDG_DOCUMENTS_DIR"));
  EXPECT_EQ(Special(0x1C), "<fail>");  // only the two folders the program asks for

  const std::string home = std::getenv("HOME");
  unsetenv("XDG_DOCUMENTS_DIR");
  // With XDG_DOCUMENTS_DIR unset and no user-dirs.dirs entry yet, documents fall back to HOME plus
  // /Documents.
  EXPECT_EQ(Special(CSIDL_PERSONAL), home + "/Documents");
  // user-dirs.dirs in the config folder is read next and its $HOME is expanded, so with HOME=/h
  // the folder becomes /h/Docs.
  testsupport::WriteFile(fs::path(std::getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs",
                         "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(Special(CSIDL_PERSONAL), home + "/Docs");
  // Resolving the path does not create the folder; the create flag TRUE on the next call does.
  EXPECT_FALSE(fs::exists(home + "/Docs"));
  EXPECT_EQ(Special(CSIDL_PERSONAL, TRUE), home + "/Docs");
  EXPECT_TRUE(fs::is_directory(home + "/Docs"));

  unsetenv("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME unset, app data falls back to HOME/.config.
  EXPECT_EQ(Special(CSIDL_APPDATA), home + "/.config");
}

TEST(Folders, ItemListsCarryThePath) {
  LPITEMIDLIST list = nullptr;
  // The item list is allocated for the caller and released with CoTaskMemFree below.
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list), S_OK);
  char narrow[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListA(list, narrow));
  // The narrow form is the ANSI code page's.
  EXPECT_EQ(win32::FromCodePage(CP_ACP, narrow), win32::FromUtf8(std::getenv("XDG_CONFIG_HOME")));
  CoTaskMemFree(list);
}

TEST(Folders, ChooserAnswersCancelledWithoutADisplayHost) {
  unsetenv("DISPLAY");  // the off-screen host: nobody to ask
  wchar_t name[MAX_PATH] = L"";
  BROWSEINFOW info{};
  info.lpszTitle = L"\u9009\u62E9";
  info.pszDisplayName = name;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX;
  // With no display and no chooser installed, the dialog returns null as if cancelled.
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
  // pszDisplayName receives only the last component of the chosen path.
  EXPECT_EQ(std::wstring(name), L"\u6B4C");
  EXPECT_EQ(seenTitle, info.lpszTitle);
  ILFree(chosen);
  // Clears the chooser so later tests see the no-host behaviour again.
  win32::SetFolderChooser(nullptr);
}

TEST(Folders, RuntimeFolderIsPrivate) {
  EnvGuard guard("XDG_RUNTIME_DIR");
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(win32::RuntimeFolder(), runtime + "/cvtb");
  // A runtime folder others may enter is not used, nor changed.
  chmod(runtime.c_str(), 0755);
  const std::string fallback =
      std::string(std::getenv("TMPDIR")) + "/cvtb-" + std::to_string(getuid());
  EXPECT_EQ(win32::RuntimeFolder(), fallback);
  struct stat st;
  ASSERT_EQ(stat(runtime.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(win32::RuntimeFolder(), fallback);
  // Makes the runtime directory private again for later tests.
  chmod(runtime.c_str(), 0700);
}

namespace {

TEST(PathIsDirectoryTest, OnlyExistingFoldersAndLinksToThemCount) {
  const fs::path dir = testsupport::MakeTempDir("isdir");
  fs::create_directories(dir / "folder with \"quotes\" & blanks");
  testsupport::WriteFile(dir / "file.txt", "x");
  fs::create_directory_symlink(dir / "folder with \"quotes\" & blanks", dir / "link");
  fs::create_symlink(dir / "file.txt", dir / "filelink");
  struct Case {
    fs::path path;
    BOOL folder;
  } cases[] = {
      {dir / "folder with \"quotes\" & blanks", TRUE},
      {dir / "link", TRUE},
      {dir / "file.txt", FALSE},
      {dir / "filelink", FALSE},
      {dir / "missing", FALSE},
  };
  // Symlinks are judged by their target: the directory link counts, and the file link and the
  // missing path do not.
  for (const Case& c : cases)
    EXPECT_EQ(PathIsDirectoryW(win32::FromPath(c.path).c_str()), c.folder) << c.path;
  EXPECT_FALSE(PathIsDirectoryW(L""));
  EXPECT_FALSE(PathIsDirectoryW(nullptr));
}

}  // namespace

TEST(Folders, TempPathIsTheUsersOwnFolder) {
  const std::string folder =
      std::string(std::getenv("TMPDIR")) + "/cvtb-tmp-" + std::to_string(getuid());
  const std::size_t length = win32::FromUtf8(folder).size();
  wchar_t small[4];
  // Given a buffer too small, the call returns the size needed, including separator and zero. For
  // a 20-character folder that is 22; with room it returns 21, the copied length without the zero.
  const DWORD needed = GetTempPathW(4, small);
  EXPECT_EQ(needed, length + 2) << "the size with the separator and the zero";
  wchar_t buf[MAX_PATH];
  ASSERT_EQ(GetTempPathW(MAX_PATH, buf), length + 1);
  EXPECT_EQ(win32::ToUtf8(buf), folder + "/");
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Opened up by someone, it is closed again before use.
  chmod(folder.c_str(), 0777);
  EXPECT_GT(GetTempPathW(MAX_PATH, buf), 0u);
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link planted under that name is never followed.
  const fs::path elsewhere = testsupport::MakeTempDir("elsewhere");
  fs::remove_all(folder);
  fs::create_directory_symlink(elsewhere, folder);
  // With a symlink at the folder's name, the call fails with 0.
  EXPECT_EQ(GetTempPathW(MAX_PATH, buf), 0u);
  fs::remove(folder);
}
