/*
 * Checks the shell helpers: where the data, media and skin folders are, and the data folder's
 * access mode. It also covers UTF-8 and code page 936 conversion and byte-counted truncation, list
 * files with CRLF lines, file-extension edits, packed versions, file MD5 and the folder chooser.
 * Folder tests point XDG_CONFIG_HOME at a fresh temporary folder and set it back at the end. Tests
 * that must survive a failed write fork a child and limit its file size.
 */
#include "ShellFunctions.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "testsupport/Sandbox.h"
#include "tools/Tools.h"
#include "win32/Folders.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

std::wstring W(const std::string& utf8) { return win32::FromUtf8(utf8); }
// The text's bytes in code page 936; used to measure the truncated text in bytes.
std::string Gbk(const std::wstring& text) { return win32::ToCodePage(936, text); }

}  // namespace

TEST(ShellFolders, DataMediaAndSkinFolders) {
  // Saved so the variable can be set back after this test and the next tests see the usual
  // folders.
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  const std::string fresh = testsupport::MakeTempDir("config").string();
  setenv("XDG_CONFIG_HOME", fresh.c_str(), 1);
  EXPECT_EQ(GetAppDataFolder(), W(fresh) + L"/CVtembra");
  EXPECT_FALSE(fs::exists(win32::ToUtf8(GetAppDataFolder())));  // none of them creates it
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(GetDocumentsFolder(), W(std::getenv("XDG_DOCUMENTS_DIR")) + L"/CVtembra");
  EXPECT_EQ(GetSkinFolder(), W(testsupport::TestsDir().string()) + L"/skin");
}

