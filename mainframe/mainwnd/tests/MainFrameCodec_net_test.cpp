// The codec package on the main window: the installed version, a signed package installed
// whole, and the download from the local download server ending in an install.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "BoboIni.h"
#include "CodecSignature.h"
#include "MainFrameWnd.h"
#include "PopupWindow.h"
#include "ShellFunctions.h"
#include "peers/CodecService.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Path.h"
#include "win32/Strings.h"

using namespace DuiLib;
namespace fs = std::filesystem;

namespace {

// Exposes the downloader so the tests can wait until it is no longer busy.
class FrameProbe : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_codecDownloader;
};

fs::path DataFolder() { return win32::ToUtf8(GetSpecialDir(26) + L"/CVtembra"); }
// The package name carries the same version that counts as installed.
fs::path LocalPackage() { return DataFolder() / "CvtbVideoCodec1.0.0.0.cvz"; }

class MainFrameCodecTest : public duitest::HeadlessTest {
 protected:
  // Removes the codec folder, the package and its signature, so each test starts with nothing
  // installed or downloaded.
  void SetUp() override {
    HeadlessTest::SetUp();
    fs::create_directories(DataFolder());
    for (const fs::path& p :
         {DataFolder() / "codec", LocalPackage(), fs::path(LocalPackage().string() + ".sig")})
      fs::remove_all(p);
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    // Every message box is answered with 2, without waiting for a user.
    SetMessageBoxResponder(
        [](HWND, const std::wstring&, const std::wstring&, int, const std::wstring&) { return 2; });
    // Set before the window is created, pointing downloads at the local service.
    SetAppSetting(L"DownloadHost", win32::FromUtf8(service_.Host()));
    frame = std::make_unique<FrameProbe>();
    ASSERT_NE(
        frame->Create(nullptr, L"Velnor Corvane Tembra", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1000, 700),
        nullptr);
    duitest::Drain();
    package_ = peers::MakeCodecPackage(
        {{"codec/LAVVideo.ax", "video decoder"}, {"codec/LAVAudio.ax", std::string(50000, 'a')}});
  }

