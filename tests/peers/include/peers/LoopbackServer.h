#pragma once
// Starting a test peer on the loopback interface, shared by every peer.
#include <httplib.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace peers {

// Clients under test talk to a peer directly: a proxy from the environment would carry their
// loopback requests somewhere else.
inline void ClearProxyEnvironment() {
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(name);
}

// Binds `server` to 127.0.0.1 (`port` 0: any free port), serves it from `thread` and returns
// once it takes connections; the bound port. Throws, naming `what`, when it cannot bind.
inline int ServeOnLoopback(httplib::Server& server, std::thread& thread, int port,
                           const char* what) {
  const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                              : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) throw std::runtime_error(std::string(what) + ": cannot bind 127.0.0.1");
  // The server counts as running before it has made its workers and takes its first
  // connection only after: under a sanitizer that is seconds, in which a client's short time-out
  // runs out before its request is even read. The peer is ready once its workers are.
  struct Started {
    std::once_flag once;
    std::promise<void> done;
    void Signal() {
      std::call_once(once, [this] { done.set_value(); });
    }
  };
  auto started = std::make_shared<Started>();
  std::future<void> ready = started->done.get_future();
  server.new_task_queue = [make = server.new_task_queue, started] {
    httplib::TaskQueue* queue = make();
    started->Signal();
    return queue;
  };
  thread = std::thread([&server, started] {
    server.listen_after_bind();
    started->Signal();
  });
  ready.wait();
  return bound;
}

}  // namespace peers
