#include "utility/HttpDownload.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "peers/HttpPeer.h"
#include "testsupport/LogLines.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "win32/Strings.h"
#include "wininet/WinInet.h"

namespace {

using namespace std::chrono_literals;

std::string Pattern(std::size_t n, int seed = 0) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 997 + seed) & 0xFF);
  return s;
}

std::wstring W(const std::string& s) { return win32::FromUtf8(s); }

constexpr std::time_t kModified = 1700000000;

std::int64_t FileSeconds(const std::filesystem::path& p) {
  const auto sys = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(p));
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

void StampFile(const std::filesystem::path& p, std::time_t seconds) {
  const std::chrono::sys_seconds sys{std::chrono::seconds(seconds)};
  std::filesystem::last_write_time(
      p, std::chrono::file_clock::from_sys(
             std::chrono::time_point_cast<std::filesystem::file_time_type::duration>(sys)));
}

// Records what the downloader reports.
class Recorder : public IHttpDownloadEvent {
 public:
  void OnDownloadComplete(const DownloadResult& result) override {
    std::lock_guard<std::mutex> hold(lock_);
    results_.push_back(result);
    changed_.notify_all();
  }
  void OnDownloadSpeed(DWORD, const DownloadTask&) override {}
  void OnDownloadProgress(DWORD percent, const DownloadTask& task) override {
    std::lock_guard<std::mutex> hold(lock_);
    progress_[task.url].push_back(percent);
  }
  void OnDownloadData(const char*, DWORD count, const DownloadTask& task) override {
    std::lock_guard<std::mutex> hold(lock_);
    data_[task.url] += count;
  }

  // The result for the URL, waiting for it up to a bound.
  DownloadResult WaitFor(const std::wstring& url,
                         std::chrono::milliseconds bound = testsupport::kEventLimit) {
    std::unique_lock<std::mutex> hold(lock_);
    const DownloadResult* found = nullptr;
    changed_.wait_for(hold, bound, [&] { return (found = Find(url)) != nullptr; });
    if (!found) {
      ADD_FAILURE() << "no result for " << win32::ToUtf8(url);
      return DownloadResult{url, {}, nullptr, 0, 0xFFFF, 0, 0, 0};
    }
    return *found;
  }
  bool Has(const std::wstring& url) {
    std::lock_guard<std::mutex> hold(lock_);
    return Find(url) != nullptr;
  }
  std::vector<DWORD> Progress(const std::wstring& url) {
    std::lock_guard<std::mutex> hold(lock_);
    return progress_[url];
  }
  std::size_t Data(const std::wstring& url) {
    std::lock_guard<std::mutex> hold(lock_);
    return data_[url];
  }

 private:
  const DownloadResult* Find(const std::wstring& url) const {
    for (const auto& r : results_)
      if (r.url == url) return &r;
    return nullptr;
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<DownloadResult> results_;
  std::map<std::wstring, std::vector<DWORD>> progress_;
  std::map<std::wstring, std::size_t> data_;
};

// Destroys the downloader on another thread, so that a destructor waiting for ever fails the
// test instead of hanging it.
bool DestroyedWithin(CHttpDownload* dl, std::chrono::seconds bound) {
  auto gone = std::make_shared<std::promise<void>>();
  std::future<void> done = gone->get_future();
  std::thread([dl, gone] {
    delete dl;
    gone->set_value();
  }).detach();
  return done.wait_for(bound) == std::future_status::ready;
}

class HttpDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A loopback-only machine counts as offline; these tests decide the state themselves.
    wininet::SetConnectedStateHook([] { return true; });
    dl_.AddEventHandler(&rec_);
    dir_ = testsupport::MakeTempDir("dl");
  }
  void TearDown() override {
    dl_.CancelAllDownload();
    dl_.RemoveEventHandler(&rec_);
    wininet::SetConnectedStateHook(nullptr);
  }
  peers::Resource Body(std::size_t n, int seed = 0) {
    peers::Resource r;
    r.body = Pattern(n, seed);
    r.lastModified = peers::HttpDate(kModified);
    return r;
  }
  std::wstring Serve(const std::string& path, const peers::Resource& r) {
    peer_.Serve(path, r);
    return W(peer_.Url(path));
  }
  std::wstring File(const std::string& name) { return W((dir_ / name).string()); }

  peers::HttpPeer peer_;
  Recorder rec_;
  CHttpDownload dl_;
  std::filesystem::path dir_;
};

