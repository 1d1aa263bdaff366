#pragma once
// Starting a test peer on the loopback interface, shared by every peer.
#include <httplib.h>

#include <chrono>
#include <cstdlib>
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
// once it runs; the bound port. Throws, naming `what`, when it cannot bind.
inline int ServeOnLoopback(httplib::Server& server, std::thread& thread, int port,
                           const char* what) {
  const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                              : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) throw std::runtime_error(std::string(what) + ": cannot bind 127.0.0.1");
  thread = std::thread([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return bound;
}

}  // namespace peers