  void TearDown() override {
    if (frame && IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
    duitest::Drain();
    frame.reset();
    SetMessageBoxResponder({});
  }

  // A package and its signature in the data folder, as a finished download leaves them.
  void PlacePackage(const std::string& bytes, const std::string& signature) {
    testsupport::WriteFile(LocalPackage(), bytes);
    if (!signature.empty()) testsupport::WriteFile(LocalPackage().string() + ".sig", signature);
  }

  peers::HttpPeer peer_;
  peers::CodecService service_{peer_};
  std::unique_ptr<FrameProbe> frame;
  std::string package_;
};

TEST_F(MainFrameCodecTest, OnlyTheExactExpectedVersionCountsAsInstalled) {
  struct Case {
    const char* config;  // null: no file
    bool installed;
  } cases[] = {
      {"[VIDEOCODEC]\nVersion=1.0.0.0\n", true}, {"[VIDEOCODEC]\nVersion=1.0.0.1\n", false},
      {"[VIDEOCODEC]\nVersion=1.0.0\n", false},  {"[VIDEOCODEC]\nVersion=\n", false},
      {"[OTHER]\nVersion=1.0.0.0\n", false},     {nullptr, false},
  };
  for (const Case& c : cases) {
    // Cleared for each case so the previous case's config cannot answer.
    fs::remove_all(DataFolder() / "codec");
    if (c.config != nullptr)
      testsupport::WriteFile(DataFolder() / "codec" / "config.ini", c.config);
    EXPECT_EQ(frame->IsVideoCodecInstalled(), c.installed) << (c.config ? c.config : "no file");
  }
}

TEST_F(MainFrameCodecTest, OnlyAPackageSignedByTheMakerIsInstalled) {
  std::string flipped = package_;
  // XOR with 1 flips the lowest bit of the middle byte, leaving the size unchanged.
  flipped[flipped.size() / 2] ^= 1;
  struct Case {
    const char* what;
    std::string bytes, signature;
  } cases[] = {
      {"wrong key", package_, peers::SignCodecPackage(package_, true)},
      {"one flipped byte", flipped, peers::SignCodecPackage(package_)},
      {"no signature", package_, ""},
      {"truncated", package_.substr(0, package_.size() / 2), peers::SignCodecPackage(package_)},
      {"not base64", package_, "%%%%\n"},
  };
  const fs::path log = testsupport::MakeTempDir("log") / "log.txt";
  ASSERT_TRUE(OpenLog(win32::FromPath(log).c_str(), "cvtb", false));
  for (const Case& c : cases) {
    PlacePackage(c.bytes, c.signature);
    // The search below starts at the log's length before this case, so an earlier case's line
    // cannot pass it.
    const size_t logged = testsupport::ReadFile(log).size();
    EXPECT_FALSE(frame->InstallVideoCodec(win32::FromPath(LocalPackage()).c_str())) << c.what;
    EXPECT_NE(testsupport::ReadFile(log).find("video codec install failed. ret:5", logged),
              std::string::npos)
        << c.what;
    // A refused package is extracted nowhere, and the package and signature are both deleted.
    EXPECT_FALSE(fs::exists(DataFolder() / "codec")) << c.what << ": something was extracted";
    EXPECT_FALSE(fs::exists(LocalPackage())) << c.what;
    EXPECT_FALSE(fs::exists(LocalPackage().string() + ".sig")) << c.what;
  }
  PlacePackage(package_, peers::SignCodecPackage(package_));
  EXPECT_TRUE(frame->InstallVideoCodec(win32::FromPath(LocalPackage()).c_str()));
  EXPECT_EQ(testsupport::ReadFile(DataFolder() / "codec" / "LAVVideo.ax"), "video decoder");
  EXPECT_TRUE(frame->IsVideoCodecInstalled());
  CloseLog();
}

TEST_F(MainFrameCodecTest, APresentPackageInstallsAtOnceAndTheDownloadStillRuns) {
  PlacePackage(package_, peers::SignCodecPackage(package_));
  // kStalled holds the service's answer until ReleaseStalls, keeping the downloader busy
  // meanwhile.
  service_.Offer(package_, peers::CodecFault::kStalled);
  frame->DownloadVideoCodec();
  EXPECT_TRUE(frame->IsVideoCodecInstalled());
  EXPECT_TRUE(frame->m_codecDownloader.IsBusy());
  ASSERT_TRUE(testsupport::PumpUntil([&] { return peer_.StalledNow() == 1; }));
  // A second call while it runs starts nothing.
  frame->DownloadVideoCodec();
  peer_.ReleaseStalls();
  ASSERT_TRUE(duitest::PumpUntil([&] { return !frame->m_codecDownloader.IsBusy(); }));
  // Still the two requests of the one download: the call made while it was busy asked for nothing.
  EXPECT_EQ(service_.Requests().size(), 2u);
}

TEST_F(MainFrameCodecTest, ADownloadedPackageIsInstalledOnlyWithItsSignature) {
  struct Case {
    peers::CodecFault fault;
    bool installed;
  } cases[] = {
      {peers::CodecFault::kWrongKey, false},
      {peers::CodecFault::kTruncated, false},
      {peers::CodecFault::kNoSignature, false},
      {peers::CodecFault::kNone, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(DataFolder() / "codec");
    service_.Offer(package_, c.fault);
    frame->DownloadVideoCodec();
    ASSERT_TRUE(duitest::PumpUntil([&] { return !frame->m_codecDownloader.IsBusy(); }));
    // Pending messages are handled before the installed state is read.
    duitest::Drain();
    EXPECT_EQ(frame->IsVideoCodecInstalled(), c.installed) << static_cast<int>(c.fault);
    if (!c.installed) {
      EXPECT_FALSE(fs::exists(DataFolder() / "codec")) << static_cast<int>(c.fault);
    }
  }
}

}  // namespace
