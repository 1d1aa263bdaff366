// A page's "download and play" against the local song service, played for real on the silent
// output: the song downloads and plays although both need its address from the tracker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoboIni.h"
#include "ClientCall.h"
#include "OnlineFixture.h"
#include "dsound/SoundDevices.h"
#include "peers/SongService.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "testsupport/Windows.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

constexpr int kBoundMs = testsupport::kEventLimitMs;

class PageSongsTest : public onlinetest::OnlineTest {
 protected:
  void SetUp() override {
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    OnlineTest::SetUp();
    service_->Publish(peers::MakeCatalogue(40, "Song", peers::SilentMp3(30)));
    SetAppSetting(L"BUFFERDIR", win32::FromPath(testsupport::MakeTempDir("buffer")));
    call_ = new ClientCall(wnd_.get());
  }
  void TearDown() override {
    call_->Release();
    OnlineTest::TearDown();
    dsound::SetDeviceScanner(nullptr);
  }
  // The page's command for one song, as its script sends it.
  HRESULT Page(int command, const SongItemInfo& song) {
    const std::wstring json = L"{\"Files\":[{\"filename\":\"" + song.FileName + L"\",\"hash\":\"" +
                              song.MusicFileHash +
                              L"\",\"duration\":\"5000\",\"size\":\"0\",\"bitrate\":\"128\"}]}";
    VARIANT args[2] = {};  // the page's arguments in reverse order
    args[0].vt = VT_BSTR;
    args[0].bstrVal = SysAllocString(json.c_str());
    args[1].vt = VT_I4;
    args[1].lVal = command;
    DISPPARAMS params{args, nullptr, 2, 0};
    const HRESULT hr = call_->Invoke(ClientCall::kDispSuperCall, IID{}, 0, DISPATCH_METHOD, &params,
                                     nullptr, nullptr, nullptr);
    VariantClear(&args[0]);
    return hr;
  }
  // The entry plays for real and its song has been downloaded.
  bool PlaysAndDownloads(const CSongListItem* entry, const SongItemInfo& song) {
    return testsupport::PumpUntil(
        [&] {
          return Lists().GetPlayingSong() == entry && wnd_->GetPlayState() == 1 && IsLocal(song);
        },
        kBoundMs);
  }

  ClientCall* call_ = nullptr;
};

TEST_F(PageSongsTest, DownloadAndPlayPlaysASongStillToDownload) {
  const struct {
    const char* what;
    int command;
    bool cdnDown;  // the download's tracker request falls back to the plain host
  } cases[] = {{"35", 35, false}, {"37", 37, false}, {"35, plain tracker host", 35, true}};
  int n = 20;
  for (const auto& c : cases) {
    wnd_->StopPlaying();
    if (c.cdnDown) SetAppSetting(kTrackerCdnHostKey, L"http://127.0.0.1:9");
    const SongItemInfo song = Song(n++);
    const size_t asked = TrackerRequests();
    ASSERT_EQ(Page(c.command, song), S_OK) << c.what;
    CSongListItem* entry = Lists().GetPlayingSong();
    ASSERT_NE(entry, nullptr) << c.what;
    EXPECT_EQ(entry->GetInfo().MusicFileHash, song.MusicFileHash) << c.what;
    ASSERT_TRUE(PlaysAndDownloads(entry, song)) << c.what << ", state " << wnd_->GetPlayState();
    EXPECT_EQ(TrackerRequests(), asked + 1) << c.what << ": the play shares the download's answer";
    EXPECT_NE(entry->GetInfo().BackupUrl.find(L"/backup/"), std::wstring::npos) << c.what;
  }
}

TEST_F(PageSongsTest, ACopyInAnotherListPlaysOnTheAnswerOfTheDownload) {
  const SongItemInfo song = Song(30);
  wnd_->DownloadSongRecord(song);
  SongItemInfo copy = song;
  copy.GroupKey = Lists().GetOrCreateGroup(L"另一个列表")->GetKey();
  CSongListItem* entry = Lists().AddSong(copy);
  ASSERT_NE(entry, nullptr);
  ASSERT_NE(entry->GetInfo().GetDataKey(), song.GetDataKey());
  Lists().PlaySong(entry, false);
  ASSERT_TRUE(PlaysAndDownloads(entry, song)) << "state " << wnd_->GetPlayState();
  EXPECT_EQ(TrackerRequests(), 1u);
  EXPECT_FALSE(entry->GetInfo().Url.empty());
}

// The download's tracker answer has come but waits in the queue when the entry is played: the
// play takes that answer, also when it is the plain host's after the CDN failed.
TEST_F(PageSongsTest, APlayWhileTheDownloadsAnswerWaitsToBeReadPlaysOnIt) {
  const struct {
    const char* what;
    bool cdnDown;
  } cases[] = {{"CDN tracker", false}, {"plain tracker host", true}};
  int n = 31;
  for (const auto& c : cases) {
    wnd_->StopPlaying();
    if (c.cdnDown) SetAppSetting(kTrackerCdnHostKey, L"http://127.0.0.1:9");
    const SongItemInfo song = Song(n++);
    const size_t asked = TrackerRequests();
    CSongListItem* entry = wnd_->DownloadSongRecord(song);
    ASSERT_NE(entry, nullptr) << c.what;
    MSG waiting{};
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      return PeekMessageW(&waiting, nullptr, kMsgHttpDone, kMsgHttpDone, PM_NOREMOVE) != FALSE;
    })) << c.what;
    Lists().PlaySong(entry, false);
    ASSERT_TRUE(PlaysAndDownloads(entry, song)) << c.what << ", state " << wnd_->GetPlayState();
    EXPECT_EQ(TrackerRequests(), asked + 1) << c.what;
  }
}

}  // namespace
