#include "utility/Utility.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <list>
#include <optional>
#include <regex>
#include <vector>

#include "testsupport/Sandbox.h"
#include "win32/Folders.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

TEST(UtilityFiles, FoldersOfTheUserAndTheProgram) {
  EXPECT_EQ(win32::ToUtf8(GetSpecialDir(26)), std::getenv("XDG_CONFIG_HOME"));
  EXPECT_EQ(win32::ToUtf8(GetSpecialDir(5)), std::getenv("XDG_DOCUMENTS_DIR"));
  // An id with no mapping gives empty text rather than failing.
  EXPECT_EQ(GetSpecialDir(99), L"");
  EXPECT_EQ(win32::ToUtf8(GetExeDir()), testsupport::TestsDir().string());
  // The temp folder is per user: TMPDIR, a fixed prefix, then the uid, with a trailing slash.
  EXPECT_EQ(win32::ToUtf8(GetTempDir()),
            std::string(std::getenv("TMPDIR")) + "/cvtb-tmp-" + std::to_string(getuid()) + "/");
}

TEST(UtilityFiles, CreateTestAndReadFiles) {
  const std::wstring root = win32::FromPath(testsupport::MakeTempDir("files"));
  // The non-ASCII folder name must survive the conversion to UTF-8 on the way to the file system.
  const std::wstring deep = root + L"/\u97F3\u4E50/a/b";
  EXPECT_FALSE(NSFileHelper::IsDirExist(deep));
  EXPECT_TRUE(CreateAllDirectory(deep));
  // Creating a tree that already exists succeeds; only a path under a regular file fails, as
  // checked below.
  EXPECT_TRUE(NSFileHelper::CreateAllDirectory(deep));  // already there
  EXPECT_TRUE(NSFileHelper::IsDirExist(deep));
  EXPECT_FALSE(NSFileHelper::IsFileExist(deep));

  const std::wstring file = deep + L"/x.bin";
  // The content holds a NUL, so the read check shows that File2Buffer goes by the size and not by
  // a terminator.
  testsupport::WriteFile(win32::ToUtf8(file), std::string("a\0b", 3));
  EXPECT_TRUE(NSFileHelper::IsFileExist(file));
  EXPECT_FALSE(NSFileHelper::IsDirExist(file));
  EXPECT_FALSE(CreateAllDirectory(file + L"/under-a-file"));

  BYTE* data = nullptr;
  DWORD size = 0;
  ASSERT_TRUE(NSFileHelper::File2Buffer(file, &data, &size));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("a\0b", 3));
  EXPECT_EQ(data[size], 0);  // terminated, for callers that read it as text
  delete[] data;
  // A missing file fails and leaves the out pointer null; a directory fails as well.
  EXPECT_FALSE(NSFileHelper::File2Buffer(root + L"/missing", &data, &size));
  EXPECT_EQ(data, nullptr);
  EXPECT_FALSE(NSFileHelper::File2Buffer(deep, &data, &size));

  EXPECT_GT(NSFileHelper::GetDiskFreeSpaceInByte(root), 0u);
  // A missing path reports zero free bytes rather than an error.
  EXPECT_EQ(NSFileHelper::GetDiskFreeSpaceInByte(root + L"/missing"), 0u);
}

TEST(UtilityText, NumbersUrlsDigestsAndTimes) {
  EXPECT_EQ(Number2String(-42), "-42");
  EXPECT_EQ(Number2StringW(30), L"30");
  EXPECT_EQ(CURLEncode::URLEncode(win32::ToUtf8(L"a b&c=d/\u4E2D~_.-")),
            "a%20b%26c%3Dd%2F%E4%B8%AD~_.-");
  EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  const std::string stamp = GetCurTime("%Y%m%d_%H%M%S");
  // The stamp changes every second, so only its shape is checked: 8 digits, an underscore, then 6
  // digits.
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{8}_\d{6})"))) << stamp;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(GetCurTime(L"%Y"), std::to_wstring(local.tm_year + 1900));
}

