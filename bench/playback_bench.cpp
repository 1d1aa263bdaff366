// CPU of playing a 4-minute stereo MP3 in real time through the program's audio facade and
// the player engine beside it (silent output, DSP off), against `ffmpeg -i song.mp3 -f null -`
// decoding the whole song, both as CPU seconds per second of sound. The two take turns; each
// playback round plays the song's first kPlaySeconds. Prints the ratio (median over median)
// last; the goal is at most 1.5. Runs from the program folder, where the engine library is.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AudioManager.h"
#include "dsound/SoundDevices.h"
#include "win32/Path.h"

namespace fs = std::filesystem;

namespace {

constexpr double kSongSeconds = 240;
constexpr int kPlaySeconds = 30;
constexpr int kRounds = 3;

// Tells when the song starts playing; everything else is let pass, as the program's UI
// receiver would.
class Events final : public IAudioManagerEvent {
 public:
  void OnPlayStart(const int&) override {}
  void OnPlayStop(const int&) override {}
  void OnPlayEnd(const int&) override {}
  void OnPlayInfo(const int&, int64_t) override {}
  void OnPlayPosition(int64_t) override {}
  void OnBufferingProgress(int64_t) override {}
  void OnPlaying() override {
    std::lock_guard<std::mutex> hold(lock_);
    playing_ = true;
    wake_.notify_all();
  }
  void OnBufferingDone() override {}
  void OnDownloadTotal(int64_t) override {}
  void OnDownloadProgress(int64_t) override {}
  void OnUnrecognizedMedia(int*) override {}

  bool WaitPlaying() {
    std::unique_lock<std::mutex> hold(lock_);
    return wake_.wait_for(hold, std::chrono::seconds(30), [this] { return playing_; });
  }
  void Reset() {
    std::lock_guard<std::mutex> hold(lock_);
    playing_ = false;
  }

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  bool playing_ = false;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs ffmpeg with the arguments; its user + system seconds, or -1 when it fails.
double RunFfmpeg(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>("ffmpeg")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp("ffmpeg", argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A song-like stereo MP3: two independent pink noises, 192 kbit/s.
bool WriteSong(const fs::path& path) {
  const std::string d = std::to_string(static_cast<int>(kSongSeconds));
  const std::string noise = "anoisesrc=d=" + d + ":c=pink:r=44100:a=0.3:seed=";
  return RunFfmpeg({"-nostdin", "-v", "error", "-filter_complex",
                    noise + "1[a];" + noise + "2[b];[a][b]amerge=inputs=2", "-c:a", "libmp3lame",
                    "-b:a", "192k", "-y", path.string()}) >= 0;
}

// ffmpeg's user + system time for decoding the whole song, per second of sound.
double FfmpegPerSecond(const fs::path& song) {
  const double cpu = RunFfmpeg({"-nostdin", "-v", "quiet", "-i", song.string(), "-f", "null", "-"});
  return cpu < 0 ? -1 : cpu / kSongSeconds;
}

// This process's CPU while the song plays for kPlaySeconds, per second of sound.
double PlaybackPerSecond(const std::wstring& song, Events& events) {
  events.Reset();
  int playId = -1;
  if (CAudioManager::PlayFileMusicStart(song, playId) != kAudioOk || !events.WaitPlaying())
    return -1;
  const double before = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(kPlaySeconds));
  const double spent = ProcessCpuSeconds() - before;
  CAudioManager::PlayMusicStop();
  return spent / kPlaySeconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main() {
  // Only the silent output, whose clock runs as a card's: the bench hears nothing.
  dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
  char pattern[] = "/tmp/cvtb-playback-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir(pattern);
  const fs::path song = dir / "song.mp3";
  if (!WriteSong(song)) {
    std::fprintf(stderr, "could not write the song\n");
    return 1;
  }
  Events events;
  IAudioManagerEvent* sink = &events;
  if (CAudioManager::InitSrc(sink) != kAudioOk ||
      CAudioManager::InitAudioPlayerDelay(sink) != kAudioOk) {
    std::fprintf(stderr, "no player engine beside the bench\n");
    return 1;
  }
  std::vector<double> anchor, played;
  for (int round = 0; round < kRounds; ++round) {
    anchor.push_back(FfmpegPerSecond(song));
    played.push_back(PlaybackPerSecond(win32::FromPath(song), events));
    std::printf("round %d: ffmpeg %.3f ms, playback %.3f ms CPU per second of sound\n", round,
                1e3 * anchor.back(), 1e3 * played.back());
    std::fflush(stdout);
  }
  CAudioManager::ReleaseSrc();
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::printf("playback: %.4f of a core\n", Median(played));
  std::printf("ratio playback / ffmpeg CPU: %.2f\n", Median(played) / Median(anchor));
  return 0;
}