TEST_F(HttpDownloadTest, DownloadsToFileAndMemory) {
  const peers::Resource r = Body(300000);
  const std::wstring url = Serve("/setup.exe", r);
  peers::Resource chunked = Body(70000, 1);
  chunked.chunked = true;
  const std::wstring chunkedUrl = Serve("/answer", chunked);

  std::string reply;
  ASSERT_TRUE(dl_.StartDownload(url, File("setup.exe"), nullptr, 3, 0, 51200, 60000));
  ASSERT_TRUE(dl_.StartDownload(chunkedUrl, L"", &reply, 0, 0, 2048, INFINITE));

  const DownloadResult toFile = rec_.WaitFor(url);
  EXPECT_EQ(toFile.errorCode, kDownloadOk);
  EXPECT_EQ(toFile.userValue, 3u);
  EXPECT_EQ(toFile.received, r.body.size());
  EXPECT_TRUE(testsupport::ReadFile(dir_ / "setup.exe") == r.body);
  // The finished file carries the server's time, which later resumes compare.
  EXPECT_EQ(FileSeconds(dir_ / "setup.exe"), kModified);
  const auto progress = rec_.Progress(url);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0u);
  EXPECT_EQ(progress.back(), 100u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(rec_.Data(url), r.body.size());

  const DownloadResult toMemory = rec_.WaitFor(chunkedUrl);
  EXPECT_EQ(toMemory.errorCode, kDownloadOk);
  EXPECT_EQ(toMemory.memory, &reply);
  EXPECT_TRUE(reply == chunked.body);
  EXPECT_EQ(toMemory.received, chunked.body.size());
  // Without a length the only percentages are the first 0 and, once the body has ended, 100:
  // whoever counts running downloads by their percentage sees this one end.
  EXPECT_EQ(rec_.Progress(chunkedUrl), (std::vector<DWORD>{0, 100}));
}

// A song whose server sends no length finishes with its real size, and its window hears 100.
TEST_F(HttpDownloadTest, AFileWithoutLengthFinishesWithItsRealSize) {
  peers::Resource song = Body(150000, 2);
  song.chunked = true;
  const std::wstring url = Serve("/song-without-length.mp3", song);
  const std::wstring file = File("周杰伦 - 晴天 (live).mp3");
  ASSERT_TRUE(dl_.StartDownload(url, file, nullptr, 0, 0, 8192));
  const DownloadResult result = rec_.WaitFor(url);
  EXPECT_EQ(result.errorCode, kDownloadOk);
  EXPECT_EQ(result.received, song.body.size());
  EXPECT_TRUE(testsupport::ReadFile(dir_ / "周杰伦 - 晴天 (live).mp3") == song.body);
  EXPECT_EQ(rec_.Progress(url), (std::vector<DWORD>{0, 100}));
}

// Every task is bounded in time and size, so no server holds a worker or fills memory: one
// that drips, one that never ends its body, one that announces more than the limit.
TEST_F(HttpDownloadTest, TasksEndAtTheirTimeAndSizeLimits) {
  peers::Resource drip = Body(200);
  drip.pieceSize = 1;
  drip.pieceDelayMs = 100;
  peers::Resource endless = Body(64 * 1024, 3);
  endless.endless = true;
  peers::Resource large = Body(3 << 20, 4);
  struct Case {
    const char* what;
    std::string path;
    peers::Resource resource;
    bool toFile;
    DWORD code;
    DWORD totalMs;
  } cases[] = {
      {"drip into memory", "/drip", drip, false, kDownloadTimeout, 1500},
      {"drip into a file", "/drip-file", drip, true, kDownloadTimeout, 1500},
      // A whole minute: these end by their size, however slowly the machine runs.
      {"endless into memory", "/endless", endless, false, kDownloadBadAnswer, 60000},
      {"endless into a file", "/endless-file", endless, true, kDownloadBadAnswer, 60000},
      {"announced too large", "/large", large, false, kDownloadBadAnswer, 60000},
  };
  std::map<std::string, std::string> replies;
  // A task's own limits win over the downloader's.
  dl_.SetLimits(DownloadLimits{60000, 8ull << 30});
  for (const Case& c : cases) {
    const std::wstring url = Serve(c.path, c.resource);
    ASSERT_TRUE(dl_.StartDownload(url, c.toFile ? File(c.path.substr(1)) : L"",
                                  c.toFile ? nullptr : &replies[c.path], 0, 0, 8192, INFINITE,
                                  DownloadLimits{c.totalMs, 256 << 10}));
  }
  for (const Case& c : cases) {
    const DownloadResult result = rec_.WaitFor(W(peer_.Url(c.path)), 30s);
    EXPECT_EQ(result.errorCode, c.code) << c.what;
    EXPECT_LE(result.received, 256u << 10) << c.what;
    EXPECT_LE(replies[c.path].size(), 256u << 10) << c.what;
    // Cut by the limit, not by the end of the drip's 20 s.
    if (c.resource.pieceDelayMs > 0) {
      EXPECT_LT(result.received, c.resource.body.size()) << c.what;
    }
    if (c.toFile) {
      EXPECT_FALSE(std::filesystem::exists(dir_ / c.path.substr(1))) << c.what;
      // A body cut at the size limit is not kept to be resumed.
      EXPECT_EQ(std::filesystem::exists(dir_ / (c.path.substr(1) + ".part")),
                c.code != kDownloadBadAnswer)
          << c.what;
    }
  }
}

