#include "win32/Path.h"

#include <gtest/gtest.h>

#include "testsupport/Sandbox.h"
#include "win32/File.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

struct NameCase {
  const char* what;
  std::wstring name;
};

const std::vector<NameCase>& Names() {
  static const std::vector<NameCase> names = {
      {"Chinese", L"\u6B4C\u624B - \u6B4C\u540D.mp3"},
      {"Japanese kana", L"\u3046\u305F\u3072\u3068 \u30AB\u30E9\u30AA\u30B1.wav"},
      {"emoji", L"\U0001F3A4\U0001F3B6 live.mp4"},
      {"spaces", L"My Videos and more.wmv"},
      // As long as a file name may be in bytes.
      {"250 characters", std::wstring(244, L'a') + L"\u66F2\u66F2.lrc"},
  };
  return names;
}

// Each name reaches the file system as UTF-8 and comes back unchanged, whether it went there
// through a path or through the layer's own file functions.
TEST(PathConversion, NamesAsUsersHaveThemGoThereAndBack) {
  const fs::path dir = testsupport::MakeTempDir("\u540D\u5B57");
  for (const NameCase& c : Names()) {
    SCOPED_TRACE(c.what);
    const fs::path path = win32::ToPath(c.name);
    EXPECT_EQ(path.native(), win32::ToUtf8(c.name));
    EXPECT_EQ(win32::FromPath(path), c.name);

    const std::wstring full = win32::FromPath(dir) + L"/" + c.name;
    testsupport::WriteFile(win32::ToPath(full), "x");
    HANDLE file = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "the layer finds the file the path made";
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    EXPECT_EQ(win32::ToPath(full).filename(), path);
  }
  std::vector<std::wstring> listed, wanted;
  for (const auto& entry : fs::directory_iterator(dir))
    listed.push_back(win32::FromPath(entry.path().filename()));
  for (const NameCase& c : Names()) wanted.push_back(c.name);
  std::sort(listed.begin(), listed.end());
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(listed, wanted);
}

TEST(PathConversion, EmptyAndUndecodableNames) {
  EXPECT_TRUE(win32::ToPath(L"").empty());
  EXPECT_EQ(win32::FromPath(fs::path()), L"");
  // A name written by another program in another encoding still gives text, never a throw.
  EXPECT_EQ(win32::FromPath(fs::path("\xB8\xE8.mp3")), L"\uFFFD\uFFFD.mp3");
}

}  // namespace
