// The version check against the local version service, and the update windows it leads to.
#include "MgrVersionUpdate.h"
#include "utility/Machine.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "PostedReceiver.h"
#include "WndUpdate.h"
#include "peers/VersionService.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Process.h"
#include "win32/Strings.h"

using namespace DuiLib;
namespace fs = std::filesystem;

namespace {

using posted_test::MakeReceiver;

// The verdict posted to the window, or nothing within the bound.
std::optional<LPARAM> WaitVerdict(HWND window, int boundMs = testsupport::kEventLimitMs) {
  // The wParam must be kCmdVersionChecked; the lParam is returned either way, so a wrong command
  // shows as an extra failure, not a lost verdict.
  const auto msg = posted_test::WaitPosted(window, kMsgMainCommandPost, boundMs);
  if (!msg) return std::nullopt;
  EXPECT_EQ(msg->wParam, kCmdVersionChecked);
  return msg->lParam;
}

class VersionCheckTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The info file lives in a fresh temporary folder and does not exist until something is
    // stored, which lets the failure test check that nothing was written.
    file_ = testsupport::MakeTempDir("version") / "F619B254A8838C72";
    info_.emplace(win32::FromPath(file_));
    receiver_ = MakeReceiver();
  }
  void TearDown() override { DestroyWindow(receiver_); }

  // The manager asks the local service's base URL and shares info_, so a check stores its answer
  // in file_.
  std::unique_ptr<CMgrVersionUpdate> Manager() {
    auto m = std::make_unique<CMgrVersionUpdate>(win32::FromUtf8(service_.BaseUrl()), *info_);
    m->Init();
    return m;
  }

  peers::HttpPeer peer_;
  peers::VersionService service_{peer_};
  fs::path file_;
  std::optional<VersionInfoIni> info_;
  HWND receiver_ = nullptr;
};

// isnew 1 with type 0 suggests an update, isnew 1 with type 2 requires one, and isnew 0 gives no
// update even with type 2. The type is stored in each of the three cases.
TEST_F(VersionCheckTest, TheVerdictFollowsIsNewAndType) {
  struct Case {
    long long isnew, type;
    LPARAM verdict;
  } cases[] = {{1, 0, kVersionSuggested}, {1, 2, kVersionRequired}, {0, 2, kVersionNoUpdate}};
  // One manager, each check asked for as soon as the last verdict arrives.
  auto manager = Manager();
  for (const Case& c : cases) {
    peers::VersionOffer offer;
    offer.isnew = c.isnew;
    offer.type = c.type;
    offer.url = "https://example.org/setup";
    service_.Answer(peers::VersionAnswerJson(offer));
    manager->CheckVersion(receiver_);
    EXPECT_EQ(WaitVerdict(receiver_), c.verdict) << c.isnew << "/" << c.type;
    EXPECT_EQ(info_->UpdateType(), c.type);
  }
  const auto requests = service_.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_TRUE(requests.back().wellFormed);
  // The machine goes by its first adapter's address, as the crash and usage reports name it.
  EXPECT_EQ(requests.back().machineId, SystemInfo::GetMac(0));
}

// The four failures are a body that is not JSON, JSON with no "data", a 404, and a 4000-byte body
// cut off after 10 bytes. Each gets a fresh manager, and the info file must not appear.
TEST_F(VersionCheckTest, EveryFailureGivesTheFailedVerdictAndStoresNothing) {
  std::vector<std::pair<const char*, std::function<void()>>> failures = {
      {"not json", [this] { service_.Answer("<html>busy</html>"); }},
      {"no data", [this] { service_.Answer(R"({"isnew":1,"type":2})"); }},
      {"404",
       [this] {
         peers::Resource r;
         r.status = 404;
         service_.Answer(r);
       }},
      {"dropped",
       [this] {
         peers::Resource r;
         r.body = std::string(4000, ' ');
         r.dropAt = 10;
         service_.Answer(r);
       }},
  };
  for (auto& [name, serve] : failures) {
    serve();
    auto manager = Manager();
    manager->CheckVersion(receiver_);
    EXPECT_EQ(WaitVerdict(receiver_), kVersionCheckFailed) << name;
    EXPECT_FALSE(fs::exists(file_)) << name;
  }
}