// A query with a long name in it, encoded UTF-8, runs past 2048 characters: it is asked all the
// same.
TEST_F(HttpDownloadTest, ALongAddressIsAskedWhole) {
  peer_.Serve("/lyric", Body(100));
  std::string name;
  for (int i = 0; i < 255; ++i) name += "%E6%AD%8C";
  const std::wstring url = W(peer_.Url("/lyric?keyword=" + name + "&type=1"));
  ASSERT_GT(url.size(), 2300u);
  std::string reply;
  ASSERT_TRUE(dl_.StartDownload(url, L"", &reply, 0));
  EXPECT_EQ(rec_.WaitFor(url).errorCode, kDownloadOk);
  EXPECT_EQ(reply.size(), 100u);
  ASSERT_FALSE(peer_.Requests().empty());
  EXPECT_EQ(peer_.Requests().back().params.front().second.size(), 255u * 3);
}

// A task that removes its partial file leaves nothing however it ends unfinished (past its time,
// past its size, dropped, stopped), and resumes none it finds: it asks for the whole body.
TEST_F(HttpDownloadTest, ATaskThatRemovesItsPartialLeavesNoneAndResumesNone) {
  peers::Resource drip = Body(200);
  drip.pieceSize = 1;
  drip.pieceDelayMs = 100;
  peers::Resource endless = Body(64 * 1024, 3);
  endless.endless = true;
  peers::Resource dropping = Body(50000, 5);
  dropping.dropAt = 20000;
  peers::Resource stalled = Body(50000, 6);
  stalled.stallAt = 20000;
  const struct {
    const char* what;
    std::string path;
    peers::Resource resource;
    DWORD totalMs;
    DWORD code;
  } cases[] = {
      {"past its time", "/drip", drip, 1500, kDownloadTimeout},
      {"past its size", "/endless", endless, 60000, kDownloadBadAnswer},
      {"dropped", "/drop", dropping, 60000, kDownloadNetworkFailed},
      {"stopped", "/stall", stalled, 60000, kDownloadCancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring url = Serve(c.path, c.resource);
    const std::string name = "歌词 " + c.path.substr(1) + ".zwl";
    ASSERT_TRUE(dl_.StartDownload(url, File(name), nullptr, 0, 0, 8192, INFINITE,
                                  DownloadLimits{c.totalMs, 256 << 10}, PartialFile::kRemove));
    if (c.code == kDownloadCancelled) {
      ASSERT_TRUE(testsupport::WaitUntil([&] { return peer_.StalledNow() == 1; }));
      dl_.StopDownload(url);
    }
    EXPECT_EQ(rec_.WaitFor(url).errorCode, c.code);
    EXPECT_FALSE(std::filesystem::exists(dir_ / name));
    EXPECT_FALSE(std::filesystem::exists(dir_ / (name + ".part")));
  }
  peer_.ReleaseStalls();

  peers::Resource whole = Body(50000, 7);
  const std::wstring url = Serve("/whole", whole);
  testsupport::WriteFile(dir_ / "whole.zwl.part", whole.body.substr(0, 1000));
  StampFile(dir_ / "whole.zwl.part", kModified);
  ASSERT_TRUE(dl_.StartDownload(url, File("whole.zwl"), nullptr, 0, 0, 8192, INFINITE, {},
                                PartialFile::kRemove));
  const DownloadResult result = rec_.WaitFor(url);
  EXPECT_EQ(result.errorCode, kDownloadOk);
  EXPECT_EQ(result.received, whole.body.size());
  EXPECT_EQ(peer_.Requests().back().range, "");
  EXPECT_TRUE(testsupport::ReadFile(dir_ / "whole.zwl") == whole.body);
}

// A resumed download takes a part only when it starts where the file stopped; any other part
// makes it start over with the whole body.
TEST_F(HttpDownloadTest, APartFromElsewhereStartsTheDownloadOver) {
  struct Case {
    const char* what;
    long long partFrom;
    DWORD received;
  } cases[] = {
      {"part from the start", 0, 60000},
      {"part from further on", 30000, 60000},
      {"the part asked for", 1000, 59000},
  };
  int n = 0;
  for (const Case& c : cases) {
    peers::Resource r = Body(60000, 10 + n);
    r.partFrom = c.partFrom;
    const std::string name = "part " + std::to_string(n) + " 歌.mp3";
    const std::wstring url = Serve("/part" + std::to_string(n++), r);
    const auto partial = dir_ / (name + ".part");
    testsupport::WriteFile(partial, r.body.substr(0, 1000));
    StampFile(partial, kModified);
    ASSERT_TRUE(dl_.StartDownload(url, W((dir_ / name).string()), nullptr, 0, 0, 8192));
    const DownloadResult result = rec_.WaitFor(url);
    EXPECT_EQ(result.errorCode, kDownloadOk) << c.what;
    EXPECT_EQ(result.received, c.received) << c.what;
    EXPECT_TRUE(testsupport::ReadFile(dir_ / name) == r.body) << c.what;
  }
}

TEST_F(HttpDownloadTest, FailuresEndWithTheirCodes) {
  peers::Resource missing;
  missing.status = 404;
  peer_.Serve("/missing", missing);
  peers::Resource broken;
  broken.status = 500;
  peer_.Serve("/broken", broken);
  peer_.Serve("/ok", Body(1000));
  peers::HttpPeer closed;
  const std::string closedUrl = closed.Url("/x");
  closed.Stop();
  // A length above 4 GiB with a body that ends after 100 bytes is no complete download (with a
  // size limit that lets such a length through).
  dl_.SetLimits(DownloadLimits{60000, 8ull << 30});
  peers::RawAnswer huge("HTTP/1.1 200 OK\r\nContent-Length: 4294967396\r\n\r\n" +
                        std::string(100, 'h'));

  struct Case {
    std::wstring url;
    std::wstring file;
    DWORD code;
  } cases[] = {
      {W(peer_.Url("/missing")), L"", kDownloadNotFound},
      {W(peer_.Url("/broken")), L"", kDownloadBadAnswer},
      {W(closedUrl), L"", kDownloadConnectFailed},
      {L"ftp://127.0.0.1/file", L"", kDownloadConnectFailed},
      {W(peer_.Url("/ok")), File("no/such/folder/file"), kDownloadFileFailed},
      {W(huge.Url("/huge")), File("huge"), kDownloadNetworkFailed},
  };
  for (const Case& c : cases) ASSERT_TRUE(dl_.StartDownload(c.url, c.file, nullptr, 0));
  for (const Case& c : cases)
    EXPECT_EQ(rec_.WaitFor(c.url).errorCode, c.code) << win32::ToUtf8(c.url);

  // Network gone right at the end: a complete body still fails.
  wininet::SetConnectedStateHook([] { return false; });
  const std::wstring url = Serve("/late", Body(5000));
  std::string reply;
  ASSERT_TRUE(dl_.StartDownload(url, L"", &reply, 0));
  EXPECT_EQ(rec_.WaitFor(url).errorCode, kDownloadNetworkFailed);
  EXPECT_EQ(reply.size(), 5000u);
}

// https is spoken (TLS) rather than refused; a peer that cannot complete the handshake is a
// connection failure.
TEST_F(HttpDownloadTest, HttpsIsSpokenNotRefused) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string first;
  std::thread peer([&] {
    pollfd wait{listener, POLLIN, 0};
    if (poll(&wait, 1, 5000) != 1) return;  // nobody came
    const int c = accept(listener, nullptr, nullptr);
    char bytes[3] = {};
    if (c >= 0 && recv(c, bytes, sizeof bytes, MSG_WAITALL) == 3) first.assign(bytes, 3);
    if (c >= 0) close(c);
  });
  const std::wstring url = L"https://127.0.0.1:" + std::to_wstring(ntohs(addr.sin_port)) + L"/s";
  ASSERT_TRUE(dl_.StartDownload(url, L"", nullptr, 0));
  EXPECT_EQ(rec_.WaitFor(url).errorCode, kDownloadConnectFailed);
  peer.join();
  close(listener);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], '\x16');  // a TLS handshake record
  EXPECT_EQ(first[1], '\x03');
}

