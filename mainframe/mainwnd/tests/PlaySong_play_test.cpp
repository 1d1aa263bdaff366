// One real song from the list on the real player engine and the silent device: its progress
// reaches the time label and the desktop lyric, and its end plays the next song by the mode.
#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "MainframeApp.h"
#include "OptionIni.h"
#include "PlayFixture.h"
#include "PlaybackEventSink.h"
#include "dsound/SoundDevices.h"
#include "peers/SongService.h"
#include "testsupport/Fifo.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Windows.h"
#include "tonwell/Tonwell.h"
#include "win32/Path.h"

namespace {

using playtest::MainFramePlayTest;

constexpr int64_t kTicksPerSecond = 10000000;  // the engine's unit is 100 ns

// Fixture whose engine finds no sound card, so songs play on the silent output. The desktop lyric
// is switched on before every test.
class PlaySongTest : public MainFramePlayTest {
 protected:
  void SetUp() override {
    // The empty device list must be in place before the base SetUp creates the window and its
    // engine.
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    MainFramePlayTest::SetUp();
    // The desktop lyric option is selected here because the tests read m_pDesktopLyric and its
    // picture.
    static_cast<DuiLib::COptionUI*>(Find(L"btnDesktopLyric"))->Selected(true);
    duitest::Drain();
  }
  void TearDown() override {
    MainFramePlayTest::TearDown();
    delete g_fis;  // the window's end deleted one it had
    g_fis = nullptr;
    dsound::SetDeviceScanner(nullptr);
  }

  CSongListItem* AddLocalSong(CSongGroup* group, const std::string& name, double seconds,
                              const std::wstring& lyric) {
    return AddLocalFile(group, testsupport::WriteMp3(dir_, name + ".mp3", seconds), lyric, seconds);
  }
  CSongListItem* AddLocalFile(CSongGroup* group, const std::filesystem::path& file,
                              const std::wstring& lyric = L"", double seconds = 3) {
    // This shares n_ with the base AddSong, so hashes stay unique across both helpers.
    SongItemInfo song(win32::FromPath(file.filename()),
                      L"00112233445566778899aabbccddee" + std::to_wstring(++n_));
    song.GroupKey = group->GetKey();
    song.IsLocalMusic = true;
    song.LocalFilePath = win32::FromPath(file);
    song.LyricLocalPath = lyric;
    // The listed length is in milliseconds, so 1.5 s becomes 1500. The decoder may later replace
    // it with the file's real length.
    song.Duration = static_cast<int>(seconds * 1000);
    song.SetDerivedNames(win32::FromPath(dir_));
    return frame->GetSongListManager().AddSong(song);
  }

  // 200 kB of noise with a song's name: what a broken download leaves.
  CSongListItem* AddDamagedSong(CSongGroup* group, const std::string& name) {
    // The fixed seed 7 makes the damaged file's bytes the same on every run.
    std::mt19937 noise(7);
    std::string bytes(200000, '\0');
    for (char& c : bytes) c = static_cast<char>(noise());
    const auto file = dir_ / (name + ".mp3");
    std::ofstream(file, std::ios::binary) << bytes;
    return AddLocalFile(group, file);
  }
  CSongListItem* AddMissingSong(CSongGroup* group, const std::string& name) {
    // The "gone" folder is never created, so this path never exists.
    return AddLocalFile(group, dir_ / "gone" / (name + ".mp3"));
  }
  CSongGroup* EmptyListNamed(const std::wstring& name) {
    auto& lists = frame->GetSongListManager();
    // Every list is emptied, so songs left by an earlier case cannot be reached by the play order.
    for (int i = 0; i < lists.GetGroupCount(); ++i) lists.ClearGroup(lists.GetGroupAt(i));
    return lists.GetOrCreateGroup(name);
  }

