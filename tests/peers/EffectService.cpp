/*
 * Plays a loopback effect catalogue for tests: a list query answered with generated or fixed JSON,
 * file downloads under /effects/, and a text filter that checks an MD5 signature and masks bad
 * words. Every handler and every setter works on Impl's fields under one mutex. Handlers record
 * each request and notify the condition variable, so tests can wait for a count within a bound.
 * File and filter answers can be held open until the matching Hold call is undone or Stop runs.
 */
#include "peers/EffectService.h"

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

// Hex MD5 digest of the bytes, the form served as checksums in the list and compared in filter
// signatures.
std::string Md5(const std::string& bytes) {
  gchar* digest = g_compute_checksum_for_data(
      G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = digest;
  g_free(digest);
  return out;
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  // No indentation gives a single-line document; emitUTF8 writes non-ASCII text as raw UTF-8
  // rather than as escapes.
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, value);
}

}  // namespace

struct EffectService::Impl {
  std::string signKey;
  httplib::Server server;
  std::thread thread;
  int port = 0;

  // Guards every field below; changed is notified whenever a request is recorded or a hold flag or
  // hold count changes.
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::vector<EffectPackage> packages;
  int listStatus = 200;
  // Kind whose advertised length is one more than its real entry count; an empty value matches
  // neither kind.
  std::string lengthMismatch;
  std::string listText;
  int listRequests = 0;
  std::vector<std::string> fileRequests;
  bool holdFiles = false;
  // Number of file answers currently waiting on the hold, read by WaitForHeldFiles.
  int heldFiles = 0;
  // Never cleared once set, so holds are ignored from then on.
  bool stopping = false;
  std::vector<std::string> badWords;
  std::optional<std::string> filterAnswer;
  int filterStatus = 200;
  std::vector<FilterRequest> filterRequests;
  bool holdFilter = false;
  int heldFilter = 0;

  std::string Url(const std::string& kind, const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/effects/" + kind + "/" + name;
  }

  // Both kinds are built even when empty: with two widget packages and lengthMismatch "widget",
  // widget has length 3 and two data elements, while light has length 0 and an empty array.
  std::string ListJson() const {
    Json::Value root(Json::objectValue);
    for (const char* kind : {"widget", "light"}) {
      Json::Value list(Json::objectValue);
      Json::Value data(Json::arrayValue);
      for (const EffectPackage& p : packages) {
        if (p.kind != kind) continue;
        Json::Value element(Json::objectValue);
        element["img"] = Url(p.kind, p.pictureName);
        element["file"] = Url(p.kind, p.effectName);
        // A set pictureMd5 or effectMd5 is served in place of the real digest.
        element["imgmd5"] = p.pictureMd5.value_or(Md5(p.picture));
        element["filemd5"] = p.effectMd5.value_or(Md5(p.effect));
        data.append(element);
      }
      list["length"] = static_cast<int>(data.size()) + (lengthMismatch == kind ? 1 : 0);
      list["data"] = data;
      root["data"][kind] = list;
    }
    return Compact(root);
  }

  void Service(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> guard(lock);
    // Counted before the query is checked, so requests answered 404 still count.
    ++listRequests;
    changed.notify_all();
    if (req.get_param_value("act") != "effectService" || req.get_param_value("mtd") != "all") {
      res.status = 404;
      return;
    }
    if (listStatus != 200) {
      res.status = listStatus;
      res.set_content("failed", "text/plain");
      return;
    }
    res.set_content(listText.empty() ? ListJson() : listText, "application/json");
  }

  void File(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock<std::mutex> guard(lock);
    fileRequests.push_back(req.path);
    changed.notify_all();
    // The path is recorded before any wait, so FileRequests also shows held downloads.
    if (holdFiles && !stopping) {
      ++heldFiles;
      changed.notify_all();
      // Wakes on HoldFiles(false) or Stop; the increment above is what lets WaitForHeldFiles see
      // this answer waiting.
      changed.wait(guard, [&] { return !holdFiles || stopping; });
      --heldFiles;
    }
    // Packages are searched in the order added, picture before effect. The first whose
    // /effects/<kind>/<name> equals the path answers, and any other path gets 404.
    for (const EffectPackage& p : packages) {
      const std::string prefix = "/effects/" + p.kind + "/";
      for (const auto& [name, bytes, status] :
           {std::tuple{p.pictureName, p.picture, p.pictureStatus},
            std::tuple{p.effectName, p.effect, p.effectStatus}}) {
        if (req.path != prefix + name) continue;
        res.status = status;
        if (status == 200)
          res.set_content(bytes, "application/octet-stream");
        else
          res.set_content("failed", "text/plain");
        return;
      }
    }
    res.status = 404;
  }