TEST_F(HttpDownloadTest, ResumesAfterADrop) {
  peers::Resource r = Body(200000);
  r.dropAt = 70000;
  const std::wstring url = Serve("/setup.exe", r);
  const std::wstring file = File("setup.exe");
  // The copy already there stays whole until a new one is complete.
  testsupport::WriteFile(dir_ / "setup.exe", "the version before");
  ASSERT_TRUE(dl_.StartDownload(url, file, nullptr, 0, 0, 8192));
  EXPECT_EQ(rec_.WaitFor(url).errorCode, kDownloadNetworkFailed);
  EXPECT_EQ(testsupport::ReadFile(dir_ / "setup.exe"), "the version before");
  EXPECT_EQ(std::filesystem::file_size(dir_ / "setup.exe.part"), 70000u);

  r.dropAt = -1;
  peer_.Serve("/setup.exe", r);
  CHttpDownload again;
  Recorder rec;
  again.AddEventHandler(&rec);
  ASSERT_TRUE(again.StartDownload(url, file, nullptr, 0, 0, 8192));
  const DownloadResult result = rec.WaitFor(url);
  EXPECT_EQ(result.errorCode, kDownloadOk);
  EXPECT_EQ(result.received, 130000u);
  EXPECT_EQ(peer_.Requests().back().range, "bytes=70000-");
  EXPECT_TRUE(testsupport::ReadFile(dir_ / "setup.exe") == r.body);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "setup.exe.part"));
  again.RemoveEventHandler(&rec);
}

