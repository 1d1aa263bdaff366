// DJ song requests from the live room, played for real: songs from the local song service on
// the silent output, the requests and the notices going through the live-room stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "MainWindowSetup.h"
#include "MainframeApp.h"
#include "MessageBox.h"
#include "ShellFunctions.h"
#include "dsound/SoundDevices.h"
#include "peers/SongService.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Windows.h"
#include "tonwell/Tonwell.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

// Given both to the song service and to the tracker salt setting, so the two match.
constexpr const char* kSalt = "testkey";
// Thirty-two hexadecimal digits that no published song has: a request with it passes the hash
// check but finds no URL.
constexpr const char* kUnknownHash = "ffffffffffffffffffffffffffffffff";
constexpr int kBoundMs = testsupport::kEventLimitMs;

// Exposes the window's DJ song manager, for the test that runs without the live-room object and so
// has no notice to wait on.
class DjProbe : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_mgrDjSong;
};

class DjSongsTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    PrepareMainWindow();
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    // Three catalogue songs; the third gets a shorter body below, so that it ends within the
    // test's waits.
    songs_ = peers::MakeCatalogue(3, "Song", peers::SilentMp3(30));
    songs_[2].body = peers::SilentMp3(1);  // the one that plays to its end
    service_ = std::make_unique<peers::SongService>(peer_, kSalt);
    service_->Publish(songs_);
    // Points the service and tracker settings at the local song service, so every lookup in these
    // tests goes to it.
    SetAppSetting(L"SERVICEHOST", win32::FromUtf8(service_->CdnHost()));
    SetAppSetting(kTrackerCdnHostKey, win32::FromUtf8(service_->CdnHost()));
    SetAppSetting(kTrackerHostKey, win32::FromUtf8(service_->PlainHost()));
    SetAppSetting(kTrackerSaltKey, win32::FromUtf8(kSalt));
    SetAppSetting(L"BUFFERDIR", win32::FromPath(testsupport::MakeTempDir("buffer")));
    g_fis = new FlashIntfServerManager();  // the window's teardown deletes it
    wnd_ = std::make_unique<DjProbe>();
    ASSERT_NE(wnd_->Create(nullptr, L"Corvane Tembra", 0x10400000, 0x100), nullptr);
    // Cleared after creation, so Notices() sees only what the requests cause.
    tonwell::ClearRecordedCalls();
  }
  void TearDown() override {
    if (wnd_ && IsWindow(wnd_->GetHWND())) DestroyWindow(wnd_->GetHWND());
    wnd_.reset();
    delete g_fis;
    g_fis = nullptr;
    // Back to the default scanner, and below to no message-box responder, so nothing carries into
    // the next test.
    dsound::SetDeviceScanner(nullptr);
    SetMessageBoxResponder(nullptr);
  }

  // The file name a request carries: the catalogue name with ".mp3" appended.
  std::wstring Name(int i) { return win32::FromUtf8(songs_[i].fileName) + L".mp3"; }
  // Command 0 plays, 1 pauses and 2 stops, as the tests use them; a failed post ends only this
  // helper, not the test.
  void Request(int command, const std::wstring& name = L"", const std::string& hash = "") {
    ASSERT_TRUE(tonwell::PostDjCommand(command, name, hash));
  }
  void RequestSong(int i) { Request(0, Name(i), songs_[i].hash); }
  // The DJ notices sent so far: "status,text".
  std::vector<std::string> Notices() {
    std::vector<std::string> out;
    for (const tonwell::Call& call : tonwell::RecordedCalls())
      if (call.name == "NotifyDjInfo") {
        // Each NotifyDjInfo call must start with "11,"; those three characters are dropped, so
        // "11,0,text" is kept as "0,text".
        EXPECT_EQ(call.args.rfind("11,", 0), 0u) << call.args;
        out.push_back(call.args.substr(3));
      }
    return out;
  }
  bool WaitNotices(size_t count) {
    // Waits until at least count notices have come, or kBoundMs has passed; more than count still
    // counts as true.
    return testsupport::PumpUntil([&] { return Notices().size() >= count; }, kBoundMs);
  }
  bool WaitPlayState(int state) {
    // Play states as the tests read them: 0 stopped, 1 playing, 2 paused.
    return testsupport::PumpUntil([&] { return wnd_->GetPlayState() == state; }, kBoundMs);
  }
  int DjListCount() {
    // -1 when the DJ list group does not exist, so that case differs from an empty list.
    CSongGroup* list = wnd_->GetSongListManager().FindGroupByName(L"DJ点播列表");
    return list != nullptr ? list->GetSongCount() : -1;
  }
  // The exact success notice for song i: status 0 and its hash.
  std::string Started(int i) { return "0,播放歌曲成功 （" + songs_[i].hash + "）"; }

  peers::HttpPeer peer_;
  std::unique_ptr<peers::SongService> service_;
  std::vector<peers::ServiceSong> songs_;
  std::unique_ptr<DjProbe> wnd_;
};

