#include "win32/FileReplace.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/DiskFull.h"
#include "testsupport/Sandbox.h"
#include "win32/Error.h"
#include "win32/Ini.h"
#include "win32/Path.h"
#include "win32/Registry.h"

namespace fs = std::filesystem;

namespace {
std::atomic<int> g_flushes{0};
}  // namespace

// Counts the flushes the library under test asks for (it finds this definition first).
extern "C" int fsync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  ++g_flushes;
  return real(fd);
}

namespace {

size_t EntriesIn(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

}  // namespace

TEST(FileReplace, ReplacesWholeKeepingTheModeAndMakesNewFilesPrivate) {
  const fs::path dir = testsupport::MakeTempDir("replace");
  const fs::path fresh = dir / "fresh.txt";
  ASSERT_TRUE(win32::ReplaceFileAtomically(fresh.string(), "one"));
  EXPECT_EQ(testsupport::ReadFile(fresh), "one");
  EXPECT_EQ(ModeOf(fresh), 0600u);

  const fs::path shared = dir / "shared.txt";
  testsupport::WriteFile(shared, "old text that is longer");
  chmod(shared.c_str(), 0640);
  ASSERT_TRUE(win32::ReplaceFileAtomically(shared.string(), ""));
  EXPECT_EQ(testsupport::ReadFile(shared), "");
  EXPECT_EQ(ModeOf(shared), 0640u);
  EXPECT_EQ(EntriesIn(dir), 2u);  // no temporary file left behind
}

// Lists and settings reach the disk before they replace the old file; a session's own files
// are not flushed. Whole either way.
TEST(FileReplace, OnlyFilesThatOutliveTheSessionAreFlushed) {
  const fs::path dir = testsupport::MakeTempDir("replace lasting 歌单");
  const struct {
    win32::Lasting lasting;
    bool flushed;
  } cases[] = {{win32::Lasting::kOnDisk, true}, {win32::Lasting::kThisSession, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flushed ? "on disk" : "this session");
    const fs::path file = dir / (c.flushed ? "列表 一.txt" : "窗口 一.win");
    testsupport::WriteFile(file, "the old text, longer than the new");
    const int before = g_flushes;
    ASSERT_TRUE(win32::ReplaceFileAtomically(file.string(), "新的 text\n", c.lasting));
    EXPECT_EQ(g_flushes > before, c.flushed);
    EXPECT_EQ(testsupport::ReadFile(file), "新的 text\n");
  }
  EXPECT_EQ(EntriesIn(dir), 2u);
}

TEST(FileReplace, AMissingFolderIsReported) {
  SetLastError(0);
  EXPECT_FALSE(win32::ReplaceFileAtomically("/no/such/folder/x.txt", "x"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Every writer that goes through the replace keeps the old file whole on a full disk.
TEST(FileReplace, AFailedWriteLeavesTheOldFileWhole) {
  const fs::path dir = testsupport::MakeTempDir("full");
  const fs::path plain = dir / "plain.txt", ini = dir / "option.ini";
  const std::string old(4096, 'o');
  testsupport::WriteFile(plain, old);
  testsupport::WriteFile(ini, "[s]\r\nk=old\r\n");
  const std::string big(64 * 1024, 'n');
  {
    testsupport::DiskFull full(1024);
    SetLastError(0);
    EXPECT_FALSE(win32::ReplaceFileAtomically(plain.string(), big));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    const std::wstring value(4096, L'v');
    EXPECT_FALSE(
        WritePrivateProfileStringW(L"s", L"k", value.c_str(), win32::FromPath(ini).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  }
  EXPECT_EQ(testsupport::ReadFile(plain), old);
  EXPECT_EQ(testsupport::ReadFile(ini), "[s]\r\nk=old\r\n");
  EXPECT_EQ(EntriesIn(dir), 2u);
}

TEST(FileReplace, TheRegistryFileStaysWholeOnAFullDisk) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Full", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(key, L"Kept", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_SUCCESS);
  const fs::path hive = win32::RegistryFolder() + "/HKEY_CURRENT_USER.reg";
  const std::string before = testsupport::ReadFile(hive);
  {
    testsupport::DiskFull full(before.size());
    const std::vector<BYTE> blob(8192, 0x5A);
    EXPECT_NE(
        RegSetValueExW(key, L"Big", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())),
        ERROR_SUCCESS);
  }
  EXPECT_EQ(testsupport::ReadFile(hive), before);
  RegCloseKey(key);
}

// Readers see one writer's whole text at any moment, never a mix or a part.
TEST(FileReplace, ConcurrentWritersLeaveOneWholeFile) {
  const fs::path dir = testsupport::MakeTempDir("race");
  const fs::path target = dir / "list.txt";
  ASSERT_TRUE(win32::ReplaceFileAtomically(target.string(), std::string(20000, 'a')));
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0}, torn{0};
  std::thread reader([&] {
    while (!stop) {
      const std::string text = testsupport::ReadFile(target);
      if (text.size() != 20000 || text.find_first_not_of(text[0]) != std::string::npos) ++torn;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      const std::string text(20000, static_cast<char>('b' + t));
      for (int i = 0; i < 50; ++i)
        if (!win32::ReplaceFileAtomically(target.string(), text)) ++failures;
    });
  for (auto& w : writers) w.join();
  stop = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(EntriesIn(dir), 1u);
}

// A writer killed in the middle of a write leaves its temporary beside the target; the next
// write of the same target removes it, and leaves alone what belongs to other targets or to a
// writer still at work, and every name that is not a temporary's, however like one it looks.
TEST(FileReplace, TheNextWriteRemovesWhatAKilledWriterLeftAndNothingElse) {
  const fs::path dir = testsupport::MakeTempDir("killed");
  const fs::path list = dir / "歌单 列表.txt";
  const std::string big(8 << 20, 'k');
  // The singer's own files beside the list, and another target's temporary.
  const std::vector<std::string> kept = {
      ".歌单 列表.txt.backup",      ".歌单 列表.txt.orig~1",     ".歌单 列表.txt.Zz09aB",
      ".歌单 列表.txt.cvtb~Zz-9aB", ".歌单 列表.txt.cvtb~Zz09a", ".歌单 列表.txt.cvtb~Zz09aBc",
      "歌单 列表.txt.cvtb~Zz09aB",  ".other.txt.cvtb~abcdef",    ".歌单 列表.txt.cvtbcopyrights",
  };
  auto temporaries = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".歌单 列表.txt.cvtb~", 0) == 0 &&
          std::find(kept.begin(), kept.end(), name) == kept.end())
        found.push_back(e.path());
    }
    return found;
  };
  // Kill a writer that rewrites the list for ever until one kill lands inside a write.
  for (int attempt = 0; attempt < 20 && temporaries().empty(); ++attempt) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) win32::ReplaceFileAtomically(list.string(), big);
    }
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (temporaries().empty() && std::chrono::steady_clock::now() < bound)
      std::this_thread::yield();
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  ASSERT_FALSE(temporaries().empty()) << "no kill landed inside a write";
  // And a temporary a live writer holds.
  for (const auto& name : kept) testsupport::WriteFile(dir / name, "the singer's own");
  const fs::path held = dir / ".歌单 列表.txt.cvtb~Zz09aB";
  testsupport::WriteFile(held, "held");
  const int fd = open(held.c_str(), O_RDONLY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);

  ASSERT_TRUE(win32::ReplaceFileAtomically(list.string(), "新的"));
  EXPECT_EQ(testsupport::ReadFile(list), "新的");
  EXPECT_EQ(temporaries(), std::vector<fs::path>{held});
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  close(fd);
}