// Only a partial file of the server's version resumes; a server that ignores the Range
// header replaces the file instead of corrupting it.
TEST_F(HttpDownloadTest, ResumeOnlyWhatTheServerContinues) {
  struct Case {
    const char* what;
    bool ignoreRange;
    std::time_t stamp;
    const char* expectRange;
  } cases[] = {
      {"same version", false, kModified, "bytes=1000-"},
      {"server answers 200", true, kModified, "bytes=1000-"},
      {"other version", false, kModified - 60, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    peers::Resource r = Body(50000, n);
    r.ignoreRange = c.ignoreRange;
    const std::string path = "/f" + std::to_string(n++);
    const std::wstring url = Serve(path, r);
    const auto target = dir_ / path.substr(1);
    const auto partial = dir_ / (path.substr(1) + ".part");
    // A partial file: the right bytes if the version matches, stale ones otherwise.
    testsupport::WriteFile(partial,
                           c.stamp == kModified ? r.body.substr(0, 1000) : std::string(1000, 'x'));
    StampFile(partial, c.stamp);
    ASSERT_TRUE(dl_.StartDownload(url, W(target.string()), nullptr, 0, 0, 8192));
    EXPECT_EQ(rec_.WaitFor(url).errorCode, kDownloadOk) << c.what;
    EXPECT_TRUE(testsupport::ReadFile(target) == r.body) << c.what;
    EXPECT_EQ(peer_.Requests().back().range, c.expectRange) << c.what;
  }
}

TEST_F(HttpDownloadTest, StalledServerTimesOutWithTheTasksOwnTimeout) {
  peers::Resource stalled = Body(100000);
  stalled.stallAt = 20000;
  const std::wstring url = Serve("/stalled", stalled);
  peers::Resource slow = Body(100000, 1);
  slow.stallAt = 10000;
  const std::wstring slowUrl = Serve("/slow", slow);

  ASSERT_TRUE(dl_.StartDownload(url, File("stalled"), nullptr, 0, 0, 8192, 300));
  // A later start with other settings must not change the first task's time-out: with the
  // second one's INFINITE the stall would hold the first task until the release below.
  ASSERT_TRUE(dl_.StartDownload(slowUrl, L"", nullptr, 0, 0, 4096, INFINITE));
  const DownloadResult result = rec_.WaitFor(url);
  EXPECT_EQ(result.errorCode, kDownloadTimeout);
  EXPECT_EQ(result.received, 20000u);
  EXPECT_FALSE(rec_.Has(slowUrl));
  peer_.ReleaseStalls();
  EXPECT_EQ(rec_.WaitFor(slowUrl).errorCode, kDownloadOk);
}

TEST_F(HttpDownloadTest, SecondStartOfARunningUrlIsRefused) {
  peers::Resource r = Body(30000);
  r.stallAt = 5000;
  const std::wstring url = Serve("/once", r);
  std::string first, second;
  ASSERT_TRUE(dl_.StartDownload(url, L"", &first, 1));
  EXPECT_FALSE(dl_.StartDownload(url, L"", &second, 2));
  peer_.ReleaseStalls();
  const DownloadResult result = rec_.WaitFor(url);
  EXPECT_EQ(result.errorCode, kDownloadOk);
  EXPECT_EQ(result.userValue, 1u);
  EXPECT_TRUE(first == r.body);
  EXPECT_TRUE(second.empty());
}

// An ended task frees its URL before anyone hears of the end: a retry started from the
// completion itself, or from a thread the completion wakes while it is still running, starts.
TEST_F(HttpDownloadTest, AnEndedUrlStartsAgainFromItsCompletionOrWhatItWakes) {
  for (const bool fromCompletion : {true, false}) {
    SCOPED_TRACE(fromCompletion ? "from the completion" : "from a woken thread");
    const std::wstring url = Serve(fromCompletion ? "/again1" : "/again2", Body(100));
    struct Again : IHttpDownloadEvent {
      CHttpDownload* dl = nullptr;
      std::wstring url;
      bool fromCompletion = false;
      std::promise<void> ended;
      std::promise<bool> restarted;
      std::atomic<int> completions{0};
      std::atomic<DWORD> secondCode{0xFFFF};
      void OnDownloadComplete(const DownloadResult& r) override {
        if (r.url != url) return;
        if (completions++ != 0) {
          secondCode = r.errorCode;
          return;
        }
        if (fromCompletion) {
          restarted.set_value(dl->StartDownload(url, L"", nullptr, 2));
          return;
        }
        // Held here until the woken thread has tried, as a window's queue may get there first.
        std::future<bool> tried = restarted.get_future();
        ended.set_value();
        tried.wait();
      }
      void OnDownloadSpeed(DWORD, const DownloadTask&) override {}
      void OnDownloadProgress(DWORD, const DownloadTask&) override {}
      void OnDownloadData(const char*, DWORD, const DownloadTask&) override {}
    } again;
    again.dl = &dl_;
    again.url = url;
    again.fromCompletion = fromCompletion;
    std::future<bool> restarted =
        fromCompletion ? again.restarted.get_future() : std::future<bool>();
    dl_.AddEventHandler(&again);
    ASSERT_TRUE(dl_.StartDownload(url, L"", nullptr, 1));
    if (fromCompletion) {
      ASSERT_EQ(restarted.wait_for(testsupport::kEventLimit), std::future_status::ready);
      EXPECT_TRUE(restarted.get());
    } else {
      ASSERT_EQ(again.ended.get_future().wait_for(testsupport::kEventLimit),
                std::future_status::ready);
      const bool started = dl_.StartDownload(url, L"", nullptr, 2);
      again.restarted.set_value(started);
      EXPECT_TRUE(started);
    }
    EXPECT_TRUE(testsupport::WaitUntil([&] { return again.completions >= 2; }));
    EXPECT_EQ(again.secondCode, kDownloadOk);
    dl_.RemoveEventHandler(&again);
  }
}

// A task that ends without a result (an empty URL) still leaves nothing behind: the URL can
// start again and the downloader can go away.
TEST(HttpDownloadEmptyUrl, EndsWithoutResultAndLeavesNothingBehind) {
  auto* dl = new CHttpDownload;
  ASSERT_TRUE(dl->StartDownload(L"", L"", nullptr, 1));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return dl->StartDownload(L"", L"", nullptr, 2); },
                                     testsupport::kEventLimitMs, 10));
  EXPECT_TRUE(DestroyedWithin(dl, 10s));
}

