// The feedback popup against a local feedback service: what arrives, and what the user sees
// for each answer.
#include "FeedbackWnd.h"

#include <gtest/gtest.h>

#include "BoboIni.h"
#include "ShellFunctions.h"
#include "peers/FeedbackService.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "utility/Files.h"
#include "win32/Strings.h"

namespace {

// The two messages the popup shows after sending; the responder records them in place of real
// message boxes.
constexpr const wchar_t* kThanks = L"您的意见已经提交，感谢您的反馈！";
constexpr const wchar_t* kFailed = L"发送失败，请检查您的网络！";

// The suggestion is prefixed and given the version, then each element is escaped and
// percent-encoded. A quote or backslash gains a backslash before encoding, so a quote ends as
// %5C%22. Non-ASCII text goes as its UTF-8 bytes, so 中 becomes %E4%B8%AD.
TEST(FeedbackUrl, EachElementIsEscapedAndEncodedAndOrdinaryInputIsUnchanged) {
  struct Case {
    const wchar_t* version;
    const wchar_t* suggestion;
    const wchar_t* qq;
    const wchar_t* phone;
    const wchar_t* args;
  } cases[] = {
      {L"1234", L"abc", L"", L"", LR"(["CVtembra:1234abc","",""])"},
      {L"", L"abc", L"12345", L"13800000000", LR"(["CVtembra:abc","12345","13800000000"])"},
      {L"2517", L"a b", L"\"&x=", L"", LR"(["CVtembra:2517a%20b","%5C%22%26x%3D",""])"},
      {L"1", L"中", L"", L"\\", LR"(["CVtembra:1%E4%B8%AD","","%5C%5C"])"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        BuildFeedbackUrl(L"http://site:81/", c.version, c.suggestion, c.qq, c.phone),
        std::wstring(L"http://site:81/Services.php?act=Question.QuestionService&mtd=add&args=") +
            c.args)
        << win32::ToUtf8(c.args);
  }
  // A base without a trailing slash still gets one before Services.php.
  EXPECT_EQ(
      BuildFeedbackUrl(L"https://site", L"", L"x", L"", L"").rfind(L"https://site/Services.php", 0),
      0u);
}

class FeedbackTest : public duitest::HeadlessTest {
 protected:
  // Points the site host at the local service and answers every message box with 1 while recording
  // its text and flags. It shows the input tips so the boxes start with their placeholders.
  void SetUp() override {
    duitest::HeadlessTest::SetUp();
    duitest::UsePackedSkin();
    CreateAllDirectory(GetAppDataFolder());
    SetAppSetting(L"SiteHost", win32::FromUtf8(service_.Host()));
    SetMessageBoxResponder([this](HWND owner, const std::wstring& message, const std::wstring&,
                                  int flags, const std::wstring&) {
      boxes_.push_back(message);
      flags_ = flags;
      return 1;
    });
    window_ = new FeedbackWnd();
    hwnd_ = window_->Create(nullptr, L"意见反馈", 0x10CF0000, 0x100);
    ASSERT_NE(hwnd_, nullptr);
    window_->ShowInputTips();
  }
  // Releasing held answers lets a stalled request finish once the window is gone.
  void TearDown() override {
    SetMessageBoxResponder(nullptr);
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    peer_.ReleaseStalls();
  }

  template <typename T = DuiLib::CControlUI>
  T* Find(const wchar_t* name) {
    return static_cast<T*>(window_->GetPaintManager().FindControl(name));
  }
  // Sends the notification straight to the window, as a click on that control would, without any
  // mouse input.
  void Click(const wchar_t* name) {
    DuiLib::TNotifyUI msg;
    msg.sType = L"click";
    msg.pSender = Find(name);
    window_->Notify(msg);
  }
  void Focus(const wchar_t* name, bool focused) {
    DuiLib::TNotifyUI msg;
    msg.sType = focused ? L"setfocus" : L"killfocus";
    msg.pSender = Find(name);
    window_->Notify(msg);
  }
  bool WaitGone() {
    return duitest::PumpUntil([this] { return !IsWindow(hwnd_); });
  }

