// The subtitle filter against the local site: the request as sent, the answers it takes and
// its retries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoboIni.h"
#include "EffectPanelFixture.h"
#include "TextFilterMgr.h"
#include "VideoUiTestSupport.h"
#include "peers/EffectService.h"
#include "testsupport/Wait.h"
#include "utility/Text.h"

namespace paneltest {
namespace {

// The local site checks signatures with this same key.
constexpr const char* kKey = "nineteen-char-key!!";

class TextFilterNetTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    SetAppSetting(L"SiteHost", win32::FromUtf8(site_.Host()));
    SetAppSetting(L"TextFilterSignKey", win32::FromUtf8(kKey));
    // A fixed nonce lets the test compute the expected signature.
    TextFilterMgr::SetNonceSource([] { return std::string("00112233445566ff"); });
    // The filter writes its result to the subtitle made here; shown results appear as recorded
    // "title" calls.
    source_->CreateSubTitle();
  }
  void TearDown() override {
    TextFilterMgr::SetNonceSource(nullptr);
    videouitest::ForgetAppSetting(L"SiteHost");
    videouitest::ForgetAppSetting(L"TextFilterSignKey");
    PanelTest::TearDown();
  }
  bool WaitTitle(const std::string& text) {
    // Polls the recorded calls until one reads "title " followed by the text, or until PumpUntil
    // gives up.
    return duitest::PumpUntil([&] { return Calls::Has("title " + text); });
  }
  peers::EffectService site_{kKey};
};

TEST_F(TextFilterNetTest, LiveTextIsSentSignedAndTheAnswerShown) {
  site_.SetBadWords({"bad"});
  TextFilterMgr filter(&slot_);
  filter.SetInputText(L"你好 bad");
  filter.SetEnabled(true);
  EXPECT_FALSE(site_.WaitForFilterRequests(1, 200)) << "not live: nothing is sent";
  filter.SetLive(true);
  // The site replaces each listed bad word with asterisks, so "bad" is shown as "**".
  ASSERT_TRUE(WaitTitle("你好 **"));
  const auto requests = site_.FilterRequests();
  ASSERT_EQ(requests.size(), 1u);
  // Text, nonce and signature arrive as three array items, in that order.
  EXPECT_EQ(requests[0].args,
            (std::vector<std::string>{"你好 bad", "00112233445566ff",
                                      md5(std::string("00112233445566ff,") + kKey)}));
  EXPECT_TRUE(requests[0].signatureValid);
  EXPECT_EQ(requests[0].rawArgs.back(), '\n');

  // The same text again shows the last result without asking; going live asks again.
  Calls::Clear();
  // Refiltering unchanged text reuses the stored answer, so the request count stays at one.
  filter.Refilter();
  EXPECT_TRUE(Calls::Has("title 你好 **"));
  EXPECT_EQ(site_.FilterRequests().size(), 1u);
  filter.SetLive(true);
  ASSERT_TRUE(duitest::PumpUntil([&] { return site_.FilterRequests().size() == 2; }));
  // The welcome text and an empty text are never sent.
  for (const wchar_t* text : {TextFilterMgr::kWelcomeText, L""}) {
    filter.SetInputText(text);
    filter.SetLive(true);
  }
  // Pumps for 300 ms with nothing to wait for, which gives any late request time to arrive.
  duitest::PumpUntil([] { return false; }, 300);
  EXPECT_EQ(site_.FilterRequests().size(), 2u);
}