TEST_F(HttpDownloadTest, CancelAllStopsEveryTaskAtOnce) {
  peers::Resource r = Body(100000);
  r.stallAt = 3000;
  std::vector<std::wstring> urls;
  for (int i = 0; i < 5; ++i) {
    urls.push_back(Serve("/c" + std::to_string(i), r));
    ASSERT_TRUE(dl_.StartDownload(urls.back(), File("c" + std::to_string(i)), nullptr, 0));
  }
  ASSERT_TRUE(testsupport::WaitUntil([&] { return peer_.StalledNow() >= 5; }));
  const auto start = std::chrono::steady_clock::now();
  dl_.CancelAllDownload();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  for (const auto& url : urls) EXPECT_EQ(rec_.WaitFor(url, 0ms).errorCode, kDownloadCancelled);
  // Nothing is left behind: the same URL can start again.
  peer_.ReleaseStalls();
  ASSERT_TRUE(dl_.StartDownload(urls[0], L"", nullptr, 0));
}

// Tasks that listeners start while the others are being cancelled are cancelled as well.
TEST_F(HttpDownloadTest, CancelAllGoesOnUntilNoneIsLeft) {
  peers::Resource r = Body(100000);
  r.stallAt = 3000;
  struct Restarter : IHttpDownloadEvent {
    CHttpDownload* dl = nullptr;
    std::vector<std::wstring> next;
    std::size_t started = 0;
    void OnDownloadComplete(const DownloadResult& result) override {
      if (result.errorCode == kDownloadCancelled && started < next.size())
        dl->StartDownload(next[started++], L"", nullptr, 0);
    }
    void OnDownloadSpeed(DWORD, const DownloadTask&) override {}
    void OnDownloadProgress(DWORD, const DownloadTask&) override {}
    void OnDownloadData(const char*, DWORD, const DownloadTask&) override {}
  } restarter;
  restarter.dl = &dl_;
  for (int i = 1; i <= 6; ++i) restarter.next.push_back(Serve("/r" + std::to_string(i), r));
  const std::wstring first = Serve("/r0", r);
  dl_.AddEventHandler(&restarter);
  ASSERT_TRUE(dl_.StartDownload(first, L"", nullptr, 0));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return peer_.StalledNow() >= 1; }));
  dl_.CancelAllDownload();
  dl_.RemoveEventHandler(&restarter);
  EXPECT_EQ(restarter.started, restarter.next.size());
  for (const auto& url : restarter.next)
    EXPECT_EQ(rec_.WaitFor(url, 0ms).errorCode, kDownloadCancelled) << win32::ToUtf8(url);
  peer_.ReleaseStalls();
}

// A listener may destroy the downloader from inside its own call: the destruction returns, the
// other tasks stop, and no listener hears from the downloader again.
TEST(HttpDownloadOwnCall, ListenerDestroysTheDownloaderFromItsCall) {
  wininet::SetConnectedStateHook([] { return true; });
  struct Destroyer : IHttpDownloadEvent {
    CHttpDownload* dl = nullptr;
    bool onComplete = false;
    std::promise<void> gone;
    std::atomic<bool> destroyed{false};
    std::atomic<int> callsAfter{0};
    void Call(bool destroyHere) {
      if (destroyed) {
        ++callsAfter;
      } else if (destroyHere) {
        destroyed = true;
        delete dl;
        gone.set_value();
      }
    }
    static bool Quick(const std::wstring& url) { return url.ends_with(L"/quick"); }
    void OnDownloadComplete(const DownloadResult& r) override { Call(onComplete && Quick(r.url)); }
    void OnDownloadSpeed(DWORD, const DownloadTask&) override { Call(false); }
    void OnDownloadProgress(DWORD, const DownloadTask&) override { Call(false); }
    void OnDownloadData(const char*, DWORD, const DownloadTask& task) override {
      Call(!onComplete && Quick(task.url));
    }
  };
  for (const bool onComplete : {false, true}) {
    SCOPED_TRACE(onComplete ? "from OnDownloadComplete" : "from OnDownloadData");
    peers::HttpPeer peer;
    peers::Resource quick;
    quick.body = Pattern(20000);
    quick.pieceSize = 4096;
    peer.Serve("/quick", quick);
    peers::Resource stalled = quick;
    stalled.stallAt = 1000;
    peer.Serve("/stalled", stalled);

    Destroyer destroyer;
    destroyer.onComplete = onComplete;
    destroyer.dl = new CHttpDownload;
    destroyer.dl->AddEventHandler(&destroyer);
    std::future<void> gone = destroyer.gone.get_future();
    ASSERT_TRUE(destroyer.dl->StartDownload(W(peer.Url("/stalled")), L"", nullptr, 0));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return peer.StalledNow() >= 1; }));
    ASSERT_TRUE(destroyer.dl->StartDownload(W(peer.Url("/quick")), L"", nullptr, 0, 0, 1024));
    ASSERT_EQ(gone.wait_for(10s), std::future_status::ready);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(destroyer.callsAfter, 0);
    peer.ReleaseStalls();
  }
  wininet::SetConnectedStateHook(nullptr);
}

