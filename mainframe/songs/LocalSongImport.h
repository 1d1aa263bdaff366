#pragma once
// Adds local files to the song lists without holding up the window: a worker scans folders and
// hashes and probes each file; the UI thread takes the finished records in batches, in the
// order they were asked for, through a message-only window.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SongItemInfo.h"
#include "WakeWindow.h"
#include "win32/Types.h"

class ISongListHost;

// The accepted audio file extensions, compared exactly with a path's last four characters.
bool HasAcceptedAudioExtension(const std::wstring& path);
// The record of a local file for the list; false (logged) when the file has no content hash,
// as every such file would share one data key. Any thread: it reads the whole file.
bool BuildLocalSongRecord(const std::wstring& path, int groupKey, ISongListHost* host,
                          SongItemInfo& song);

class CLocalSongImport {
 public:
  struct Job {
    std::vector<std::wstring> paths;
    // The paths are folders: every file below them with an accepted audio name is taken.
    bool scanFolders = false;
    int groupKey = 0;
    // Given by Start: tells one job from another after it has ended.
    size_t id = 0;
  };
  // On the UI thread, with some finished records of a job (files without content left out) and
  // whether they end it.
  using Deliver =
      std::function<void(const Job& job, const std::vector<SongItemInfo>& songs, bool last)>;

  // The host probes durations on the worker.
  CLocalSongImport(ISongListHost* host, Deliver deliver);
  // Waits for the file being read; what is not delivered yet is dropped.
  ~CLocalSongImport();
  CLocalSongImport(const CLocalSongImport&) = delete;
  CLocalSongImport& operator=(const CLocalSongImport&) = delete;

  void Start(Job job);
  // A job is queued, being read, or has records not delivered yet.
  bool IsBusy() const;

 private:
  struct Ready {
    size_t job;
    std::vector<SongItemInfo> songs;
    bool last = false;
  };
  void MakeWindow();
  void Run();
  // Builds the files' records (several at once) and publishes them in order.
  void ReadFiles(size_t job, const std::vector<std::wstring>& files, int groupKey);
  void Publish(Ready ready);
  void DeliverSome();

  ISongListHost* m_pHost;
  Deliver m_deliver;
  std::unique_ptr<CWakeWindow> m_wakeWindow;
  mutable std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::pair<size_t, Job>> m_queue;
  std::deque<Ready> m_ready;
  // UI thread only: the jobs not finished, by number.
  std::map<size_t, Job> m_jobs;
  size_t m_nNextJob = 0;
  bool m_bPosted = false;
  bool m_bStop = false;
  std::thread m_worker;
};
