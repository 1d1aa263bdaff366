/*
 * Runs a separate crash program under the crash handler, then checks what lands on disk, on the
 * test's FTP server and at the stats service. Each crash should leave one minidump, an archive
 * holding the dump and fixed-size log tails, and one crash usage report. Reset gives each case a
 * fresh data folder whose option.ini names the local FTP server's port, and clears archives from
 * the temporary folder, so counts start from zero. Other tests call PackAndUploadDump directly,
 * read the crash-dump server settings and their fallbacks, check the dump file name pattern, and
 * check that host resolution keeps its input when the name does not resolve.
 */
#include "CrashHandler.h"

#include <minizip/unzip.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BoboIni.h"
#include "FtpServer.h"
#include "ShellFunctions.h"
#include "peers/StatService.h"
#include "testsupport/MiniDump.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/Sandbox.h"
#include "utility/Files.h"
#include "win32/Ini.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;

namespace {

// Where an archive that was not sent stays: the user's own temporary folder.
fs::path TempFolder() { return win32::ToUtf8(GetTempDir()); }

// Upper bound, in milliseconds, for each crash program run to exit.
constexpr int kCrashBoundMs = 60000;
// Each log in an archive is cut or padded to this many bytes.
constexpr std::size_t kTail = 20480;
#if defined(__SANITIZE_THREAD__)
// The thread sanitizer starts a thread of its own with the program's first one.
constexpr std::size_t kSanitizerThreads = 1;
#else
constexpr std::size_t kSanitizerThreads = 0;
#endif

// Reads each archive entry into memory, keyed by name, and gives an empty map when the archive
// cannot be opened. At most 511 name bytes are read, so the zeroed buffer always stays terminated.
std::map<std::string, std::string> ReadZip(const fs::path& path) {
  std::map<std::string, std::string> entries;
  unzFile zip = unzOpen64(path.c_str());
  if (zip == nullptr) return entries;
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[512] = {};
    unzGetCurrentFileInfo64(zip, &info, name, sizeof(name) - 1, nullptr, 0, nullptr, 0);
    std::string bytes(info.uncompressed_size, '\0');
    unzOpenCurrentFile(zip);
    unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
    unzCloseCurrentFile(zip);
    entries[name] = bytes;
  }
  unzClose(zip);
  return entries;
}

// A folder that cannot be listed gives an empty vector instead of throwing.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(folder, ignored))
    if (e.path().extension() == extension) files.push_back(e.path());
  return files;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class CrashHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The FTP server must be listening before any case runs.
    ASSERT_TRUE(server_.ready());
    Reset();
  }

  // A fresh data folder that names the test's server, and no archive in the temporary folder.
  void Reset() {
    fs::remove_all(data_);
    fs::create_directories(data_);
    for (const auto& zip : FilesIn(TempFolder(), ".zip")) fs::remove(zip);
    SetServer(L"Server", L"localhost");
    SetServer(L"Port", std::to_wstring(server_.port()));
    SetAppSetting(L"StatHost", win32::FromUtf8(stats_.Host()));
  }

  // The crash usage reports that arrived.
  std::size_t CrashReports() const {
    std::size_t n = 0;
    // Only reports whose first argument is "1345" count as crash reports.
    for (const auto& r : stats_.Reports()) n += !r.args.empty() && r.args[0] == "1345";
    return n;
  }

  // The crash-dump server setting: option.ini [crashdump].
  void SetServer(const std::wstring& key, const std::wstring& value) {
    WritePrivateProfileStringW(L"crashdump", key.c_str(), value.c_str(),
                               (GetAppDataFolder() + L"/option.ini").c_str());
  }

  int Crash(const std::string& how) {
    // The program takes the kind of crash to cause as its only argument, and the run's exit code
    // is returned.
    ProgramRun run(testsupport::TestsDir() / "cvtb_crash_program", {how});
    return run.WaitExit(kCrashBoundMs);
  }

  fs::path DumpFolder() const { return data_ / "CrashDump"; }
  std::string Log() const { return testsupport::ReadFile(data_ / "log.txt"); }

  // The path is fixed at construction; Reset deletes and recreates the folder between cases.
  const fs::path data_{win32::ToUtf8(GetAppDataFolder())};
  const fs::path uploads_{testsupport::MakeTempDir("uploads")};
  // The server stores uploads in uploads_, which is why uploaded archives are looked for there.
  const FtpServer server_{uploads_, "corvanetembra", "Tazelo583"};
  const peers::StatService stats_{"signcode", "R7cK2mWq9XvT4hLp8ZsN3dGy6BfJ0aEu"};
};

