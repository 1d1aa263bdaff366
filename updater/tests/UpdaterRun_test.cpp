// The updater as a real process against the local version service, with stand-ins for the
// main program and the setups that record how they were started.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "MgrVersionOnlineCheck.h"
#include "UpdaterTestSupport.h"
#include "peers/VersionService.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "win32/Ini.h"
#include "win32/Path.h"
#include "win32/Strings.h"
#include "win32/Sync.h"
#include "win32/Window.h"

namespace fs = std::filesystem;

namespace {

// Bound on each updater run's exit, in milliseconds: 30000 ms is 30 s.
constexpr int kExitBoundMs = 30000;

class UpdaterRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With DISPLAY unset, the updater runs with no X display named.
    unsetenv("DISPLAY");
    folder_ = testsupport::MakeTempDir("prog") / "bin";
    MakeProgramFolder(folder_, {"CvtbUpdate"}, {"CorvaneTembra"});
    fs::copy_file(testsupport::TestsDir() / "updater_fake_main", folder_ / "CorvaneTembra");
    // A fresh data folder: a setup an earlier test downloaded would run at this test's start.
    fs::remove_all(updatertest::DataFolder());
    fs::create_directories(updatertest::DataFolder());
    // Without this VersionHost entry, the updater would ask the default address rather than
    // service_.
    WritePrivateProfileStringW(L"service", L"VersionHost",
                               win32::FromUtf8(service_.BaseUrl()).c_str(),
                               win32::FromPath(updatertest::DataFolder() / "option.ini").c_str());
  }

  static std::string Log() {
    return testsupport::ReadFile(updatertest::DataFolder() / "update.log.txt");
  }

  // Runs the updater to its end.
  void Run() {
    ProgramRun run(folder_ / "CvtbUpdate", {});
    // ASSERT in a helper only returns from Run; the calling test carries on, with the updater's
    // error output printed.
    ASSERT_EQ(run.WaitExit(kExitBoundMs), 0) << run.ErrorOutput();
  }
  // A record line holds the name, the arguments, " | ", then the working folder: the main program
  // gets "startup" and runs in the program folder.
  std::string MainStarted() const { return "CorvaneTembra startup | " + folder_.string(); }
  // The parameters are appended with no separator, so a caller passes a leading space; with "" the
  // line is "CvTembraAutoSetup.exe | " followed by the data folder.
  static std::string SetupStarted(const std::string& parameters) {
    return "CvTembraAutoSetup.exe" + parameters + " | " + updatertest::DataFolder().string();
  }

  void Offer(const std::string& setupBytes, size_t offeredSize, bool addOn = false) {
    peers::Resource full;
    full.body = setupBytes;
    service_.Answer(
        peers::VersionAnswerJson(updatertest::OfferSetups(service_, full, offeredSize, 0, addOn)));
  }

  // peer_ is declared before service_ so that it is constructed first and can be handed to
  // service_.
  peers::HttpPeer peer_;
  peers::VersionService service_{peer_};
  updatertest::StartRecord record_;
  fs::path folder_;
};

TEST_F(UpdaterRunTest, WithoutAnUpdateTheMainProgramStartsWithStartup) {
  peers::VersionOffer offer;
  offer.isnew = 0;
  // With isnew 0, the type has no effect.
  offer.type = 2;  // no update, whatever the type says
  service_.Answer(peers::VersionAnswerJson(offer));
  Run();
  EXPECT_EQ(record_.Started(1), std::vector<std::string>{MainStarted()});
  const auto requests = service_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].wellFormed);
  EXPECT_EQ(requests[0].version, peers::PackVersion(1, 0, 0, 1));

  // A first run: no data folder yet, and no service on the default address. The folder comes
  // before the log, so the failure is in the log.
  fs::remove_all(updatertest::DataFolder());
  record_.Clear();
  Run();
  EXPECT_EQ(record_.Started(1), std::vector<std::string>{MainStarted()});
  EXPECT_NE(Log().find("CvUp V1.0.0.1 Error"), std::string::npos) << Log();
}

TEST_F(UpdaterRunTest, AServiceThatIsDownOrAnswersBadlyStillStartsTheMainProgram) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"garbage", [this] { service_.Answer("<html>busy</html>"); }},
      {"no data", [this] { service_.Answer(R"({"isnew":1,"type":2})"); }},
      {"error status",
       [this] {
         peers::Resource r;
         r.status = 500;
         service_.Answer(r);
       }},
      {"later than 5 s",
       [this] {
         peers::Resource r;
         // Per the case name, the headers come later than 5 s; the auurl on port 1 is never
         // reached.
         r.stallHeaders = true;
         r.body = R"({"data":{"isnew":1,"type":2,"auurl":"http://127.0.0.1:1/x"}})";
         service_.Answer(r);
       }},
      {"down", [this] { peer_.Stop(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case counts only its own starts.
    record_.Clear();
    c.arrange();
    Run();
    EXPECT_EQ(record_.Started(1), std::vector<std::string>{MainStarted()});
  }
}

TEST_F(UpdaterRunTest, ASuggestedUpdateDownloadsQuietlyAndInstallsAtTheNextStart) {
  const std::string setup = updatertest::Fake("setup");
  Offer(setup, setup.size(), /*addOn=*/true);
  Run();
  // The main program runs meanwhile; the setups wait in the data folder.
  EXPECT_EQ(record_.Started(1), std::vector<std::string>{MainStarted()});
  EXPECT_EQ(testsupport::ReadFile(updatertest::DataFolder() / "CvTembraAutoSetup.exe"), setup);
  EXPECT_EQ(testsupport::ReadFile(updatertest::DataFolder() / "CvtbThirdPartySetup1.2.3.44.exe"),
            updatertest::Fake("addon"));
  // The add-on and its signature are fetched before the full setup and its signature.
  EXPECT_EQ(service_.SetupRequests(),
            (std::vector<std::string>{"/setups/addon.exe", "/setups/addon.exe.sig",
                                      "/setups/full.exe", "/setups/full.exe.sig"}));
  // Setups wait where only the user can reach them.
  for (const fs::path& folder :
       {updatertest::DataFolder(), updatertest::DataFolder() / "UpdateDownload"}) {
    // Group and others must have no permission bits at all.
    EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none)
        << folder;
  }

  // On the second run, the waiting setup is started from the data folder with no parameters, next
  // to the main program.
  Run();
  EXPECT_EQ(record_.Started(2), (std::vector<std::string>{MainStarted(), SetupStarted("")}));
  EXPECT_EQ(service_.SetupRequests().size(), 4u) << "nothing downloaded again";
}

