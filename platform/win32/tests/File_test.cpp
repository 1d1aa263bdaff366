/*
 * Exercises the file calls of the win32 layer on real temporary folders: sharing modes that guard
 * a file in use, the errors for missing files and folders, copying, deleting, attributes, and the
 * temporaries a copy works through. Each test makes its own folder with MakeTempDir and converts
 * paths with FromPath. Inside a DiskFull scope writes fail as a full disk, and the tests then
 * check the older file is unchanged and no temporary stays. IsTemporaryName, RemoveLeftTemporaries
 * and TemporaryCopy decide which leftover names a sweep takes and which it keeps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/DiskFull.h"
#include "testsupport/Sandbox.h"
#include "win32/Error.h"
#include "win32/File.h"
#include "win32/FileReplace.h"
#include "win32/Path.h"
#include "win32/Time.h"

namespace {

// user shares reading only, so a writer asking for no sharing fails with ERROR_SHARING_VIOLATION,
// and its CREATE_ALWAYS must not empty the file.
TEST(FileTest, AFileInUseIsNeitherReplacedNorEmptied) {
  const auto path = testsupport::MakeTempDir("file") / "codec.ax";
  testsupport::WriteFile(path, "loaded");
  HANDLE user = CreateFileW(win32::FromPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(user, INVALID_HANDLE_VALUE);
  HANDLE writer = CreateFileW(win32::FromPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(testsupport::ReadFile(path), "loaded");
  // Other shared readers are welcome.
  HANDLE reader =
      CreateFileW(win32::FromPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  CloseHandle(user);

  // Once user and reader are closed the same open succeeds, reporting ERROR_ALREADY_EXISTS because
  // the file was there, yet still truncates it, so the file ends as exactly "new".
  writer = CreateFileW(win32::FromPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                       nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(writer, "new", 3, &n, nullptr));
  // 1600000000 Unix seconds, set as all three times, must come back unchanged from the last write
  // time.
  const FILETIME when = win32::UnixSecondsToFileTime(1600000000);
  ASSERT_TRUE(SetFileTime(writer, &when, &when, &when));
  FILETIME got{};
  ASSERT_TRUE(GetFileTime(writer, nullptr, nullptr, &got));
  EXPECT_EQ(win32::FileTimeToUnixSeconds(got), 1600000000);
  CloseHandle(writer);
  EXPECT_EQ(testsupport::ReadFile(path), "new");
}

TEST(FileTest, OpenAndFolderErrorsSayWhy) {
  const auto dir = testsupport::MakeTempDir("file");
  EXPECT_EQ(CreateFileW(win32::FromPath(dir / "none").c_str(), GENERIC_READ, 0, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing parent folder is told apart from a missing file: ERROR_PATH_NOT_FOUND rather than
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(CreateFileW(win32::FromPath(dir / "a" / "b").c_str(), GENERIC_WRITE, 0, nullptr,
                        CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(
      CreateDirectoryW(win32::FromPath(dir / "a" / "b").c_str(), nullptr));  // one level only
  EXPECT_TRUE(CreateDirectoryW(win32::FromPath(dir / "a").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(win32::FromPath(dir / "a").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A folder cannot be opened for writing as a file.
  EXPECT_EQ(CreateFileW(win32::FromPath(dir / "a").c_str(), GENERIC_WRITE, 0, nullptr,
                        CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

}  // namespace

namespace {

TEST(FileTest, CopyDeleteAndAttributes) {
  namespace fs = std::filesystem;
  const fs::path dir = testsupport::MakeTempDir("copy");
  testsupport::WriteFile(dir / "a.bin", "new bytes");
  testsupport::WriteFile(dir / "old.exe", "old bytes");
  const auto w = [&dir](const char* name) { return win32::FromPath(dir / name); };

  // A plain file reports FILE_ATTRIBUTE_NORMAL alone, a folder FILE_ATTRIBUTE_DIRECTORY, a missing
  // path INVALID_FILE_ATTRIBUTES.
  EXPECT_EQ(GetFileAttributesW(w("a.bin").c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(win32::FromPath(dir).c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(w("none").c_str()), INVALID_FILE_ATTRIBUTES);

  // With the fail-if-exists flag an existing target gives ERROR_FILE_EXISTS, and a missing source
  // ERROR_FILE_NOT_FOUND; neither failure touches old.exe.
  EXPECT_FALSE(CopyFileW(w("a.bin").c_str(), w("old.exe").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(CopyFileW(w("none").c_str(), w("old.exe").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(testsupport::ReadFile(dir / "old.exe"), "old bytes");

  ASSERT_TRUE(CopyFileW(w("a.bin").c_str(), w("old.exe").c_str(), FALSE));
  EXPECT_EQ(testsupport::ReadFile(dir / "old.exe"), "new bytes");
  // A program name makes the copy runnable by its owner only; other names keep their mode.
  EXPECT_EQ(fs::status(dir / "old.exe").permissions(), fs::perms::owner_all);
  ASSERT_TRUE(CopyFileW(w("a.bin").c_str(), w("b.bin").c_str(), TRUE));
  EXPECT_EQ(fs::status(dir / "b.bin").permissions(), fs::status(dir / "a.bin").permissions());
  {
    // No room for the copy: said as a full disk, and the file it was to replace stays.
    testsupport::DiskFull full;
    EXPECT_FALSE(CopyFileW(w("old.exe").c_str(), w("b.bin").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "b.bin"), "new bytes");
  // No temporary copies are left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);

  EXPECT_TRUE(DeleteFileW(w("b.bin").c_str()));
  EXPECT_FALSE(fs::exists(dir / "b.bin"));
  // A second delete reports ERROR_FILE_NOT_FOUND, and DeleteFileW refuses a folder and leaves it.
  EXPECT_FALSE(DeleteFileW(w("b.bin").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFileW(win32::FromPath(dir).c_str()));
  EXPECT_TRUE(fs::exists(dir));
}

// A copy ended part of the way (as a run killed mid-copy ends) leaves its temporary beside the
// target; a sweep of the folder takes that and nothing the singer named, however like it.
TEST(FileTest, ASweepTakesTheTemporaryOfACopyEndedMidwayAndNothingElse) {
  namespace fs = std::filesystem;
  // The source sits one folder up, so every entry in dir comes from the kept names or the copy.
  const fs::path dir = testsupport::MakeTempDir("copy ended") / "下载 的 歌";
  fs::create_directories(dir);
  const fs::path source = dir.parent_path() / "整首 歌.bin";
  testsupport::WriteFile(source, std::string(64 * 1024, 's'));
  // Names close to a temporary of "my mix.mp3", without the leading dot, without the target name
  // or with other text after it; each must survive the sweep.
  const std::vector<std::string> kept = {
      ".my mix.mp3.cvtbcopyrights", ".my mix.mp3.backup", ".my mix.mp3.cvtb~rig-ts",
      "my mix.mp3.cvtb~rights",     ".cvtb~rights",
  };
  for (const auto& name : kept) testsupport::WriteFile(dir / name, "the singer's own");
  // EndedMidWrite must report that the copy stopped before finishing, so a part-written temporary
  // is left; the copy's own result is not checked.
  ASSERT_TRUE(testsupport::EndedMidWrite([&] {
    CopyFileW(win32::FromPath(source).c_str(), win32::FromPath(dir / "my mix.mp3").c_str(), FALSE);
  }));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) left.push_back(name);
  }
  // Exactly one unkept name remains, so the target itself was never written, and that name must
  // count as a temporary of "my mix.mp3".
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(win32::IsTemporaryName(left[0], "my mix.mp3")) << left[0];

  // The sweep returns the names it removed, which must be just that leftover, leaving only the
  // kept names.
  EXPECT_EQ(win32::RemoveLeftTemporaries(dir.string()), left);
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(kept.size()));
}

// A working copy is whole, named as a temporary and held while it lives, so no sweep takes it;
// it goes with it. One that cannot be made says why and leaves nothing.
TEST(FileTest, ATemporaryCopyIsHeldWhileItLivesAndGoesWithIt) {
  namespace fs = std::filesystem;
  const fs::path dir = testsupport::MakeTempDir("working copy");
  const fs::path player = dir / "播放器 列表.db";
  testsupport::WriteFile(player, "the player's lists");
  const std::wstring target = win32::FromPath(dir / "playlist.db");
  fs::path made;
  {
    // The copy is made in target's folder under a temporary name of "playlist.db", and a sweep
    // while it lives takes nothing; leaving the scope removes the file.
    const win32::TemporaryCopy copy(win32::FromPath(player), target);
    ASSERT_FALSE(copy.Path().empty());
    made = win32::ToPath(copy.Path());
    EXPECT_EQ(made.parent_path(), dir);
    EXPECT_TRUE(win32::IsTemporaryName(made.filename().string(), "playlist.db")) << made;
    EXPECT_EQ(testsupport::ReadFile(made), "the player's lists");
    EXPECT_TRUE(win32::RemoveLeftTemporaries(dir.string()).empty());
    EXPECT_TRUE(fs::exists(made));
  }
  EXPECT_FALSE(fs::exists(made));
  // RLIM_INFINITY marks a case with no disk limit; with zero room the copy must fail as a full
  // disk, and every failure leaves Path() empty.
  const struct {
    const char* what;
    fs::path source;
    rlim_t room;
    DWORD error;
  } failures[] = {
      {"no such file", dir / "none.db", RLIM_INFINITY, ERROR_FILE_NOT_FOUND},
      {"a full disk", player, 0, ERROR_DISK_FULL},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.what);
    std::optional<testsupport::DiskFull> full;
    if (f.room != RLIM_INFINITY) full.emplace(f.room);
    SetLastError(0);
    const win32::TemporaryCopy copy(win32::FromPath(f.source), target);
    EXPECT_TRUE(copy.Path().empty());
    EXPECT_EQ(GetLastError(), f.error);
  }
  // Only the player's file remains: the living copy went with its scope and the failed ones left
  // nothing.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
