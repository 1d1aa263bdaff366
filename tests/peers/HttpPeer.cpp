/*
 * Runs a loopback HTTP server whose answers tests script per path, or per path and query, and
 * records every request it sees. Answer looks up a Resource under the lock and then, outside it,
 * applies that resource's faults: stalled headers, redirects, error statuses, partial content,
 * endless or chunked bodies, pieces cut at stall and drop offsets, and delays. Stalls wait on one
 * condition variable until ReleaseStalls or Stop. RawAnswer is a separate one-connection socket
 * that sends fixed bytes after reading the request headers.
 */
#include "peers/HttpPeer.h"

#include "peers/LoopbackServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace peers {

struct HttpPeer::Impl {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex lock;
  std::condition_variable wake;
  // Shared pointers keep a resource alive for answers still writing it after Serve has replaced
  // it.
  std::map<std::string, std::shared_ptr<const Resource>> resources;
  struct QueryResource {
    std::string path;
    std::vector<std::pair<std::string, std::string>> params;
    std::shared_ptr<const Resource> resource;
  };
  // Checked before resources, in the order added.
  std::vector<QueryResource> queryResources;
  std::vector<SeenRequest> seen;
  // Never cleared, so after ReleaseStalls every later stall returns at once.
  bool released = false;
  bool stopping = false;
  int stalled = 0;

  // Waits until the stalls are released or the peer stops.
  void Stall() {
    std::unique_lock<std::mutex> hold(lock);
    ++stalled;
    wake.wait(hold, [&] { return released || stopping; });
    --stalled;
  }
  void Pause(int ms) {
    std::unique_lock<std::mutex> hold(lock);
    wake.wait_for(hold, std::chrono::milliseconds(ms), [&] { return stopping; });
  }
  bool Stopping() {
    std::lock_guard<std::mutex> hold(lock);
    return stopping;
  }
  bool Dropped(const Resource& r) {
    std::lock_guard<std::mutex> hold(lock);
    return dropped.count(&r) != 0;
  }
  // Whether an answer that reached the resource's drop position ends its connection.
  bool Drops(const Resource& r) {
    std::lock_guard<std::mutex> hold(lock);
    // Without dropOnce every answer drops. With it, only the first answer to reach the position
    // drops, since insert succeeds once per resource address.
    if (!r.dropOnce) return true;
    return dropped.insert(&r).second;
  }
  // Addresses of dropOnce resources that have already dropped a connection; a resource installed
  // again by Serve is a new object and drops afresh.
  std::set<const Resource*> dropped;

  void Answer(const httplib::Request& req, httplib::Response& res);
};

void HttpPeer::Impl::Answer(const httplib::Request& req, httplib::Response& res) {
  std::shared_ptr<const Resource> found;
  {
    std::lock_guard<std::mutex> hold(lock);
    // Recorded before the lookup, so requests answered 404 also appear in Requests.
    SeenRequest s;
    s.method = req.method;
    s.path = req.path;
    std::string query;
    for (const auto& [k, v] : req.params) {
      query += (query.empty() ? "" : "&") + k + "=" + v;
      s.params.emplace_back(k, v);
    }
    s.query = query;
    s.range = req.get_header_value("Range");
    s.authorization = req.get_header_value("Authorization");
    s.userAgent = req.get_header_value("User-Agent");
    seen.push_back(std::move(s));
    for (const auto& q : queryResources) {
      if (q.path != req.path) continue;
      // Every listed pair must be present with an equal value; extra request parameters don't
      // prevent a match.
      const bool all = std::all_of(q.params.begin(), q.params.end(), [&req](const auto& kv) {
        return req.has_param(kv.first) && req.get_param_value(kv.first) == kv.second;
      });
      if (all) {
        found = q.resource;
        break;
      }
    }
    auto it = resources.find(req.path);
    if (!found && it != resources.end()) found = it->second;
  }
  if (!found) {
    res.status = 404;
    res.set_content("not found", "text/plain");
    return;
  }
  const Resource& r = *found;
  // Stalls before any status or header is sent.
  if (r.stallHeaders) Stall();
  if (!r.redirectTo.empty()) {
    res.set_redirect(r.redirectTo);
    return;
  }
  if (r.status != 200) {
    res.status = r.status;
    res.set_content("status " + std::to_string(r.status), "text/plain");
    return;
  }
  if (!r.lastModified.empty()) res.set_header("Last-Modified", r.lastModified);
  // With a Range header and partFrom inside the body, the answer always starts at partFrom,
  // whatever range was asked for. For a 1000-byte body and partFrom 400, that is a 206 with bytes
  // 400-999/1000 and 600 bytes.
  if (r.partFrom >= 0 && !req.ranges.empty() &&
      static_cast<std::size_t>(r.partFrom) < r.body.size()) {
    const std::size_t from = static_cast<std::size_t>(r.partFrom);
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                        std::to_string(r.body.size() - 1) + "/" +
                                        std::to_string(r.body.size()));
    res.set_content(r.body.substr(from), r.contentType);
    // Cleared so the server doesn't cut the content again by the requested range.
    const_cast<httplib::Request&>(req).ranges.clear();
    return;
  }
  if (r.endless) {
    // Sends the whole body again on each call until the client stops reading or the peer stops.
    res.set_chunked_content_provider(r.contentType,
                                     [this, found](std::size_t, httplib::DataSink& sink) {
                                       if (!sink.write(found->body.data(), found->body.size()))
                                         return false;
                                       return !Stopping();
                                     });
    return;
  }
  if (r.ignoreRange) {
    // The request object is the server's own local; dropping its ranges makes the answer a
    // plain 200 with the whole body.
    const_cast<httplib::Request&>(req).ranges.clear();
  }
  // Writes one piece from offset; false ends the connection.
  auto writePiece = [this, found](std::size_t offset, httplib::DataSink& sink) {
    const Resource& r = *found;
    // Once the offset reaches stallAt the answer waits, and a stop during that wait ends the
    // connection.
    if (r.stallAt >= 0 && static_cast<long long>(offset) >= r.stallAt) {
      Stall();
      if (Stopping()) return false;
    }
    // With dropOnce and a drop already done, the drop offset no longer limits this answer.
    const bool dropping = r.dropAt >= 0 && (!r.dropOnce || !Dropped(r));
    if (dropping && static_cast<long long>(offset) >= r.dropAt && Drops(r)) return false;
    std::size_t end = std::min(r.body.size(), offset + r.pieceSize);
    // Pieces end at stallAt and dropAt, so those offsets are reached exactly: with pieceSize 100
    // and stallAt 250, the pieces are 0-100, 100-200 and 200-250, then the stall.
    if (r.stallAt >= 0 && static_cast<long long>(offset) < r.stallAt)
      end = std::min(end, static_cast<std::size_t>(r.stallAt));
    if (dropping && static_cast<long long>(offset) < r.dropAt)
      end = std::min(end, static_cast<std::size_t>(r.dropAt));
    if (end > offset && !sink.write(r.body.data() + offset, end - offset)) return false;
    if (r.pieceDelayMs > 0) Pause(r.pieceDelayMs);
    return !Stopping();
  };
  if (r.chunked) {
    // Chunked bodies carry no length, so the provider itself marks the end once the whole body has
    // been sent.
    res.set_chunked_content_provider(
        r.contentType, [found, writePiece](std::size_t offset, httplib::DataSink& sink) {
          if (offset >= found->body.size()) {
            sink.done();
            return true;
          }
          return writePiece(offset, sink);
        });
    return;
  }
  res.set_content_provider(r.body.size(), r.contentType,
                           [writePiece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             return writePiece(offset, sink);
                           });
}

