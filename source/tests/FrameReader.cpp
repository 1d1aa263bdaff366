// A reader of the shared frame block in its own process, as the virtual camera is.
//   open                  print "open" when the block and its event can be opened, else "absent"
//   frames N WAIT_MS      open (retrying up to WAIT_MS), then for N frames: wait for the event,
//                         copy the block, reset the event and print
//                         "frame <ms since the first> <leading word> <frame hash>"; "timeout"
//                         when a wait runs out
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FrameHash.h"
#include "SharedFrameBlock.h"

namespace {

using Clock = std::chrono::steady_clock;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string cmd = argv[1];
  sharedframe::Reader reader;
  if (cmd == "open") {
    Say(reader.Open() ? "open" : "absent");
    return 0;
  }
  if (cmd == "frames" && argc == 4) {
    const int count = std::atoi(argv[2]);
    const auto wait = static_cast<DWORD>(std::atoi(argv[3]));
    const auto deadline = Clock::now() + std::chrono::milliseconds(wait);
    while (!reader.Open()) {
      if (Clock::now() > deadline) {
        Say("absent");
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<unsigned char> copy(sharedframe::kBlockSize);
    Clock::time_point first;
    for (int i = 0; i < count; ++i) {
      if (!reader.WaitFrame(wait)) {
        Say("timeout");
        return 0;
      }
      std::memcpy(copy.data(), reader.Block(), copy.size());
      reader.ResetFrameEvent();
      const auto now = Clock::now();
      if (i == 0) first = now;
      WORD word;
      std::memcpy(&word, copy.data(), sizeof word);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - first).count();
      Say("frame " + std::to_string(ms) + " " + std::to_string(word) + " " +
          FrameHash(copy.data() + sharedframe::kFrameOffset, sharedframe::kFrameSize));
    }
    return 0;
  }
  return 2;
}