// A listener call that does not return (a listener waiting for the very thread that destroys
// the downloader) bounds the destruction instead of hanging it; once the call returns, nothing
// more is called.
TEST(HttpDownloadStuckListener, DestructionIsBoundedAndSilencesTheDownloader) {
  wininet::SetConnectedStateHook([] { return true; });
  struct Stuck : IHttpDownloadEvent {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    std::atomic<bool> first{true};
    void OnDownloadComplete(const DownloadResult&) override { ++calls; }
    void OnDownloadSpeed(DWORD, const DownloadTask&) override { ++calls; }
    void OnDownloadProgress(DWORD, const DownloadTask&) override { ++calls; }
    void OnDownloadData(const char*, DWORD, const DownloadTask&) override {
      ++calls;
      if (first.exchange(false)) {
        entered.set_value();
        released.wait();
        left = true;
      }
    }
    std::atomic<bool> left{false};
  } stuck;
  peers::HttpPeer peer;
  peers::Resource r;
  r.body = Pattern(50000);
  r.pieceSize = 4096;
  peer.Serve("/stuck", r);
  auto* dl = new CHttpDownload;
  dl->AddEventHandler(&stuck);
  ASSERT_TRUE(dl->StartDownload(W(peer.Url("/stuck")), L"", nullptr, 0, 0, 1024));
  stuck.entered.get_future().wait();
  EXPECT_TRUE(DestroyedWithin(dl, 30s));
  const int seen = stuck.calls;
  stuck.release.set_value();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return stuck.left.load(); }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(stuck.calls, seen);
  wininet::SetConnectedStateHook(nullptr);
}

TEST_F(HttpDownloadTest, PausedTaskResumesOrStops) {
  peers::Resource r = Body(60000);
  r.pieceSize = 4096;
  r.pieceDelayMs = 5;
  const std::wstring resumed = Serve("/resumed", r);
  const std::wstring stopped = Serve("/stopped", r);
  std::string a, b;
  ASSERT_TRUE(dl_.StartDownload(resumed, L"", &a, 0, 0, 1024));
  ASSERT_TRUE(dl_.StartDownload(stopped, L"", &b, 0, 0, 1024));
  ASSERT_TRUE(
      testsupport::WaitUntil([&] { return rec_.Data(resumed) != 0 && rec_.Data(stopped) != 0; }));
  dl_.PauseDownload(resumed);
  dl_.PauseDownload(stopped);
  std::this_thread::sleep_for(100ms);
  const std::size_t held = rec_.Data(resumed);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rec_.Data(resumed), held);  // nothing read while paused

  // Stopping a paused task needs no resume first.
  const auto start = std::chrono::steady_clock::now();
  dl_.StopDownload(stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(rec_.WaitFor(stopped, 0ms).errorCode, kDownloadCancelled);

  dl_.ResumeDownload(resumed);
  EXPECT_EQ(rec_.WaitFor(resumed).errorCode, kDownloadOk);
  EXPECT_TRUE(a == r.body);
}

// Once RemoveEventHandler returns, the listener is out of every call and gets no more.
TEST_F(HttpDownloadTest, RemovedListenerIsNeverCalledAgain) {
  struct Slow : IHttpDownloadEvent {
    std::atomic<bool> inCall{false};
    std::atomic<int> calls{0};
    void OnDownloadComplete(const DownloadResult&) override { ++calls; }
    void OnDownloadSpeed(DWORD, const DownloadTask&) override {}
    void OnDownloadProgress(DWORD, const DownloadTask&) override {}
    void OnDownloadData(const char*, DWORD, const DownloadTask&) override {
      inCall = true;
      ++calls;
      std::this_thread::sleep_for(30ms);
      inCall = false;
    }
  } slow;
  peers::Resource r = Body(40000);
  const std::wstring url = Serve("/slow", r);
  dl_.AddEventHandler(&slow);
  ASSERT_TRUE(dl_.StartDownload(url, L"", nullptr, 0, 0, 1024));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return slow.inCall.load(); }));
  dl_.RemoveEventHandler(&slow);
  EXPECT_FALSE(slow.inCall);
  const int seen = slow.calls;
  EXPECT_EQ(rec_.WaitFor(url).errorCode, kDownloadOk);
  EXPECT_EQ(slow.calls, seen);
}

