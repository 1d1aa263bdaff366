#include "SkinZipManager.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "duilib/UIZipEntry.h"
#include "testsupport/Sandbox.h"
#include "win32/File.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlockBytes = 4096;

// Runs hold() in another process, which keeps what it opened until check() has run here.
bool InChild(const std::function<bool()>& hold, const std::function<void()>& check) {
  int ready[2], done[2];
  if (pipe(ready) != 0 || pipe(done) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    close(done[1]);
    const char ok = hold() ? 1 : 0;
    if (write(ready[1], &ok, 1) != 1) _exit(1);
    char c;
    if (read(done[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  close(ready[1]);
  close(done[0]);
  char ok = 0;
  const bool held = read(ready[0], &ok, 1) == 1 && ok == 1;
  if (held) check();
  close(done[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  close(ready[0]);
  return held;
}

struct Entry {
  std::string name;  // ending with "/" for a folder
  std::string data;
};

// Entries are stored uncompressed, so a test can damage one's bytes in place.
void MakeZip(const fs::path& path, const std::vector<Entry>& entries) {
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(z, nullptr);
  for (const auto& e : entries) {
    zip_fileinfo info{};
    info.dosDate =
        (44u << 25) | (3u << 21) | (15u << 16) | (10u << 11) | (30u << 5);  // 2024-03-15 10:30
    ASSERT_EQ(zipOpenNewFileInZip(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0),
              ZIP_OK);
    if (!e.data.empty())
      zipWriteInFileInZip(z, e.data.data(), static_cast<unsigned>(e.data.size()));
    zipCloseFileInZip(z);
  }
  zipClose(z, nullptr);
}

class SkinZipTest : public ::testing::Test {
 protected:
  fs::path dir_ = testsupport::MakeTempDir("skin");
};

TEST_F(SkinZipTest, EntryTextsIgnoreTheByteOrderMarkAndLetterCase) {
  const fs::path zip = dir_ / "skin.zip";
  MakeZip(zip, {{"MainFrameWnd.xml", "\xEF\xBB\xBF<Window caption=\"伴奏\"/>"},
                {"plain.xml", "<Window caption=\"伴奏\"/>"}});
  CSkinZipManager reader(win32::FromPath(zip));
  const std::wstring expected = L"<Window caption=\"伴奏\"/>";
  EXPECT_EQ(reader.ReadEntryText(L"MainFrameWnd.xml"), expected);
  EXPECT_EQ(reader.ReadEntryText(L"mainframewnd.XML"), expected);
  EXPECT_EQ(reader.ReadEntryText(L"plain.xml"), expected);
  EXPECT_EQ(reader.ReadEntryText(L"absent.xml"), L"");
  CSkinZipManager missing(win32::FromPath(dir_ / "none.zip"));
  EXPECT_EQ(missing.ReadEntryText(L"plain.xml"), L"");
}

// An entry's header may claim any size: nothing is allocated for the claim, a claim that the
// bytes do not match fails the read, and an entry beyond the cap is refused.
TEST_F(SkinZipTest, EntrySizesAreReadNotBelieved) {
  const fs::path zip = dir_ / "skin.zip";
  MakeZip(zip, {{"a.xml", "<Window/>"}});
  std::string bytes = testsupport::ReadFile(zip);
  // Stored entry: the uncompressed size follows the CRC and the compressed size, in the local
  // header (offset 22) and in the central directory entry (offset 24).
  const std::size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  for (std::size_t at : {std::size_t{22}, central + 24}) bytes.replace(at, 4, "\xFF\xFF\xFF\xFF");
  testsupport::WriteFile(zip, bytes);
  CSkinZipManager lying(win32::FromPath(zip));
  EXPECT_EQ(lying.ReadEntryText(L"a.xml"), L"");

  zipFile z = zipOpen64((dir_ / "big.zip").c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(z, nullptr);
  const std::string huge(DuiLib::kMaxSkinEntryBytes + 1, ' ');
  zip_fileinfo info{};
  ASSERT_EQ(zipOpenNewFileInZip(z, "big.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_BEST_SPEED),
            ZIP_OK);
  zipWriteInFileInZip(z, huge.data(), static_cast<unsigned>(huge.size()));
  zipCloseFileInZip(z);
  ASSERT_EQ(zipOpenNewFileInZip(z, "small.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_BEST_SPEED),
            ZIP_OK);
  zipWriteInFileInZip(z, "<Window/>", 9);
  zipCloseFileInZip(z);
  zipClose(z, nullptr);
  CSkinZipManager big(win32::FromPath(dir_ / "big.zip"));
  EXPECT_EQ(big.ReadEntryText(L"big.xml"), L"");
  EXPECT_EQ(big.ReadEntryText(L"small.xml"), L"<Window/>");
}

TEST_F(SkinZipTest, InnerSkinStreamsAreReadOnceAndCachedByTheRequestedName) {
  // A folder name the ANSI code page cannot hold still opens (through UTF-8).
  const fs::path zip = dir_ / fs::path(u8"한글") / "skin.zip";
  fs::create_directories(zip.parent_path());
  MakeZip(zip, {{"innerskin/LyricBack.png", "\x89PNG-data"}});
  CSkinZipManager reader(win32::FromPath(zip));
  IStream* first = reader.GetInnerSkinStream(L"LyricBack.png");
  ASSERT_NE(first, nullptr);
  char buf[16] = {};
  ULONG n = 0;
  first->Read(buf, sizeof buf, &n);
  EXPECT_EQ(std::string(buf, n), "\x89PNG-data");
  fs::remove(zip);  // from now on only the cache can answer
  EXPECT_EQ(reader.GetInnerSkinStream(L"LyricBack.png"), first);
  EXPECT_EQ(reader.GetInnerSkinStream(L"lyricback.png"),
            nullptr);  // another name: a new read, which fails
  MakeZip(zip, {{"innerskin/LyricBack.png", "\x89PNG-data"}});
  IStream* other = reader.GetInnerSkinStream(L"lyricback.png");  // a failure was not cached
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, first);
}

TEST_F(SkinZipTest, ExtractAllWritesEntriesWithTheirTimes) {
  const fs::path zip = dir_ / "CvtbVideoCodec.cvz";
  MakeZip(zip, {{"codec/", ""}, {"codec/x264.ax", "codec bytes"}, {"readme.txt", "hi"}});
  const fs::path target = dir_ / "data" / "CVtembra";  // parents are made
  CSkinZipManager reader(win32::FromPath(dir_ / "unused.zip"));
  ASSERT_EQ(reader.ExtractAll(win32::FromPath(zip), win32::FromPath(target)), 0);
  EXPECT_EQ(testsupport::ReadFile(target / "codec" / "x264.ax"), "codec bytes");
  EXPECT_EQ(testsupport::ReadFile(target / "readme.txt"), "hi");
  struct stat st {};
  ASSERT_EQ(stat((target / "readme.txt").c_str(), &st), 0);
  struct tm local {};
  localtime_r(&st.st_mtime, &local);  // the DOS time is local time
  EXPECT_EQ(local.tm_year + 1900, 2024);
  EXPECT_EQ(local.tm_hour, 10);
  EXPECT_EQ(local.tm_min, 30);
}

TEST_F(SkinZipTest, ExtractAllFailuresAreReportedByCode) {
  const fs::path target = dir_ / "out";
  CSkinZipManager reader(win32::FromPath(dir_ / "unused.zip"));
  // Not an archive, or no file at all.
  testsupport::WriteFile(dir_ / "bad.cvz", "not a zip at all");
  EXPECT_EQ(reader.ExtractAll(win32::FromPath(dir_ / "bad.cvz"), win32::FromPath(target)), 1);
  EXPECT_EQ(reader.ExtractAll(win32::FromPath(dir_ / "none.cvz"), win32::FromPath(target)), 1);

  // A file in a folder the package never creates cannot be written.
  MakeZip(dir_ / "nofolder.cvz", {{"sub/file.ax", "x"}});
  EXPECT_EQ(reader.ExtractAll(win32::FromPath(dir_ / "nofolder.cvz"), win32::FromPath(target)), 2);
  fs::create_directories(target / "sub");
  EXPECT_EQ(reader.ExtractAll(win32::FromPath(dir_ / "nofolder.cvz"), win32::FromPath(target)), 0);

  // A package with damaged bytes, a full disk or an installed file in use changes nothing:
  // every installed file keeps its bytes and nothing of the package is left beside them.
  fs::create_directories(target / "codec");
  testsupport::WriteFile(target / "codec" / "a.ax", "old a");
  testsupport::WriteFile(target / "codec" / "b.ax", "old b");
  const auto untouched = [&](const char* what) {
    EXPECT_EQ(testsupport::ReadFile(target / "codec" / "a.ax"), "old a") << what;
    EXPECT_EQ(testsupport::ReadFile(target / "codec" / "b.ax"), "old b") << what;
    EXPECT_FALSE(fs::exists(target / "codec" / "new.ax")) << what;
    EXPECT_FALSE(fs::exists(target / "extra")) << what;
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(target)) files += e.is_regular_file();
    EXPECT_EQ(files, 3u) << what << ": a temporary or new file was left";
  };
  const std::string big(3 * kBlockBytes, 'f');
  MakeZip(dir_ / "update.cvz",
          {{"codec/a.ax", "new a"}, {"codec/new.ax", "new"}, {"extra/", ""}, {"codec/b.ax", big}});

  // Another process holds b.ax: nothing is replaced, a.ax included.
  ASSERT_TRUE(InChild(
      [&] {
        HANDLE inUse = CreateFileW(win32::FromPath(target / "codec" / "b.ax").c_str(), GENERIC_READ,
                                   FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        return inUse != INVALID_HANDLE_VALUE;
      },
      [&] {
        EXPECT_EQ(reader.ExtractAll(win32::FromPath(dir_ / "update.cvz"), win32::FromPath(target)),
                  2);
      }));
  untouched("in use");

  // A disk that fills up while writing the last entry (a file size limit stands in for it).
  const pid_t child = fork();
  if (child == 0) {
    rlimit small{kBlockBytes, kBlockBytes};
    signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(99);
    _exit(reader.ExtractAll(win32::FromPath(dir_ / "update.cvz"), win32::FromPath(target)));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  untouched("disk full");

  // The same package whole goes in.
  MakeZip(dir_ / "small.cvz", {{"codec/a.ax", "new a"}, {"codec/b.ax", "new b"}});
  EXPECT_EQ(reader.ExtractAll(win32::FromPath(dir_ / "small.cvz"), win32::FromPath(target)), 0);
  EXPECT_EQ(testsupport::ReadFile(target / "codec" / "b.ax"), "new b");

  // Damaged entry bytes.
  MakeZip(dir_ / "damaged.cvz", {{"d.ax", "0123456789abcdef"}});
  std::string bytes = testsupport::ReadFile(dir_ / "damaged.cvz");
  bytes[bytes.find("0123456789")] = 'X';
  testsupport::WriteFile(dir_ / "damaged.cvz", bytes);
  EXPECT_EQ(reader.ExtractAll(win32::FromPath(dir_ / "damaged.cvz"), win32::FromPath(target)), 4);
}

TEST_F(SkinZipTest, EntriesThatWouldLeaveTheTargetRefuseTheWholePackage) {
  const fs::path target = dir_ / "data";
  CSkinZipManager reader(win32::FromPath(dir_ / "unused.zip"));
  for (const std::string evil : {"../escaped.so", "codec/../../escaped.so", "/tmp/escaped.so",
                                 "..\\escaped.so", "C:/escaped.so"}) {
    MakeZip(dir_ / "evil.cvz", {{"first.ax", "ok"}, {evil, "payload"}});
    EXPECT_EQ(reader.ExtractAll(win32::FromPath(dir_ / "evil.cvz"), win32::FromPath(target)), 1)
        << evil;
    EXPECT_FALSE(fs::exists(target / "first.ax")) << "nothing is written";
    EXPECT_FALSE(fs::exists(dir_ / "escaped.so"));
  }
  // A name longer than a path may hold is refused before anything is written (it used to be
  // read past its buffer); one of 259 bytes is fine.
  MakeZip(dir_ / "long.cvz", {{"first.ax", "ok"}, {std::string(300, 'd'), "payload"}});
  EXPECT_EQ(reader.ExtractAll(win32::FromPath(dir_ / "long.cvz"), win32::FromPath(target)), 1);
  EXPECT_FALSE(fs::exists(target / "first.ax"));
  const std::string longest = "folder1/" + std::string(251, 'e');
  MakeZip(dir_ / "longest.cvz", {{"folder1/", ""}, {longest, "fits"}});
  EXPECT_EQ(reader.ExtractAll(win32::FromPath(dir_ / "longest.cvz"), win32::FromPath(target)), 0);
  EXPECT_EQ(testsupport::ReadFile(target / longest), "fits");

  // Names that only look alike stay inside.
  MakeZip(dir_ / "fine.cvz", {{"..codec.ax", "a"}, {"dir..x/", ""}, {"dir..x/b", "b"}});
  EXPECT_EQ(reader.ExtractAll(win32::FromPath(dir_ / "fine.cvz"), win32::FromPath(target)), 0);
  EXPECT_TRUE(fs::exists(target / "..codec.ax"));
}

}  // namespace
