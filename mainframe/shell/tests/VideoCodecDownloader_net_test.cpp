// The codec package's download, with its signature, against the local download server.
#include "VideoCodecDownloader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "CodecSignature.h"
#include "PostedReceiver.h"
#include "peers/CodecService.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Windows.h"
#include "win32/Path.h"
#include "win32/PostRecord.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

// A hidden receiver window collects the records the downloader posts; each test offers a package
// on the local service and starts a download at url_.
class CodecDownloadTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    window_ = posted_test::MakeReceiver();
    // Each posted record is taken over as soon as it arrives, keyed by its lParam, so a record is
    // owned even if no test waits for it; WaitResult claims it later.
    posted_test::OnReceived() = [this](const MSG& msg) {
      if (msg.message == kMsgMainCommandPost)
        taken_[msg.lParam] = win32::TakeRecord<DownloadResult>(msg.lParam);
    };
    url_ = win32::FromUtf8(service_.Host() + peers::kCodecPackagePath);
    package_ = peers::MakeCodecPackage({{"codec/LAVVideo.ax", std::string(300000, 'v')}});
  }
  void TearDown() override {
    // The handler is cleared before the window goes, so it cannot reach this fixture after
    // teardown.
    posted_test::OnReceived() = nullptr;
    DestroyWindow(window_);
  }

  // The record posted with code 32, or null within the bound.
  std::unique_ptr<DownloadResult> WaitResult(int boundMs = testsupport::kEventLimitMs) {
    const auto msg = posted_test::WaitPosted(window_, kMsgMainCommandPost, boundMs);
    if (!msg) return nullptr;
    // A posted message must carry the codec-downloaded command in wParam; a message whose record
    // was not taken gives null.
    EXPECT_EQ(msg->wParam, kCmdCodecPackageDownloaded);
    auto it = taken_.find(msg->lParam);
    if (it == taken_.end()) return nullptr;
    auto result = std::move(it->second);
    taken_.erase(it);
    return result;
  }

  std::map<LPARAM, std::unique_ptr<DownloadResult>> taken_;
  // Declared before service_, so it is built first; service_ is constructed on it.
  peers::HttpPeer peer_;
  peers::CodecService service_{peer_};
  HWND window_ = nullptr;
  std::wstring url_;
  std::string package_;
};

TEST_F(CodecDownloadTest, ThePackageAndItsSignatureArriveAsOneOwnedResult) {
  service_.Offer(package_);
  std::unique_ptr<DownloadResult> result;
  {
    VideoCodecDownloader downloader;
    downloader.SetNotifyWindow(window_);
    downloader.Start(url_);
    // Busy from Start until the result is posted.
    EXPECT_TRUE(downloader.IsBusy());
    result = WaitResult();
    EXPECT_FALSE(downloader.IsBusy());
  }
  // The record outlives the downloader that made it.
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->errorCode, 0u);
  EXPECT_EQ(result->url, url_);
  EXPECT_EQ(result->file, VideoCodecDownloader::TargetFile());
  // The fixed name lies in a folder only this user can enter.
  struct stat folder {};
  // The parent folder of the fixed target file must be mode 0700 and owned by the user running the
  // test.
  ASSERT_EQ(stat(win32::ToPath(result->file).parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(folder.st_uid, getuid());
  // The package is handed over as a file, with no copy in memory.
  EXPECT_EQ(result->memory, nullptr);
  EXPECT_EQ(testsupport::ReadFile(win32::ToUtf8(result->file)), package_);
  EXPECT_TRUE(VerifyCodecPackage(result->file));
  // Exactly two requests, in this order: the package, then its ".sig" signature.
  EXPECT_EQ(service_.Requests(),
            (std::vector<std::string>{peers::kCodecPackagePath,
                                      std::string(peers::kCodecPackagePath) + ".sig"}));
}

TEST_F(CodecDownloadTest, AFailedDownloadStillReportsAndClearsTheBusyFlag) {
  // Each failure the service can simulate must still post a record with a nonzero error code and
  // clear the busy flag.
  for (auto fault : {peers::CodecFault::kNotFound, peers::CodecFault::kDropped,
                     peers::CodecFault::kNoSignature}) {
    service_.Offer(package_, fault);
    VideoCodecDownloader downloader;
    downloader.SetNotifyWindow(window_);
    downloader.Start(url_);
    auto result = WaitResult();
    ASSERT_NE(result, nullptr) << static_cast<int>(fault);
    EXPECT_NE(result->errorCode, 0u) << static_cast<int>(fault);
    EXPECT_FALSE(downloader.IsBusy());
    // No signature of an earlier package is left to vouch for this one.
    EXPECT_FALSE(VerifyCodecPackage(VideoCodecDownloader::TargetFile()));
  }
}

TEST_F(CodecDownloadTest, CancellingMidBodyAllowsANewStartAndReportsOnlyThatOne) {
  service_.Offer(package_, peers::CodecFault::kStalled);
  VideoCodecDownloader downloader;
  downloader.SetNotifyWindow(window_);
  downloader.Start(url_);
  // Messages are pumped until the peer holds one stalled request, so Cancel lands partway through
  // the body.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return peer_.StalledNow() == 1; }));
  downloader.Cancel();
  EXPECT_FALSE(downloader.IsBusy());
  // A cancelled download posts nothing within 200 ms.
  EXPECT_EQ(WaitResult(200), nullptr);
  // The stalled connection is let go before the second Start, which runs against a package offered
  // normally.
  peer_.ReleaseStalls();
  service_.Offer(package_);
  downloader.Start(url_);
  auto result = WaitResult();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->errorCode, 0u);
  // Only the second download reports; nothing from the cancelled one arrives late.
  EXPECT_EQ(WaitResult(200), nullptr);
}

TEST_F(CodecDownloadTest, AStartRefusedWhileTheLastOneIsStillRunningIsReportedAsFailed) {
  service_.Offer(package_, peers::CodecFault::kStalled);
  VideoCodecDownloader downloader;
  downloader.SetNotifyWindow(window_);
  downloader.Start(url_);
  ASSERT_TRUE(testsupport::PumpUntil([&] { return peer_.StalledNow() == 1; }));
  // This Start comes while the first download is stalled; it is refused and reported as failed,
  // with the same URL.
  downloader.Start(url_);
  auto result = WaitResult();
  ASSERT_NE(result, nullptr);
  EXPECT_NE(result->errorCode, 0u);
  EXPECT_EQ(result->url, url_);
  EXPECT_FALSE(downloader.IsBusy());
  // Cancel and then the release end the stalled first download before the test ends.
  downloader.Cancel();
  peer_.ReleaseStalls();
}

}  // namespace