  void Filter(const httplib::Request& req, httplib::Response& res) {
    std::unique_lock<std::mutex> guard(lock);
    FilterRequest r;
    r.rawArgs = req.get_param_value("args");
    Json::Value args;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (reader->parse(r.rawArgs.data(), r.rawArgs.data() + r.rawArgs.size(), &args, &errors) &&
        args.isArray()) {
      bool strings = true;
      for (const Json::Value& a : args) {
        if (!a.isString()) strings = false;
        r.args.push_back(a.isString() ? a.asString() : std::string());
      }
      // Well-formed only for a JSON array of exactly three strings; non-string elements are kept
      // as empty strings in args.
      r.wellFormed = strings && r.args.size() == 3;
    }
    // The third argument must be the MD5 of the second joined to the sign key by a comma, e.g.
    // ["hi", "42", Md5("42," + signKey)].
    r.signatureValid = r.wellFormed && r.args[2] == Md5(r.args[1] + "," + signKey);
    filterRequests.push_back(r);
    changed.notify_all();
    if (holdFilter && !stopping) {
      ++heldFilter;
      changed.notify_all();
      changed.wait(guard, [&] { return !holdFilter || stopping; });
      --heldFilter;
    }
    // A set status wins over any answer and sends no body; a set filterAnswer wins over the
    // generated one.
    if (filterStatus != 200) {
      res.status = filterStatus;
      return;
    }
    if (filterAnswer) {
      res.set_content(*filterAnswer, "application/json");
      return;
    }
    Json::Value answer(Json::objectValue);
    if (!r.signatureValid) {
      answer["status"] = 0;
      answer["data"] = "";
    } else {
      std::string text = r.args[0];
      // Each occurrence of each bad word becomes "**", so with the words {"bad"} the text "a bad
      // day" comes back as "a ** day".
      for (const std::string& word : badWords)
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at))
          text.replace(at, word.size(), "**");
      answer["status"] = 1;
      answer["data"] = text;
    }
    res.set_content(Compact(answer), "application/json");
  }

  template <typename Done>
  bool WaitFor(int boundMs, Done done) const {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(boundMs), done);
  }
};

EffectService::EffectService(std::string signKey) : impl_(std::make_unique<Impl>()) {
  ClearProxyEnvironment();
  Impl& m = *impl_;
  m.signKey = std::move(signKey);
  // Sixteen workers let held file and filter answers wait, up to that many at once, while the list
  // and other requests are still answered.
  m.server.new_task_queue = [] { return new httplib::ThreadPool(16); };
  m.server.Get("/service.php",
               [&m](const httplib::Request& req, httplib::Response& res) { m.Service(req, res); });
  m.server.Get("/Services.php",
               [&m](const httplib::Request& req, httplib::Response& res) { m.Filter(req, res); });
  m.server.Get("/effects/.*",
               [&m](const httplib::Request& req, httplib::Response& res) { m.File(req, res); });
  m.port = ServeOnLoopback(m.server, m.thread, 0, "effect service");
}

EffectService::~EffectService() { Stop(); }

std::string EffectService::Host() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

void EffectService::Add(EffectPackage package) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->packages.push_back(std::move(package));
}

void EffectService::SetListStatus(int status) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->listStatus = status;
}

void EffectService::SetListText(const std::string& text) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->listText = text;
}

void EffectService::SetLengthMismatch(const std::string& kind) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->lengthMismatch = kind;
}

int EffectService::ListRequests() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->listRequests;
}

std::vector<std::string> EffectService::FileRequests() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->fileRequests;
}

void EffectService::HoldFiles(bool hold) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->holdFiles = hold;
  impl_->changed.notify_all();
}

bool EffectService::WaitForHeldFiles(int count, int boundMs) const {
  return impl_->WaitFor(boundMs, [&] { return impl_->heldFiles >= count; });
}

void EffectService::SetBadWords(std::vector<std::string> words) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->badWords = std::move(words);
}

void EffectService::SetFilterAnswer(std::optional<std::string> text) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->filterAnswer = std::move(text);
}

void EffectService::SetFilterStatus(int status) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->filterStatus = status;
}

void EffectService::HoldFilter(bool hold) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  impl_->holdFilter = hold;
  impl_->changed.notify_all();
}

bool EffectService::WaitForHeldFilter(int count, int boundMs) const {
  return impl_->WaitFor(boundMs, [&] { return impl_->heldFilter >= count; });
}

std::vector<FilterRequest> EffectService::FilterRequests() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->filterRequests;
}

bool EffectService::WaitForFilterRequests(std::size_t count, int boundMs) const {
  return impl_->WaitFor(boundMs, [&] { return impl_->filterRequests.size() >= count; });
}

void EffectService::Stop() {
  {
    std::lock_guard<std::mutex> guard(impl_->lock);
    // Set and notified before the server stops, so held answers return and the server's workers
    // can finish.
    impl_->stopping = true;
    impl_->changed.notify_all();
  }
  // Skipped when the thread was already joined, so an explicit Stop followed by the destructor
  // does not join twice.
  if (impl_->thread.joinable()) {
    impl_->server.stop();
    impl_->thread.join();
  }
}

}  // namespace peers