  peers::HttpPeer peer_;
  peers::FeedbackService service_{peer_};
  FeedbackWnd* window_ = nullptr;
  HWND hwnd_ = nullptr;
  std::vector<std::wstring> boxes_;
  int flags_ = 0;
};

// The first send finds only the placeholder, the second an empty box; both give the same prompt
// and send nothing.
TEST_F(FeedbackTest, OnlyThePlaceholderAsksForTextAndSendsNothing) {
  Click(L"btnSend");
  Find(L"richEditText")->SetText(L"");
  Click(L"btnSend");
  EXPECT_EQ(boxes_, (std::vector<std::wstring>{L"请输入您的反馈内容", L"请输入您的反馈内容"}));
  EXPECT_EQ(flags_, 48);
  duitest::Drain();
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_TRUE(service_.Requests().empty());
}

TEST_F(FeedbackTest, TextArrivesIntactAndATakenSuggestionThanksAndCloses) {
  Find(L"richEditText")->SetText(L"希望加入\"合唱\"功能 & 100%");
  Find(L"editQQ")->SetText(L"\"&x=");
  // The telephone box still shows its placeholder: an empty element.
  Click(L"btnSend");
  ASSERT_TRUE(WaitGone());
  EXPECT_EQ(boxes_, std::vector<std::wstring>{kThanks});
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].wellFormed);
  EXPECT_EQ(requests[0].suggestion, "CVtembra:2517希望加入\"合唱\"功能 & 100%");
  EXPECT_EQ(requests[0].qq, "\"&x=");
  EXPECT_EQ(requests[0].phone, "");
}

// An error status and a connection cut after 10 bytes both end in the failure message, and the
// window closes. The first pass closes it, so the second creates a new one.
TEST_F(FeedbackTest, AFailedOrDroppedAnswerReportsTheNetwork) {
  peers::Resource failing;
  failing.status = 500;
  peers::Resource dropped;
  dropped.body = std::string(4096, 'x');
  dropped.dropAt = 10;
  for (const peers::Resource& answer : {failing, dropped}) {
    boxes_.clear();
    if (!IsWindow(hwnd_)) {
      window_ = new FeedbackWnd();
      hwnd_ = window_->Create(nullptr, L"意见反馈", 0x10CF0000, 0x100);
      window_->ShowInputTips();
    }
    service_.Answer(answer);
    Find(L"richEditText")->SetText(L"abc");
    Click(L"btnSend");
    ASSERT_TRUE(WaitGone());
    EXPECT_EQ(boxes_, std::vector<std::wstring>{kFailed});
  }
}

// The service holds back its headers. Closing then must not wait for them, and the answer released
// later must show no message.
TEST_F(FeedbackTest, ClosingWhileTheServiceStallsEndsAtOnceWithNoLateBox) {
  peers::Resource stalled;
  stalled.body = "{}";
  stalled.stallHeaders = true;
  service_.Answer(stalled);
  Find(L"richEditText")->SetText(L"abc");
  Click(L"btnSend");
  ASSERT_TRUE(duitest::PumpUntil([this] { return peer_.StalledNow() == 1; }));
  Click(L"xbtn");
  ASSERT_TRUE(WaitGone());
  peer_.ReleaseStalls();
  duitest::PumpUntil([] { return false; }, 200);
  EXPECT_TRUE(boxes_.empty());
}

// The second send, made while the first is still unanswered, adds no request; only the first text
// arrives.
TEST_F(FeedbackTest, ASecondSendWhileTheFirstIsAnsweredSendsNothing) {
  peers::Resource stalled;
  stalled.body = "{}";
  stalled.stallHeaders = true;
  service_.Answer(stalled);
  Find(L"richEditText")->SetText(L"第一次 反馈");
  Click(L"btnSend");
  ASSERT_TRUE(duitest::PumpUntil([this] { return peer_.StalledNow() == 1; }));
  Find(L"richEditText")->SetText(L"second feedback");
  Click(L"btnSend");
  peer_.ReleaseStalls();
  ASSERT_TRUE(WaitGone());
  EXPECT_EQ(boxes_, std::vector<std::wstring>{kThanks});
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].suggestion, "CVtembra:2517第一次 反馈");
}

// Focus clears a placeholder and switches to the dark text colour. Leaving an empty box restores
// the placeholder in grey.
TEST_F(FeedbackTest, PlaceholdersComeBackToEmptyBoxesAndTheCounterShowsTheLength) {
  auto* phone = Find<DuiLib::CEditUI>(L"editPhone");
  EXPECT_TRUE(phone->IsNumberOnly());
  Focus(L"editPhone", true);
  EXPECT_EQ(phone->GetText(), L"");
  EXPECT_EQ(phone->GetTextColor(), 0xFF111111u);
  Focus(L"editPhone", false);
  EXPECT_EQ(phone->GetText(), L"输入联系手机");
  EXPECT_EQ(phone->GetTextColor(), 0xFFB0B0B0u);
  // Typed text stays when the box is left.
  Focus(L"editQQ", true);
  Find(L"editQQ")->SetText(L"42");
  Focus(L"editQQ", false);
  EXPECT_EQ(Find(L"editQQ")->GetText(), L"42");

  Find(L"richEditText")->SetText(L"你好abc");
  // The count counts characters, not bytes: 你好abc is 5 of the 140 allowed.
  SendMessageW(hwnd_, FeedbackWnd::kMsgCountText, 0, 0);
  EXPECT_EQ(Find(L"textNumber")->GetText(), L"5/140");
  EXPECT_EQ(Find<DuiLib::CRichEditUI>(L"richEditText")->GetLimitText(), 140);
}

}  // namespace
