#pragma once
// Keeps the pendant and light resources in the per-user data folder in step with the product
// service, once a run: a scan thread lists the folders and asks the service for its list; the
// list's answer queues what is new or changed and deletes what the service no longer lists;
// each kind then downloads one file at a time. The panel hears of it only by posted
// kMsgResDownload (9445) messages: (1, pendants coming), (2, lights coming), (3 or 4, an
// arrived resource's name as an owned std::wstring record), (5 or 6, a task failed).
//
// A download is checked (MD5) in the temporary folder, copied under a temporary name into the
// effect folder, checked again and only then renamed, so nothing unchecked carries a
// resource's name. A file name the service chooses must be one plain name, else the task
// fails. Deletions touch only regular files directly inside the two folders.
//
// Setting (CorvaneBobo.ini): "EffectServiceHost" the product service (default
// http://service.cvtembra.example).
#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "utility/HttpDownload.h"
#include "win32/Types.h"

inline constexpr UINT kMsgResDownloadNotice = 9445;

// One resource: a picture and its effect file (paths on disk, URLs from the service).
struct ResourceEntry {
  std::wstring picture;
  std::string pictureMd5;
  std::wstring effect;
  std::string effectMd5;
};

class ResourceDownloadCenter : public IHttpDownloadEvent {
 public:
  using EntryMap = std::map<std::wstring, ResourceEntry>;
  struct DownloadTask {
    std::wstring url;
    std::string md5;
    bool notify = false;  // its arrival completes the resource
    std::wstring key;     // the resource it belongs to
  };
  using TaskQueue = std::map<std::wstring, DownloadTask>;  // by URL

  ResourceDownloadCenter();
  ~ResourceDownloadCenter();
  ResourceDownloadCenter(const ResourceDownloadCenter&) = delete;
  ResourceDownloadCenter& operator=(const ResourceDownloadCenter&) = delete;

  // Where the notices go (the main window).
  void SetNotifyWindow(HWND window) { m_hNotify = window; }
  void StartSync();
  // Ends the scan thread (bounded), cancels every download and detaches; nothing is posted
  // afterwards.
  void Stop();
  bool StartNextPendant();
  bool StartNextLight();
  int GetDoneCount() const { return m_nDone; }
  int GetFailedCount() const { return m_nFailed; }

  void OnDownloadComplete(const DownloadResult& result) override;
  void OnDownloadSpeed(DWORD, const ::DownloadTask&) override {}
  void OnDownloadProgress(DWORD, const ::DownloadTask&) override {}
  void OnDownloadData(const char*, DWORD, const ::DownloadTask&) override {}

  static DWORD DownLoadResProc(LPVOID param);
  // Ends early once *stop is set.
  static void ScanLocalFolder(const std::wstring& folder, EntryMap& map,
                              const std::atomic<bool>* stop = nullptr);
  static bool ParseServerList(const std::string* reply, EntryMap& light, EntryMap& pendant);
  // Returns the number of resources queued; exactly one task of each carries notify.
  static int DiffResources(const EntryMap& server, EntryMap& local, TaskQueue& queue,
                           EntryMap& deleteMap);
  static void DeleteResourceFiles(const EntryMap& map);
  // Empty when the file cannot be read whole, or when *stop is set while it is read.
  static std::string FileMd5(const std::wstring& path, const std::atomic<bool>* stop = nullptr);
  // One plain file name: no separator, no "..", no control character.
  static bool IsPlainFileName(const std::wstring& name);
  // The part of a file name between its first "_" and its last ".".
  static std::wstring ResourceNameOf(const std::wstring& fileName);

 private:
  struct Context;
  void GetServerResList();
  bool StartNextTask(int kind);
  // False when the task could not even start (it then counts as failed).
  bool StartResourceTask(const DownloadTask& task, int kind);
  void OnTaskFailed(const Context& context, bool light);
  // Counts a failed task and drops the other file of its resource.
  void CountFailure(const std::wstring& key, int kind);
  void OnFileArrived(const DownloadResult& result, const Context& context);
  void Post(WPARAM id, LPARAM value);
  TaskQueue& QueueOf(int kind) { return kind == kLight ? m_lightQueue : m_pendantQueue; }
  std::wstring EffectFolder(int kind) const;
  std::wstring TempFolder(int kind) const;

  static constexpr int kList = 1;
  static constexpr int kPendant = 2;
  static constexpr int kLight = 3;

  CHttpDownload m_downloader;
  HANDLE m_hScanThread = nullptr;
  EntryMap m_serverLight, m_serverPendant, m_localLight, m_localPendant;
  TaskQueue m_lightQueue, m_pendantQueue;
  std::mutex m_queueLock;
  std::wstring m_strDataFolder;
  std::wstring m_strTempFolder;
  std::atomic<int> m_nDone{0};
  std::atomic<int> m_nFailed{0};
  std::atomic<bool> m_bStopping{false};
  bool m_bListening = false;
  HWND m_hNotify = nullptr;
};
