// The song lists at scale: 50 000 songs in 20 lists of 2 500, in "listSongList" of a headless
// window. Start-up (the lists loaded and their rows made, the first layout done) is measured
// against loading the same file alone on a thread (as the program reads it), interleaved; then
// each change a user makes is measured as the longest time the UI thread was busy at one go
// (the change itself, or any one message handled until the change is complete). Adding 1 000
// local files also gives its total per song. The ratio start-up / load is printed last.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AudioManager.h"
#include "MgrSongList.h"
#include "SongList.h"
#include "SongListControls.h"
#include "SongListMenus.h"
#include "testsupport/DuiTestSupport.h"
#include "win32/Folders.h"
#include "win32/Format.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLists = 20;
constexpr int kSongsPerList = 2500;
constexpr int kLocalFiles = 1000;
constexpr int kRounds = 5;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Time on the UI thread: by the clock (what a user waits) and on the CPU (what the code costs;
// on a busy machine the clock also counts the time the thread waited for a core).
struct Took {
  double wall = 0.0;
  double cpu = 0.0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

Took Median(const std::vector<Took>& v) {
  std::vector<double> wall, cpu;
  for (const Took& t : v) {
    wall.push_back(t.wall);
    cpu.push_back(t.cpu);
  }
  return Took{Median(wall), Median(cpu)};
}

// The real host's duration probe; the rest is not asked for by these changes.
struct Host : ISongListHost {
  HWND GetOwnerWindow() override { return nullptr; }
  void EnsureAudioPlayer() override {}
  CSongListItem* GetNextSongByPlayMode(CSongListItem*) override { return nullptr; }
  void PlayNextSong() override {}
  void SkipUnplayableSong(CSongListItem*) override {}
  void StopPlaying() override {}
  void StartPlayingEntry(CSongListItem*) override {}
  void RequestSongUrlForPlay(const SongItemInfo&) override {}
  void SelectSongListTab() override {}
  bool IsSongQueuedForDownload(const std::wstring&) override { return false; }
  void StartSongDownload(const SongItemInfo&) override {}
  int64_t GetAudioDuration(const std::wstring& path) override {
    return CAudioManager::GetAudioDuration(path);
  }
};

struct ListCallback : DuiLib::IDialogBuilderCallback {
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override {
    return std::wstring(className) == L"SongList" ? new DuiLib::CSongList(nullptr) : nullptr;
  }
};

// The song-list panel of the main window, at its size.
const wchar_t kLayout[] =
    L"<Window size=\"330,620\"><VerticalLayout>"
    L"<SongList name=\"listSongList\" height=\"402\" vscrollbar=\"true\"/>"
    L"<HorizontalLayout name=\"horSearchSongList\" height=\"32\" visible=\"false\">"
    L"<Edit name=\"edtSearchSongList\"/><Button name=\"btnSearchSongList\" width=\"40\"/>"
    L"</HorizontalLayout>"
    L"<Button name=\"btnSearchSong\" height=\"30\"/>"
    L"<VerticalLayout name=\"verSearchResult\" float=\"true\" pos=\"0,0,330,10\"/>"
    L"</VerticalLayout></Window>";

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <typename Fn>
Took Time(Fn&& fn) {
  const auto start = Clock::now();
  const double cpu = ThreadCpuMs();
  fn();
  return Took{Ms(Clock::now() - start), ThreadCpuMs() - cpu};
}

// Handles one waiting message; false when none waited.
bool DispatchOne(Took* took = nullptr) {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  const Took t = Time([&] {
    if (!DuiLib::CPaintManagerUI::TranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  });
  if (took != nullptr) *took = t;
  return true;
}

// The longest single stretch on this thread: the call, then every message until done() holds
// and nothing waits.
Took LongestStall(const std::function<void()>& call, const std::function<bool()>& done) {
  Took longest = Time(call);
  const auto limit = Clock::now() + std::chrono::minutes(2);
  for (;;) {
    Took took;
    if (DispatchOne(&took)) {
      longest.wall = std::max(longest.wall, took.wall);
      longest.cpu = std::max(longest.cpu, took.cpu);
      continue;
    }
    if (done() || Clock::now() > limit) break;
    usleep(500);
  }
  return longest;
}

SongItemInfo OnlineSong(int list, int n) {
  const std::wstring hash = win32::FormatWide(L"%08x%08x%016x", list, n, list * 100003 + n);
  SongItemInfo song(win32::FormatWide(L"歌手 %d - 一首很长的歌名 number %d.mp3", list, n), hash);
  song.NameInList = win32::FormatWide(L"歌手 %d - 一首很长的歌名 number %d", list, n);
  song.GroupKey = list;
  song.Url = L"http://songs.example/" + hash;
  song.Duration = 200000 + n;
  song.Bitrate = 320;
  return song;
}

void MakeDatabase(const fs::path& path) {
  CSongListDB db;
  db.Open(win32::FromPath(path));
  SongGroupVector groups;
  db.LoadAll(groups);
  db.BeginBatch();
  for (int list = 1; list <= kLists; ++list) {
    if (list > 1) db.CreateGroup(CSongGroup(list, win32::FormatWide(L"列表 %d", list)));
    for (int n = 0; n < kSongsPerList; ++n) db.InsertSong(OnlineSong(list, n));
  }
  db.EndBatch();
}

// A short mono WAV; each file's samples differ, so each has its own content hash.
void WriteWav(const fs::path& path, int seed) {
  const uint32_t rate = 22050, samples = rate;
  std::vector<int16_t> pcm(samples);
  for (uint32_t i = 0; i < samples; ++i)
    pcm[i] = static_cast<int16_t>(((i * (seed + 7)) % 2000) - 1000);
  const uint32_t data = samples * 2;
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  std::string head = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                     u32(rate * 2) + u16(2) + u16(16) + "data" + u32(data);
  std::ofstream out(path, std::ios::binary);
  out << head;
  out.write(reinterpret_cast<const char*>(pcm.data()), data);
}

struct Loaded {
  std::unique_ptr<duitest::LayoutWindow> window;
  std::unique_ptr<CMgrSongList> mgr;
};

Loaded Load(const fs::path& db, Host& host, ListCallback& callback, double& ms) {
  Loaded l;
  l.window = std::make_unique<duitest::LayoutWindow>(kLayout, &callback);
  l.window->Open(330, 620);
  duitest::Drain();
  const auto start = Clock::now();
  l.mgr = std::make_unique<CMgrSongList>(&host);
  l.mgr->Init(&l.window->pm, win32::FromPath(db));
  // Until the file is read (on a worker) and taken in, and the first layout and paint are done.
  for (;;) {
    if (DispatchOne()) continue;
    if (!l.mgr->GetModel().IsLoading()) break;
    usleep(200);
  }
  ms = Ms(Clock::now() - start);
  return l;
}

// On a thread of its own, as the program reads its lists: a thread's first large read fills a
// fresh heap page by page, which the main thread, warm from the rounds before, would not pay.
double LoadAlone(const fs::path& db) {
  double ms = 0;
  std::thread([&] {
    const auto start = Clock::now();
    CSongListDB file;
    file.Open(win32::FromPath(db));
    SongGroupVector groups;
    file.LoadAll(groups);
    ms = Ms(Clock::now() - start);
  }).join();
  return ms;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/cvtb-songlist-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const fs::path dir(made);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
  fs::create_directories(dir / "config");
  const fs::path master = dir / "master.db";
  MakeDatabase(master);
  const fs::path music = dir / "本地 音乐";
  fs::create_directories(music);
  for (int i = 0; i < kLocalFiles; ++i)
    WriteWav(music / win32::ToUtf8(win32::FormatWide(L"歌 %04d.wav", i)), i);

  Host host;
  ListCallback callback;
  std::vector<double> load, start, addPerSong;
  std::vector<Took> openList, clear, remove, move, addOne, addStall;
  for (int round = 0; round < kRounds; ++round) {
    const fs::path db = dir / ("round" + std::to_string(round) + ".db");
    fs::copy_file(master, db, fs::copy_options::overwrite_existing);
    load.push_back(LoadAlone(db));
    double ms = 0.0;
    Loaded l = Load(db, host, callback, ms);
    start.push_back(ms);
    CMgrSongList& mgr = *l.mgr;

    // Opening a closed list makes and shows its 2 500 rows.
    CSongGroup* second = mgr.GetGroupAt(1);
    openList.push_back(LongestStall([&] { mgr.ExpandGroup(second, true); }, [] { return true; }));

    // Removing one song, and moving one to another list through its menu.
    remove.push_back(LongestStall([&] { mgr.GetModel().RemoveSong(second->GetSongAt(1200)); },
                                  [] { return true; }));
    CSongListItem* moving = second->GetSongAt(600);
    moving->GetRow()->SetSelected(true);
    DestroyMenu(mgr.BuildSongMenu(moving));
    move.push_back(
        LongestStall([&] { mgr.MoveContextSongToGroup(kMoveToFirstId + 5); }, [] { return true; }));

    // One online song added to the open list.
    addOne.push_back(
        LongestStall([&] { mgr.AddSong(OnlineSong(2, 900000)); }, [] { return true; }));

    // Clearing a list of 2 500.
    CSongGroup* third = mgr.GetGroupAt(2);
    mgr.ExpandGroup(third, true);
    while (DispatchOne()) {
    }
    clear.push_back(LongestStall([&] { mgr.ClearGroup(third); }, [] { return true; }));

    // A folder of 1 000 local files added to the open list.
    win32::SetFolderChooser([&](HWND, const std::wstring&) -> std::optional<std::wstring> {
      return win32::FromPath(music);
    });
    const int before = mgr.GetCurrentGroup()->GetSongCount();
    const auto began = Clock::now();
    addStall.push_back(LongestStall([&] { mgr.AddLocalFolderToCurrentGroup(); },
                                    [&] { return !mgr.IsImporting(); }));
    addPerSong.push_back(Ms(Clock::now() - began) / kLocalFiles);
    win32::SetFolderChooser(nullptr);
    if (mgr.GetCurrentGroup()->GetSongCount() != before + kLocalFiles)
      std::fprintf(stderr, "added %d of %d files\n", mgr.GetCurrentGroup()->GetSongCount() - before,
                   kLocalFiles);
    l.mgr.reset();
    l.window.reset();
    duitest::Drain();
  }
  std::error_code ec;
  fs::remove_all(dir, ec);

  std::printf("songs: %d in %d lists; medians of %d rounds\n", kLists * kSongsPerList, kLists,
              kRounds);
  const auto stall = [](const char* what, const std::vector<Took>& runs) {
    const Took m = Median(runs);
    std::printf("longest UI-thread stall, %-26s %8.2f ms (CPU %6.2f ms)\n", what, m.wall, m.cpu);
  };
  stall("open a closed list of 2500:", openList);
  stall("remove one song:", remove);
  stall("move one song:", move);
  stall("add one song:", addOne);
  stall("clear a list of 2500:", clear);
  stall("add 1000 local files:", addStall);
  std::printf("adding %d local files, total per song:             %8.2f ms\n", kLocalFiles,
              Median(addPerSong));
  std::printf("database load alone:                                %8.2f ms\n", Median(load));
  std::printf("lists loaded with their rows, first layout:         %8.2f ms\n", Median(start));
  std::printf("ratio start-up / load: %.2f\n", Median(start) / Median(load));
  return 0;
}
