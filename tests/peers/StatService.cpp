/*
 * Runs a loopback HTTP server that records each GET and POST as a report and answers {"status":1}.
 * Handler threads and the test thread share the reports, hold flag and held count under one mutex
 * and condition variable: Answer appends and notifies, and the WaitFor calls block on the variable
 * for a bounded time. HoldAnswers(true) keeps handlers from answering until hold is released or
 * Stop runs. Stop marks stopping and wakes held handlers before stopping the server and joining
 * its thread. POST bodies are checked for an MD5 checksum built from three members and the
 * configured member name and key.
 */
#include "peers/StatService.h"

#include "peers/LoopbackServer.h"

#include <glib.h>
#include <httplib.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace peers {
namespace {

// MD5 as lowercase hex.
std::string Md5(const std::string& text) {
  gchar* digest =
      g_compute_checksum_for_string(G_CHECKSUM_MD5, text.data(), static_cast<gssize>(text.size()));
  std::string out = digest;
  g_free(digest);
  return out;
}

bool ParseJson(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

// Fails on text that is not an array or on any non-string item; items read before a failing one
// stay in out.
bool ReadStringArray(const std::string& text, std::vector<std::string>& out) {
  Json::Value value;
  if (!ParseJson(text, value) || !value.isArray()) return false;
  for (const Json::Value& item : value) {
    if (!item.isString()) return false;
    out.push_back(item.asString());
  }
  return true;
}

}  // namespace

struct StatService::Impl {
  std::string signMember;
  std::string signKey;
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::vector<StatReport> reports;
  bool hold = false;
  bool stopping = false;
  // How many handlers are waiting inside Answer right now.
  int held = 0;

  // The service's own reading of a signed report: members as plain text, key appended.
  bool SignatureValid(const std::string& body) const {
    Json::Value doc;
    if (!ParseJson(body, doc) || !doc.isObject()) return false;
    // Members go in a fixed order with values unescaped and missing ones empty; with member "key"
    // and key "k" the text is {"actionId":"a","velnorId":"v","mid":"m","key":"k"}.
    const std::string signedText = "{\"actionId\":\"" + doc["actionId"].asString() +
                                   "\",\"velnorId\":\"" + doc["velnorId"].asString() +
                                   "\",\"mid\":\"" + doc["mid"].asString() + "\",\"" + signMember +
                                   "\":\"" + signKey + "\"}";
    return doc["checksum"].asString() == Md5(signedText);
  }

  void Answer(const httplib::Request& req, httplib::Response& res) {
    StatReport r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    for (const auto& [key, value] : req.params) r.params[key] = value;
    // argsValid is set only when an args parameter is present; it is true only for a JSON array of
    // strings.
    if (auto it = r.params.find("args"); it != r.params.end())
      r.argsValid = ReadStringArray(it->second, r.args);
    r.contentType = req.get_header_value("Content-Type");
    r.body = req.body;
    // Only POST bodies are checked; GET reports keep the default.
    if (req.method == "POST") r.signatureValid = SignatureValid(req.body);
    {
      std::unique_lock<std::mutex> guard(lock);
      // The report is stored before any hold, so WaitForReports already counts a held request.
      reports.push_back(std::move(r));
      changed.notify_all();
      // Once stopping is set, new requests are answered at once even while hold is on.
      if (hold && !stopping) {
        ++held;
        changed.notify_all();
        // Waiting releases the lock, so other handlers can store reports and the test can read
        // held meanwhile.
        changed.wait(guard, [&] { return !hold || stopping; });
        --held;
      }
    }
    res.set_content("{\"status\":1}", "application/json");
  }

  template <typename Done>
  bool WaitFor(int boundMs, Done done) const {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(boundMs), done);
  }
};

StatService::StatService(std::string signMember, std::string signKey)
    : impl_(std::make_unique<Impl>()) {
  // Reports under test come here directly, never through a proxy from the environment.
  ClearProxyEnvironment();
  Impl& m = *impl_;
  m.signMember = std::move(signMember);
  m.signKey = std::move(signKey);
  // Enough workers that held answers never keep later reports from arriving.
  m.server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  m.server.Get(".*",
               [&m](const httplib::Request& req, httplib::Response& res) { m.Answer(req, res); });
  m.server.Post(".*",
                [&m](const httplib::Request& req, httplib::Response& res) { m.Answer(req, res); });
  // The port ServeOnLoopback returns is stored for Host and Port.
  m.port = ServeOnLoopback(m.server, m.thread, 0, "stat service");
}

// Stop runs first, so held handlers are released before the server goes away.
StatService::~StatService() { Stop(); }

std::string StatService::Host() const { return "http://127.0.0.1:" + std::to_string(Port()); }

int StatService::Port() const { return impl_->port; }

std::vector<StatReport> StatService::Reports() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->reports;
}

// True once at least count reports have arrived within boundMs.
bool StatService::WaitForReports(std::size_t count, int boundMs) const {
  return impl_->WaitFor(boundMs, [&] { return impl_->reports.size() >= count; });
}

void StatService::HoldAnswers(bool hold) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->hold = hold;
  // Releasing the hold wakes every waiting handler.
  impl_->changed.notify_all();
}

int StatService::HeldNow() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->held;
}

bool StatService::WaitForHeld(int count, int boundMs) const {
  return impl_->WaitFor(boundMs, [&] { return impl_->held >= count; });
}

void StatService::Stop() {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    // Set under the lock before the server stops, so held handlers return instead of waiting
    // forever; a second Stop finds the thread joined and only sets the flag again.
    impl_->stopping = true;
    impl_->changed.notify_all();
  }
  if (impl_->thread.joinable()) {
    impl_->server.stop();
    impl_->thread.join();
  }
}

}  // namespace peers