  std::vector<uint32_t> LyricPicture() {
    std::vector<uint32_t> pixels;
    SIZE size{};
    // The layered window's pixels are read so tests can compare two reads and see that the drawing
    // changed.
    win32::GetLayeredPicture(frame->m_pDesktopLyric->GetSafeHwnd(), pixels, size);
    return pixels;
  }
};

TEST_F(PlaySongTest, ASongPlaysThroughItsLyricAndTheNextFollowsInSequence) {
  const std::filesystem::path lyric = dir_ / "first.lrc";
  // The two timed lines, at 0 s and 1 s, both fall inside the 1.5 s song, so the desktop lyric
  // must change while it plays.
  std::ofstream(lyric) << "[00:00.00]the first line is sung\r\n[00:01.00]and the second\r\n";
  auto& lists = frame->GetSongListManager();
  for (int i = 0; i < lists.GetGroupCount(); ++i) lists.ClearGroup(lists.GetGroupAt(i));
  CSongGroup* group = lists.GetOrCreateGroup(L"A");
  CSongListItem* first = AddLocalSong(group, "first", 1.5, win32::FromPath(lyric));
  CSongListItem* second = AddLocalSong(group, "second", 3.0, L"");
  ASSERT_TRUE(first && second);
  frame->m_nPlayMode = 2;  // sequence

  lists.PlaySong(first, true);
  // State 1 is checked without pumping, because PlaySong sets it before returning when the engine
  // accepts the file.
  ASSERT_EQ(frame->m_nPlayState, 1) << "the engine took the file";
  EXPECT_EQ(frame->m_pDesktopLyric->GetLyricFile(), CString(win32::FromPath(lyric).c_str()));
  const std::vector<uint32_t> atStart = LyricPicture();

  EXPECT_TRUE(testsupport::PumpUntil([&] { return Text(L"txtCurTime") != L"00:00"; }))
      << "the position reaches the label";
  EXPECT_TRUE(testsupport::PumpUntil([&] { return LyricPicture() != atStart; }))
      << "and sweeps the desktop lyric";

  // In sequence mode the first song's end starts the second. Pumping lets the engine's end notice
  // reach the window.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return lists.GetPlayingSong() == second; }))
      << "the end plays the next song";
  EXPECT_TRUE(testsupport::PumpUntil([&] { return frame->m_nPlayState == 1; }));
  EXPECT_EQ(frame->m_pDesktopLyric->GetLyricFile(), CString(L"")) << "the next song has none";
}

TEST_F(PlaySongTest, ADamagedSongIsSaidInThePlayBarAndTheNextSongPlays) {
  CSongGroup* group = EmptyListNamed(L"今晚 的 歌单");
  CSongListItem* damaged = AddDamagedSong(group, "坏掉的 歌");
  CSongListItem* second = AddLocalSong(group, "第二首 second", 3.0, L"");
  ASSERT_TRUE(AddLocalSong(group, "third", 3.0, L"") && damaged && second);
  frame->m_nPlayMode = 2;

  frame->GetSongListManager().PlaySong(damaged, true);
  EXPECT_TRUE(testsupport::PumpUntil([&] {
    return Text(L"txtSongName") == L"歌曲无法播放：坏掉的 歌";
  })) << win32::ToUtf8(Text(L"txtSongName"));
  EXPECT_TRUE(testsupport::PumpUntil(
      [&] {
        return frame->GetSongListManager().GetPlayingSong() == second &&
               Text(L"txtSongName") == L"第二首 second";
      },
      15000))
      << "the next song by the play order is heard and named";
  EXPECT_EQ(frame->m_nPlayState, 1);
  // Songs that fail to play stay in the list.
  EXPECT_EQ(group->GetSongCount(), 3) << "the list is left as it is";
}

TEST_F(PlaySongTest, UnplayableSongsArePassedOnceThenThePlayBarSaysSo) {
  struct Case {
    const char* what;
    int mode;
    std::vector<char> songs;  // m missing, d damaged
    std::wstring firstNotice;
  } cases[] = {
      {"missing files in sequence", 2, {'m', 'm', 'm'}, L"歌曲文件不存在：song 0"},
      {"damaged and missing in sequence", 2, {'d', 'm', 'd', 'm'}, L"歌曲无法播放：song 0"},
      {"missing files at random", 3, {'m', 'm', 'm', 'm'}, L"歌曲文件不存在：song 0"},
      {"a long list of missing files", 2, std::vector<char>(400, 'm'), L"歌曲文件不存在：song 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSongGroup* group = EmptyListNamed(L"全部 丢失");
    CSongListItem* first = nullptr;
    for (size_t i = 0; i < c.songs.size(); ++i) {
      const std::string name = "song " + std::to_string(i);
      CSongListItem* entry =
          c.songs[i] == 'm' ? AddMissingSong(group, name) : AddDamagedSong(group, name);
      if (i == 0) first = entry;
    }
    frame->m_nPlayMode = c.mode;
    std::vector<std::wstring> shown;
    // Each failure moves on by the play mode until every song has been tried.
    frame->GetSongListManager().PlaySong(first, true);
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] {
          const std::wstring now = Text(L"txtSongName");
          // Each distinct text the label shows is recorded in turn, so the checks below see every
          // notice, not only the last.
          if (shown.empty() || shown.back() != now) shown.push_back(now);
          return now == L"列表中的歌曲都无法播放";
        },
        30000));
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.firstNotice), shown.end());
    // Only the first song's notice, the all-failed text and two idle texts may appear. A notice
    // for a later song would mean each failure was announced separately.
    for (const std::wstring& text : shown)
      EXPECT_TRUE(text == c.firstNotice || text == L"列表中的歌曲都无法播放" ||
                  text == L"才艺直播，尽在Corvane" || text == L"正在连接...")
          << "said once, not per song: " << win32::ToUtf8(text);
    EXPECT_EQ(frame->m_nPlayState, 0);
    EXPECT_EQ(frame->GetSongListManager().GetPlayingSong(), nullptr);
    EXPECT_EQ(group->GetSongCount(), static_cast<int>(c.songs.size()));
    // One more drain with the text unchanged shows that no further attempt followed.
    duitest::Drain();
    EXPECT_EQ(Text(L"txtSongName"), L"列表中的歌曲都无法播放") << "and nothing more is tried";
  }
}

