// The request runner against local services: results, time-outs, aborts, progress and where
// the answer goes.
#include "CurlRequest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "peers/HttpPeer.h"
#include "peers/StatService.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"

namespace {

// libcurl's result codes the runner passes on.
constexpr int kOk = 0;
constexpr int kCouldNotConnect = 7;
constexpr int kWriteError = 23;
constexpr int kTimedOut = 28;
constexpr int kAborted = 42;

class Recorder : public CURLRequest::Delegate {
 public:
  void OnRequestComplete(const std::shared_ptr<CURLRequest::Task>& task, int code) override {
    std::lock_guard hold(lock_);
    code_ = code;
    answer_ = *task->answer;
    done_ = true;
    ended_.notify_all();
  }
  void OnRequestProgress(const std::shared_ptr<CURLRequest::Task>&, int percent) override {
    std::lock_guard hold(lock_);
    percents.push_back(percent);
  }
  void OnRequestSpeed(const std::shared_ptr<CURLRequest::Task>&, double kbps) override {
    std::lock_guard hold(lock_);
    speeds.push_back(kbps);
  }
  // The result code, or -999 when nothing ended within the bound.
  int WaitCode(int boundMs = testsupport::kEventLimitMs) {
    std::unique_lock hold(lock_);
    ended_.wait_for(hold, std::chrono::milliseconds(boundMs), [&] { return done_; });
    return done_ ? code_ : -999;
  }
  std::string Answer() {
    std::lock_guard hold(lock_);
    return answer_;
  }
  std::vector<int> percents;
  std::vector<double> speeds;

 private:
  std::mutex lock_;
  std::condition_variable ended_;
  bool done_ = false;
  int code_ = -999;
  std::string answer_;
};

int Get(const std::string& url, const std::shared_ptr<Recorder>& recorder,
        const std::string& outputPath = "") {
  return CURLRequest::Start(url, outputPath, recorder, nullptr, 0, {}, 0);
}

TEST(CurlRequest, AnEmptyUrlStartsNothing) {
  auto recorder = std::make_shared<Recorder>();
  EXPECT_EQ(Get("", recorder), -1);
  EXPECT_EQ(recorder->WaitCode(100), -999);
}

TEST(CurlRequest, EveryEndReachesTheDelegateWithItsCode) {
  peers::StatService service("signcode", "k");
  peers::StatService gone("signcode", "k");
  const std::string deadHost = gone.Host();
  gone.Stop();

  auto answered = std::make_shared<Recorder>();
  EXPECT_GT(Get(service.Host() + "/service.php", answered), 0);
  EXPECT_EQ(answered->WaitCode(), kOk);
  EXPECT_EQ(answered->Answer(), "{\"status\":1}");

  auto dead = std::make_shared<Recorder>();
  Get(deadHost + "/service.php", dead);
  EXPECT_EQ(dead->WaitCode(), kCouldNotConnect);

  // A service that never answers: the total time-out ends the transfer.
  service.HoldAnswers(true);
  CURLRequest::SetTimeouts(1000, 300);
  auto slow = std::make_shared<Recorder>();
  Get(service.Host() + "/slow", slow);
  EXPECT_EQ(slow->WaitCode(), kTimedOut);

  // Ending the transfers under way does not wait for their time-outs.
  CURLRequest::SetTimeouts(1000, 600000);
  auto held = std::make_shared<Recorder>();
  Get(service.Host() + "/held", held);
  ASSERT_TRUE(service.WaitForHeld(2, testsupport::kEventLimitMs));
  EXPECT_TRUE(CURLRequest::AbortAll(5000));
  EXPECT_EQ(held->WaitCode(), kAborted);
}

// An answer that never ends is cut at the answer limit, long before any time-out, into
// memory as into a file.
TEST(CurlRequest, AnEndlessAnswerEndsAtTheSizeLimit) {
  CURLRequest::SetTimeouts(1000, 600000);
  peers::HttpPeer peer;
  peers::Resource endless;
  endless.body = std::string(64 * 1024, 'e');
  endless.endless = true;
  peer.Serve("/report", endless);
  const auto file = testsupport::MakeTempDir("answer") / "统计 answer.bin";
  for (const std::string& output : {std::string(), file.string()}) {
    auto recorder = std::make_shared<Recorder>();
    Get(peer.Url("/report"), recorder, output);
    EXPECT_EQ(recorder->WaitCode(60000), kWriteError) << output;
    EXPECT_LE(recorder->Answer().size(), 1u << 20);
  }
  EXPECT_LE(std::filesystem::file_size(file), 1u << 20);
  CURLRequest::SetTimeouts(5000, 15000);
}

TEST(CurlRequest, PostsItsBodyWithItsHeaders) {
  peers::StatService service("signcode", "k");
  auto recorder = std::make_shared<Recorder>();
  const std::string body = std::string("{\"a\":\"1\"}\0tail", 14);
  CURLRequest::Start(service.Host() + "/post", "", recorder, body.data(),
                     static_cast<int>(body.size()), {"Content-Type:application/json", "X-Two:2"},
                     0);
  EXPECT_EQ(recorder->WaitCode(), kOk);
  const auto reports = service.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].method, "POST");
  EXPECT_EQ(reports[0].body, body) << "every byte, also after a zero";
  EXPECT_EQ(reports[0].contentType, "application/json");
}

