// The lyric request of the main window against a local lyric service: the address it asks and
// the file the answer lands in.
#include <filesystem>

#include "PlayFixture.h"
#include "peers/HttpPeer.h"
#include "win32/Path.h"

namespace {

using playtest::MainFramePlayTest;

TEST_F(MainFramePlayTest, LyricRequestAsksTheServiceAndWritesTheLyricFile) {
  peers::HttpPeer peer;
  peer.Serve("/new/app/i/zwl.php", {{"cmd", "200"}, {"hash", "0123abcd"}},
             peers::Resource{std::string(80, 'z')});
  SetAppSetting(kServiceHostKey, win32::FromUtf8(peer.Url("")));
  const std::filesystem::path lyrics = dir_ / "my.lyrics";
  std::filesystem::create_directories(lyrics);
  SetAppSetting(L"LYRICSDIR", win32::FromPath(lyrics));
  auto& lists = frame->GetSongListManager();
  SongItemInfo song(L"歌手 - 歌名.mp3", L"0123abcd");
  song.GroupKey = lists.GetGroupAt(0)->GetKey();
  song.Duration = 215000;
  CSongListItem* entry = lists.AddSong(song);
  ASSERT_NE(nullptr, entry);

  frame->RequestLyricByHash(entry->GetInfo());
  const std::filesystem::path file = lyrics / "歌手 - 歌名.zwl";
  ASSERT_TRUE(duitest::PumpUntil([&] { return std::filesystem::exists(file); }));
  EXPECT_EQ(std::string(80, 'z'), testsupport::ReadFile(file));
  const auto requests = peer.Requests();
  ASSERT_EQ(1u, requests.size());
  // The peer shows the query decoded, its fields sorted.
  EXPECT_EQ("cmd=200&hash=0123abcd&keyword=歌手 - 歌名&timelength=215000&type=1",
            requests[0].query);
  EXPECT_EQ(win32::FromUtf8(peer.Url("/new/app/i/zwl.php?cmd=200&keyword=%E6%AD%8C%E6%89%8B%20-%20"
                                     "%E6%AD%8C%E5%90%8D&timelength=215000&type=1&hash=0123abcd")),
            entry->GetInfo().LyricUrl)
      << "the song remembers what was asked";
}

}  // namespace
