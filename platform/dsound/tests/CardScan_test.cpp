#include "CardScan.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A JACK server for libjack to find: a socket where libjack looks for the server that
// JACK_DEFAULT_SERVER names. It counts every client that connects and drops it at once, so
// the client gives up instead of waiting for an answer.
class JackServerStandIn {
 public:
  JackServerStandIn()
      : name_("cvtb-card-scan-" + std::to_string(getpid())),
        path_("/dev/shm/jack_" + name_ + "_" + std::to_string(getuid()) + "_0") {
    unlink(path_.c_str());
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
    bound_ = listener_ >= 0 &&
             bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
             listen(listener_, 8) == 0 && pipe(stop_) == 0;
    if (bound_) serving_ = std::thread([this] { Serve(); });
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  }
  ~JackServerStandIn() {
    unsetenv("JACK_DEFAULT_SERVER");
    if (serving_.joinable()) {
      const char stop = 1;
      EXPECT_EQ(1, write(stop_[1], &stop, 1));
      serving_.join();
      close(stop_[0]);
      close(stop_[1]);
    }
    if (listener_ >= 0) close(listener_);
    unlink(path_.c_str());
  }
  JackServerStandIn(const JackServerStandIn&) = delete;
  JackServerStandIn& operator=(const JackServerStandIn&) = delete;

  bool bound() const { return bound_; }
  // Final once the client's call has returned: it returns only after its connection dropped.
  int clients() const { return clients_.load(); }

 private:
  void Serve() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      ++clients_;
      close(client);
    }
  }

  const std::string name_;
  const std::string path_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  bool bound_ = false;
  std::atomic<int> clients_{0};
  std::thread serving_;
};

// The cards are ALSA's, the default host API's: asking a JACK server as well only cost time
// at every set-up (the card list at start, each stream opened).
TEST(SoundCardScan, ListingTheCardsAsksNoJackServer) {
  JackServerStandIn server;
  ASSERT_TRUE(server.bound());

  // libjack itself does find the stand-in.
  void* jack = dlopen("libjack.so.0", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, jack);
  using Open = void* (*)(const char*, int, int*, ...);
  auto open = reinterpret_cast<Open>(dlsym(jack, "jack_client_open"));
  ASSERT_NE(nullptr, open);
  int status = 0;
  EXPECT_EQ(nullptr, open("cvtb card scan test", 1 /* JackNoStartServer */, &status));
  const int heardFromLibjack = server.clients();
  EXPECT_GT(heardFromLibjack, 0);

  const std::vector<dsound::SoundDevice> cards = dsound::ScanSoundCards();
  const std::vector<dsound::SoundDevice> again = dsound::ScanSoundCards();
  EXPECT_EQ(heardFromLibjack, server.clients());
  EXPECT_EQ(cards.size(), again.size());
  for (const dsound::SoundDevice& card : cards) EXPECT_EQ("ALSA", card.hostApi);
  dlclose(jack);
}

}  // namespace
