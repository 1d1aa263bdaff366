// Playing from the main window without a player engine (every start is refused), the order of
// songs over the real lists, the song-name marquee and the lyric hand-off.
#include <fstream>
#include <string>
#include <vector>

#include "PlayFixture.h"
#include "utility/AudioGather.h"
#include "win32/Path.h"

using namespace DuiLib;

namespace {

using playtest::MainFramePlayTest;
using playtest::PlayProbe;

// The file path and its text are both checked, because the log line for a refused start records
// each field of the song.
TEST_F(MainFramePlayTest, ARefusedStartKeepsTheResetPanelAndItsLogLine) {
  // This file is given real contents so the local-file case has a path on disk, and it shows up as
  // path in the log line.
  const std::filesystem::path local = dir_ / "本地.wav";
  std::ofstream(local) << "RIFF";
  // Each case holds only the start of the expected log line. The duration field is added in the
  // check below, so both cases share it.
  struct Case {
    const char* what;
    bool localFile;
    std::string logLine;
  } cases[] = {
      {"local file", true,
       "play music.playcmd:1,path:" + local.string() + ",url1:,url2:,name:本地,"},
      {"online", false,
       "play music.playcmd:2,path:" + (dir_ / "在线.mp3").string() +
           ",url1:http://127.0.0.1:9/u.mp3,url2:http://b/u.mp3,name:在线,"},
  };
  for (const auto& c : cases) {
    // State 1 means a song is playing. A refused start must still bring the state down to 0 rather
    // than leave it where it was.
    frame->m_nPlayState = 1;  // a song was playing: it is stopped first
    SongItemInfo song(c.localFile ? L"本地.wav" : L"在线.mp3", L"abc");
    song.NameInList = c.localFile ? L"本地" : L"在线";
    song.Duration = 215000;
    if (c.localFile) song.LocalFilePath = win32::FromPath(local);
    song.Url = L"http://127.0.0.1:9/u.mp3";
    song.BackupUrl = L"http://b/u.mp3";
    song.SetDerivedNames(win32::FromPath(dir_));
    frame->PlaySongItem(song);
    EXPECT_EQ(0, frame->m_nPlayState) << c.what;
    EXPECT_TRUE(Logged(c.logLine + "duration:215000")) << c.what;
    // After the refusal the panel is back to its idle look: the default caption, the play tooltip
    // and an empty download bar.
    EXPECT_EQ(L"才艺直播，尽在Corvane", Text(L"txtSongName")) << c.what;
    EXPECT_EQ(L"播放", std::wstring(Find(L"btnAppPlay")->GetToolTip().GetData())) << c.what;
    EXPECT_EQ(0, static_cast<CProgressUI*>(Find(L"pgsSongDl"))->GetValue()) << c.what;
  }
}

// A name ending in (伴奏) marks an accompaniment. The button is greyed out either way, but the
// switch still picks the image strip: source y 64 when on and y 0 when off.
TEST_F(MainFramePlayTest, AnAccompanimentDisablesVocalRemovalWhateverTheSwitch) {
  for (bool on : {false, true}) {
    frame->m_bVocalRemove = on;
    SongItemInfo song(L"x.mp3", L"abc");
    song.NameInList = L"小幸运(伴奏)";
    frame->PlaySongItem(song);
    auto* button = static_cast<CButtonUI*>(Find(L"btnVocalRemove"));
    EXPECT_FALSE(button->IsEnabled()) << on;
    EXPECT_EQ(L"您正在播放的歌曲已是伴奏了哦", std::wstring(button->GetToolTip().GetData()));
    EXPECT_EQ(on ? L"file='vocal_remove.png' source='0,64,47,80'"
                 : L"file='vocal_remove.png' source='0,0,47,16'",
              std::wstring(button->GetNormalImage()))
        << on;
  }
  // A name without the marker enables the button again, so disabling it does not carry over from
  // the songs before.
  SongItemInfo plain(L"y.mp3", L"abd");
  plain.NameInList = L"小幸运";
  frame->PlaySongItem(plain);
  EXPECT_TRUE(Find(L"btnVocalRemove")->IsEnabled());
}

// With no engine, a pause or resume fails. The state stays put and the tooltip still fits it: 暂停
// while playing (1), 播放 while paused (2).
TEST_F(MainFramePlayTest, AFailedPauseOrResumeKeepsTheState) {
  for (int state : {1, 2}) {
    frame->m_nPlayState = state;
    frame->TogglePlayPause();
    EXPECT_EQ(state, frame->m_nPlayState);
    EXPECT_EQ(state == 1 ? L"暂停" : L"播放",
              std::wstring(Find(L"btnAppPlay")->GetToolTip().GetData()));
  }
}

TEST_F(MainFramePlayTest, NextSongFollowsPlayModeAndListSwitchOverTheLists) {
  auto& lists = frame->GetSongListManager();
  // Every group is emptied first, so only A, B and C can supply songs.
  for (int i = 0; i < lists.GetGroupCount(); ++i) lists.ClearGroup(lists.GetGroupAt(i));
  CSongGroup* a = lists.GetOrCreateGroup(L"A");
  lists.GetOrCreateGroup(L"B");  // stays empty
  CSongGroup* c = lists.GetOrCreateGroup(L"C");
  CSongListItem* a1 = AddSong(a, L"a1");
  CSongListItem* a2 = AddSong(a, L"a2");
  CSongListItem* c1 = AddSong(c, L"c1");
  ASSERT_TRUE(a1 && a2 && c1);
  // Mode 0 gives no next song and mode 1 repeats the song. Mode 2 with switching goes from a2 past
  // the empty B to c1; without switching it wraps to a1, and from c1 it wraps to a1. An unknown
  // mode such as 7 also gives nothing.
  struct Case {
    int mode;
    bool autoSwitch;
    CSongListItem* from;
    CSongListItem* expected;
  } cases[] = {
      {0, true, a1, nullptr}, {1, true, a2, a2}, {2, true, a2, c1},
      {2, false, a2, a1},     {2, true, c1, a1}, {7, true, a1, nullptr},
  };
  for (const auto& c : cases) {
    frame->m_nPlayMode = c.mode;
    frame->m_bAutoSwitchList = c.autoSwitch;
    EXPECT_EQ(c.expected, frame->GetNextSongByPlayMode(c.from)) << c.mode << c.autoSwitch;
  }
  // For mode 3 the test only checks that some song comes back, not which one.
  frame->m_nPlayMode = 3;
  EXPECT_NE(nullptr, frame->GetNextSongByPlayMode(a1));

  // The buttons: the playing mark moves even though the engine refuses every start.
  frame->m_nPlayMode = 1;  // the next button does not repeat
  frame->m_bAutoSwitchList = true;
  // From c1 with switching on, next wraps to a1 and previous comes back to c1. With switching off,
  // c1 is the only song in its list, so it stays.
  c1->SetPlaying(true);
  frame->PlayNextSong();
  EXPECT_EQ(a1, lists.GetPlayingSong());
  frame->PlayPreviousSong();
  EXPECT_EQ(c1, lists.GetPlayingSong());
  frame->m_bAutoSwitchList = false;
  frame->PlayNextSong();
  EXPECT_EQ(c1, lists.GetPlayingSong()) << "alone in its list";
  c1->SetPlaying(false);
  frame->PlayNextSong();
  EXPECT_EQ(a1, lists.GetPlayingSong()) << "nothing playing: the first song";
}

TEST_F(MainFramePlayTest, TheMarqueeScrollsOnlyWideNamesAndCirculates) {
  auto& scroller = frame->m_mgrLoopSongname;
  auto* first = Find(L"txtSongName");
  auto* second = Find(L"txtSongNameOther");
  // The limit is counted in bytes. Thirty-nine one-byte characters stay still, while twenty wide
  // characters make 40 bytes and scroll.
  scroller.SetSongName(std::wstring(39, L'a'), false);
  EXPECT_FALSE(scroller.IsScrolling());
  scroller.SetSongName(std::wstring(20, L'歌'), false);  // 40 bytes
  ASSERT_TRUE(scroller.IsScrolling());
  // Only the ticks posted here move it: on a slow machine the real timer would add its own.
  ::KillTimer(frame->GetHWND(), CMgrLoopSongname::kTimer);
  // The first label spans 10 to 274, which is 264 wide. The second label starts right at its edge
  // and holds the same text.
  EXPECT_EQ(10, first->GetPos().left);
  EXPECT_EQ(10 + 264, first->GetPos().right);
  EXPECT_EQ(274, second->GetPos().left);
  EXPECT_EQ(std::wstring(20, L'歌'), std::wstring(second->GetText().GetData()));
  // After 264 one-pixel ticks, the right edge of the first label has moved from 274 down to 10.
  for (int tick = 0; tick < 264; ++tick) PostMessageW(frame->GetHWND(), WM_TIMER, 1000, 0);
  duitest::Drain();
  EXPECT_EQ(10, first->GetPos().right) << "moved 1 pixel per tick";
  // One more tick moves the first label so it starts at the second label's right edge.
  PostMessageW(frame->GetHWND(), WM_TIMER, 1000, 0);
  duitest::Drain();
  EXPECT_EQ(second->GetPos().right, first->GetPos().left) << "the first goes behind the second";
  EXPECT_EQ(264, first->GetPos().right - first->GetPos().left);

  // A short name stops the scrolling and puts both labels back: 10 to 250 and ending at 490. The
  // second label's text is cleared.
  scroller.SetSongName(L"短", false);
  EXPECT_FALSE(scroller.IsScrolling());
  EXPECT_EQ(10, first->GetPos().left);
  EXPECT_EQ(250, first->GetPos().right);
  EXPECT_EQ(490, second->GetPos().right);
  EXPECT_EQ(L"", std::wstring(second->GetText().GetData()));

  // Passing true holds the name back. The connecting text and the buffering percentage show first,
  // until ShowPendingName puts up the stored name.
  scroller.SetSongName(L"等一会", true);
  EXPECT_EQ(L"正在连接...", Text(L"txtSongName"));
  scroller.ShowBuffering(37);
  EXPECT_EQ(L"正在缓冲37%...", Text(L"txtSongName"));
  scroller.ShowPendingName();
  EXPECT_EQ(L"等一会", Text(L"txtSongName"));
}

TEST_F(MainFramePlayTest, StoppingWithoutAPlayingListEntryLeavesThePanelAlone) {
  // Something outside the lists shows on the play panel (a name, a position).
  frame->m_nPlayState = 1;
  frame->m_mgrLoopSongname.SetSongName(L"外部 播放", false);
  // No list entry is marked playing, so the stop leaves both the state and the shown name alone.
  frame->StopPlaying();
  EXPECT_EQ(frame->m_nPlayState, 1);
  EXPECT_EQ(L"外部 播放", Text(L"txtSongName"));
}

TEST_F(MainFramePlayTest, LyricPathComesFromTheLyricsFolderAndVideoNeedsItsSource) {
  SetAppSetting(L"LYRICSDIR", L"/srv/my.lyrics");
  // The file sits in the LYRICSDIR folder. The ':' in the name becomes '_', .zwl is added, and the
  // second argument is not part of the path.
  EXPECT_EQ(L"/srv/my.lyrics/点歌_甲.zwl",
            std::wstring(frame->GetLyricFilePath(L"点歌:甲", L"0123abcd").GetString()));
  // Nothing to show it on: the live stream's accompaniment gaps stay as they were.
  CAudioGather::GetInstance()->SetSongAccompanyTime({{1000, 2000}}, 7);
  VideoSource* source = frame->m_pVideoSource;
  // The source is set back right after the call, so the rest of the frame is unchanged.
  frame->m_pVideoSource = nullptr;
  frame->ShowLyricOnVideo(L"/nowhere.zwl");
  frame->m_pVideoSource = source;
  const CAudioGather::Record gathered = CAudioGather::GetInstance()->Snapshot();
  EXPECT_EQ(gathered.accompany, (std::vector<AccompanyTime>{{1000, 2000}}));
  EXPECT_EQ(gathered.accompanyOffset, 7);
  // The singleton keeps its values between tests, so they are cleared here.
  CAudioGather::GetInstance()->SetSongAccompanyTime({}, 0);
}

}  // namespace
