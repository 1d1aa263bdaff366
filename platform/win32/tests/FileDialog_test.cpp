/*
 * Tests GetOpenFileNameW and GetSaveFileNameW against a scripted responder that records the
 * request and returns a list of picked paths instead of a user. The fixture installs the responder
 * before each test and removes it after; Ofn points the dialog at buffer, and Strings splits what
 * comes back at its nulls. The cases follow how picks become the buffer layout and its offsets,
 * how the request is built, and how a small buffer, a cancel and saving behave.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "win32/CommDlg.h"

namespace {

// A dialog answered by a script: what it was asked and the picks it gives back.
class FileDialogTest : public wintest::HeadlessTest {
 protected:
  // Copies the request into asked, counts the call, and returns picks as it is at call time; an
  // empty picks is a cancel.
  void SetUp() override {
    HeadlessTest::SetUp();
    win32::SetFileDialogResponder([this](const win32::FileDialogRequest& r) {
      asked = r;
      ++calls;
      return picks;
    });
  }
  void TearDown() override { win32::SetFileDialogResponder(nullptr); }

  // Refills buffer with size nulls and points lpstrFile at it, so a later Ofn call replaces the
  // storage an earlier struct points to.
  OPENFILENAMEW Ofn(DWORD flags, DWORD size) {
    buffer.assign(size, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = size;
    ofn.Flags = flags;
    return ofn;
  }
  // The strings of the result up to the empty one that ends a list.
  std::vector<std::wstring> Strings() const {
    // Steps past each string and its terminator, stopping at an empty string or the buffer end;
    // "/music\0a.mp3\0b.wav\0\0" gives three strings.
    std::vector<std::wstring> out;
    for (size_t at = 0; at < buffer.size() && buffer[at] != L'\0';) {
      out.emplace_back(buffer.data() + at);
      at += out.back().size() + 1;
    }
    return out;
  }

  std::vector<std::wstring> picks;
  win32::FileDialogRequest asked;
  int calls = 0;
  std::vector<wchar_t> buffer;
};

TEST_F(FileDialogTest, PicksComeBackInTheWindowsLayout) {
  struct Case {
    DWORD flags;
    std::vector<std::wstring> picks;
    std::vector<std::wstring> strings;
    WORD nameAt, extAt;
  };
  const DWORD multi = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST;
  // nFileOffset is where the name starts and nFileExtension the index after the last dot of the
  // name, or its end when there is none: "/music/a song.mp3" gives 7 and 14, "/mu.sic/README" 8
  // and 14. With several picks the folder comes first, the offset is its length plus one ("/"
  // gives 2), and the extension is 0.
  const Case cases[] = {
      {0, {L"/music/a song.mp3"}, {L"/music/a song.mp3"}, 7, 14},
      {multi, {L"/music/a.mp3"}, {L"/music/a.mp3"}, 7, 9},
      {0, {L"/music/README"}, {L"/music/README"}, 7, 13},  // no extension: the end
      {0, {L"/mu.sic/README"}, {L"/mu.sic/README"}, 8, 14},
      {multi, {L"/music/a.mp3", L"/music/b.wav"}, {L"/music", L"a.mp3", L"b.wav"}, 7, 0},
      // Picks from different folders are named from the folder they share.
      {multi, {L"/m/x/a.mp3", L"/m/y/b.mp3"}, {L"/m", L"x/a.mp3", L"y/b.mp3"}, 3, 0},
      {multi, {L"/a.mp3", L"/b.mp3"}, {L"/", L"a.mp3", L"b.mp3"}, 2, 0},
  };
  for (const Case& c : cases) {
    picks = c.picks;
    OPENFILENAMEW ofn = Ofn(c.flags, 10240);
    ASSERT_TRUE(GetOpenFileNameW(&ofn)) << c.picks.front();
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(Strings(), c.strings) << c.picks.front();
    EXPECT_EQ(ofn.nFileOffset, c.nameAt) << c.picks.front();
    EXPECT_EQ(ofn.nFileExtension, c.extAt) << c.picks.front();
  }
}

TEST_F(FileDialogTest, TheRequestCarriesFiltersFolderNameAndTitle) {
  // Name and pattern strings alternate, the list ending in an extra null; nFilterIndex 2 arrives
  // as filterIndex 1.
  static const wchar_t filter[] = L"歌曲\0*.mp3;*.wav\0全部\0*.*\0\0";
  OPENFILENAMEW ofn = Ofn(OFN_ALLOWMULTISELECT, MAX_PATH);
  wcscpy(buffer.data(), L"old.mp3");
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 2;
  ofn.lpstrInitialDir = L"/home/u/Music";
  ofn.lpstrTitle = L"添加歌曲";
  picks.clear();
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  ASSERT_EQ(calls, 1);
  EXPECT_FALSE(asked.save);
  const std::vector<std::pair<std::wstring, std::wstring>> filters = {{L"歌曲", L"*.mp3;*.wav"},
                                                                      {L"全部", L"*.*"}};
  EXPECT_EQ(asked.filters, filters);
  EXPECT_EQ(asked.filterIndex, 1);
  EXPECT_EQ(asked.initialDir, L"/home/u/Music");
  EXPECT_EQ(asked.fileName, L"old.mp3");
  EXPECT_EQ(asked.title, L"添加歌曲");
  EXPECT_EQ(asked.flags, static_cast<DWORD>(OFN_ALLOWMULTISELECT));
  // Cancelled is FALSE with no error, the buffer untouched.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(buffer.data(), L"old.mp3");
}

TEST_F(FileDialogTest, AResultTooLongForTheBufferFailsWithTheSizeNeeded) {
  picks = {L"/music/long name one.mp3", L"/music/long name two.mp3"};
  OPENFILENAMEW ofn = Ofn(OFN_ALLOWMULTISELECT | OFN_EXPLORER, 20);
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // After FNERR_BUFFERTOOSMALL the first character holds the size needed: "/music" and its null
  // (7), two 17-character names with nulls (36) and the closing null (1), 44 in all, the size used
  // next.
  EXPECT_EQ(static_cast<size_t>(buffer[0]), std::wstring(L"/music").size() + 1 + 2 * 18 + 1);
  // Exactly the size needed fits.
  ofn = Ofn(OFN_ALLOWMULTISELECT | OFN_EXPLORER, 44);
  EXPECT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(Strings().size(), 3u);
  // The error belongs to the last dialog only.
  picks.clear();
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(FileDialogTest, SavingAddsTheDefaultExtensionAndFillsTheTitle) {
  // Nine characters of room, so a title longer than eight is cut: "a very long name.txt" becomes
  // "a very l".
  wchar_t title[9];
  const struct {
    std::wstring pick, path;
    std::wstring name;
  } cases[] = {
      {L"/doc/list", L"/doc/list.txt", L"list.txt"},
      {L"/doc/list.lrc", L"/doc/list.lrc", L"list.lrc"},
      {L"/doc/a very long name", L"/doc/a very long name.txt", L"a very l"},  // title cut to fit
  };
  for (const auto& c : cases) {
    picks = {c.pick};
    OPENFILENAMEW ofn = Ofn(OFN_OVERWRITEPROMPT, MAX_PATH);
    ofn.lpstrDefExt = L"txt";
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = 9;
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_TRUE(asked.save);
    EXPECT_STREQ(buffer.data(), c.path.c_str());
    EXPECT_STREQ(title, c.name.c_str());
    EXPECT_STREQ(buffer.data() + ofn.nFileExtension, c.path.substr(c.path.rfind(L'.') + 1).c_str());
  }
}

// Outside the fixture with DISPLAY unset there is no one to ask, so both dialogs return FALSE with
// no extended error and file keeps "keep".
TEST(FileDialogHeadless, NobodyToAskMeansCancelled) {
  unsetenv("DISPLAY");
  ASSERT_TRUE(win32::IsHeadless());
  wchar_t file[MAX_PATH] = L"keep";
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_STREQ(file, L"keep");
}

}  // namespace
