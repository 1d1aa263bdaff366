#include "win32/Ini.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/Fifo.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "win32/Error.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

class Ini : public testing::Test {
 protected:
  void SetUp() override { path_ = win32::FromPath(testsupport::MakeTempDir("ini") / "option.ini"); }
  void Write(const std::string& bytes) { testsupport::WriteFile(win32::ToPath(path_), bytes); }
  std::string Bytes() { return testsupport::ReadFile(win32::ToPath(path_)); }
  std::wstring Get(const wchar_t* section, const wchar_t* key, const wchar_t* def = L"<def>",
                   DWORD size = 200, DWORD* count = nullptr) {
    std::vector<wchar_t> buf(size + 1, L'#');
    const DWORD n = GetPrivateProfileStringW(section, key, def, buf.data(), size, path_.c_str());
    if (count) *count = n;
    return std::wstring(buf.data(), n);
  }
  const wchar_t* file() const { return path_.c_str(); }
  std::wstring path_;
};

const char kSample[] =
    "[Normal]\r\n"
    "Name = \"  quoted  \"\r\n"
    "Empty=\r\n"
    "Spaces =   padded value   \r\n"
    "Number= 42\r\n"
    "Hex=0x1F\r\n"
    "Neg=-3\r\n"
    "Text=abc\n"  // a lone LF ends a line too
    "; Comment=1\r\n"
    "\r\n"
    "[info]\r\n"
    "LastExitTime=1700000000\r\n";

// A UTF-16LE file: its mark, then the text.
std::string Utf16File(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t u : text) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return bytes;
}

// Runs the call on a thread of its own, so that a call that waits or reads without end fails
// the test instead of hanging it. Null when it has not returned within the limit.
template <class Call>
std::optional<std::invoke_result_t<Call>> Bounded(Call call) {
  using Result = std::invoke_result_t<Call>;
  auto done = std::make_shared<std::promise<Result>>();
  std::future<Result> result = done->get_future();
  std::thread([call, done] { done->set_value(call()); }).detach();
  if (result.wait_for(testsupport::kEventLimit) != std::future_status::ready) return std::nullopt;
  return result.get();
}

constexpr size_t kBound = 1 << 20;  // the largest settings file

// A settings file of exactly `size` bytes: a section, then a comment line as long as it takes.
std::string SettingsOfSize(size_t size) {
  std::string bytes = "[s]\r\nk=v\r\n;";
  bytes.append(size - bytes.size(), 'x');
  return bytes;
}

// What may be at a settings file's path besides a settings file.
struct Odd {
  const char* what;
  std::function<void(const fs::path&)> make;
  std::function<bool(const fs::path&)> is;  // the thing itself, wherever it is now
};

const Odd kOdd[] = {
    {"a FIFO", [](const fs::path& at) { ASSERT_TRUE(testsupport::MakeFifo(at)); },
     [](const fs::path& at) { return fs::is_fifo(fs::symlink_status(at)); }},
    {"a link to a device", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
     [](const fs::path& at) {
       std::error_code ec;
       return fs::is_symlink(fs::symlink_status(at)) && fs::read_symlink(at, ec) == "/dev/zero";
     }},
    {"a folder",
     [](const fs::path& at) {
       fs::create_directory(at);
       testsupport::WriteFile(at / "inside", "kept");
     },
     [](const fs::path& at) { return testsupport::ReadFile(at / "inside") == "kept"; }},
    {"a file one byte past the bound",
     [](const fs::path& at) { testsupport::WriteFile(at, SettingsOfSize(kBound + 1)); },
     [](const fs::path& at) {
       return fs::is_regular_file(fs::symlink_status(at)) &&
              testsupport::ReadFile(at) == SettingsOfSize(kBound + 1);
     }},
};

}  // namespace

TEST_F(Ini, ReadsWithWindowsRules) {
  Write(kSample);
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* def;
    std::wstring expected;
  } cases[] = {
      {L"normal", L"NAME", L"d", L"  quoted  "},  // names ignore case; one quote pair goes
      {L"Normal", L"Empty", L"d", L""},           // an empty value is not absent
      {L"Normal", L"Missing", L"def  ", L"def"},  // the default loses trailing blanks
      {L"Normal", L"Missing", nullptr, L""},
      {L"Nowhere", L"Name", L"d", L"d"},
      {L"Normal", L" Spaces ", L"d", L"padded value"},
      {L"Normal", L"Text", L"d", L"abc"},
      {L"Normal", L"; Comment", L"d", L"d"},  // comment lines are not keys
      {L"INFO", L"lastexittime", L"", L"1700000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << win32::ToUtf8(c.section) << "/" << win32::ToUtf8(c.key));
    EXPECT_EQ(Get(c.section, c.key, c.def), c.expected);
  }
  DWORD n = 0;
  EXPECT_EQ(Get(L"Normal", L"Spaces", L"", 4, &n), L"pad");  // cut to size - 1
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(Get(L"Normal", L"Missing", L"longdefault", 5), L"long");
  EXPECT_EQ(Get(L"Normal", L"Name", L"", 0, &n), L"");
  EXPECT_EQ(n, 0u);
}