// The first request is held in its headers. The second check while it is open sends no new
// request, and the verdict goes only to the second window; the first gets nothing within 200 ms.
TEST_F(VersionCheckTest, ASecondCheckWhileOneRunsOnlyTellsTheNewestWindow) {
  peers::Resource r;
  r.body = R"({"data":{"isnew":1,"type":0}})";
  r.stallHeaders = true;
  service_.Answer(r);
  HWND second = MakeReceiver();
  auto manager = Manager();
  manager->CheckVersion(receiver_);
  // The second check must start only once the first request is really held, or it could run after
  // the first had finished.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return peer_.StalledNow() == 1; }));
  manager->CheckVersion(second);
  peer_.ReleaseStalls();
  EXPECT_EQ(WaitVerdict(second), kVersionSuggested);
  EXPECT_FALSE(WaitVerdict(receiver_, 200).has_value());
  EXPECT_EQ(service_.Requests().size(), 1u);
  DestroyWindow(second);
}

// Two days and 23 hours ago still counts as recent, exactly three days does not. A time 600
// seconds in the future counts as recent, and so does the present.
TEST_F(VersionCheckTest, ASuggestionCountsAsRecentForTwoWholeDays) {
  const std::int64_t now = 1'800'000'000;
  struct Case {
    std::int64_t shownAgo;
    bool recent;
  } cases[] = {{2 * 86400 + 23 * 3600, true}, {3 * 86400, false}, {-600, true}, {0, true}};
  CMgrVersionUpdate manager(L"http://127.0.0.1:1/", *info_);
  for (const Case& c : cases) {
    info_->SetSuggestedAt(now - c.shownAgo);
    EXPECT_EQ(manager.IsUpdateSuggestedRecently(now), c.recent) << c.shownAgo;
  }
}

// Runs act on the open update window (found by its class) once it is shown.
std::function<void(HWND, CWndUpdateBase&)> g_act;
// Every 10 ms the timer looks for a visible window of any of the three update classes. It kills
// itself once one is found, so the act runs once. It drains so the controls have their positions,
// then reads the window object from GWLP_USERDATA.
void ActOnWindow(HWND, UINT, UINT_PTR id, DWORD) {
  for (const wchar_t* cls : {L"CWndNoupdate", L"CWndSuggestupdate", L"CWndForceupdate"}) {
    HWND wnd = FindWindowW(cls, nullptr);
    if (wnd == nullptr || !IsWindowVisible(wnd)) continue;
    KillTimer(nullptr, id);
    duitest::Drain();
    g_act(wnd, *reinterpret_cast<CWndUpdateBase*>(GetWindowLongPtrW(wnd, GWLP_USERDATA)));
    return;
  }
}

void ShowAndAct(const std::function<void()>& show, std::function<void(HWND, CWndUpdateBase&)> act) {
  g_act = std::move(act);
  // The timer is set before show, so the act runs from messages handled while the window is on
  // screen.
  SetTimer(nullptr, 0, 10, &ActOnWindow);
  show();
}

