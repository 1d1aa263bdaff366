// What the statistics service receives for each report, and that neither a slow nor a dead
// service holds up the caller or the program's exit.
#include "UsageReport.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "BoboIni.h"
#include "ShellFunctions.h"
#include "peers/StatService.h"
#include "testsupport/ProgramRun.h"
#include "tonwell/Tonwell.h"
#include "utility/Files.h"
#include "utility/Machine.h"
#include "utility/Text.h"
#include "win32/Strings.h"

namespace {

// Name of the member that carries the signing key in the text ExpectedBody checksums; the service
// is built with the same name.
constexpr const char* kSignMember = "signcode";
// The key the service verifies with by default; reports are expected to be signed with it until
// the StatSignKey setting is written.
constexpr const char* kDefaultSignKey = "R7cK2mWq9XvT4hLp8ZsN3dGy6BfJ0aEu";
// Every wait in this file is bounded by this shared limit, so a report that never comes fails the
// test instead of hanging it.
constexpr int kBound = testsupport::kEventLimitMs;

// Creates the app-data folder first so the setting can be written; reports sent after this call go
// to the given service.
void UseStatHost(const peers::StatService& service) {
  CreateAllDirectory(GetAppDataFolder());
  SetAppSetting(L"StatHost", win32::FromUtf8(service.Host()));
}

// Sends one report and gives what arrived of it.
peers::StatReport Receive(const peers::StatService& service, const std::function<void()>& send) {
  // Counting the reports already held lets Receive pick out the one this send produced, even when
  // earlier sends in the same test are still listed.
  const size_t before = service.Reports().size();
  send();
  // On timeout a default-built report is returned, so the caller's checks fail on empty fields
  // instead of indexing past the end.
  if (!service.WaitForReports(before + 1, kBound)) return {};
  return service.Reports()[before];
}

// These derive the expected values the same way the program does, so the cases hold on any
// machine.
std::string Mac() { return SystemInfo::GetMac(0); }
std::string Version() { return std::to_string(GetPackedVersion()); }
std::string Os() { return std::to_string(GetOsVersion()); }

TEST(UsageReport, GetReportsCarryTheirValuesEncoded) {
  peers::StatService service(kSignMember, kDefaultSignKey);
  UseStatHost(service);
  struct Case {
    const char* what;
    std::function<void()> send;
    const char* act;
    const char* mtd;
    std::vector<std::string> args;
    const char* encoded;  // a piece of the query as sent; null: none to check
  };
  const std::string hash = "5d41402abc4b2a76b9719d911017c592";
  // Each case pairs a report call with the act, mtd and decoded argument list the service must
  // see, in order.
  const Case cases[] = {
      {"start-up",
       ReportStartup,
       "behaviorService",
       "behavior",
       {"1344", Mac(), Version(), Os()},
       nullptr},
      {"search",
       ReportSearch,
       "behaviorService",
       "behavior",
       {"1346", Mac(), Version(), Os()},
       nullptr},
      {"song played",
       ReportSongPlay,
       "behaviorService",
       "behavior",
       {"1348", Mac(), Version(), Os()},
       nullptr},
      {"function used, with a text",
       [] { ReportFuncStat(1359, 7, L"冰雪 A&B=1+1"); },
       "behaviorService",
       "func",
       {"1359", Mac(), Version(), Os(), "7", "冰雪 A&B=1+1"},
       "%E5%86%B0%E9%9B%AA%20A%26B%3D1%2B1"},
      {"search keyword",
       [] { ReportSearchStat(L"伴奏"); },
       "StatService",
       "searchStat",
       {"伴奏", Mac(), Version(), Os()},
       "%E4%BC%B4%E5%A5%8F"},
      {"local song",
       [&] {
         // The last field true (local) shows up as "1" in the fifth argument; false (online) gives
         // "2".
         ReportPlayStat({win32::FromUtf8(hash), L"歌 1.mp3", 128, true});
       },
       "StatService",
       "playStat",
       {hash, "歌 1.mp3", "128", Mac(), "1", "0", Version(), Os()},
       nullptr},
      {"online song",
       [&] {
         ReportPlayStat({win32::FromUtf8(hash), L"b.mp3", 320, false});
       },
       "StatService",
       "playStat",
       {hash, "b.mp3", "320", Mac(), "2", "0", Version(), Os()},
       hash.c_str()},
  };
  for (const Case& c : cases) {
    const peers::StatReport r = Receive(service, c.send);
    EXPECT_EQ(r.method, "GET") << c.what;
    EXPECT_EQ(r.path, "/service.php") << c.what;
    EXPECT_EQ(r.params.at("act"), c.act) << c.what;
    EXPECT_EQ(r.params.at("mtd"), c.mtd) << c.what;
    // argsValid means the service could split the target into arguments; the raw target is printed
    // to help when it could not.
    EXPECT_TRUE(r.argsValid) << c.what << ": " << r.target;
    EXPECT_EQ(r.args, c.args) << c.what;
    // Every byte of the raw target must lie above space and below 127, so spaces, Chinese text and
    // control bytes must all arrive percent-encoded, such as the space in "冰雪 A&B=1+1" as %20.
    for (char ch : r.target) {
      EXPECT_TRUE(ch > ' ' && ch < 127) << c.what << ": only visible ASCII in " << r.target;
    }
    // The exact piece checks the encoding itself: '&' as %26, '=' as %3D and '+' as %2B, so none
    // of them can split the query or become a space, and Chinese text as its UTF-8 bytes.
    if (c.encoded != nullptr) {
      EXPECT_NE(r.target.find(c.encoded), std::string::npos) << c.what << ": " << r.target;
    }
  }
}

TEST(UsageReport, ASongHashStaysOneValueWhateverItHolds) {
  peers::StatService service(kSignMember, kDefaultSignKey);
  UseStatHost(service);
  // Sent raw, these characters could close a quoted value, start a new act parameter or begin a
  // URL fragment.
  const std::string hash = "ab\"],\"x&act=other#frag";
  const peers::StatReport r = Receive(service, [&] {
    ReportPlayStat({win32::FromUtf8(hash), L"a.mp3", 1, true});
  });
  ASSERT_TRUE(r.argsValid) << r.target;
  // Eight arguments as for any play report and exactly three parameters, so nothing in the hash
  // added or replaced a parameter.
  EXPECT_EQ(r.args.size(), 8u);
  EXPECT_EQ(r.args[0], hash);
  EXPECT_EQ(r.params.size(), 3u) << r.target;
  EXPECT_EQ(r.params.at("act"), "StatService");
}

TEST(UsageReport, TheStartupPingGoesToTheLinkCounter) {
  peers::StatService service(kSignMember, kDefaultSignKey);
  CreateAllDirectory(GetAppDataFolder());
  // The host is stored with a trailing slash, yet the path must still come out exactly as
  // "/link.aspx".
  SetAppSetting(L"LinkCounterHost", win32::FromUtf8(service.Host() + "/"));
  const peers::StatReport r = Receive(service, ReportStartupPing);
  EXPECT_EQ(r.path, "/link.aspx");
  EXPECT_EQ(r.params, (std::map<std::string, std::string>{{"id", "19937"}}));
}

// The signed text as the service rebuilds it: the members as they are, the key appended.
std::string ExpectedBody(const std::string& action, const std::string& user,
                         const std::string& key) {
  // The checksum is the MD5 of the members in this order with the signing member and key last; the
  // body sent puts the checksum after actionId and leaves the key out.
  const std::string mid = SystemInfo::GetMID();
  const std::string checksum =
      md5("{\"actionId\":\"" + action + "\",\"velnorId\":\"" + user + "\",\"mid\":\"" + mid +
          "\",\"" + kSignMember + "\":\"" + key + "\"}");
  return "{\"actionId\":\"" + action + "\",\"checksum\":\"" + checksum + "\",\"velnorId\":\"" +
         user + "\",\"mid\":\"" + mid + "\"}";
}

TEST(UsageReport, BeautyReportsAreSignedAndSentOnlyWhileTheirInstanceLives) {
  peers::StatService service(kSignMember, kDefaultSignKey);
  UseStatHost(service);
  // These two calls come before CreateInstance; the POST count at the end shows that neither
  // reached this service.
  ReportBeautifySwitch(true);  // before the main window: dropped
  ReportBeautifyAction(10003);
  CReportBeautifyStat::CreateInstance();

  // ReportBeautifySwitch(true) is sent as action 10001 and false as 10002, while
  // ReportBeautifyAction sends its argument as the action.
  peers::StatReport r = Receive(service, [] { ReportBeautifySwitch(true); });
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/tembra/report/commonReport");
  EXPECT_EQ(r.contentType, "application/json;charset=utf-8");
  EXPECT_EQ(r.body, ExpectedBody("10001", "0", kDefaultSignKey)) << "no live-room user: 0";
  EXPECT_TRUE(r.signatureValid);

  // From here on, the user id set here replaces the "0" sent while none is set.
  tonwell::SetUserId("10086");
  r = Receive(service, [] { ReportBeautifyAction(10004); });
  EXPECT_EQ(r.body, ExpectedBody("10004", "10086", kDefaultSignKey));
  EXPECT_TRUE(r.signatureValid);

  // The key is a setting: a service that knows the new one accepts the signature.
  peers::StatService rekeyed(kSignMember, "NewKey0123456789NewKey0123456789");
  UseStatHost(rekeyed);
  // The host is switched before the key setting is written and before the send, so this report is
  // checked only by the service that knows the new key.
  SetAppSetting(L"StatSignKey", L"NewKey0123456789NewKey0123456789");
  r = Receive(rekeyed, [] { ReportBeautifySwitch(false); });
  EXPECT_EQ(r.body, ExpectedBody("10002", "10086", "NewKey0123456789NewKey0123456789"));
  EXPECT_TRUE(r.signatureValid);

  // A user id is the live room's text: it stays one JSON value.
  tonwell::SetUserId("a\",\"mid\":\"x");
  r = Receive(rekeyed, [] { ReportBeautifyAction(10005); });
  EXPECT_NE(r.body.find(R"("velnorId":"a\",\"mid\":\"x")"), std::string::npos) << r.body;

  CReportBeautifyStat::DestroyInstance();
  EXPECT_EQ(CReportBeautifyStat::GetInstance(), nullptr);
  ReportBeautifySwitch(true);
  UseStatHost(service);
  // Waiting for this GET lets any late POST arrive first; the service now holds three reports (two
  // POSTs and this GET), so a fourth within 300 ms would be an extra one.
  Receive(service, ReportStartup);
  EXPECT_FALSE(service.WaitForReports(4, 300)) << "nothing after the instance is gone";
  int posts = 0;
  for (const auto& report : service.Reports()) posts += report.method == "POST";
  EXPECT_EQ(posts, 2);
}

// HoldAnswers keeps each request open without answering, so any report call that waited for its
// answer would block here.
TEST(UsageReport, ASlowServiceNeverHoldsUpTheCaller) {
  peers::StatService service(kSignMember, kDefaultSignKey);
  UseStatHost(service);
  service.HoldAnswers(true);
  CURLRequest::SetTimeouts(1000, 600000);
  CReportBeautifyStat::CreateInstance();
  std::promise<void> returned;
  // The calls run on their own thread so the main thread can see whether they return; the promise
  // is set only after all three have returned.
  std::thread caller([&] {
    ReportStartup();
    ReportBeautifySwitch(true);
    ReportSearchStat(L"k");
    returned.set_value();
  });
  EXPECT_EQ(returned.get_future().wait_for(std::chrono::milliseconds(kBound)),
            std::future_status::ready)
      << "the calls wait for their answers";
  // All three requests must reach the service and stay unanswered, which shows the caller returned
  // before any answer.
  EXPECT_TRUE(service.WaitForHeld(3, kBound)) << "every report arrived, its answer still held";
  // Answers are released before the join and before DestroyInstance, so the held requests can
  // finish.
  service.HoldAnswers(false);
  caller.join();
  CReportBeautifyStat::DestroyInstance();
}

// The program itself: its start-up report is sent, the window does not wait for the answer,
// and the program ends while the answer is still held. The report's thread loads the network's
// libraries once the window shows, so the window's own first reports may arrive before it.
TEST(UsageReport, TheStartupReportNeitherDelaysTheWindowNorTheExit) {
  peers::StatService service(kSignMember, kDefaultSignKey);
  UseStatHost(service);
  service.HoldAnswers(true);
  unsetenv("DISPLAY");
  ProgramRun run(testsupport::ProgramDir() / "CorvaneTembra", {"startup"});
  HWND main = WaitForMainWindow(run.pid());
  ASSERT_NE(main, nullptr);
  bool startup = false;
  // Each round waits for one more report and scans all received reports for a behavior report
  // whose first argument is 1344, the start-up code; the loop stops once one is found or a wait
  // times out.
  for (std::size_t n = 1; !startup && service.WaitForReports(n, kBound); ++n)
    for (const peers::StatReport& r : service.Reports())
      startup = startup || (r.params.count("mtd") != 0 && r.params.at("mtd") == "behavior" &&
                            !r.args.empty() && r.args[0] == "1344");
  ASSERT_TRUE(startup) << "no start-up report";
  // The window is closed while the start-up answer is still held, so exit code 0 shows the program
  // ended without waiting for it.
  PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(run.WaitExit(), 0) << run.ErrorOutput();
  // The main window's own reports (its last one at teardown) may be held beside it.
  EXPECT_GE(service.HeldNow(), 1) << "the program ended before its report was answered";
}

}  // namespace