HttpPeer::HttpPeer() : HttpPeer(0) {}

HttpPeer::HttpPeer(int port) : impl_(std::make_unique<Impl>()) {
  ClearProxyEnvironment();
  Impl& m = *impl_;
  // Enough workers that many parallel or stalled answers never queue behind each other.
  m.server.new_task_queue = [] { return new httplib::ThreadPool(48); };
  // One request per connection, so each request opens its own connection.
  m.server.set_keep_alive_max_count(1);
  m.server.Get(".*",
               [&m](const httplib::Request& req, httplib::Response& res) { m.Answer(req, res); });
  m.port = ServeOnLoopback(m.server, m.thread, port, "http peer");
}

HttpPeer::~HttpPeer() { Stop(); }

void HttpPeer::Stop() {
  {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->stopping = true;
  }
  // Notified after stopping is set, waking stalls and pauses so their workers can finish before
  // the server stops.
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) {
    impl_->server.stop();
    impl_->thread.join();
  }
}

int HttpPeer::Port() const { return impl_->port; }

std::string HttpPeer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void HttpPeer::Serve(const std::string& path, Resource resource) {
  std::lock_guard<std::mutex> hold(impl_->lock);
  impl_->resources[path] = std::make_shared<const Resource>(std::move(resource));
}

void HttpPeer::Serve(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& params,
                     Resource resource) {
  std::lock_guard<std::mutex> hold(impl_->lock);
  auto shared = std::make_shared<const Resource>(std::move(resource));
  for (auto& q : impl_->queryResources) {
    // The same path with the same parameters in the same order replaces the resource; any other
    // order adds a separate entry.
    if (q.path == path && q.params == params) {
      q.resource = std::move(shared);
      return;
    }
  }
  impl_->queryResources.push_back({path, params, std::move(shared)});
}

void HttpPeer::ReleaseStalls() {
  {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->released = true;
  }
  impl_->wake.notify_all();
}

std::vector<SeenRequest> HttpPeer::Requests() const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  return impl_->seen;
}

int HttpPeer::StalledNow() const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  return impl_->stalled;
}

// Formats in UTC in the HTTP date form; 0 gives "Thu, 01 Jan 1970 00:00:00 GMT" under the C
// locale.
std::string HttpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

RawAnswer::RawAnswer(std::string bytes) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  // A zero port lets the system choose one, which getsockname then reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener_, 1) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("raw answer: cannot listen");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this, bytes = std::move(bytes)] {
    pollfd wait{listener_, POLLIN, 0};
    // Polls in 50 ms steps so the destructor's stop_ is noticed while no client connects.
    while (!stop_ && poll(&wait, 1, 50) == 0) {
    }
    if (stop_) return;
    const int c = accept(listener_, nullptr, nullptr);
    if (c < 0) return;
    std::string request;
    char piece[1024];
    pollfd in{c, POLLIN, 0};
    // Reads until the blank line that ends the headers; any request body is left unread.
    while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
      if (poll(&in, 1, 50) <= 0) continue;
      const ssize_t n = recv(c, piece, sizeof piece, 0);
      if (n <= 0) break;
      request.append(piece, static_cast<std::size_t>(n));
    }
    for (std::size_t sent = 0; sent < bytes.size() && !stop_;) {
      // MSG_NOSIGNAL turns a closed client into a failed send instead of a SIGPIPE.
      const ssize_t n = send(c, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    close(c);
  });
}

RawAnswer::~RawAnswer() {
  // While waiting to accept or read, the thread notices stop_ within one 50 ms poll, so the join
  // is short.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

std::string RawAnswer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace peers