TEST(CurlRequest, ProgressOnlyForAnswersOfKnownSizeAndTheAnswerWhereAsked) {
  peers::HttpPeer peer;
  peers::Resource r;
  r.body = std::string(256 * 1024, 'x');
  r.pieceDelayMs = 60;
  peer.Serve("/sized", r);
  r.chunked = true;
  peer.Serve("/chunked", r);

  auto sized = std::make_shared<Recorder>();
  Get(peer.Url("/sized"), sized);
  ASSERT_EQ(sized->WaitCode(), kOk);
  EXPECT_EQ(sized->Answer(), r.body);
  ASSERT_GE(sized->percents.size(), 2u) << "about a second of transfer, a call every 300 ms";
  for (size_t i = 0; i < sized->percents.size(); ++i) {
    EXPECT_GE(sized->percents[i], i == 0 ? 0 : sized->percents[i - 1]);
    EXPECT_LE(sized->percents[i], 100);
  }
  ASSERT_FALSE(sized->speeds.empty());
  for (double kbps : sized->speeds) EXPECT_GT(kbps, 0);

  const auto file = testsupport::MakeTempDir("answer") / "answer.bin";
  auto chunked = std::make_shared<Recorder>();
  Get(peer.Url("/chunked"), chunked, file.string());
  ASSERT_EQ(chunked->WaitCode(), kOk);
  EXPECT_TRUE(chunked->percents.empty()) << "no size, no progress";
  EXPECT_TRUE(chunked->speeds.empty());
  EXPECT_EQ(chunked->Answer(), "") << "the answer went to the file";
  EXPECT_EQ(testsupport::ReadFile(file), r.body);
}

// A service that takes connections and never answers: a socket that listens, with no thread
// behind it that could run on while the process ends.
class SilentService {
 public:
  SilentService() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ADD_FAILURE() << "no listening socket";
    port_ = ntohs(address.sin_port);
  }
  ~SilentService() { close(fd_); }
  std::string Url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/report";
  }
  // True once a request's connection has come in.
  bool WaitForConnection() const {
    pollfd ready{fd_, POLLIN, 0};
    return poll(&ready, 1, testsupport::kEventLimitMs) == 1;
  }

 private:
  int fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int port_ = 0;
};

// Where the request is when the program returns from main.
enum class AtExit { kJustStarted, kSettingUp, kUnderWay };

// In the child: starts a request to the silent service and ends the process while the request
// is where `when` says. Its end reaches stderr.
[[noreturn]] void RequestAndExit(const std::string& url, const SilentService& service,
                                 AtExit when) {
  class Report : public CURLRequest::Delegate {
    void OnRequestComplete(const std::shared_ptr<CURLRequest::Task>&, int code) override {
      std::fprintf(stderr, "request ended %d\n", code);
    }
  };
  // Kept past every exit handler, as the program's own delegates may be.
  static auto* report = new std::shared_ptr<Report>(std::make_shared<Report>());
  static std::atomic<bool> exiting{false};
  if (when == AtExit::kSettingUp) {
    // Held until the exit has begun, then it loads and sets libcurl up while the exit runs.
    CURLRequest::SetBeforeTransfer([] { exiting.wait(false); });
    // Registered after the runner's own, so it runs first.
    std::atexit([] {
      exiting = true;
      exiting.notify_all();
    });
  }
  CURLRequest::Start(url, "", *report, nullptr, 0, {}, 0);
  if (when == AtExit::kUnderWay && !service.WaitForConnection()) std::_Exit(3);
  std::exit(0);
}

// A request setting up, just started or waiting for its answer when the process ends is ended
// and waited for: it neither runs on while the libraries are torn down nor keeps the process.
TEST(CurlRequestExit, ARequestWhereverItIsEndsWithTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SilentService service;
  const struct {
    AtExit when;
    const char* scheme;
    int runs;
  } cases[] = {{AtExit::kSettingUp, "http", 3},
               {AtExit::kUnderWay, "http", 3},
               // In its TLS handshake: the TLS library must still be whole when it is ended.
               {AtExit::kUnderWay, "https", 3},
               {AtExit::kJustStarted, "http", 10}};
  for (const auto& c : cases)
    for (int run = 0; run < c.runs; ++run)
      EXPECT_EXIT(RequestAndExit(service.Url(c.scheme), service, c.when),
                  testing::ExitedWithCode(0), "request ended " + std::to_string(kAborted))
          << static_cast<int>(c.when) << " " << c.scheme << " run " << run;
}

}  // namespace