TEST_F(CrashHandlerTest, EveryKindOfCrashUploadsItsDumpWithTheLogTails) {
  struct Case {
    const char* how;
    const char* handler;
    std::uint32_t code;  // the signal, 0 for a failure without one
  };
  const Case cases[] = {{"null", "CCrashHandler::SehHandler", 11},
                        {"abort", "CCrashHandler::SigabrtHandler", 6},
                        {"throw", "CCrashHandler::TerminateHandler", 0},
                        {"thread", "CCrashHandler::SehHandler", 11},
                        {"overflow", "CCrashHandler::SehHandler", 11},
                        {"closing", "CCrashHandler::SehHandler", 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Each kind starts clean, so exactly one dump and one upload are expected.
    Reset();
    const std::string updateLog(100, 'u');
    // A 100-byte update log, shorter than the tail, so its archive entry shows the zero padding.
    testsupport::WriteFile(data_ / "update.log.txt", updateLog);

    const std::size_t reportsBefore = CrashReports();

    // Every kind of crash ends the program with exit code 1.
    EXPECT_EQ(Crash(c.how), 1);

    // The reporter gives the usage report its time before it ends; none after the teardown.
    EXPECT_EQ(CrashReports(), reportsBefore + (std::string(c.how) == "closing" ? 0 : 1));

    const auto dumps = FilesIn(DumpFolder(), ".dmp");
    ASSERT_EQ(dumps.size(), 1u);
    const std::string dump = testsupport::ReadFile(dumps[0]);
    const testsupport::DumpSummary summary = testsupport::ReadMiniDump(dump);
    ASSERT_TRUE(summary.valid && summary.hasException);
    EXPECT_EQ(summary.code, c.code);
    EXPECT_NE(summary.failingIp, 0u);
    const testsupport::DumpThread* failing = summary.Thread(summary.failingThread);
    ASSERT_NE(failing, nullptr);
    EXPECT_GT(failing->stackSize, 0u);
    // The main thread's id is the process id; the second thread's is not.
    const bool second = std::string(c.how) == "thread";
    // Only the "thread" case fails on a thread other than the first one listed.
    EXPECT_EQ(summary.failingThread == summary.threads.front().id, !second);
    // The thread case has two threads, plus the sanitizer's own thread when one is present.
    EXPECT_EQ(summary.threads.size(), second ? 2u + kSanitizerThreads : 1u);
    const auto program = (testsupport::TestsDir() / "cvtb_crash_program").string();
    EXPECT_NE(std::find(summary.modules.begin(), summary.modules.end(), program),
              summary.modules.end());

    const auto uploaded = FilesIn(uploads_, ".zip");
    ASSERT_EQ(uploaded.size(), 1u) << Log();
    const auto entries = ReadZip(uploaded[0]);
    // Three entries: the dump, the process log tail and the update log tail.
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& [name, bytes] : entries) {
      EXPECT_EQ(name.rfind("cvtb_CrashDump_", 0), 0u) << name;
      if (EndsWith(name, ".dmp")) {
        EXPECT_EQ(name, dumps[0].filename().string());
        EXPECT_EQ(bytes, dump);
      } else if (EndsWith(name, ".update.log.txt")) {
        // 100 bytes of log followed by 20380 zero bytes, making kTail in all.
        EXPECT_EQ(bytes, updateLog + std::string(kTail - updateLog.size(), '\0'));
      } else {
        ASSERT_TRUE(EndsWith(name, ".log.txt")) << name;
        // The process log entry is exactly kTail bytes long. It holds the crash program's own line
        // and the name of the handler that caught the crash.
        EXPECT_EQ(bytes.size(), kTail);
        EXPECT_NE(bytes.find(std::string("crash program: ") + c.how), std::string::npos);
        EXPECT_NE(bytes.find(c.handler), std::string::npos);
      }
    }
    // Uploaded whole: the local archive is gone, the dump stays.
    EXPECT_TRUE(FilesIn(TempFolder(), ".zip").empty());
    // Removed so that the next case again finds a single upload.
    fs::remove(uploaded[0]);
  }
}

