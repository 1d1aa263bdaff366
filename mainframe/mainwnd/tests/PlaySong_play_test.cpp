// One real song from the list on the real player engine and the silent device: its progress
// reaches the time label and the desktop lyric, and its end plays the next song by the mode.
#include <fstream>
#include <string>
#include <vector>

#include "OptionIni.h"
#include "PlayFixture.h"
#include "dsound/SoundDevices.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Windows.h"
#include "win32/Path.h"

namespace {

using playtest::MainFramePlayTest;

class PlaySongTest : public MainFramePlayTest {
 protected:
  void SetUp() override {
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    MainFramePlayTest::SetUp();
    static_cast<DuiLib::COptionUI*>(Find(L"btnDesktopLyric"))->Selected(true);
    duitest::Drain();
  }
  void TearDown() override {
    MainFramePlayTest::TearDown();
    dsound::SetDeviceScanner(nullptr);
  }

  CSongListItem* AddLocalSong(CSongGroup* group, const std::string& name, double seconds,
                              const std::wstring& lyric) {
    const auto file = testsupport::WriteMp3(dir_, name + ".mp3", seconds);
    SongItemInfo song(win32::FromPath(file.filename()),
                      L"00112233445566778899aabbccddee" + std::to_wstring(++n_));
    song.GroupKey = group->GetKey();
    song.IsLocalMusic = true;
    song.LocalFilePath = win32::FromPath(file);
    song.LyricLocalPath = lyric;
    song.Duration = static_cast<int>(seconds * 1000);
    song.SetDerivedNames(win32::FromPath(dir_));
    return frame->GetSongListManager().AddSong(song);
  }

  std::vector<uint32_t> LyricPicture() {
    std::vector<uint32_t> pixels;
    SIZE size{};
    win32::GetLayeredPicture(frame->m_pDesktopLyric->GetSafeHwnd(), pixels, size);
    return pixels;
  }
};

TEST_F(PlaySongTest, ASongPlaysThroughItsLyricAndTheNextFollowsInSequence) {
  const std::filesystem::path lyric = dir_ / "first.lrc";
  std::ofstream(lyric) << "[00:00.00]the first line is sung\r\n[00:01.00]and the second\r\n";
  auto& lists = frame->GetSongListManager();
  for (int i = 0; i < lists.GetGroupCount(); ++i) lists.ClearGroup(lists.GetGroupAt(i));
  CSongGroup* group = lists.GetOrCreateGroup(L"A");
  CSongListItem* first = AddLocalSong(group, "first", 1.5, win32::FromPath(lyric));
  CSongListItem* second = AddLocalSong(group, "second", 3.0, L"");
  ASSERT_TRUE(first && second);
  frame->m_nPlayMode = 2;  // sequence

  lists.PlaySong(first, true);
  ASSERT_EQ(frame->m_nPlayState, 1) << "the engine took the file";
  EXPECT_EQ(frame->m_pDesktopLyric->GetLyricFile(), CString(win32::FromPath(lyric).c_str()));
  const std::vector<uint32_t> atStart = LyricPicture();

  EXPECT_TRUE(testsupport::PumpUntil([&] { return Text(L"txtCurTime") != L"00:00"; }, 10000))
      << "the position reaches the label";
  EXPECT_TRUE(testsupport::PumpUntil([&] { return LyricPicture() != atStart; }, 10000))
      << "and sweeps the desktop lyric";

  EXPECT_TRUE(testsupport::PumpUntil([&] { return lists.GetPlayingSong() == second; }, 15000))
      << "the end plays the next song";
  EXPECT_TRUE(testsupport::PumpUntil([&] { return frame->m_nPlayState == 1; }, 5000));
  EXPECT_EQ(frame->m_pDesktopLyric->GetLyricFile(), CString(L"")) << "the next song has none";
}

}  // namespace