TEST_F(Ini, ReadsIntegers) {
  Write(kSample);
  struct Case {
    const wchar_t* key;
    INT def;
    UINT expected;
  } cases[] = {{L"Number", 1, 42}, {L"Hex", 1, 31},  {L"Neg", 1, static_cast<UINT>(-3)},
               {L"Text", 1, 0},    {L"Empty", 5, 5}, {L"Missing", -1, static_cast<UINT>(-1)}};
  for (const auto& c : cases)
    EXPECT_EQ(GetPrivateProfileIntW(L"Normal", c.key, c.def, file()), c.expected)
        << win32::ToUtf8(c.key);
  EXPECT_EQ(GetPrivateProfileIntW(L"Normal", L"Number", 8, L"/no/such/file.ini"), 8u);
}

TEST_F(Ini, ListsSectionAndKeyNames) {
  Write(kSample);
  DWORD n = 0;
  EXPECT_EQ(Get(nullptr, nullptr, L"", 200, &n), std::wstring(L"Normal\0info\0", 12));
  EXPECT_EQ(Get(L"info", nullptr, L"", 200, &n), std::wstring(L"LastExitTime\0", 13));
  // A list cut short still ends with two zeros and reports size - 2.
  std::vector<wchar_t> buf(9, L'#');
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, L"", buf.data(), 9, file()), 7u);
  EXPECT_EQ(std::wstring(buf.data(), 9),
            std::wstring(L"Normal\0in\0", 9).substr(0, 7) + std::wstring(L"\0\0", 2));
  EXPECT_EQ(Get(L"absent", nullptr, L"dflt"), L"dflt");
}

// The last name can end right where the room for the final zeros begins.
TEST_F(Ini, ListCutWhereTheLastNameEndsIsTerminated) {
  Write("[k]\r\n[x]\r\n[third]\r\n");
  for (DWORD size : {3u, 4u, 5u}) {
    std::vector<wchar_t> buf(size + 8, L'#');
    const DWORD n = GetPrivateProfileStringW(nullptr, nullptr, L"", buf.data(), size, file());
    EXPECT_EQ(n, size - 2) << size;
    EXPECT_EQ(buf[size - 2], 0) << size;
    EXPECT_EQ(buf[size - 1], 0) << size;
    EXPECT_EQ(buf[size], L'#') << size;  // nothing written past the buffer
  }
}