TEST_F(CrashHandlerTest, WithoutItsReporterACrashStillEndsTheProgram) {
  // The program is copied alone into a new folder, so none of the files normally beside it are
  // present.
  const fs::path alone = testsupport::MakeTempDir("alone") / "cvtb_crash_program";
  fs::copy_file(testsupport::TestsDir() / "cvtb_crash_program", alone);
  ProgramRun run(alone, {"null"});
  EXPECT_EQ(run.WaitExit(kCrashBoundMs), 1);
  // No dump folder is made at all.
  EXPECT_FALSE(fs::exists(DumpFolder()));
}

// Requests to quit, from the session or the terminal, are not failures.
TEST_F(CrashHandlerTest, SigtermAndSigintEndTheProgramWithoutACrashReport) {
  for (const char* how : {"term", "int"}) {
    Reset();
    ProgramRun run(testsupport::TestsDir() / "cvtb_crash_program", {how});
    // These signals give exit code -2 rather than the crash code 1, and they leave no handler line
    // in the log.
    EXPECT_EQ(run.WaitExit(kCrashBoundMs), -2) << how;
    EXPECT_FALSE(fs::exists(DumpFolder())) << how;
    EXPECT_EQ(Log().find("CCrashHandler"), std::string::npos) << how;
  }
}