// A settings file kept elsewhere through a link stays a link: the write replaces the file it
// leads to, in that file's folder, with its mode, and leaves no temporary in either folder.
TEST(FileReplace, ALinkToAFileStaysALinkAndItsFileIsReplaced) {
  const fs::path data = testsupport::MakeTempDir("linked data");
  const fs::path elsewhere = testsupport::MakeTempDir("我的 设置");
  const fs::path kept = elsewhere / "option.ini";
  const struct {
    const char* what;
    fs::path link;  // what the link holds
    std::function<bool(const fs::path&)> write;
  } cases[] = {
      {"plain write, link by full path", kept,
       [](const fs::path& at) {
         return win32::ReplaceFileAtomically(at.string(), "[s]\r\nk=new\r\n");
       }},
      {"settings write, relative link", fs::relative(kept, data),
       [](const fs::path& at) {
         return WritePrivateProfileStringW(L"s", L"k", L"new", win32::FromPath(at).c_str()) != 0;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(kept, "[s]\r\nk=old\r\n");
    chmod(kept.c_str(), 0640);
    const fs::path option = data / "option.ini";
    fs::remove(option);
    fs::create_symlink(c.link, option);
    ASSERT_TRUE(c.write(option));
    EXPECT_TRUE(fs::is_symlink(option));
    EXPECT_EQ(fs::read_symlink(option), c.link);
    EXPECT_EQ(testsupport::ReadFile(kept), "[s]\r\nk=new\r\n");
    EXPECT_EQ(ModeOf(kept), 0640u);
    EXPECT_EQ(EntriesIn(data), 1u);
    EXPECT_EQ(EntriesIn(elsewhere), 1u);
  }
}