TEST_F(HttpDownloadTest, TwentyParallelDownloads) {
  std::vector<std::wstring> urls;
  std::vector<std::string> replies(20);
  for (int i = 0; i < 20; ++i) urls.push_back(Serve("/p" + std::to_string(i), Body(65536, i)));
  for (int i = 0; i < 20; ++i) {
    if (i % 2)
      ASSERT_TRUE(dl_.StartDownload(urls[i], File("p" + std::to_string(i)), nullptr, i, 0, 8192));
    else
      ASSERT_TRUE(dl_.StartDownload(urls[i], L"", &replies[i], i, 0, 8192));
  }
  for (int i = 0; i < 20; ++i) {
    const DownloadResult result = rec_.WaitFor(urls[i]);
    EXPECT_EQ(result.errorCode, kDownloadOk);
    EXPECT_EQ(result.userValue, static_cast<DWORD_PTR>(i));
    const std::string got =
        i % 2 ? testsupport::ReadFile(dir_ / ("p" + std::to_string(i))) : replies[i];
    EXPECT_TRUE(got == Pattern(65536, i)) << i;
  }
}

// Percentages stay right beyond 42.9 MB, where received * 100 no longer fits 32 bits.
TEST_F(HttpDownloadTest, LargeBodyReachesOneHundredPercent) {
  peers::Resource r;
  r.body.assign(50u << 20, 'z');
  r.pieceSize = 1u << 20;
  const std::wstring url = Serve("/big", r);
  ASSERT_TRUE(dl_.StartDownload(url, File("big"), nullptr, 0, 0, 4u << 20));
  EXPECT_EQ(rec_.WaitFor(url, 30s).errorCode, kDownloadOk);
  const auto progress = rec_.Progress(url);
  EXPECT_EQ(progress.back(), 100u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(HttpDownloadTest, CredentialsReachTheServerButNeverTheLog) {
  testsupport::LogLines::Clear();
  SetHttpDownloadLogSink(testsupport::LogLines::Keep);
  peer_.Serve("/private", Body(100));
  const std::wstring url =
      L"http://updater:s3cr3t@127.0.0.1:" + std::to_wstring(peer_.Port()) + L"/private";
  std::string reply;
  ASSERT_TRUE(dl_.StartDownload(url, L"", &reply, 0));
  EXPECT_FALSE(dl_.StartDownload(url, L"", &reply, 0));  // logged as already running
  EXPECT_EQ(rec_.WaitFor(url).errorCode, kDownloadOk);
  dl_.CancelAllDownload();  // the worker's last lines are in
  SetHttpDownloadLogSink(nullptr);
  EXPECT_EQ(peer_.Requests().back().authorization, "Basic dXBkYXRlcjpzM2NyM3Q=");
  const std::string log = win32::ToUtf8(testsupport::LogLines::All());
  EXPECT_EQ(log.find("s3cr3t"), std::string::npos) << log;
  EXPECT_NE(log.find("DownloadThreadProc http://127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("task exist already"), std::string::npos) << log;
  EXPECT_EQ(UrlForLog(L"https://u:p@host:1/a@b?c=@"), L"https://host:1/a@b?c=@");
}

// A worker whose task has ended still runs its last lines (the last log line, the release of
// the downloader's core); the downloader's end waits for them, so that none runs on into the
// end of the process. The worker is held in its last line until the end has begun.
std::mutex g_lastLineLock;
std::condition_variable g_lastLineChanged;
bool g_atLastLine = false;
bool g_ending = false;
bool g_lastLineDone = false;

void HoldTheLastLine(int, const wchar_t* line) {
  if (!std::wstring_view(line).ends_with(L" exit")) return;
  std::unique_lock<std::mutex> hold(g_lastLineLock);
  g_atLastLine = true;
  g_lastLineChanged.notify_all();
  g_lastLineChanged.wait_for(hold, testsupport::kEventLimit, [] { return g_ending; });
  g_lastLineDone = true;
}

TEST(HttpDownloadEnd, WaitsForTheWorkerOfAnEndedTask) {
  wininet::SetConnectedStateHook([] { return true; });
  peers::HttpPeer peer;
  peers::Resource r;
  r.body = Pattern(3000);
  peer.Serve("/歌单 list", r);  // the server sees the path decoded
  const std::wstring url = W(peer.Url("/%E6%AD%8C%E5%8D%95%20list"));
  Recorder rec;
  auto* dl = new CHttpDownload;
  dl->AddEventHandler(&rec);
  SetHttpDownloadLogSink(HoldTheLastLine);
  std::string reply;
  ASSERT_TRUE(dl->StartDownload(url, L"", &reply, 0));
  EXPECT_EQ(rec.WaitFor(url).errorCode, kDownloadOk);
  {
    std::unique_lock<std::mutex> hold(g_lastLineLock);
    ASSERT_TRUE(
        g_lastLineChanged.wait_for(hold, testsupport::kEventLimit, [] { return g_atLastLine; }));
    g_ending = true;
    g_lastLineChanged.notify_all();
  }
  delete dl;
  {
    std::lock_guard<std::mutex> hold(g_lastLineLock);
    EXPECT_TRUE(g_lastLineDone);
  }
  EXPECT_EQ(reply, r.body);
  SetHttpDownloadLogSink(nullptr);
  wininet::SetConnectedStateHook(nullptr);
}

}  // namespace