// Clicks the centre of the named control; a missing control stops the act with a failure naming
// it.
void Click(HWND wnd, CWndUpdateBase& w, const wchar_t* name) {
  CControlUI* c = w.GetPaintManager().FindControl(name);
  ASSERT_NE(c, nullptr) << win32::ToUtf8(name);
  const RECT& rc = c->GetPos();
  duitest::PostClick(wnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

class UpdateWindowTest : public VersionCheckTest {
 protected:
  void SetUp() override {
    VersionCheckTest::SetUp();
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    // The shell opener is replaced so each target is recorded and reported as opened, and nothing
    // outside the test is launched.
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    win32::SetShellOpener([this](const std::string& target) {
      opened_.push_back(target);
      return true;
    });
  }
  void TearDown() override {
    win32::SetShellOpener(nullptr);
    VersionCheckTest::TearDown();
  }
  std::vector<std::string> opened_;
};

TEST_F(UpdateWindowTest, TheSuggestionShowsItsLinesAndKeepsTheIgnoreTick) {
  // The <br> in the description becomes a newline in txtUpdateInfo.
  ASSERT_TRUE(info_->StoreVersionAnswer(R"({"data":{"describe":"修复了崩溃。<br>更快了。"}})"));
  const std::int64_t before = std::time(nullptr);
  ShowAndAct([&] { ShowSuggestUpdateWindow(receiver_, *info_); },
             [](HWND wnd, CWndUpdateBase& w) {
               EXPECT_EQ(w.GetPaintManager().FindControl(L"txtUpdateInfo")->GetText(),
                         std::wstring(L"修复了崩溃。\n更快了。"));
               auto* ignore =
                   static_cast<COptionUI*>(w.GetPaintManager().FindControl(L"optIgnore"));
               EXPECT_FALSE(ignore->IsSelected());
               // Ticking ignore and then cancelling stores the tick, so the second showing starts
               // ticked.
               Click(wnd, w, L"optIgnore");
               duitest::Drain();
               Click(wnd, w, L"btnCancel");
             });
  EXPECT_TRUE(info_->IgnoreTicked());
  // The time of the suggestion is stored, whatever the showing took.
  EXPECT_GE(info_->SuggestedAt(), before);
  EXPECT_LE(info_->SuggestedAt(), static_cast<std::int64_t>(std::time(nullptr)));
  ShowAndAct([&] { ShowSuggestUpdateWindow(receiver_, *info_); },
             [](HWND wnd, CWndUpdateBase& w) {
               auto* ignore =
                   static_cast<COptionUI*>(w.GetPaintManager().FindControl(L"optIgnore"));
               EXPECT_TRUE(ignore->IsSelected());
               Click(wnd, w, L"btnCancelInTitle");
             });
  EXPECT_TRUE(opened_.empty());
}

// Only the https address is opened. A file: address, an option-like text, or no stored address
// opens nothing. The info is deleted before each case so no earlier address remains.
TEST_F(UpdateWindowTest, TheUpdateButtonOpensOnlyAStoredWebAddress) {
  struct Case {
    const char* url;  // null: none stored
    std::vector<std::string> opened;
  } cases[] = {
      {"https://example.org/setup.exe", {"https://example.org/setup.exe"}},
      {"file:///etc/passwd", {}},
      {"--help", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    info_->Delete();
    if (c.url != nullptr) {
      ASSERT_TRUE(info_->StoreVersionAnswer(std::string(R"({"data":{"url":")") + c.url + "\"}}"));
    }
    opened_.clear();
    bool shown = false;
    ShowAndAct([&] { ShowForceUpdateWindow(receiver_, false, *info_); },
               [&](HWND wnd, CWndUpdateBase& w) {
                 shown = true;
                 Click(wnd, w, L"btnUpdatedVersion");
               });
    EXPECT_TRUE(shown);
    EXPECT_EQ(opened_, c.opened) << (c.url ? c.url : "none");
  }
}

// Cancelling the force window posts WM_QUIT only when quit is true; the no-update window never
// does. PM_REMOVE takes the quit message out, so the next round starts without one.
TEST_F(UpdateWindowTest, OnlyTheQuitFlagEndsTheLoop) {
  for (bool quit : {false, true}) {
    ShowAndAct([&] { ShowForceUpdateWindow(receiver_, quit, *info_); },
               [](HWND wnd, CWndUpdateBase& w) { Click(wnd, w, L"btnCancel"); });
    MSG msg;
    EXPECT_EQ(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, quit);
  }
  ShowAndAct([&] { ShowNoUpdateWindow(receiver_, *info_); },
             [](HWND wnd, CWndUpdateBase& w) { Click(wnd, w, L"btnCancelInTitle"); });
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
