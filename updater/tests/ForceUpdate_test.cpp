// The forced update in this process (its boxes answered by script, its window headless)
// against the local version service, with setups that record their start.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <thread>

#include "MgrVersionAutoUpdate.h"
#include "MgrVersionOnlineCheck.h"
#include "PopupWindow.h"
#include "UpdaterApp.h"
#include "UpdaterTestSupport.h"
#include "peers/VersionService.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Windows.h"
#include "win32/Message.h"
#include "win32/Path.h"
#include "win32/Process.h"
#include "win32/Strings.h"
#include "win32/Sync.h"
#include "wininet/WinInet.h"

namespace fs = std::filesystem;

namespace {

// One recorded message box, with the four arguments the responder receives.
struct Box {
  std::wstring message;
  std::wstring title;
  int flags;
  std::wstring button;
};

// What the timer that plays the user sees; one forced update per test process.
std::atomic<CMgrVersionAutoUpdate*> g_manager{nullptr};
// The peer whose stalls the timer watches. Tests that build their own peer swap it in.
std::atomic<peers::HttpPeer*> g_peer{nullptr};
// Set once the cancel click has been sent. It is reset per case so that each run clicks only once.
std::atomic<bool> g_clicked{false};

// Clicks "取消" once the setup's answer stalls, then lets the answer go on.
void ClickCancelWhenStalled(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  // Waits while no answer has stalled yet, so the click lands while the download is still in
  // progress.
  if (g_clicked || g_peer.load()->StalledNow() == 0) return;
  g_clicked = true;
  KillTimer(hwnd, id);
  auto& pm = g_manager.load()->GetForceWindow().GetPaintManager();
  // The click goes through the paint manager's notification as a real one would, reaching the
  // window's Notify and its cancel question, which answer_ settles.
  pm.SendNotify(pm.FindControl(L"btnCancel"), L"click");
  // Releasing afterwards lets the stalled answer go on, whether the scripted answer stopped the
  // download or let it carry on.
  g_peer.load()->ReleaseStalls();
}

// Runs the updater headless. Each message box is recorded and answered by answer_, each shell open
// is recorded instead of performed, and the connection check always reports connected.
class ForceUpdateTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // A fresh data folder: a setup an earlier test downloaded would count as this test's.
    std::filesystem::remove_all(updatertest::DataFolder());
    wininet::SetConnectedStateHook([] { return true; });
    ASSERT_TRUE(LoadUpdaterSkin());
    // Records the box, then returns answer_ for its text. By default every box gets 1.
    SetMessageBoxResponder([this](HWND, const std::wstring& message, const std::wstring& title,
                                  int flags, const std::wstring& button) {
      boxes_.push_back({message, title, flags, button});
      return answer_(message);
    });
    // Claims success without opening anything, so tests compare opened_ with what the updater
    // would have opened.
    win32::SetShellOpener([this](const std::string& target) {
      opened_.push_back(target);
      return true;
    });
    g_peer = &peer_;
  }
  // The hooks hold lambdas capturing this fixture, so they are cleared before it goes away.
  void TearDown() override {
    SetMessageBoxResponder(nullptr);
    win32::SetShellOpener(nullptr);
    wininet::SetConnectedStateHook(nullptr);
  }

  // The line FakeProgram records for a setup started with the argument "update" and the data
  // folder as its working folder.
  static std::string SetupStarted() {
    return "CvTembraAutoSetup.exe update | " + updatertest::DataFolder().string();
  }

  // Stores a forced offer as the version check would.
  void OfferForced(peers::Resource full, bool addOn, const std::string& page) {
    OfferForced(service_, std::move(full), addOn, page);
  }
  void OfferForced(peers::VersionService& service, peers::Resource full, bool addOn,
                   const std::string& page) {
    // The promised size is always the genuine fake setup's size, even where another program's
    // bytes are served instead.
    peers::VersionOffer offer = updatertest::OfferSetups(
        service, std::move(full), updatertest::Fake("setup").size(), 2, addOn);
    offer.url = page;
    fs::create_directories(updatertest::DataFolder());
    VersionInfoIni info;
    // Deleting first keeps keys from an earlier case's answer out of this one.
    info.Delete();
    ASSERT_TRUE(info.StoreVersionAnswer(peers::VersionAnswerJson(offer)));
  }
  static peers::Resource Served(std::string body) {
    peers::Resource r;
    r.body = std::move(body);
    return r;
  }

  peers::HttpPeer peer_;
  peers::VersionService service_{peer_};
  updatertest::StartRecord record_;
  std::vector<Box> boxes_;
  std::vector<std::string> opened_;
  // Tests replace this to answer particular boxes differently.
  std::function<int(const std::wstring&)> answer_ = [](const std::wstring&) { return 1; };
};

