// A song with a name of two million characters on the real main window: the pointer over its
// row shows no more of it than a real name has, and double-clicked when its file is gone, the
// notice, the song-name label and the tooltip show as much of the name as its row does.
#include <gtest/gtest.h>

#include <string>

#include "MainFrameWnd.h"
#include "NoticeProbe.h"
#include "SongGroup.h"
#include "SongListControls.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include "MainWindowOnDisplay.h"

namespace {

// Equal texts; a failure shows the start and the length of what was there.
testing::AssertionResult Same(const std::wstring& seen, const std::wstring& expected) {
  if (seen == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << seen.size() << " characters: " << win32::ToUtf8(seen.substr(0, 60));
}

class LongNameTest : public MainWindowOnDisplayTest<NoticeProbe> {
 protected:
  void SetUp() override {
    MainWindowOnDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Open();
  }

  std::wstring Text(DuiLib::CControlUI* control) { return control->GetText().GetData(); }
  std::wstring Text(const wchar_t* name) { return Text(Find(name)); }
};

TEST_F(LongNameTest, ASkippedSongShowsItsNameCutAsItsRowDoes) {
  const std::wstring name = L"超长 歌名 " + std::wstring(2000000, L'x') + L" 结尾";
  SongItemInfo song(name + L".mp3", L"00112233445566778899aabbccddeeff");
  CSongGroup* group = MakeList({});
  song.GroupKey = group->GetKey();
  song.SetDerivedNames(L"/tmp");
  song.IsLocalMusic = true;
  song.LocalFilePath = L"/不在了/" + song.FileName.substr(0, 200);
  CSongListItem* entry = frame_->GetSongListManager().AddSong(song);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(Same(entry->GetInfo().NameInList, name));
  frame_->GetSongListManager().ExpandGroup(group, true);
  duitest::Drain();

  // The pointer rests on the row: its float panel comes with the name.
  const POINT at = ScreenPointOf(*frame_, entry->GetRow());
  pointer_.MoveTo(at.x, at.y);
  DuiLib::CControlUI* panel = Find(L"hotSongFloatPanel");
  ASSERT_TRUE(duitest::PumpUntil([&] { return panel->IsVisible(); }));
  const std::wstring hot = Text(frame_->GetPaintManager().FindSubControlByName(panel, L"songName"));
  EXPECT_TRUE(Same(hot, name.substr(0, kMaxSongNameChars)));

  // Two clicks the desktop did not deliver as a double click are given again.
  frame_->notices.clear();
  const auto noticeShown = [&] { return Find(L"txtPlayNotice")->IsVisible(); };
  EXPECT_TRUE(duitest::PumpUntil([&] {
    if (noticeShown()) return true;
    for (int i = 0; i < 2; ++i) {
      pointer_.Button(1, true);
      pointer_.Button(1, false);
    }
    return duitest::PumpUntil(noticeShown, 1000);
  }));
  EXPECT_TRUE(frame_->Saw(L"song_dbclick:")) << "the row was double-clicked";
  // 28 bytes of code page 936, as the row: 26 of the name and "...".
  const std::wstring shown = L"歌曲文件不存在：超长 歌名 xxxxxxxxxxxxxxxx...";
  EXPECT_TRUE(Same(Text(L"txtPlayNotice"), shown));
  EXPECT_TRUE(Same(Find(L"txtPlayNotice")->GetToolTip().GetData(), shown));
  EXPECT_TRUE(Same(Text(L"txtSongName"), shown));
  EXPECT_LE(Text(L"txtSongNameOther").size(), shown.size());
}

}  // namespace
