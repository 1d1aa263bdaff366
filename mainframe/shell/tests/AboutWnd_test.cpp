// The about popup: its version, its home page and what a version check's verdict opens.
#include "AboutWnd.h"

#include <gtest/gtest.h>

#include "MainCommandMessage.h"
#include "MessageBox.h"
#include "MgrVersionUpdate.h"

#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Process.h"
#include "win32/Strings.h"

namespace {

// Fixture that builds the about window headless on the packed skin. Shell opening, the
// version-check calls and message boxes are all replaced by recorders, so each test can inspect
// what the window asked for and which window owned it.
class AboutTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    duitest::HeadlessTest::SetUp();
    duitest::UsePackedSkin();
    // Each target the window asks the shell to open is recorded instead of opened, and returning
    // true reports success to the caller.
    win32::SetShellOpener([this](const std::string& target) {
      opened_.push_back(target);
      return true;
    });
    // The four calls are, in order, the check request and then the windows for no update, a
    // suggested update and a required update. Each records its owner, so a test can confirm the
    // about window is the parent.
    about_ = std::make_unique<CAboutWnd>(
        AboutVersionCalls{[this](HWND window) { asked_.push_back(window); },
                          [this](HWND owner) {
                            shown_.push_back({"none", owner});
                          },
                          [this](HWND owner) {
                            shown_.push_back({"suggested", owner});
                          },
                          [this](HWND owner) {
                            shown_.push_back({"required", owner});
                          }});
    // Message boxes are answered with 1 without showing anything, and their text and owner are
    // recorded.
    SetMessageBoxResponder([this](HWND owner, const std::wstring& text, const std::wstring&, int,
                                  const std::wstring&) {
      boxes_.push_back({text, owner});
      return 1;
    });
    // Every test needs a live window, so a failed Create stops the test here.
    ASSERT_NE(about_->Create(nullptr, L"关于", 0x10CF0000, 0x100), nullptr);
  }
  // The responders capture this fixture, so they are cleared before the fixture goes away.
  void TearDown() override {
    SetMessageBoxResponder(nullptr);
    win32::SetShellOpener(nullptr);
    // The window may already be gone, for example after a modal run has ended it.
    if (IsWindow(about_->GetHWND())) DestroyWindow(about_->GetHWND());
  }
  DuiLib::CControlUI* Find(const wchar_t* name) {
    return about_->GetPaintManager().FindControl(name);
  }
  // Clicks the centre of the control's laid-out rectangle, then drains the queue so the click's
  // handlers have run before the caller checks anything.
  void Click(const wchar_t* name) {
    const RECT& at = Find(name)->GetPos();
    duitest::PostClick(about_->GetHWND(), (at.left + at.right) / 2, (at.top + at.bottom) / 2);
    duitest::Drain();
  }

  std::unique_ptr<CAboutWnd> about_;
  std::vector<std::string> opened_;
  std::vector<HWND> asked_;
  std::vector<std::pair<std::string, HWND>> shown_;
  std::vector<std::pair<std::wstring, HWND>> boxes_;
};

TEST_F(AboutTest, ShowsTheProgramsVersionAndOpensTheHomePage) {
  EXPECT_EQ(Find(L"txtVersion")->GetText(), L"Corvane Tembra2.5.1.7");
  // Pending messages are handled before the click reads the button's laid-out position.
  duitest::Drain();
  Click(L"btnHomePage");
  EXPECT_EQ(opened_, std::vector<std::string>{"http://127.0.0.1:18090/"});
}

TEST_F(AboutTest, ACheckDisablesTheButtonUntilItsVerdictOpensTheMatchingWindow) {
  duitest::Drain();
  struct Case {
    LPARAM verdict;
    const char* shown;   // null: no update window
    const wchar_t* box;  // null: no message
  } cases[] = {{kVersionNoUpdate, "none", nullptr},
               {kVersionSuggested, "suggested", nullptr},
               {kVersionRequired, "required", nullptr},
               {kVersionCheckFailed, nullptr, L"检查更新失败，请检查您的网络！"}};
  for (const Case& c : cases) {
    asked_.clear();
    shown_.clear();
    boxes_.clear();
    Click(L"btnUpdatedVersion");
    EXPECT_FALSE(Find(L"btnUpdatedVersion")->IsEnabled());
    // A second click while the check runs asks nothing more.
    Click(L"btnUpdatedVersion");
    EXPECT_EQ(asked_, std::vector<HWND>{about_->GetHWND()});

    // The verdict arrives as command 29 on the posted main-command message, with LPARAM carrying
    // the result. The button must be enabled again whatever the verdict was.
    PostMessageW(about_->GetHWND(), kMsgMainCommandPost, 29, c.verdict);
    duitest::Drain();
    EXPECT_TRUE(Find(L"btnUpdatedVersion")->IsEnabled()) << c.verdict;
    if (c.box != nullptr) {
      ASSERT_EQ(boxes_.size(), 1u) << c.verdict;
      EXPECT_EQ(boxes_[0].first, c.box);
      EXPECT_EQ(boxes_[0].second, about_->GetHWND());
    } else {
      EXPECT_TRUE(boxes_.empty()) << c.verdict;
    }
    if (c.shown == nullptr) {
      EXPECT_TRUE(shown_.empty()) << c.verdict;
    } else {
      ASSERT_EQ(shown_.size(), 1u) << c.verdict;
      EXPECT_EQ(shown_[0].first, c.shown);
      EXPECT_EQ(shown_[0].second, about_->GetHWND());
    }
  }
  // Other commands are not verdicts.
  PostMessageW(about_->GetHWND(), kMsgMainCommandPost, 28, 0);
  duitest::Drain();
  // A command other than 29 opens no update window.
  EXPECT_EQ(shown_.size(), 0u);
}

TEST_F(AboutTest, TheCloseButtonEndsTheModalRunWithOne) {
  duitest::Drain();
  const RECT& at = Find(L"btnCancel")->GetPos();
  duitest::PostClick(about_->GetHWND(), (at.left + at.right) / 2, (at.top + at.bottom) / 2);
  // ShowModal runs its own loop, which handles the already-posted click and returns the close
  // button's result, 1.
  EXPECT_EQ(about_->ShowModal(), 1u);
}

}  // namespace
