#pragma once
// A small HTTP server for tests, listening on 127.0.0.1 on a port the system picks. Each path
// answers with a resource whose behaviour the test chooses: ranges, no length, a stall, a
// dropped connection, an error status or a redirect.
#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace peers {

struct Resource {
  std::string body;
  std::string contentType = "application/octet-stream";
  std::string lastModified;   // HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT"); empty: none
  int status = 200;           // anything else is answered with that status and a short text
  std::string redirectTo;     // non-empty: answer 302 with this Location
  bool chunked = false;       // no Content-Length
  bool ignoreRange = false;   // answer 200 with the whole body even to a Range request
  long long partFrom = -1;    // answer a Range request with the part from here, whatever it asked
  bool endless = false;       // chunked, the body sent again and again until the peer stops
  bool stallHeaders = false;  // hold the answer back until the stalls are released
  long long stallAt = -1;     // stop sending at this body position until the stalls are released
  long long dropAt = -1;      // close the connection at this body position
  bool dropOnce = false;      // only the first answer that reaches dropAt is dropped
  // Pacing: after each piece of pieceSize bytes, pause pieceDelayMs.
  std::size_t pieceSize = 16384;
  int pieceDelayMs = 0;
};

// One request as the peer saw it.
struct SeenRequest {
  std::string method;
  std::string path;  // without the query
  std::string query;
  std::vector<std::pair<std::string, std::string>> params;  // the query's values, decoded
  std::string range;                                        // the Range header, empty when absent
  std::string authorization;
  std::string userAgent;
};

class HttpPeer {
 public:
  // Listening when constructed; clears the environment's proxy settings for the process.
  HttpPeer();
  // Listening on 127.0.0.1:port instead; throws when the port is taken.
  explicit HttpPeer(int port);
  ~HttpPeer();
  HttpPeer(const HttpPeer&) = delete;
  HttpPeer& operator=(const HttpPeer&) = delete;

  int Port() const;
  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const;

  // Replaces what the path answers; unknown paths answer 404.
  void Serve(const std::string& path, Resource resource);
  // Answers the path only for requests whose query holds every parameter given (decoded
  // values); such an answer comes before the path's plain one.
  void Serve(const std::string& path,
             const std::vector<std::pair<std::string, std::string>>& params, Resource resource);
  // Lets every stalled answer go on (a stall also ends when the peer stops).
  void ReleaseStalls();
  std::vector<SeenRequest> Requests() const;
  // Number of answers that reached a stall and are waiting in it.
  int StalledNow() const;

  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Answers the first connection with exactly the given bytes (once its request headers are in)
// and closes it: for answers a well-behaved server never gives, such as a length that does not
// match the body.
class RawAnswer {
 public:
  explicit RawAnswer(std::string bytes);
  ~RawAnswer();
  RawAnswer(const RawAnswer&) = delete;
  RawAnswer& operator=(const RawAnswer&) = delete;

  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path) const;

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// HTTP date text of a time (seconds since 1970, UTC).
std::string HttpDate(std::time_t t);

}  // namespace peers