// The updater's texts, compared exactly against what the boxes received.
const wchar_t* const kPrompt = L"亲爱的，您的版本太旧啦，已无法使\n用。请升级到最新版本";
const wchar_t* const kFailure = L"抱歉，安装包更新失败，请点击下载后进行安装。";
const wchar_t* const kCancelQuestion = L"确定退出Velnor Corvane Tembra的升级\n进程吗？";

TEST_F(ForceUpdateTest, TheProgressWindowDownloadsAndStartsTheSetupWithUpdate) {
  for (bool addOn : {false, true}) {
    SCOPED_TRACE(addOn ? "with add-on" : "full setup alone");
    record_.Clear();
    boxes_.clear();
    OfferForced(Served(updatertest::Fake("setup")), addOn, "http://dl.example/page");
    CMgrVersionAutoUpdate manager;
    RunForcedUpdate(manager);
    EXPECT_EQ(record_.Started(1), std::vector<std::string>{SetupStarted()});
    // A successful run shows only the prompt: no failure or cancel box.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].message, kPrompt);
    EXPECT_EQ(boxes_[0].button, L"升级");
    EXPECT_EQ(manager.GetForceWindow().GetHWND(), nullptr) << "the window closed";
  }
  // Checked after both rounds. The add-on round's file stays because the data folder is cleared
  // only in SetUp.
  EXPECT_TRUE(fs::exists(updatertest::DataFolder() / "CvtbThirdPartySetup1.2.3.44.exe"));
}

TEST_F(ForceUpdateTest, RefusingThePromptStartsNothing) {
  OfferForced(Served(updatertest::Fake("setup")), false, "");
  // 2 refuses the prompt, so the download never begins and no setup is even requested.
  answer_ = [](const std::wstring&) { return 2; };
  CMgrVersionAutoUpdate manager;
  RunForcedUpdate(manager);
  EXPECT_TRUE(record_.Started().empty());
  EXPECT_TRUE(service_.SetupRequests().empty());
}

TEST_F(ForceUpdateTest, ASetupFailingItsCheckIsNotStartedAndTheDownloadPageIsOffered) {
  struct Case {
    const char* name;
    const char* page;
    int answer;
    std::vector<std::string> opened;
  };
  // The first case opens the page, the cross opens nothing, and a file URL is never passed on
  // because UpdateUrl keeps only http and https.
  const Case cases[] = {
      {"download chosen", "http://dl.example/page", 1, {"http://dl.example/page"}},
      {"closed with the cross", "http://dl.example/page", 2, {}},
      {"no web address", "file:///etc/passwd", 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    opened_.clear();
    // Another program's bytes where the offered version was promised.
    OfferForced(Served(updatertest::Fake("addon")), false, c.page);
    // Only the failure box follows the case. The prompt gets 1 so that the download starts.
    answer_ = [&c](const std::wstring& message) { return message == kFailure ? c.answer : 1; };
    CMgrVersionAutoUpdate manager;
    RunForcedUpdate(manager);
    EXPECT_TRUE(record_.Started().empty());
    // The prompt, then the failure box.
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].message, kFailure);
    EXPECT_EQ(boxes_[1].button, L"下载");
    EXPECT_EQ(opened_, c.opened);
  }
}

// A server (or anyone between) may offer its own program with the promised note and size:
// without the maker's signature beside it, the setup is deleted, never started, and the user
// sees the failure.
TEST_F(ForceUpdateTest, ASetupWithoutTheMakersSignatureIsDeletedAndNeverStarted) {
  using Signature = peers::VersionService::Signature;
  struct Case {
    const char* name;
    Signature signature;
  } cases[] = {
      {"unsigned", Signature::kNone},
      {"signed by another key", Signature::kWrongKey},
      {"signature of other bytes", Signature::kOtherBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    peers::VersionOffer offer = updatertest::OfferSetups(
        service_, Served(updatertest::Fake("setup")), updatertest::Fake("setup").size(), 2, false);
    // The offer's auurl is pointed at a setup served with this case's kind of signature.
    offer.auurl = service_.ServeSetup("full.exe", Served(updatertest::Fake("setup")), c.signature);
    fs::create_directories(updatertest::DataFolder());
    VersionInfoIni info;
    info.Delete();
    ASSERT_TRUE(info.StoreVersionAnswer(peers::VersionAnswerJson(offer)));
    CMgrVersionAutoUpdate manager;
    RunForcedUpdate(manager);
    EXPECT_TRUE(record_.Started().empty());
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[1].message, kFailure);
    EXPECT_TRUE(manager.SetupRejected());
    // The rejected setup is kept neither in the data folder nor in its download folder.
    EXPECT_FALSE(fs::exists(updatertest::DataFolder() / "CvTembraAutoSetup.exe"));
    EXPECT_FALSE(
        fs::exists(updatertest::DataFolder() / "UpdateDownload" / "CvTembraAutoSetup.exe"));
  }
  // A setup already waiting in the data folder without its signature is not run either.
  OfferForced(Served(updatertest::Fake("setup")), false, "");
  // A fake setup is left ready in the data folder, and its signature file is removed.
  fs::copy_file(testsupport::TestsDir() / "updater_fake_setup",
                updatertest::DataFolder() / "CvTembraAutoSetup.exe",
                fs::copy_options::overwrite_existing);
  fs::remove(updatertest::DataFolder() / "CvTembraAutoSetup.exe.sig");
  CMgrVersionAutoUpdate waiting;
  ASSERT_TRUE(waiting.IsFullSetupReady());
  // Launching yields 0, deletes the unsigned file and starts nothing.
  EXPECT_EQ(waiting.LaunchFullSetup(nullptr), 0);
  EXPECT_FALSE(fs::exists(updatertest::DataFolder() / "CvTembraAutoSetup.exe"));
  EXPECT_TRUE(record_.Started().empty());
}