TEST_F(PlaySongTest, AnUnplayableSongInSingleModesIsSaidAndNothingElsePlays) {
  // In modes 0 and 1 the damaged song stays current with state 0, and the good song after it is
  // never started.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    CSongGroup* group = EmptyListNamed(L"单曲");
    CSongListItem* damaged = AddDamagedSong(group, "坏 歌");
    ASSERT_TRUE(AddLocalSong(group, "good", 1.0, L"") && damaged);
    frame->m_nPlayMode = mode;
    frame->GetSongListManager().PlaySong(damaged, true);
    EXPECT_TRUE(
        testsupport::PumpUntil([&] { return Text(L"txtSongName") == L"歌曲无法播放：坏 歌"; }));
    duitest::Drain();
    EXPECT_EQ(frame->m_nPlayState, 0) << "no waiting left";
    EXPECT_EQ(frame->GetSongListManager().GetPlayingSong(), damaged);
  }
}

// The play order reaches an online song whose address cannot be had: it is said as a song that
// cannot play, the live room hears of it, and the next song plays, whatever kept the address.
TEST_F(PlaySongTest, ASongWithoutAnAddressIsSaidAndTheNextSongPlays) {
  peers::HttpPeer peer;
  peers::SongService service(peer, "testkey");
  service.Publish({});  // the tracker knows no song: its answers hold an empty "url"
  SetAppSetting(kTrackerCdnHostKey, win32::FromUtf8(service.CdnHost()));
  SetAppSetting(kTrackerHostKey, win32::FromUtf8(service.PlainHost()));
  SetAppSetting(kTrackerSaltKey, L"testkey");
  const std::string unreadable = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1";
  const std::string failing = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb2";
  peers::Resource page;
  page.body = "<html>服务维护中</html>";
  // The tracker path answers one hash with an HTML page and the other with status 503. A third,
  // unpublished hash gets an empty url, and the first case has no hash at all.
  peer.Serve("/i/", {{"hash", unreadable}}, page);
  peers::Resource down;
  down.status = 503;
  peer.Serve("/i/", {{"hash", failing}}, down);  // the CDN host and the plain one alike
  // The window reports play failures to this manager; TearDown deletes it.
  g_fis = new FlashIntfServerManager();
  // Counts recorded NotifyDjInfo calls carrying the failure text, so each case can check that the
  // failure was sent once.
  const auto failures = [] {
    int count = 0;
    for (const tonwell::Call& call : tonwell::RecordedCalls())
      if (call.name == "NotifyDjInfo" && call.args.find(",1,播放歌曲失败") != std::string::npos)
        ++count;
    return count;
  };
  const struct {
    const char* what;
    std::string hash;
  } cases[] = {
      {"no hash", ""},
      {"an unreadable tracker answer", unreadable},
      {"both tracker hosts failed", failing},
      {"an empty address", "cccccccccccccccccccccccccccccc33"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSongGroup* group = EmptyListNamed(L"今晚 的 歌单");
    CSongListItem* before = AddLocalSong(group, "前一首 before", 1.0, L"");
    SongItemInfo online(L"没有 地址 的 歌.mp3", win32::FromUtf8(c.hash));
    online.GroupKey = group->GetKey();
    online.SetDerivedNames(win32::FromPath(dir_));
    CSongListItem* lost = frame->GetSongListManager().AddSong(online);
    CSongListItem* after = AddLocalSong(group, "后一首 after", 3.0, L"");
    ASSERT_TRUE(before && lost && after);
    frame->m_nPlayMode = 2;
    // Recorded calls are cleared so failures() counts only this case's calls.
    tonwell::ClearRecordedCalls();

    // Play starts on the 1 s local song; its end leads the play order into the song without an
    // address.
    frame->GetSongListManager().PlaySong(before, true);
    DuiLib::CControlUI* notice = Find(L"txtPlayNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(testsupport::PumpUntil([&] {
      return notice->IsVisible() && Text(L"txtPlayNotice") == L"歌曲无法播放：没有 地址 的 歌";
    })) << win32::ToUtf8(Text(L"txtPlayNotice"));
    EXPECT_TRUE(testsupport::PumpUntil([&] {
      return frame->GetSongListManager().GetPlayingSong() == after && frame->m_nPlayState == 1 &&
             Text(L"txtSongName") == L"后一首 after";
    })) << "the next song by the play order is heard and named";
    EXPECT_EQ(failures(), 1) << "the live room hears it once";
  }
}

