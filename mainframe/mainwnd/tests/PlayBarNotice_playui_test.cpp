// The main window on a display playing real songs on the silent output: a song that cannot be
// played, double-clicked in its list, is passed over; why stays readable above the play bar while
// the next song plays, and its row keeps its own height.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "SongGroup.h"
#include "SongListControls.h"
#include "testsupport/MediaFixtures.h"
#include "win32/Path.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include "PlayOnDisplay.h"

namespace {

class PlayBarNoticeTest : public PlayOnDisplayTest {
 protected:
  PlayBarNoticeTest() : PlayOnDisplayTest("今晚 的 歌") {}

  std::wstring Text(const wchar_t* name) {
    DuiLib::CControlUI* control = Find(name);
    return control != nullptr ? control->GetText().GetData() : L"<none>";
  }
  bool Shown(const wchar_t* name) {
    DuiLib::CControlUI* control = Find(name);
    return control != nullptr && control->IsVisible();
  }

  CSongListItem* AddFile(CSongGroup* group, const std::filesystem::path& file) {
    SongItemInfo song(win32::FromPath(file.filename()),
                      L"00112233445566778899aabbccddee" + std::to_wstring(++n_));
    song.GroupKey = group->GetKey();
    song.IsLocalMusic = true;
    song.LocalFilePath = win32::FromPath(file);
    song.Duration = 4000;
    song.SetDerivedNames(win32::FromPath(dir_));
    return frame_->GetSongListManager().AddSong(song);
  }
  // 200 kB of noise under a song's name: what a broken download leaves.
  std::filesystem::path DamagedFile(const std::string& name) {
    std::mt19937 noise(7);
    std::string bytes(200000, '\0');
    for (char& c : bytes) c = static_cast<char>(noise());
    const auto file = dir_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  // The pointer rests on the row (its float panel comes), then double-clicks it.
  void DoubleClick(DuiLib::CControlUI* row) {
    const POINT at = MiddleOf(row);
    RestAt(at);
    duitest::PumpUntil([&] {
      DuiLib::CControlUI* panel = Find(L"hotSongFloatPanel");
      return panel != nullptr && panel->IsVisible();
    });
    DoubleClickAt(at);
  }

  int n_ = 10;
};

TEST_F(PlayBarNoticeTest, ASongPassedOverIsSaidAboveThePlayBarWhileTheNextPlays) {
  struct Case {
    const char* what;
    bool damaged;  // else its file is gone
    std::wstring notice;
  } cases[] = {
      {"a damaged file", true, L"歌曲无法播放：我的 'love' song"},
      {"a file that is gone", false, L"歌曲文件不存在：我的 'love' song"},
  };
  CMgrSongList& lists = frame_->GetSongListManager();
  frame_->m_nPlayMode = 2;  // sequence
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < lists.GetGroupCount(); ++i) lists.ClearGroup(lists.GetGroupAt(i));
    CSongGroup* group = lists.GetOrCreateGroup(L"今晚 的 歌单");
    const std::string bad = "我的 'love' song.mp3";
    CSongListItem* failed = AddFile(group, c.damaged ? DamagedFile(bad) : dir_ / "不在了" / bad);
    CSongListItem* next = AddFile(group, testsupport::WriteMp3(dir_, "第二首 second.mp3", 4.0));
    ASSERT_TRUE(failed && next);
    frame_->SelectSongListTab();
    lists.ExpandGroup(group, true);
    duitest::Drain();
    DuiLib::CControlUI* row = failed->GetRow();
    const int ownHeight = row->GetFixedHeight();
    frame_->notices.clear();

    DoubleClick(row);
    EXPECT_TRUE(duitest::PumpUntil(
        [&] {
          return lists.GetPlayingSong() == next && frame_->m_nPlayState == 1 &&
                 Text(L"txtSongName") == L"第二首 second" && Shown(L"txtPlayNotice") &&
                 Text(L"txtPlayNotice") == c.notice;
        },
        30000))
        << "the next song is heard while the notice says why: "
        << win32::ToUtf8(Text(L"txtSongName")) << " / " << win32::ToUtf8(Text(L"txtPlayNotice"));
    EXPECT_TRUE(frame_->Saw(L"song_dbclick:")) << "the row was double-clicked";
    EXPECT_EQ(row->GetFixedHeight(), ownHeight) << "the row passed over is not left enlarged";
    ASSERT_NE(Find(L"txtPlayNotice"), nullptr);
    EXPECT_EQ(Find(L"txtPlayNotice")->GetToolTip(), c.notice);

    frame_->m_nPlayMode = 0;  // the list does not come round to the song passed over again
    EXPECT_TRUE(duitest::PumpUntil([&] { return !Shown(L"txtPlayNotice"); }, 30000))
        << "the notice goes after a while";
    frame_->StopPlaying();
    frame_->m_nPlayMode = 2;
  }
}

}  // namespace