TEST_F(ForceUpdateTest, QuittingInTheCancelQuestionStopsWithoutAFailureMessage) {
  struct Case {
    const char* name;
    int answer;
    bool setupStarts;
  };
  const Case cases[] = {{"quit", 1, false}, {"carry on", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record_.Clear();
    boxes_.clear();
    g_clicked = false;
    // A peer of its own: a released stall stays released.
    peers::HttpPeer peer;
    peers::VersionService service(peer);
    g_peer = &peer;
    peers::Resource stalled = Served(updatertest::Fake("setup"));
    // The answer stops at byte 1000 until the stall is released.
    stalled.stallAt = 1000;
    OfferForced(service, stalled, false, "http://dl.example/page");
    answer_ = [&c](const std::wstring& message) {
      return message == kCancelQuestion ? c.answer : 1;
    };
    CMgrVersionAutoUpdate manager;
    g_manager = &manager;
    // Starting the download directly skips the prompt, so the cancel question is the only box.
    manager.StartForceDownload();
    // Every 10 ms, ClickCancelWhenStalled checks whether the answer has stalled yet.
    SetTimer(manager.GetForceWindow().GetHWND(), 1, 10, &ClickCancelWhenStalled);
    // Runs until the window's destruction posts the quit.
    DuiLib::CPaintManagerUI::MessageLoop();
    ASSERT_TRUE(g_clicked);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].message, kCancelQuestion);
    EXPECT_EQ(boxes_[0].title, L"取消升级");
    EXPECT_EQ(boxes_[0].flags, 1);
    // Quitting starts nothing. Carrying on downloads the rest and starts the setup once.
    EXPECT_EQ(record_.Started(c.setupStarts ? 1 : 0), c.setupStarts
                                                          ? std::vector<std::string>{SetupStarted()}
                                                          : std::vector<std::string>{});
  }
}

// The add-on fills the first half of the bar, the full setup the rest (all of it alone).
TEST_F(ForceUpdateTest, TheBarShowsEachDownloadsShare) {
  struct Case {
    bool addOn;
    int low, high;  // the full setup stalls at half its length
  };
  // Alone, half of the full setup gives 50%. With the add-on, its finished half (50) plus half of
  // the remaining 50 gives 75. The low bound leaves room for the last steps.
  const Case cases[] = {{false, 45, 50}, {true, 72, 75}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.addOn ? "with add-on" : "full setup alone");
    peers::HttpPeer peer;
    peers::VersionService service(peer);
    peers::Resource stalled = Served(updatertest::Fake("setup"));
    stalled.stallAt = static_cast<long long>(stalled.body.size() / 2);
    OfferForced(service, stalled, c.addOn, "");
    CMgrVersionAutoUpdate manager;
    manager.StartForceDownload();
    auto& window = manager.GetForceWindow();
    auto* bar = static_cast<DuiLib::CProgressUI*>(
        window.GetPaintManager().FindControl(L"pgsDownloadPrecent"));
    DuiLib::CControlUI* text = window.GetPaintManager().FindControl(L"txtPercent");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(text, nullptr);
    // Pumps messages through the skin's translator until the answer has stalled and the bar has
    // reached the low bound, within the event limit.
    EXPECT_TRUE(testsupport::PumpUntil(
        [&] { return peer.StalledNow() > 0 && bar->GetValue() >= c.low; },
        testsupport::kEventLimitMs,
        [](MSG& msg) { return DuiLib::CPaintManagerUI::TranslateMessage(&msg); }));
    EXPECT_GE(bar->GetValue(), c.low);
    EXPECT_LE(bar->GetValue(), c.high);
    // The text follows the bar through the "%u%%" format, for example 50 becomes "50%".
    EXPECT_EQ(std::wstring(text->GetText()), std::to_wstring(bar->GetValue()) + L"%");
    // The window is closed and its handle awaited before the stall is released, so the peer's
    // pending answer ends.
    window.Close(1);
    testsupport::PumpUntil([&] { return window.GetHWND() == nullptr; });
    peer.ReleaseStalls();
  }
}