TEST_F(TextFilterNetTest, AnswersOtherThanStatusOneAreRetriedAtMostThreeTimes) {
  struct Case {
    std::string answer;
    int status;
    std::size_t sends;
    const char* shown;  // null: the picture keeps its text
  };
  // Status 1 ends the retries even with empty data, which shows nothing; every other answer,
  // including an HTTP 500, is sent three times.
  const std::vector<Case> cases = {
      {R"({"status":1,"data":"ok"})", 200, 1, "ok"},
      {R"({"status":1,"data":""})", 200, 1, nullptr},
      {R"({"status":"1","data":"no"})", 200, 3, nullptr},
      {R"(["status",1])", 200, 3, nullptr},
      {R"({"status":1,)", 200, 3, nullptr},
      {"", 500, 3, nullptr},
  };
  // The site keeps every request across cases, so each case's sends are counted on top of the
  // running total.
  std::size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer + " " + std::to_string(c.status));
    site_.SetFilterAnswer(c.answer);
    site_.SetFilterStatus(c.status);
    Calls::Clear();
    TextFilterMgr filter(&slot_);
    // A new text for each case keeps the filter from reusing a stored answer from an earlier case.
    filter.SetInputText(L"text " + std::to_wstring(seen));
    filter.SetEnabled(true);
    filter.SetLive(true);
    // Retries start from the UI thread's queue.
    ASSERT_TRUE(
        duitest::PumpUntil([&] { return site_.FilterRequests().size() >= seen + c.sends; }));
    // Waits 400 ms past the expected count to show that no further send follows.
    duitest::PumpUntil([] { return false; }, 400);
    EXPECT_EQ(site_.FilterRequests().size(), seen + c.sends);
    seen += c.sends;
    if (c.shown != nullptr) {
      EXPECT_TRUE(WaitTitle(c.shown));
    } else {
      // No recorded call may start with "title ".
      for (const auto& call : Calls::All()) EXPECT_NE(call.rfind("title ", 0), 0u) << call;
    }
  }
}

TEST_F(TextFilterNetTest, AChangedTextOrACancelEndsTheRetries) {
  // Every answer fails, and the site holds each request until it is released.
  site_.SetFilterStatus(500);
  site_.HoldFilter(true);
  {
    TextFilterMgr filter(&slot_);
    filter.SetInputText(L"first");
    filter.SetEnabled(true);
    filter.SetLive(true);
    ASSERT_TRUE(site_.WaitForHeldFilter(1, testsupport::kEventLimitMs));
    // The text changes while the request is held; once released, the failed answer is not retried
    // because the text it filtered is gone.
    filter.SetInputText(L"second");
    site_.HoldFilter(false);
    duitest::PumpUntil([] { return false; }, 500);
    EXPECT_EQ(site_.FilterRequests().size(), 1u) << "the text it filtered is gone";

    // Going away while a request waits cancels it: no retry, nothing shown.
    site_.HoldFilter(true);
    filter.SetLive(true);
    ASSERT_TRUE(site_.WaitForHeldFilter(1, testsupport::kEventLimitMs));
  }
  site_.HoldFilter(false);
  duitest::PumpUntil([] { return false; }, 300);
  // Only the two first sends arrived, so the cancelled request was not retried.
  EXPECT_EQ(site_.FilterRequests().size(), 2u);
  for (const auto& call : Calls::All()) EXPECT_NE(call.rfind("title ", 0), 0u) << call;
}

// A subtitle restored at start is what going live filters, before anything is typed.
TEST_F(TextFilterNetTest, ARestoredSubtitleIsFilteredWhenTheBroadcastGoesLive) {
  // Stored settings mark a subtitle as started and give its content; InitFromSettings reads them.
  WriteEffectInfoInt(L"Text_Info", L"Text_Has_Start", 1);
  WriteEffectInfoString(L"Text_Info", L"Text_Content", L"stored bad words");
  site_.SetBadWords({"bad"});
  auto& panel = MakePanel();
  panel.InitFromSettings();
  duidrain();  // the box's change notice hands the text to the filter
  panel.GetTextFilter().SetLive(true);
  ASSERT_TRUE(WaitTitle("stored ** words"));
  // The first request carried the stored text itself.
  EXPECT_EQ(site_.FilterRequests().at(0).args.at(0), "stored bad words");
}

}  // namespace
}  // namespace paneltest