TEST_F(UpdaterRunTest, AnUpdateWithoutASetupAddressOnlyStartsTheMainProgram) {
  // Types 0 and 2, each with no auurl; the log keeps both runs' lines for the checks below.
  for (const char* type : {"0", "2"}) {
    SCOPED_TRACE(type);
    record_.Clear();
    service_.Answer(std::string(R"({"data":{"isnew":1,"type":)") + type + "}}");
    Run();
    EXPECT_EQ(record_.Started(1), std::vector<std::string>{MainStarted()});
  }
  EXPECT_TRUE(service_.SetupRequests().empty());
  EXPECT_NE(Log().find("suggest update url not available"), std::string::npos);
  EXPECT_NE(Log().find("force update url not available"), std::string::npos);
}

TEST_F(UpdaterRunTest, ASetupThatFailsItsCheckIsNeverStarted) {
  const std::string setup = updatertest::Fake("setup");
  const std::string other = updatertest::Fake("addon");
  struct Case {
    const char* name;
    std::string served;
    size_t offeredSize;
  };
  // The first case serves the add-on's bytes under their true size; the second serves the right
  // bytes while claiming one byte more.
  const Case cases[] = {
      {"another version", other, other.size()},
      {"another size", setup, setup.size() + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record_.Clear();
    Offer(c.served, c.offeredSize);
    Run();
    // Two runs check that a rejected setup is not kept back and started on the next run.
    Run();
    // Each run starts the main program and fetches the setup again; none starts it.
    EXPECT_EQ(record_.Started(2), (std::vector<std::string>{MainStarted(), MainStarted()}));
  }
}

TEST_F(UpdaterRunTest, ABusySetupOrUpdaterDecidesWhatStarts) {
  // With isnew 0, no update is at stake, so only the held mutexes decide.
  service_.Answer(R"({"data":{"isnew":0}})");
  struct Case {
    const char* name;
    std::vector<const wchar_t*> held;
    bool mainStarts;
  };
  const Case cases[] = {
      {"setup installing", {L"__cvtb_setup_installing_mutex_@velnor"}, false},
      {"updater checking", {L"__cvtb_update_instance_mutex_@velnor"}, false},
      {"updater downloading",
       {L"__cvtb_update_instance_mutex_@velnor", L"__cvtb_update_download_suggest_mutex_@velnor"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    record_.Clear();
    std::vector<HANDLE> held;
    // TRUE makes this process the owner of each mutex for the whole run.
    for (const wchar_t* name : c.held) held.push_back(CreateMutexW(nullptr, TRUE, name));
    Run();
    // The mutexes are released before the next case so they don't carry over.
    for (HANDLE h : held) CloseHandle(h);
    // When nothing is expected, Started waits 200 ms so that a wrong start has time to show.
    EXPECT_EQ(record_.Started(c.mainStarts ? 1 : 0),
              c.mainStarts ? std::vector<std::string>{MainStarted()} : std::vector<std::string>{});
  }
  // The check spans all three cases.
  EXPECT_TRUE(service_.Requests().empty()) << "none of them asked for a version";
  EXPECT_NE(Log().find("cvtb setup is installing"), std::string::npos);
}

TEST_F(UpdaterRunTest, ARunningMainProgramIsRestoredNotStartedAgain) {
  // This offer would fail if the updater acted on it; the checks below expect it never asks.
  service_.Answer(R"({"data":{"isnew":1,"type":2,"auurl":"http://127.0.0.1:1/x"}})");
  // The real main program, already running with its window shown.
  ProgramRun main(testsupport::ProgramDir() / "CorvaneTembra", {"startup"});
  ASSERT_NE(WaitForMainWindow(main.pid()), nullptr);
  Run();
  EXPECT_TRUE(record_.Started().empty());
  EXPECT_TRUE(service_.Requests().empty()) << "not even an update is looked for";
  const fs::path mainLog = updatertest::DataFolder() / "log.txt";
  // WaitUntil's result is not checked, so the EXPECT below is what reports a failure.
  testsupport::WaitUntil([&] {
    return testsupport::ReadFile(mainLog).find("main window restore requested") !=
           std::string::npos;
  });
  EXPECT_NE(testsupport::ReadFile(mainLog).find("main window restore requested"),
            std::string::npos);

  // Its mutex without an empty "LastExitTime" (closing, or crashed): the whole flow runs.
  WritePrivateProfileStringW(L"info", L"LastExitTime", L"1",
                             win32::FromPath(updatertest::DataFolder() / "option.ini").c_str());
  service_.Answer(R"({"data":{"isnew":0}})");
  Run();
  EXPECT_EQ(record_.Started(1), std::vector<std::string>{MainStarted()});
}

}  // namespace