// Every download of a chain has a read time-out, the chained full setup too: a stalled server
// ends the background download instead of keeping the updater alive.
TEST_F(ForceUpdateTest, AStalledChainedDownloadEndsTheBackgroundWait) {
  peers::Resource stalled = Served(updatertest::Fake("setup"));
  stalled.stallAt = 10;
  fs::create_directories(updatertest::DataFolder());
  VersionInfoIni info;
  info.Delete();
  // A suggested offer (0) with the add-on, whose full setup stalls after 10 bytes.
  ASSERT_TRUE(info.StoreVersionAnswer(peers::VersionAnswerJson(updatertest::OfferSetups(
      service_, stalled, updatertest::Fake("setup").size(), 0, /*addOn=*/true))));
  // Short time-outs, so the stall ends the chain well within the 20000 ms wait below.
  CMgrVersionAutoUpdate manager(info, std::wstring(), AutoUpdateTimeouts{300, 300});
  manager.StartSuggestDownload();
  ASSERT_NE(manager.GetBackgroundEvent(), nullptr);
  EXPECT_EQ(WaitForSingleObject(manager.GetBackgroundEvent(), 20000), WAIT_OBJECT_0);
  // The full setup stalled, so its signature is never requested.
  EXPECT_EQ(
      service_.SetupRequests(),
      (std::vector<std::string>{"/setups/addon.exe", "/setups/addon.exe.sig", "/setups/full.exe"}));
  EXPECT_TRUE(fs::exists(updatertest::DataFolder() / "CvtbThirdPartySetup1.2.3.44.exe"));
  // The add-on stays, but the stalled full setup is not kept.
  EXPECT_FALSE(fs::exists(updatertest::DataFolder() / "CvTembraAutoSetup.exe"));
  peer_.ReleaseStalls();
}

TEST(UpdaterNamesTest, SetupNamesVersionsAndTheRequestAddress) {
  // The fourth part 300 appears in the name as 44.
  EXPECT_EQ(AddOnSetupName(peers::PackVersion(1, 2, 3, 300)), L"CvtbThirdPartySetup1.2.3.44.exe");
  // Each 32-bit half holds two parts, high word first: 0x00020001 gives 2 and 1, and 0x00030004
  // gives 3 and 4.
  EXPECT_EQ(PackVersion(0x00020001, 0x00030004), peers::PackVersion(2, 1, 3, 4));
  EXPECT_EQ(GetFilePackedVersion(win32::FromPath(testsupport::TestsDir() / "updater_fake_setup")),
            peers::PackVersion(2, 1, 3, 4));
  const auto plain = testsupport::MakeTempDir("v") / "plain.exe";
  testsupport::WriteFile(plain, "#!/bin/sh\n");
  // A file without version information and a missing file both give 0.
  EXPECT_EQ(GetFilePackedVersion(win32::FromPath(plain)), 0u);
  EXPECT_EQ(GetFilePackedVersion(L"/nonexistent/x.exe"), 0u);

  // The args text is percent-encoded: %5B, %2C, %22 and %5D stand for "[", ",", the double quote
  // and "]", so the args are [65536,"A1B2C3D4E5F6"].
  EXPECT_EQ(VersionRequestUrl(L"http://h/", 65536, L"A1B2C3D4E5F6"),
            L"http://h/service.php?act=offvocalService&mtd=Version&args="
            L"%5B65536%2C%22A1B2C3D4E5F6%22%5D");
  EXPECT_EQ(VersionRequestUrl(L"http://h/", 0, L""),
            L"http://h/service.php?act=offvocalService&mtd=Version&args=%5B0%2C%22%22%5D");

  // Loopback means a 127.x host, localhost in any case, or [::1], also after user information. A
  // name that only begins with 127 does not count, and neither does such an address in the query.
  const std::pair<const wchar_t*, bool> addresses[] = {
      {L"http://127.0.0.1:8080/", true},   {L"http://localhost/", true},
      {L"https://LOCALHOST:1/x", true},    {L"http://[::1]:80/", true},
      {L"http://u:p@127.0.0.2/", true},    {L"http://example.com/", false},
      {L"http://127.example.com/", false}, {L"http://x/?h=127.0.0.1", false},
      {L"not an address", false},
  };
  for (const auto& [url, loopback] : addresses) EXPECT_EQ(IsLoopbackAddress(url), loopback) << url;
}

}  // namespace