TEST_F(CrashHandlerTest, AFailedUploadKeepsTheArchiveAndIsLogged) {
  struct Case {
    const char* what;
    const wchar_t* key;
    std::wstring value;
  };
  // A second server on the same folder, made with false, serves the refused-upload case.
  const FtpServer readOnly(uploads_, "corvanetembra", "Tazelo583", false);
  ASSERT_TRUE(readOnly.ready());
  const Case cases[] = {{"refused login", L"Password", L"not the password"},
                        {"refused upload", L"Port", std::to_wstring(readOnly.port())},
                        {"nobody listening", L"Port", std::to_wstring(FreeLocalPort())}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    SetServer(c.key, c.value);

    EXPECT_EQ(Crash("null"), 1);

    EXPECT_EQ(FilesIn(DumpFolder(), ".dmp").size(), 1u);
    const auto kept = FilesIn(TempFolder(), ".zip");
    ASSERT_EQ(kept.size(), 1u);
    // Only two entries, because Reset left no update log to pack.
    EXPECT_EQ(ReadZip(kept[0]).size(), 2u);  // the dump and the process log
    // Other users of the shared temporary folder cannot read the process's memory.
    EXPECT_EQ(fs::status(kept[0]).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    EXPECT_TRUE(FilesIn(uploads_, ".zip").empty());
    // The failure is logged along with the resolved server address.
    EXPECT_NE(Log().find("upload crash dump to 127.0.0.1"), std::string::npos);
  }
}

class PackAndUploadTest : public CrashHandlerTest {
 protected:
  // Writes a 5000-byte .dmp file in a new temporary folder.
  fs::path MakeDump() {
    const fs::path dump = testsupport::MakeTempDir("dump") / "x.dmp";
    testsupport::WriteFile(dump, std::string(5000, 'd'));
    return dump;
  }
};

TEST_F(PackAndUploadTest, AnUnresolvableServerNameFallsBackToTheFixedAddress) {
  // The name cannot resolve, yet the upload still reaches the local server through the fixed
  // address.
  SetServer(L"Server", L"not a host name!");
  const fs::path dump = MakeDump();
  EXPECT_TRUE(PackAndUploadDump(win32::FromPath(dump), GetAppDataFolder() + L"/log.txt"));
  ASSERT_EQ(FilesIn(uploads_, ".zip").size(), 1u);
  // No log at all: the archive holds the dump alone.
  EXPECT_EQ(ReadZip(FilesIn(uploads_, ".zip")[0]).size(), 1u);
}

TEST_F(PackAndUploadTest, ALongLogGivesItsLastBytes) {
  // Nothing listens on this port, so the upload fails and the archive stays in the temporary
  // folder where the test can read it.
  SetServer(L"Port", std::to_wstring(FreeLocalPort()));
  std::string log;
  // Builds a log at least three times the tail length.
  for (int i = 0; log.size() < 3 * kTail; ++i) log += "line " + std::to_string(i) + "\n";
  testsupport::WriteFile(data_ / "log.txt", log);
  EXPECT_FALSE(PackAndUploadDump(win32::FromPath(MakeDump()), GetAppDataFolder() + L"/log.txt"));
  const auto kept = FilesIn(TempFolder(), ".zip");
  ASSERT_EQ(kept.size(), 1u);
  for (const auto& [name, bytes] : ReadZip(kept[0]))
    if (EndsWith(name, ".log.txt")) {
      // The entry is exactly the log's last kTail bytes.
      EXPECT_EQ(bytes, log.substr(log.size() - kTail));
    }
}

TEST_F(PackAndUploadTest, NothingToPackIsAFailure) {
  // A missing dump and an empty dump both fail without leaving an archive behind.
  EXPECT_FALSE(PackAndUploadDump(L"/nonexistent/x.dmp", GetAppDataFolder() + L"/log.txt"));
  testsupport::WriteFile(data_ / "empty.dmp", "");
  EXPECT_FALSE(PackAndUploadDump(win32::FromPath(data_ / "empty.dmp"), L""));
  EXPECT_TRUE(FilesIn(TempFolder(), ".zip").empty());
}

TEST(CrashDumpSettings, DefaultsAreTheBuiltInServerAndLogin) {
  // With no option.ini present, the built-in server settings apply.
  fs::remove(win32::ToUtf8(GetAppDataFolder() + L"/option.ini"));
  const CrashDumpServer server = ReadCrashDumpServer();
  EXPECT_EQ(server.host, "localhost");
  EXPECT_EQ(server.port, 32100);
  EXPECT_EQ(server.user, "corvanetembra");
  EXPECT_EQ(server.password, "Tazelo583");
}

TEST(CrashDumpSettings, APortNoServerListensOnIsTheBuiltInOne) {
  MakeAppDataFolder();
  const std::wstring ini = GetAppDataFolder() + L"/option.ini";
  const std::pair<const wchar_t*, int> cases[] = {
      {L"0", 32100}, {L"70000", 32100}, {L"-21", 32100}, {L"x", 32100}, {L"2121", 2121}};
  for (const auto& [stored, port] : cases) {
    WritePrivateProfileStringW(L"crashdump", L"Port", stored, ini.c_str());
    EXPECT_EQ(ReadCrashDumpServer().port, port) << win32::ToUtf8(stored);
  }
  fs::remove(win32::ToUtf8(ini));
}

TEST(CrashDumpName, CarriesVersionTimeTicksSystemAndMachine) {
  // The name carries the version, then fields of 8, 6 and 10 digits, then the OS version and the
  // rest.
  const std::string name = win32::ToUtf8(CCrashHandler::MakeDumpFileName());
  EXPECT_TRUE(std::regex_match(
      name, std::regex("cvtb_CrashDump_V2\\.5\\.1\\.7_\\d{8}_\\d{6}_\\d{10}_Os\\d+\\.\\d+_.*")))
      << name;
}

TEST(ResolveHostAddress, KeepsTheAddressWhenTheNameDoesNotResolve) {
  // The address passed in is the fallback, and it is kept when resolution fails.
  std::string address = "192.0.2.1";
  EXPECT_FALSE(ResolveHostAddress("not a host name!", address));
  EXPECT_EQ(address, "192.0.2.1");
  // On success, the address is overwritten with the resolved one.
  EXPECT_TRUE(ResolveHostAddress("localhost", address));
  EXPECT_EQ(address, "127.0.0.1");
}

}  // namespace