TEST_F(PlaySongTest, TheDecoderSaysHowLongASongIsAndTheSliderFollowsToItsEnd) {
  CSongGroup* group = EmptyListNamed(L"时长");
  // The list (or the song service) says one second; the file holds three.
  CSongListItem* song =
      AddLocalFile(group, testsupport::WriteMp3(dir_, "长 一点 的 歌.mp3", 3.0), L"", 1.0);
  ASSERT_NE(song, nullptr);
  frame->m_nPlayMode = 0;
  frame->GetSongListManager().PlaySong(song, true);
  ASSERT_EQ(frame->m_nPlayState, 1);
  // 00:03 shows only once the decoder's length has replaced the listed 1 s.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return Text(L"txtStopTime") == L"00:03"; }))
      << win32::ToUtf8(Text(L"txtStopTime"));
  auto* slider = static_cast<DuiLib::CSliderUI*>(Find(L"sliderPlay"));
  EXPECT_EQ(slider->GetMaxValue(), 3);
  // A value of 2 passes the listed 1 s, so the slider must follow the decoder's length.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return slider->GetValue() >= 2; }))
      << "the position past the listed length still moves the slider";
}

// A row whose lyric path is a FIFO nobody writes to: the song plays at once, and neither lyric
// display takes anything from it.
TEST_F(PlaySongTest, ALyricThatIsAFifoLeavesTheSongPlayingAtOnceWithoutALyric) {
  const std::filesystem::path fifo = dir_ / "管道 的 歌词.zwl";
  ASSERT_TRUE(testsupport::MakeFifo(fifo));
  // The inner lyric is switched on too, so both lyric displays face the FIFO.
  static_cast<DuiLib::COptionUI*>(Find(L"btnInnerLyric"))->Selected(true);
  duitest::Drain();
  CSongGroup* group = EmptyListNamed(L"管道");
  CSongListItem* song = AddLocalSong(group, "有 管道 歌词 的 歌", 3.0, win32::FromPath(fifo));
  ASSERT_NE(song, nullptr);
  {
    testsupport::FifoReleaser release(fifo);
    frame->GetSongListManager().PlaySong(song, true);
    // Done ends the releaser's watch once PlaySong has returned. As the check's message says,
    // Released is true when the play had to wait for a writer.
    release.Done();
    EXPECT_FALSE(release.Released()) << "the play waited for a writer of the lyric";
  }
  EXPECT_EQ(frame->m_nPlayState, 1);
  EXPECT_EQ(frame->GetSongListManager().GetPlayingSong(), song);
  EXPECT_EQ(frame->m_pDesktopLyric->GetLyricFile(), CString(L"")) << "not loaded";
  EXPECT_TRUE(testsupport::PumpUntil([&] { return Text(L"txtCurTime") != L"00:00"; }))
      << "and the song goes on";
}