// The folder holds the log, the settings and the song list: other users may not enter it,
// also when an earlier version made it open.
TEST(ShellFolders, TheDataFolderIsClosedToOtherUsers) {
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  // The parent folder "nested" does not exist yet, so MakeAppDataFolder must create it too.
  const fs::path fresh = testsupport::MakeTempDir("config") / "nested";
  setenv("XDG_CONFIG_HOME", fresh.c_str(), 1);
  const fs::path data = win32::ToUtf8(GetAppDataFolder());
  EXPECT_TRUE(MakeAppDataFolder());
  // Only the owner's read, write and enter bits may be set (mode 0700).
  EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
  // Opens the folder to group and others, as a folder left open would be; the second call below
  // must close it again.
  fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  EXPECT_TRUE(MakeAppDataFolder());
  EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

TEST(ShellText, ConversionsStopAtAnEmbeddedZero) {
  // A six-character string with a zero after the first character: only the bytes of that first
  // character come out.
  EXPECT_EQ(ToUtf8String(std::wstring(L"\u6B4C\0tail", 6)), "\xE6\xAD\x8C");
  std::wstring wide;
  // The invalid last byte becomes U+FFFD, and the valid bytes before it are kept.
  Utf8ToWide("a\xE6\xAD\x8C\xFF", wide);
  EXPECT_EQ(wide, L"a\u6B4C\uFFFD");
  std::string narrow = "old";
  // An empty input replaces the old output with an empty string rather than leaving it as it was.
  WideToUtf8(L"", narrow);
  EXPECT_EQ(narrow, "");
  EXPECT_EQ(WideToAnsi(L"\u4E2D1"),
            "\xD6\xD0"
            "1");
  // A null pointer gives an empty string.
  EXPECT_EQ(WideToAnsi(nullptr), "");
}

// From the cases: text over the limit keeps limit minus 2 bytes, then drops a split trailing
// character and adds "...". For example, limit 10 on "a" plus five 2-byte characters keeps 8
// bytes. Byte 8 starts a character, so 7 bytes remain; with "..." that is 10 bytes.
TEST(ShellText, TruncationCountsCodePageBytesAndNeverSplitsACharacter) {
  struct Case {
    std::wstring text;
    int limit;
    std::wstring expected;
  } cases[] = {
      {L"abcdefghijk", 10, L"abcdefgh..."},  // 11 bytes: 8 kept + "..."
      {L"abcdefghij", 10, L"abcdefghij"},    // exactly the limit: unchanged
      {L"\u4E2D\u6587\u4E2D\u6587\u4E2D\u6587", 10, L"\u4E2D\u6587\u4E2D\u6587..."},
      // Byte 8 is the first byte of a character: it goes, leaving limit bytes.
      {L"a\u4E2D\u6587\u4E2D\u6587\u4E2D", 10, L"a\u4E2D\u6587\u4E2D..."},
      // U+4E02 is 0x81 0x40 in code page 936: its trail byte has the high bit clear, so
      // counting high-bit bytes would drop the ASCII 'f' here ...
      {L"\u4E02abcdefghi", 10, L"\u4E02abcdef..."},
      // ... and would keep a dangling lead byte here.
      {L"\u4E02\u4E02\u4E02\u4E02\u4E02", 9, L"\u4E02\u4E02\u4E02..."},
  };
  for (const auto& c : cases) {
    std::wstring text = c.text;
    TruncateAnsiText(text, c.limit);
    EXPECT_EQ(text, c.expected) << win32::ToUtf8(c.text);
    // The result may pass the limit by one byte: 8 kept bytes plus "..." make 11 against 10.
    EXPECT_LE(Gbk(text).size(), static_cast<size_t>(c.limit) + 1);
  }
}

// The string is walked one whole character at a time. A final byte is removed only when it starts
// a character that has no second byte. In three 0x81 bytes, the first two form one character and
// only the third goes.
TEST(ShellText, DropDanglingLeadByteLooksAtWholeCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc", "abc"},
      {"ab\xD6", "ab"},
      {"\xD6\xD0", "\xD6\xD0"},
      {"\x81\x40", "\x81\x40"},
      {"\x81\x40\x81", "\x81\x40"},
      {"\x81\x81\x81", "\x81\x81"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    DropDanglingLeadByte(s);
    EXPECT_EQ(s, c.out);
  }
}

TEST(ShellListFiles, ReadAcceptsCrLfAndLfAndKeepsEmptyEntries) {
  const fs::path dir = testsupport::MakeTempDir("lists");
  std::list<std::wstring> lines{L"keep"};
  // A missing file returns false and leaves the list as it was.
  EXPECT_FALSE(ReadTextLines(W((dir / "missing.txt").string()), lines));
  EXPECT_EQ(lines, std::list<std::wstring>{L"keep"});

  testsupport::WriteFile(dir / "empty.txt", "");
  // An empty file succeeds and clears the list.
  EXPECT_TRUE(ReadTextLines(W((dir / "empty.txt").string()), lines));
  EXPECT_TRUE(lines.empty());

  // Both CRLF and LF end a line, a blank line is kept as an empty entry, and a last line with no
  // line end is still read.
  testsupport::WriteFile(dir / "list.txt", "\xB8\xE8\r\n\r\nlf only\nlast");
  EXPECT_TRUE(ReadTextLines(W((dir / "list.txt").string()), lines));
  EXPECT_EQ(lines, (std::list<std::wstring>{L"\u6B4C", L"", L"lf only", L"last"}));
}

TEST(ShellListFiles, WriteReplacesTheFileInCodePage936WithCrLf) {
  const fs::path dir = testsupport::MakeTempDir("lists");
  const std::wstring file = W((dir / "search_history.txt").string());
  // Every line, the last included, is written with CRLF.
  WriteTextLines(file, {L"\u6B4C\u66F2", L"", L"abc"});
  EXPECT_EQ(testsupport::ReadFile(dir / "search_history.txt"), "\xB8\xE8\xC7\xFA\r\n\r\nabc\r\n");
  std::list<std::wstring> back;
  ASSERT_TRUE(ReadTextLines(file, back));
  EXPECT_EQ(back, (std::list<std::wstring>{L"\u6B4C\u66F2", L"", L"abc"}));
  // What code page 936 cannot hold survives the round trip.
  const std::wstring korean = L"/music/\uD55C\uAD6D \U0001F3A4.mp3";
  WriteTextLines(file, {korean, L"\u6B4C"});
  ASSERT_TRUE(ReadTextLines(file, back));
  EXPECT_EQ(back, (std::list<std::wstring>{korean, L"\u6B4C"}));
  const std::string bytes = testsupport::ReadFile(dir / "search_history.txt");
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "\r\n\xB8\xE8\r\n");  // 936 text stays 936
  // An empty list leaves an empty file, not no file.
  WriteTextLines(file, {});
  EXPECT_EQ(testsupport::ReadFile(dir / "search_history.txt"), "");
  // A missing parent folder fails, and the write does not create it.
  EXPECT_FALSE(WriteTextLines(W((dir / "no/such/folder.txt").string()), {L"x"}));
  EXPECT_FALSE(fs::exists(dir / "no"));
}

