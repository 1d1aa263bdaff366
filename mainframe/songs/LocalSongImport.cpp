#include "LocalSongImport.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <utility>

#include "ShellFunctions.h"
#include "SongListHost.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/Message.h"
#include "win32/Strings.h"
#include "win32/Window.h"

namespace {

// What the UI thread takes in one message: it adds their rows (the file gets them from the
// database's own thread) and must stay responsive.
constexpr size_t kMaxBatch = 16;
// Threads reading files at once.
constexpr size_t kMaxReaders = 4;

// The files a job names, in the order they are added.
std::vector<std::wstring> FilesOfJob(const CLocalSongImport::Job& job) {
  if (!job.scanFolders) return job.paths;
  std::vector<std::wstring> files;
  for (const std::wstring& folder : job.paths) {
    std::list<std::wstring> found;
    NSFileHelper::GetSubPaths(folder, found, 0, 0);
    for (std::wstring& path : found)
      if (NSFileHelper::IsFileExist(path) && HasAcceptedAudioExtension(path))
        files.push_back(std::move(path));
  }
  return files;
}

}  // namespace

bool HasAcceptedAudioExtension(const std::wstring& path) {
  if (path.size() < 4) return false;
  const std::wstring last = path.substr(path.size() - 4);
  for (const wchar_t* ext :
       {L".mp3", L".wma", L".m4a", L".wav", L".ogg", L".mp4", L".aac", L".ac3"})
    if (last == ext) return true;
  return false;
}

bool BuildLocalSongRecord(const std::wstring& path, int groupKey, ISongListHost* host,
                          SongItemInfo& song) {
  const std::wstring hash = win32::FromCodePage(CP_ACP, GetFileMd5(path));
  if (hash.empty()) {
    Log(LOG_WARNING, L"local song skipped, no content hash:%s", path.c_str());
    return false;
  }
  song = SongItemInfo(NSFileHelper::GetLastName(path), hash);
  song.GroupKey = groupKey;
  song.SourceFileName = song.FileName;
  song.FileSize = static_cast<int>(NSFileHelper::GetFileSize(path));
  song.LocalFilePath = path;
  song.Duration =
      host != nullptr ? static_cast<int>(static_cast<uint32_t>(host->GetAudioDuration(path))) : 0;
  song.IsLocalMusic = true;
  song.NameInList = RemoveFileExtension(song.FileName);
  return true;
}

CLocalSongImport::CLocalSongImport(ISongListHost* host, Deliver deliver)
    : m_pHost(host), m_deliver(std::move(deliver)) {}

// Made with the first import, on the thread that imports: building the owner must not
// reach for the display.
void CLocalSongImport::MakeWindow() {
  if (m_wakeWindow == nullptr)
    m_wakeWindow = std::make_unique<CWakeWindow>([this] { DeliverSome(); });
}

CLocalSongImport::~CLocalSongImport() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_bStop = true;
  }
  m_wake.notify_all();
  if (m_worker.joinable()) m_worker.join();
}

void CLocalSongImport::Start(Job job) {
  const size_t id = m_nNextJob++;
  job.id = id;
  MakeWindow();
  if (!m_wakeWindow->IsValid()) {
    // No way back to this thread: read the files here.
    std::vector<SongItemInfo> songs;
    for (const std::wstring& path : FilesOfJob(job)) {
      SongItemInfo song;
      if (BuildLocalSongRecord(path, job.groupKey, m_pHost, song)) songs.push_back(std::move(song));
    }
    m_deliver(job, songs, true);
    return;
  }
  m_jobs.emplace(id, job);
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.emplace_back(id, std::move(job));
  }
  if (!m_worker.joinable()) m_worker = std::thread(&CLocalSongImport::Run, this);
  m_wake.notify_all();
}

bool CLocalSongImport::IsBusy() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return !m_queue.empty() || !m_ready.empty();
}

void CLocalSongImport::Run() {
  for (;;) {
    std::pair<size_t, Job> item;
    {
      std::unique_lock<std::mutex> hold(m_lock);
      m_wake.wait(hold, [this] { return m_bStop || !m_queue.empty(); });
      if (m_bStop) return;
      // The job stays queued until its end is published, so the import reads as busy.
      item = m_queue.front();
    }
    ReadFiles(item.first, FilesOfJob(item.second), item.second.groupKey);
    Publish(Ready{item.first, {}, true});
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.pop_front();
    if (m_bStop) return;
  }
}

void CLocalSongImport::ReadFiles(size_t job, const std::vector<std::wstring>& files, int groupKey) {
  if (files.empty()) return;
  // Reading and probing a file is mostly waiting for the disk and the probe: a few readers
  // share the files, and the records are handed on in the files' order.
  struct Slot {
    bool done = false;
    bool ok = false;
    SongItemInfo song;
  };
  std::vector<Slot> slots(files.size());
  std::atomic<size_t> next{0};
  size_t published = 0;
  std::mutex order;
  const auto read = [&] {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_bStop) return;
      }
      const size_t i = next++;
      if (i >= files.size()) return;
      SongItemInfo song;
      const bool ok = BuildLocalSongRecord(files[i], groupKey, m_pHost, song);
      std::lock_guard<std::mutex> hold(order);
      slots[i].song = std::move(song);
      slots[i].ok = ok;
      slots[i].done = true;
      Ready ready{job, {}};
      for (; published < slots.size() && slots[published].done; ++published)
        if (slots[published].ok) ready.songs.push_back(std::move(slots[published].song));
      if (!ready.songs.empty()) Publish(std::move(ready));
    }
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t helpers = std::min<size_t>({kMaxReaders, cores, files.size()}) - 1;
  std::vector<std::thread> others;
  for (size_t i = 0; i < helpers && files.size() > 1; ++i) others.emplace_back(read);
  read();
  for (std::thread& t : others) t.join();
}

void CLocalSongImport::Publish(Ready ready) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_ready.empty() && m_ready.back().job == ready.job && !m_ready.back().last) {
    Ready& back = m_ready.back();
    for (SongItemInfo& song : ready.songs) back.songs.push_back(std::move(song));
    back.last = ready.last;
  } else {
    m_ready.push_back(std::move(ready));
  }
  if (!m_bPosted) m_bPosted = m_wakeWindow->Post();
}

void CLocalSongImport::DeliverSome() {
  Ready taken;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_ready.empty()) {
      m_bPosted = false;
      return;
    }
    Ready& front = m_ready.front();
    if (front.songs.size() <= kMaxBatch) {
      taken = std::move(front);
      m_ready.pop_front();
    } else {
      taken.job = front.job;
      taken.songs.assign(std::make_move_iterator(front.songs.begin()),
                         std::make_move_iterator(front.songs.begin() + kMaxBatch));
      front.songs.erase(front.songs.begin(), front.songs.begin() + kMaxBatch);
    }
    // The rest comes with the next message, after what else waits (painting, input).
    m_bPosted = !m_ready.empty() && m_wakeWindow->Post();
  }
  const auto job = m_jobs.find(taken.job);
  if (job == m_jobs.end()) return;
  // The callback may start another job: map entries stay where they are.
  m_deliver(job->second, taken.songs, taken.last);
  if (taken.last) m_jobs.erase(taken.job);
}