// The engine's word about the length of a song already replaced comes late: the new song keeps
// its own length.
TEST_F(PlaySongTest, ALateLengthOfTheSongBeforeNeverShowsOnTheNewOne) {
  CSongGroup* group = EmptyListNamed(L"快速 切歌");
  CSongListItem* before =
      AddLocalFile(group, testsupport::WriteMp3(dir_, "前一首 before.mp3", 3.0), L"", 3.0);
  // As long as the wait for its length may take: it cannot end before that wait is over.
  CSongListItem* now =
      AddLocalFile(group, testsupport::WriteMp3(dir_, "这一首 now.mp3", 30.0), L"", 1.0);
  ASSERT_TRUE(before && now);
  frame->m_nPlayMode = 0;
  auto& lists = frame->GetSongListManager();
  lists.PlaySong(before, true);
  ASSERT_EQ(frame->m_nPlayState, 1);
  // The first play's id is kept so that a length belonging to it can be sent later.
  const int beforeId = frame->m_nCurPlayId;
  lists.PlaySong(now, true);
  ASSERT_EQ(frame->m_nPlayState, 1);
  ASSERT_NE(frame->m_nCurPlayId, beforeId);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return Text(L"txtStopTime") == L"00:30"; }))
      << "the new song's decoder corrects its listed length";
  // Held there, so that it never ends (and the list stops) before the late word comes, however
  // slow the machine.
  frame->TogglePlayPause();
  ASSERT_EQ(frame->m_nPlayState, 2);

  // The sink is reference-counted: it is held by AddRef while the engine thread uses it and
  // released afterwards.
  auto* sink = new PlaybackEventSink(frame.get());
  sink->AddRef();
  // The length is sent from another thread, the way the engine sends it, carrying the replaced
  // song's id. Three seconds in 100 ns ticks is 30,000,000.
  std::thread engine([&] { sink->OnMediaInfo(beforeId, 3 * kTicksPerSecond); });
  engine.join();
  sink->Release();
  // Draining lets anything the sink posted reach the window. The label and slider must still show
  // the new song's 30 s.
  duitest::Drain();
  EXPECT_EQ(Text(L"txtStopTime"), L"00:30");
  EXPECT_EQ(static_cast<DuiLib::CSliderUI*>(Find(L"sliderPlay"))->GetMaxValue(), 30);
}

}  // namespace
