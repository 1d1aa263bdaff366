/*
 * Checks CFileDialog against a scripted chooser. SetUp installs a responder that records the
 * request the dialog built and answers with the fixture's picks, and TearDown removes it. Each
 * test then reads the results back through the path getters and the position walk.
 */
#include "mfc/FileDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty picks list answers as a cancelled chooser.
    win32::SetFileDialogResponder([this](const win32::FileDialogRequest& r) {
      asked = r;
      return picks;
    });
  }
  void TearDown() override { win32::SetFileDialogResponder(nullptr); }

  static std::vector<std::wstring> AllPaths(const CFileDialog& dlg) {
    std::vector<std::wstring> out;
    POSITION pos = dlg.GetStartPosition();
    while (pos != nullptr && out.size() < 10) out.push_back(dlg.GetNextPathName(pos).Str());
    return out;
  }

  std::vector<std::wstring> picks;
  win32::FileDialogRequest asked;
};

TEST_F(CFileDialogTest, OnePickGivesItsPathNameAndExtension) {
  picks = {L"/home/u/Music/歌.Mp3"};
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST,
                  L"音频文件(*.mp3;*.wav)|*.mp3;*.wav|所有文件(*.*)|*.*||");
  ASSERT_EQ(dlg.DoModal(), IDOK);
  const std::vector<std::pair<std::wstring, std::wstring>> filters = {
      {L"音频文件(*.mp3;*.wav)", L"*.mp3;*.wav"}, {L"所有文件(*.*)", L"*.*"}};
  EXPECT_EQ(asked.filters, filters);
  // OFN_EXPLORER is set even though the caller passed only OFN_FILEMUSTEXIST, and the extension
  // keeps its case.
  EXPECT_EQ(asked.filterIndex, 0);
  EXPECT_TRUE(asked.flags & OFN_EXPLORER);
  EXPECT_FALSE(asked.save);
  EXPECT_EQ(dlg.GetPathName(), CString(L"/home/u/Music/歌.Mp3"));
  EXPECT_EQ(dlg.GetFileName(), CString(L"歌.Mp3"));
  EXPECT_EQ(dlg.GetFileExt(), CString(L"Mp3"));
  EXPECT_EQ(dlg.GetFileTitle(), CString(L"歌"));
  EXPECT_EQ(AllPaths(dlg), picks);
}

TEST_F(CFileDialogTest, SeveralPicksWalkAsFullPathsThroughTheCallersBuffer) {
  // The caller's larger buffer is what lets several full paths fit.
  std::vector<wchar_t> buffer(10240, L'\0');
  const struct {
    std::vector<std::wstring> picks;
    std::wstring pathName;
  } cases[] = {
      {{L"/m/a.mp3", L"/m/b c.wav", L"/m/d.mp3"}, L"/m"},
      {{L"/m/only.mp3"}, L"/m/only.mp3"},
  };
  for (const auto& c : cases) {
    picks = c.picks;
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_ENABLESIZING,
                    L"Media|*.mp3||");
    dlg.m_ofn.lpstrFile = buffer.data();
    dlg.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(AllPaths(dlg), c.picks);
    // With several picks the path name is their shared folder, "/m"; with one pick it is the pick
    // itself.
    EXPECT_EQ(dlg.GetPathName(), CString(c.pathName));
  }
}

TEST_F(CFileDialogTest, CancelAndOverflowAnswerCancel) {
  picks.clear();
  CFileDialog cancelled(TRUE);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_EQ(cancelled.GetStartPosition(), nullptr);

  // The default buffer holds one path of MAX_PATH characters at most.
  picks = {L"/m/" + std::wstring(300, L'x') + L".mp3"};
  CFileDialog tooLong(TRUE);
  EXPECT_EQ(tooLong.DoModal(), IDCANCEL);
  // The path overflows the MAX_PATH default buffer, so the chooser reports it as cancelled with a
  // buffer error.
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

TEST_F(CFileDialogTest, SaveProposesTheNameAndAddsTheDefaultExtension) {
  picks = {L"/home/u/list"};
  CFileDialog dlg(FALSE, L"kst", L"我的歌单", OFN_OVERWRITEPROMPT, L"歌单|*.kst||");
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(asked.save);
  EXPECT_EQ(asked.fileName, L"我的歌单");
  EXPECT_EQ(asked.defaultExt, L"kst");
  // The picked "list" has no extension, so the default "kst" is added.
  EXPECT_EQ(dlg.GetPathName(), CString(L"/home/u/list.kst"));
  EXPECT_EQ(dlg.GetFileExt(), CString(L"kst"));
}

}  // namespace