TEST_F(Ini, WritesCreateReplaceInsertAndDelete) {
  EXPECT_TRUE(WritePrivateProfileStringW(L"normal", L"Volume", L"80", file()));
  EXPECT_EQ(Bytes(), "[normal]\r\nVolume=80\r\n");
  EXPECT_TRUE(WritePrivateProfileStringW(L"NORMAL", L"volume", L"75", file()));
  EXPECT_TRUE(WritePrivateProfileStringW(L"normal", L"Mode", L"", file()));
  EXPECT_TRUE(WritePrivateProfileStringW(L"info", L"LastExitTime", L"17", file()));
  EXPECT_EQ(Bytes(), "[normal]\r\nVolume=75\r\nMode=\r\n[info]\r\nLastExitTime=17\r\n");
  EXPECT_EQ(Get(L"normal", L"Mode"), L"");

  // A new key goes after the section's last entry, before its trailing blank lines; comments and
  // other lines stay as they were.
  Write("; settings\r\n[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
  EXPECT_TRUE(WritePrivateProfileStringW(L"a", L"z", L"3", file()));
  EXPECT_EQ(Bytes(), "; settings\r\n[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n");
  EXPECT_TRUE(WritePrivateProfileStringW(L"a", L"x", nullptr, file()));  // null value deletes
  EXPECT_EQ(Get(L"a", L"x"), L"<def>");
  EXPECT_TRUE(WritePrivateProfileStringW(L"b", nullptr, nullptr, file()));  // null key: section
  EXPECT_EQ(Bytes(), "; settings\r\n[a]\r\nz=3\r\n\r\n");
  // Deleting what is absent succeeds and creates nothing.
  const std::wstring none = win32::FromPath(testsupport::MakeTempDir("ini") / "none.ini");
  EXPECT_TRUE(WritePrivateProfileStringW(L"info", L"LastExitTime", nullptr, none.c_str()));
  EXPECT_FALSE(std::filesystem::exists(win32::ToPath(none)));
}

// Every start writes settings the file may hold already: such a write leaves the file as it is
// (same file, same time), and only a real change replaces it.
TEST_F(Ini, WritingWhatTheFileHoldsLeavesItAlone) {
  const std::string start =
      "; 设置\r\n[Beautify_Info]\r\nBeautify_Number=0\r\n[空 格]\r\n名字=歌 手\r\n";
  Write(start);
  struct stat before {};
  ASSERT_EQ(stat(win32::ToUtf8(path_).c_str(), &before), 0);
  const struct {
    const wchar_t *section, *key, *value;
  } same[] = {{L"Beautify_Info", L"Beautify_Number", L"0"},
              {L"beautify_info", L"BEAUTIFY_NUMBER", L"0"},  // names ignore case
              {L" 空 格 ", L"名字", L"歌 手"},
              {L"Other", L"Key", nullptr},  // deleting what is absent
              {L"Other", nullptr, nullptr}};
  for (const auto& w : same) {
    EXPECT_TRUE(WritePrivateProfileStringW(w.section, w.key, w.value, file())) << w.section;
    struct stat now {};
    ASSERT_EQ(stat(win32::ToUtf8(path_).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino) << w.section;
    EXPECT_EQ(now.st_mtim.tv_sec, before.st_mtim.tv_sec) << w.section;
    EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << w.section;
    EXPECT_EQ(Bytes(), start) << w.section;
  }
  EXPECT_TRUE(WritePrivateProfileStringW(L"Beautify_Info", L"Beautify_Number", L"1", file()));
  struct stat changed {};
  ASSERT_EQ(stat(win32::ToUtf8(path_).c_str(), &changed), 0);
  EXPECT_NE(changed.st_ino, before.st_ino) << "a change replaces the file";
  EXPECT_EQ(Bytes(), "; 设置\r\n[Beautify_Info]\r\nBeautify_Number=1\r\n[空 格]\r\n名字=歌 手\r\n");
}

// Names are trimmed on the way in as on the way out, so what was written under a name reads
// back under that same name.
TEST_F(Ini, NamesWithOuterBlanksReadBackWhatWasWrittenUnderThem) {
  EXPECT_TRUE(WritePrivateProfileStringW(L" s\t", L"\tk ", L"v", file()));
  EXPECT_EQ(Get(L" s\t", L"\tk "), L"v");
  EXPECT_EQ(Get(L"s", L"k"), L"v");
  EXPECT_EQ(Get(L" s\t", nullptr, L""), std::wstring(L"k\0", 2));
}

TEST_F(Ini, WrittenTextCannotAddKeysOrSections) {
  EXPECT_TRUE(WritePrivateProfileStringW(L"search", L"his\r\ntory",
                                         L"song\r\n[info]\nLastExitTime=1", file()));
  EXPECT_EQ(Get(L"info", L"LastExitTime"), L"<def>");
  EXPECT_EQ(Get(L"search", L"history"), L"song[info]LastExitTime=1");
}

TEST_F(Ini, TextIsUtf8OnDiskAndOtherEncodingsAreRead) {
  EXPECT_TRUE(WritePrivateProfileStringW(L"\u8BBE\u7F6E", L"\u540D", L"\u6B4C\u66F2", file()));
  EXPECT_EQ(Bytes(), "[\xE8\xAE\xBE\xE7\xBD\xAE]\r\n\xE5\x90\x8D=\xE6\xAD\x8C\xE6\x9B\xB2\r\n");

  Write(Utf16File(u"[s]\r\nk=\u6B4C\r\n"));
  EXPECT_EQ(Get(L"s", L"k"), L"\u6B4C");
  Write("[s]\r\nk=\xB8\xE8\r\n");  // code page 936
  EXPECT_EQ(Get(L"s", L"k"), L"\u6B4C");
  Write("\xEF\xBB\xBF[s]\r\nk=v\r\n");
  EXPECT_EQ(Get(L"s", L"k"), L"v");
}

// Marks repeated at the start are no part of the text, in either encoding: written back as
// UTF-8 they would become the file's mark and change what its first line is.
TEST_F(Ini, MarksRepeatedAtTheStartAreNotText) {
  const std::string files[] = {"\xEF\xBB\xBF\xEF\xBB\xBF[s]\r\nk=v\r\n",
                               Utf16File(u"\uFEFF\uFEFF[s]\r\nk=v\r\n")};
  for (const std::string& bytes : files) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    Write(bytes);
    EXPECT_EQ(Get(L"s", L"k"), L"v");
    EXPECT_TRUE(WritePrivateProfileStringW(L"s", L"new", L"x", file()));
    EXPECT_EQ(Get(L"s", L"new"), L"x");
    EXPECT_EQ(Get(L"s", L"k"), L"v");
  }
}

// One stray byte must not turn the other lines into code page 936, nor garble them on the
// next write.
TEST_F(Ini, EachLineIsDecodedOnItsOwn) {
  Write("[s]\r\nsong=\xE6\xAD\x8C\r\nlegacy=\xB8\xE8\r\nstray=a\xFF\r\n");
  EXPECT_EQ(Get(L"s", L"song"), L"\u6B4C");
  EXPECT_EQ(Get(L"s", L"legacy"), L"\u6B4C");
  EXPECT_TRUE(WritePrivateProfileStringW(L"s", L"new", L"x", file()));
  EXPECT_EQ(Get(L"s", L"song"), L"\u6B4C");
  EXPECT_EQ(Get(L"s", L"legacy"), L"\u6B4C");
  const std::string bytes = Bytes();
  EXPECT_NE(bytes.find("song=\xE6\xAD\x8C\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("legacy=\xE6\xAD\x8C\r\n"), std::string::npos);
}

TEST_F(Ini, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
        WritePrivateProfileStringW(L"s", key.c_str(), L"v", file());
      }
    });
  for (auto& w : writers) w.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 20; ++i) {
      const std::wstring key = L"k" + std::to_wstring(t) + L"_" + std::to_wstring(i);
      EXPECT_EQ(Get(L"s", key.c_str()), L"v") << win32::ToUtf8(key);
    }
}