TEST(UtilityMachine, VersionsAndIdentifiers) {
  DWORD a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(GetModuleVersion(nullptr, &a, &b, &c, &d));
  EXPECT_EQ((std::vector<DWORD>{a, b, c, d}), (std::vector<DWORD>{1, 2, 3, 4}));
  // A file with no version data, such as the shell binary, is refused.
  EXPECT_FALSE(GetModuleVersion(L"/bin/sh", &a, &b, &c, &d));

  ASSERT_TRUE(GetOsVersionInfo(&a, &b));
  utsname u{};
  uname(&u);
  // Compares "a.b." against the same number of leading characters of the kernel release; for
  // example, a=6 and b=1 compare the first 4 characters.
  EXPECT_EQ(
      std::to_string(a) + "." + std::to_string(b) + ".",
      std::string(u.release).substr(0, std::to_string(a).size() + std::to_string(b).size() + 2));

  const std::string mac = SystemInfo::GetMac(0);
  // A host without an adapter may give empty text; otherwise the result is six upper-case hex
  // pairs joined by hyphens, and a repeat call must match it.
  EXPECT_TRUE(mac.empty() || std::regex_match(mac, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}")))
      << mac;
  EXPECT_EQ(SystemInfo::GetMac(0), mac);
  EXPECT_EQ(SystemInfo::GetMac(-1), "");
  const std::string mid = SystemInfo::GetMID();
  EXPECT_TRUE(std::regex_match(mid, std::regex("[0-9a-f]{32}"))) << mid;
  EXPECT_EQ(SystemInfo::GetMID(), mid);
}

TEST(UtilityFiles, LastNameSplitsAtEitherSeparator) {
  const struct {
    const wchar_t* path;
    const wchar_t* name;
  } cases[] = {
      {L"D:\\Music\\a.mp3", L"a.mp3"},
      {L"/home/u/\u6B4C.flac", L"\u6B4C.flac"},
      {L"D:\\mixed/dir\\b.wma", L"b.wma"},
      {L"plain.mp3", L"plain.mp3"},
      {L"D:\\folder\\", L""},
      {L"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(NSFileHelper::GetLastName(c.path), c.name) << c.path;
}

TEST(UtilityFiles, SubPathsSizesAndTheFolderChooser) {
  unsetenv("DISPLAY");  // the off-screen host: nobody to ask
  const fs::path root = testsupport::MakeTempDir("subpaths");
  fs::create_directories(root / "b" / "deep");
  testsupport::WriteFile(root / "a.mp3", "12345");
  testsupport::WriteFile(root / "b" / "c.wav", "");
  testsupport::WriteFile(root / "b" / "deep" / "d.ogg", "xy");
  // The link points at b, so the full walk below would list b's files twice if it followed links.
  fs::create_symlink(root / "b", root / "link");
  const std::wstring folder = win32::FromPath(root);

  std::list<std::wstring> all;
  ASSERT_TRUE(NSFileHelper::GetSubPaths(folder, all, 0, 0));
  EXPECT_EQ(all, (std::list<std::wstring>{folder + L"/a.mp3", folder + L"/b/c.wav",
                                          folder + L"/b/deep/d.ogg"}))
      << "every level, files only, links not followed";
  std::list<std::wstring> top;
  // With 1, 1 the listing stays at the top level and includes folder b as well as files; the link
  // appears in neither listing.
  ASSERT_TRUE(NSFileHelper::GetSubPaths(folder, top, 1, 1));
  EXPECT_EQ(top, (std::list<std::wstring>{folder + L"/a.mp3", folder + L"/b"}));
  std::list<std::wstring> none;
  // Given a file instead of a folder, the walk fails and adds nothing.
  EXPECT_FALSE(NSFileHelper::GetSubPaths(folder + L"/a.mp3", none));
  EXPECT_TRUE(none.empty());

  EXPECT_EQ(NSFileHelper::GetFileSize(folder + L"/a.mp3"), 5u);
  // A folder or a missing path reports size 0.
  EXPECT_EQ(NSFileHelper::GetFileSize(folder + L"/b"), 0u);
  EXPECT_EQ(NSFileHelper::GetFileSize(folder + L"/missing"), 0u);

  // With DISPLAY unset and no chooser hook installed, the dialog counts as cancelled and gives
  // empty text.
  EXPECT_EQ(NSFileHelper::BrowseForFolder(L"", 0x40, nullptr), L"") << "no chooser: cancelled";
  std::wstring askedTitle;
  // The hook receives the title and returns the chosen folder; it is cleared afterwards so later
  // tests see no chooser.
  win32::SetFolderChooser([&](HWND, const std::wstring& title) -> std::optional<std::wstring> {
    askedTitle = title;
    return folder;
  });
  EXPECT_EQ(NSFileHelper::BrowseForFolder(L"pick", 0x40, nullptr), folder);
  EXPECT_EQ(askedTitle, L"pick");
  win32::SetFolderChooser(nullptr);
}

TEST(UtilityFiles, FileVersionComesFromTheVersionNote) {
  int major = -1, minor = -1, build = -1, revision = -1;
  ASSERT_TRUE(
      NSFileHelper::GetFileVersion(GetExeDir() + L"/utility_tests", major, minor, build, revision));
  EXPECT_EQ((std::vector<int>{major, minor, build, revision}), (std::vector<int>{1, 2, 3, 4}));
  const fs::path plain = testsupport::MakeTempDir("version") / "plain";
  testsupport::WriteFile(plain, "no note here");
  EXPECT_FALSE(NSFileHelper::GetFileVersion(win32::FromPath(plain), major, minor, build, revision));
  // On failure the outputs are reset to 0 rather than left at -1.
  EXPECT_EQ(major, 0);
}