TEST_F(DjSongsTest, ARequestedSongPlaysPausesResumesAndStopsWithItsNotices) {
  RequestSong(0);
  ASSERT_TRUE(WaitNotices(1));
  EXPECT_EQ(Notices(), std::vector<std::string>{Started(0)});
  EXPECT_EQ(wnd_->GetPlayState(), 1);
  EXPECT_EQ(DjListCount(), 1);
  const std::string& hash = songs_[0].hash;

  // The same song again while it plays: said so, not restarted.
  RequestSong(0);
  ASSERT_TRUE(WaitNotices(2));
  EXPECT_EQ(Notices()[1], "0,继续播放当前歌曲成功，本来就处于播放状态 （" + songs_[0].fileName +
                              ".mp3，" + hash + "）");
  // A pause while playing: status 2, and the play state follows.
  Request(1);
  ASSERT_TRUE(WaitNotices(3));
  EXPECT_EQ(Notices()[2], "2,暂停歌曲成功 （" + hash + "）");
  EXPECT_EQ(wnd_->GetPlayState(), 2);
  RequestSong(0);  // while paused: resumed
  ASSERT_TRUE(WaitNotices(4));
  EXPECT_EQ(Notices()[3], "0,继续播放当前歌曲成功 （" + hash + "）");
  EXPECT_EQ(wnd_->GetPlayState(), 1);

  // A stop: status 5, and nothing plays afterwards.
  Request(2);
  ASSERT_TRUE(WaitNotices(5));
  EXPECT_EQ(Notices()[4], "5,主动结束歌曲 （" + hash + "）");
  EXPECT_EQ(wnd_->GetPlayState(), 0);
  // Nothing current now: a stop says nothing and a pause is refused.
  Request(2);
  Request(1);
  ASSERT_TRUE(WaitNotices(6));
  EXPECT_EQ(Notices().back(), "3,暂停歌曲失败 （当前并非DJ点播进行中的状态）");
  // Six in all proves that the second stop sent no notice.
  EXPECT_EQ(Notices().size(), 6u);
}

TEST_F(DjSongsTest, ANewRequestStopsTheDjSongAndTheListHoldsOnlyTheNewOne) {
  RequestSong(0);
  ASSERT_TRUE(WaitNotices(1));
  RequestSong(1);
  // The second request yields two more notices: the first song's end, then the second song's
  // start.
  ASSERT_TRUE(WaitNotices(3));
  EXPECT_EQ(Notices(), (std::vector<std::string>{
                           Started(0), "5,主动结束歌曲 （" + songs_[0].hash + "）", Started(1)}));
  // The first song has left the DJ list.
  EXPECT_EQ(DjListCount(), 1);
  EXPECT_EQ(wnd_->GetSongListManager().GetPlayingSong()->GetInfo().MusicFileHash,
            win32::FromUtf8(songs_[1].hash));
}

TEST_F(DjSongsTest, AtItsEndADjSongStopsInsteadOfGoingOnToTheNextSong) {
  // An ordinary song in group 1, which would come next if the DJ song went on.
  SongItemInfo other(Name(1), win32::FromUtf8(songs_[1].hash));
  other.GroupKey = 1;
  wnd_->GetSongListManager().AddSong(other);
  RequestSong(2);
  ASSERT_TRUE(WaitNotices(2));
  EXPECT_EQ(Notices()[1], "4,DJ点播歌曲播放完成 （" + songs_[2].hash + "）");
  ASSERT_TRUE(WaitPlayState(0));
  // Nothing plays: the group-1 song was not started.
  EXPECT_EQ(wnd_->GetSongListManager().GetPlayingSong(), nullptr);
}

TEST_F(DjSongsTest, ASongWithoutUrlFailsOnceAndLeavesNothingPending) {
  Request(0, L"没有的歌.mp3", kUnknownHash);
  ASSERT_TRUE(WaitNotices(1));
  EXPECT_EQ(Notices()[0],
            std::string("1,播放歌曲失败 （") + kUnknownHash + "），无法查找对应的URL");
  EXPECT_EQ(DjListCount(), 1) << "the entry stays in the list";
  EXPECT_EQ(wnd_->GetPlayState(), 0);
  // An ordinary song started later is not taken for the DJ song.
  SongItemInfo plain(Name(1), win32::FromUtf8(songs_[1].hash));
  plain.GroupKey = 1;
  // Started through the list manager, not through a DJ request.
  wnd_->GetSongListManager().PlaySong(wnd_->GetSongListManager().AddSong(plain), true);
  ASSERT_TRUE(WaitPlayState(1));
  Request(1);  // and its pause is refused
  ASSERT_TRUE(WaitNotices(2));
  EXPECT_EQ(Notices()[1], "3,暂停歌曲失败 （当前并非DJ点播进行中的状态）");
  EXPECT_EQ(wnd_->GetPlayState(), 1);
}

TEST_F(DjSongsTest, ARequestWhoseHashIsNotHexadecimalIsDropped) {
  // Tracker lookups made so far, to show afterwards that the bad hashes asked for nothing.
  const size_t trackerAsked = service_->RequestsTo("/i/").size();
  // A path, a query fragment and an empty hash, each sent as a play request.
  for (const char* hash : {"../../etc", "abc&key=1", ""}) Request(0, L"x.mp3", hash);
  RequestSong(0);  // served after them
  ASSERT_TRUE(WaitNotices(1));
  EXPECT_EQ(Notices(), std::vector<std::string>{Started(0)});
  EXPECT_EQ(DjListCount(), 1);
  // Only the valid request reached the tracker's "/i/" path.
  EXPECT_EQ(service_->RequestsTo("/i/").size(), trackerAsked + 1);
}

TEST_F(DjSongsTest, WithoutTheLiveRoomObjectTheSongStillPlaysAndNothingIsSent) {
  // Removed before any request, so no notice can be sent.
  delete g_fis;
  g_fis = nullptr;
  RequestSong(0);
  // With no notice to wait for, the DJ manager's current hash shows that the request was taken.
  ASSERT_TRUE(testsupport::PumpUntil(
      [&] { return wnd_->m_mgrDjSong.GetCurrentHash() == songs_[0].hash; }, kBoundMs));
  Request(1);
  ASSERT_TRUE(WaitPlayState(2));
  // The pause took effect even though no notice went out.
  EXPECT_TRUE(Notices().empty());
}

}  // namespace