TEST_F(Ini, WriteIntoMissingFolderFails) {
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(L"s", L"k", L"v", L"/no/such/folder/x.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Only a regular file within the bound is a settings file. Anything else reads as absent, at
// once: a FIFO without a writer would hold the reader for ever, a device read to its end
// would never end, and a huge file would cost the start minutes.
TEST_F(Ini, WhatIsNoSettingsFileReadsAsAbsent) {
  const fs::path at = win32::ToPath(path_);
  for (const Odd& odd : kOdd) {
    SCOPED_TRACE(odd.what);
    fs::remove_all(at);
    odd.make(at);
    testsupport::FifoReleaser releaser(at);
    const std::wstring file = path_;
    const auto value = Bounded([file] {
      wchar_t buf[16] = {};
      GetPrivateProfileStringW(L"s", L"k", L"absent", buf, 16, file.c_str());
      return std::wstring(buf);
    });
    EXPECT_EQ(value, L"absent");
    EXPECT_EQ(Bounded([file] { return GetPrivateProfileIntW(L"s", L"k", 7, file.c_str()); }), 7u);
    releaser.Done();
    EXPECT_FALSE(releaser.Released()) << "the reader waited on it";
  }
  fs::remove_all(at);
  const fs::path settings = at.parent_path() / "real.ini";
  const struct {
    const char* what;
    std::function<void()> make;
  } read[] = {
      {"a file as large as the bound", [&] { Write(SettingsOfSize(kBound)); }},
      {"a link to a settings file",
       [&] {
         testsupport::WriteFile(settings, "[s]\r\nk=v\r\n");
         fs::create_symlink(settings, at);
       }},
  };
  for (const auto& r : read) {
    SCOPED_TRACE(r.what);
    fs::remove_all(at);
    r.make();
    EXPECT_EQ(Get(L"s", L"k"), L"v");
  }
}

// A write over what reads as absent first moves it aside, beside the file, so nothing the user
// may want back is lost, and never opens it: a second one goes beside the first, never over
// it. A write that changes nothing (deleting a key it does not hold) leaves it where it is.
TEST_F(Ini, AWriteSetsAsideWhatReadsAsAbsent) {
  const fs::path at = win32::ToPath(path_);
  const std::wstring file = path_;
  int n = 0;
  for (const Odd& odd : kOdd) {
    SCOPED_TRACE(odd.what);
    fs::remove_all(at);
    odd.make(at);
    testsupport::FifoReleaser releaser(at);
    EXPECT_EQ(
        Bounded([file] { return WritePrivateProfileStringW(L"s", L"k", nullptr, file.c_str()); }),
        TRUE);
    EXPECT_TRUE(odd.is(at)) << "nothing to change, nothing moved";
    EXPECT_EQ(
        Bounded([file] { return WritePrivateProfileStringW(L"s", L"k", L"new", file.c_str()); }),
        TRUE);
    releaser.Done();
    EXPECT_FALSE(releaser.Released()) << "the writer waited on it";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
    EXPECT_EQ(Bytes(), "[s]\r\nk=new\r\n");
    const fs::path aside = at.string() + (++n == 1 ? ".bad" : ".bad" + std::to_string(n));
    EXPECT_TRUE(odd.is(aside)) << aside;
  }
}

// A parse is reused only while the file is the one it came from: a change on disk shows at the
// next call, however it was made (in place or by a new file, the same size, the old times put
// back, through a shared mapping that stamps only its first write) and however soon, and also
// once the file has long stopped changing.
TEST_F(Ini, AChangeOnDiskIsSeenByTheNextCall) {
  const std::string file = win32::ToUtf8(path_);
  const auto inPlace = [&](const std::string& bytes) {
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    Write(bytes);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  const auto replaced = [&](const std::string& bytes) {
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    const std::string other = file + ".new";
    testsupport::WriteFile(other, bytes);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    ASSERT_EQ(rename(other.c_str(), file.c_str()), 0);
  };
  Write("[s]\r\nk=1\r\n");
  EXPECT_EQ(Get(L"s", L"k"), L"1");
  int value = 1;
  const auto change = [&](const std::function<void(const std::string&)>& how) {
    const std::string text = std::to_string(++value);
    how("[s]\r\nk=" + text + "\r\n");
    EXPECT_EQ(Get(L"s", L"k"), win32::FromUtf8(text));
    EXPECT_EQ(Get(L"s", L"k"), win32::FromUtf8(text));
  };
  change(inPlace);
  change(replaced);
  // Settled: its change time lies seconds before the reads, which then trust its state alone.
  const auto settle = [&] {
    struct stat now {};
    ASSERT_EQ(stat(file.c_str(), &now), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return std::time(nullptr) > now.st_ctim.tv_sec + 4; },
                                       testsupport::kEventLimitMs, 50));
    EXPECT_EQ(Get(L"s", L"k"), win32::FromUtf8(std::to_string(value)));
  };
  settle();
  change(inPlace);

  // A write through a shared mapping stamps the file when it first touches a page; later ones
  // leave every stamp as it was while the page waits to go to disk. Written until one did (a
  // page gone to disk meanwhile is stamped again), each read seeing the last write.
  const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string text = "[s]\r\nk=0\r\n";
  ASSERT_EQ(Bytes().size(), text.size());
  void* mapped = mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* page = static_cast<char*>(mapped);
  std::memcpy(page, text.data(), text.size());
  EXPECT_EQ(Get(L"s", L"k"), L"0");
  const auto stamps = [&] {
    struct stat now {};
    EXPECT_EQ(fstat(fd, &now), 0);
    return std::make_pair(now.st_ctim.tv_sec * 1000000000LL + now.st_ctim.tv_nsec,
                          now.st_mtim.tv_sec * 1000000000LL + now.st_mtim.tv_nsec);
  };
  wchar_t digit = L'0';
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    const auto before = stamps();
    digit = digit == L'9' ? L'1' : static_cast<wchar_t>(digit + 1);
    page[7] = static_cast<char>(digit);
    const bool unstamped = stamps() == before;
    EXPECT_EQ(Get(L"s", L"k"), std::wstring(1, digit)) << (unstamped ? "unstamped" : "stamped");
    return unstamped;
  })) << "no write left the stamps as they were";
  munmap(mapped, text.size());
  close(fd);
}

// A name repeated reads as its first: the first section of a name, up to the next header, and
// the first line of a key there; lists still name every one.
TEST_F(Ini, RepeatedNamesReadTheirFirst) {
  Write("[a]\r\nk=1\r\nK=2\r\n[b]\r\nj=0\r\n[A]\r\nk=3\r\nj=4\r\n");
  EXPECT_EQ(Get(L"a", L"k"), L"1");
  EXPECT_EQ(Get(L"A", L"j"), L"<def>");
  EXPECT_EQ(Get(L"b", L"j"), L"0");
  EXPECT_EQ(Get(L"a", nullptr, L""), std::wstring(L"k\0K\0", 4));
  EXPECT_EQ(Get(nullptr, nullptr, L""), std::wstring(L"a\0b\0A\0", 6));
}