// A save that cannot finish (the disk full, here a file size limit) keeps the old list whole.
TEST(ShellListFiles, FailedWriteKeepsTheOldList) {
  const fs::path dir = testsupport::MakeTempDir("lists");
  const std::wstring file = W((dir / "media_list.txt").string());
  WriteTextLines(file, {L"/music/a.mp3", L"/music/b.mp3"});
  const std::string before = testsupport::ReadFile(dir / "media_list.txt");
  // 2000 long lines are far more than the 4096-byte file size limit set in the child.
  const std::list<std::wstring> longer(2000, L"/music/一首 很长的 歌名 for one song.mp3");
  const fs::path log = dir / "log.txt";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process.
    signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail instead of ending the process
    OpenLog(win32::FromPath(log).c_str(), "t", false);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = WriteTextLines(file, longer);
    CloseLog();
    // The exit code is 0 only when the write reported failure, so the parent can tell a failure
    // that was reported as success.
    _exit(saved ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as saved";
  EXPECT_NE(testsupport::ReadFile(log).find("list file not saved"), std::string::npos);
  // The log is removed so the folder count below sees only the list file.
  fs::remove(log);
  EXPECT_EQ(testsupport::ReadFile(dir / "media_list.txt"), before);
  // Exactly one entry must remain: the list itself, with no temporary file left next to it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
            1);  // no leftovers
}

TEST(ShellFileNames, Extensions) {
  struct Case {
    std::wstring path, removed;
  } cases[] = {
      {L"/music/a.b/song", L"/music/a"},  // a dot in a folder counts when the name has none
      {L"song", L"song"},
      {L"/music/a.b.mp3", L"/music/a.b"},
      {L"x.zwl", L"x"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveFileExtension(c.path), c.removed);
  EXPECT_EQ(ReplaceFileExtension(L"x.zwl", L"lrc"), L"x.lrc");
  // With no extension, the new one is added after a dot.
  EXPECT_EQ(ReplaceFileExtension(L"noext", L"lrc"), L"noext.lrc");
}

TEST(ShellVersions, PackedProgramAndOsVersions) {
  EXPECT_EQ(GetPackedVersion(), 0x02051007u);  // this test program is stamped 2.5.1.7
  utsname u{};
  uname(&u);
  unsigned major = 0, minor = 0;
  std::sscanf(u.release, "%u.%u", &major, &minor);
  // The kernel release's major number goes in the high byte and its minor number in the low byte,
  // each masked to 8 bits. A release such as "6.1.0" gives 0x0601.
  EXPECT_EQ(GetOsVersion(), static_cast<WORD>(((major & 0xFF) << 8) | (minor & 0xFF)));
}

TEST(ShellFileNames, FileMd5) {
  const fs::path dir = testsupport::MakeTempDir("md5");
  testsupport::WriteFile(dir / "abc", "abc");
  testsupport::WriteFile(dir / "empty", "");
  EXPECT_EQ(GetFileMd5(W((dir / "abc").string())), "900150983cd24fb0d6963f7d28e17f72");
  // An empty file gives an empty string, the same answer as a missing file.
  EXPECT_EQ(GetFileMd5(W((dir / "empty").string())), "");
  EXPECT_EQ(GetFileMd5(W((dir / "missing").string())), "");
}

TEST(ShellFolders, BrowseForFolderIsCancelledWithoutAChooser) {
  // With no display and no chooser installed, the call returns an empty path, as if cancelled.
  unsetenv("DISPLAY");  // the off-screen host: nobody to ask
  EXPECT_EQ(BrowseForFolder(nullptr, L"\u9009\u62E9\u6587\u4EF6\u5939"), L"");
  std::wstring title;
  // The installed chooser is given the title, and whatever it returns becomes the result.
  win32::SetFolderChooser([&](HWND, const std::wstring& t) -> std::optional<std::wstring> {
    title = t;
    return L"/home/user/\u5F55\u97F3";
  });
  EXPECT_EQ(BrowseForFolder(nullptr, L"\u9009\u62E9"), L"/home/user/\u5F55\u97F3");
  EXPECT_EQ(title, L"\u9009\u62E9");
  // Removed so that later tests again run with no chooser installed.
  win32::SetFolderChooser(nullptr);
}
