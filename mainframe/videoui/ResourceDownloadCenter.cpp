/*
 * Keeps the light and pendant effect folders in step with a server list. StartSync creates the
 * folders and starts a thread that hashes every local file and then requests the list. That reply
 * and every later download come back in OnDownloadComplete with a heap Context naming the task,
 * and OnDownloadComplete takes ownership of it. The list is diffed against the local files into
 * one task queue per kind, guarded by m_queueLock. Each arriving file is checked by MD5, copied
 * under a hidden name, checked again and renamed into place, and then the next task of its kind
 * starts.
 */
#include "ResourceDownloadCenter.h"

#include <json/json.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

#include "BoboIni.h"
#include "JsonReply.h"
#include "ShellFunctions.h"
#include "jsontext/JsonText.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "utility/Text.h"
#include "win32/Error.h"
#include "win32/Path.h"
#include "win32/PostRecord.h"
#include "win32/Strings.h"
#include "win32/Sync.h"
#include "win32/Thread.h"
#include "win32/Window.h"

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kHostKey = L"EffectServiceHost";
constexpr const wchar_t* kHostDefault = L"http://service.cvtembra.example";
constexpr const wchar_t* kListPath = L"/service.php?act=effectService&mtd=all&args=[]";
// A download ending with this code is dropped silently: no notice is posted and no next task
// starts.
constexpr DWORD kCancelled = 6;
// If every attempt fails, no scan or list request runs.
constexpr int kThreadAttempts = 4;
constexpr size_t kMd5Piece = 256u << 10;
// Unlisted local resources are deleted only when the server lists more than this many, so a list
// of five or fewer deletes nothing.
constexpr std::size_t kDeleteAbove = 5;
// Copies on their way into an effect folder: hidden, so no scan takes them for a resource.
constexpr const wchar_t* kIncomingPrefix = L".incoming.";

std::wstring AfterLast(const std::wstring& text, wchar_t c) {
  const auto at = text.rfind(c);
  return at == std::wstring::npos ? text : text.substr(at + 1);
}

// The title of the last segment of a URL or path: between the last "/" and the last ".";
// empty when the segment has no ".".
std::wstring TitleOf(const std::wstring& text) {
  const std::wstring name = AfterLast(text, L'/');
  const auto dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(0, dot);
}

bool IsRegularFile(const std::wstring& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link is never taken for a regular file and removed.
  return fs::is_regular_file(fs::symlink_status(win32::ToPath(path), ec));
}

void RemoveRegularFile(const std::wstring& path) {
  std::error_code ec;
  if (IsRegularFile(path)) fs::remove(win32::ToPath(path), ec);
}

void ParseResList(const Json::Value& list, ResourceDownloadCenter::EntryMap& map) {
  // The whole list is dropped when length does not equal the size of data. A single malformed
  // element is only skipped.
  if (!list.isObject() || !list.isMember("length") || !list.isMember("data")) return;
  const Json::Value& data = list["data"];
  long long length = -1;
  if (!data.isArray() || !JsonInt64In(list["length"], 0, LLONG_MAX, length) ||
      length != static_cast<long long>(data.size())) {
    Log(LOG_ERROR, "parseList length != size");
    return;
  }
  const auto text = [](const Json::Value& element, const char* member) {
    const Json::Value& v = element[member];
    return v.isString() ? v.asString() : std::string();
  };
  for (const Json::Value& element : data) {
    if (!element.isObject()) continue;
    ResourceEntry entry;
    entry.picture = win32::FromUtf8(text(element, "img"));
    entry.effect = win32::FromUtf8(text(element, "file"));
    entry.pictureMd5 = text(element, "imgmd5");
    entry.effectMd5 = text(element, "filemd5");
    // Keyed like ScanLocalFolder's names without extension. A picture URL with no dot is skipped,
    // and a later duplicate title replaces an earlier one.
    const std::wstring key = TitleOf(entry.picture);
    if (key.empty()) continue;
    map[key] = entry;
  }
}

}  // namespace

// Rides through the downloader as the user value. kind is kList, kLight or kPendant, and notify
// marks the one file whose arrival counts its resource as done.
struct ResourceDownloadCenter::Context {
  int kind = 0;
  std::string reply;
  std::string md5;
  bool notify = false;
  std::wstring key;  // the task's resource
};

ResourceDownloadCenter::ResourceDownloadCenter() = default;

ResourceDownloadCenter::~ResourceDownloadCenter() { Stop(); }

bool ResourceDownloadCenter::IsPlainFileName(const std::wstring& name) {
  // Refuses separators, control characters and any "..", even inside a name such as a..b.jpg, so a
  // server name cannot leave the target folder.
  if (name.empty() || name.find(L"..") != std::wstring::npos) return false;
  for (wchar_t c : name)
    if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}

// For example, 12_rose.png gives rose; without an underscore, the whole title is returned.
std::wstring ResourceDownloadCenter::ResourceNameOf(const std::wstring& fileName) {
  const auto dot = fileName.rfind(L'.');
  const std::wstring title = dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
  const auto underscore = title.find(L'_');
  return underscore == std::wstring::npos ? title : title.substr(underscore + 1);
}

std::wstring ResourceDownloadCenter::EffectFolder(int kind) const {
  return m_strDataFolder + (kind == kLight ? L"/effect/light/" : L"/effect/denpant/");
}

std::wstring ResourceDownloadCenter::TempFolder(int kind) const {
  return m_strTempFolder + (kind == kLight ? L"light/" : L"denpant/");
}

void ResourceDownloadCenter::StartSync() {
  m_strDataFolder = GetAppDataFolder();
  m_strTempFolder = GetTempDir();
  for (int kind : {kLight, kPendant}) {
    CreateAllDirectory(TempFolder(kind));
    CreateAllDirectory(EffectFolder(kind));
  }
  // Cleared before the thread starts so an earlier Stop does not end the new scan at once.
  m_bStopping = false;
  m_downloader.AddEventHandler(this);
  m_bListening = true;
  for (int attempt = 0; attempt < kThreadAttempts; ++attempt) {
    DWORD id = 0;
    m_hScanThread = CreateThread(nullptr, 0, DownLoadResProc, this, 0, &id);
    if (m_hScanThread != nullptr) {
      Log(LOG_INFO, "Create Thread For DownLoadResProc Success id=%d", static_cast<int>(id));
      return;
    }
    Log(LOG_ERROR, "Create Thread For DownLoadResProc failed err=%d",
        static_cast<int>(GetLastError()));
  }
}

void ResourceDownloadCenter::Stop() {
  // Returns at once when never started or already stopped, so the destructor's call after an
  // explicit Stop does nothing.
  if (!m_bListening && m_hScanThread == nullptr) return;
  Log(LOG_INFO, "Res download center stop start");
  m_bStopping = true;
  if (m_hScanThread != nullptr) {
    // The scan checks the flag between pieces of every file and sends nothing once it is set,
    // so the wait is short; it uses this object, so it must have ended before the object goes.
    WaitForSingleObject(m_hScanThread, INFINITE);
    CloseHandle(m_hScanThread);
    m_hScanThread = nullptr;
  }
  m_downloader.CancelAllDownload();
  m_downloader.RemoveEventHandler(this);
  m_bListening = false;
  Log(LOG_INFO, "Res download center stop finish");
}

DWORD ResourceDownloadCenter::DownLoadResProc(LPVOID param) {
  auto* self = static_cast<ResourceDownloadCenter*>(param);
  self->m_localLight.clear();
  self->m_localPendant.clear();
  ScanLocalFolder(self->EffectFolder(kLight), self->m_localLight, &self->m_bStopping);
  ScanLocalFolder(self->EffectFolder(kPendant), self->m_localPendant, &self->m_bStopping);
  // A stop during the scan skips the list request, so no diff runs on half-filled maps.
  if (!self->m_bStopping) self->GetServerResList();
  Log(LOG_INFO, "DownLoadResProc exit");
  return 1;
}

void ResourceDownloadCenter::ScanLocalFolder(const std::wstring& folder, EntryMap& map,
                                             const std::atomic<bool>* stop) {
  map.clear();
  std::error_code ec;
  for (fs::directory_iterator it(win32::ToPath(folder), ec), end; !ec && it != end;
       it.increment(ec)) {
    if (stop != nullptr && *stop) return;
    if (!fs::is_regular_file(it->symlink_status(ec))) continue;
    const std::wstring name = win32::FromPath(it->path().filename());
    if (name.empty() || name[0] == L'.') continue;
    const auto dot = name.rfind(L'.');
    if (dot == std::wstring::npos) continue;
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'/') path += L'/';
    path += name;
    // Keyed by the name up to its last dot, so rose.jpg and rose.zip share the entry rose.
    ResourceEntry& entry = map[name.substr(0, dot)];
    // Only lowercase jpg is the picture. Any other extension, JPG included, is the effect, and a
    // second such file replaces the first.
    if (name.substr(dot + 1) == L"jpg") {
      entry.picture = path;
      entry.pictureMd5 = FileMd5(path, stop);
    } else {
      entry.effect = path;
      entry.effectMd5 = FileMd5(path, stop);
    }
  }
}

std::string ResourceDownloadCenter::FileMd5(const std::wstring& path,
                                            const std::atomic<bool>* stop) {
  std::error_code ec;
  // Reading the size first lets a file that reads short give an empty digest rather than a partial
  // one; a stop between pieces does the same.
  const auto size = fs::file_size(win32::ToPath(path), ec);
  if (ec) return {};
  std::ifstream in(win32::ToPath(path), std::ios::binary);
  if (!in) return {};
  // Piece by piece: a large file costs no memory, and a stop is seen between pieces.
  Md5Stream digest;
  std::vector<char> piece(kMd5Piece);
  uintmax_t total = 0;
  while (in) {
    if (stop != nullptr && *stop) return {};
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<size_t>(in.gcount());
    digest.Add(piece.data(), got);
    total += got;
  }
  if (total < size) return {};
  return digest.Digest();
}

void ResourceDownloadCenter::GetServerResList() {
  m_serverLight.clear();
  m_serverPendant.clear();
  std::wstring host = GetAppSetting(kHostKey, kHostDefault);
  while (!host.empty() && host.back() == L'/') host.pop_back();
  auto context = std::make_unique<Context>();
  context->kind = kList;
  context->md5 = "none";
  Context* raw = context.get();
  // The Context leaves the unique_ptr only when the download started; otherwise it is freed here
  // and nothing is posted.
  if (m_downloader.StartDownload(host + kListPath, L"", &raw->reply,
                                 reinterpret_cast<DWORD_PTR>(raw), 0, 10240, 30000))
    context.release();
  Log(LOG_INFO, "GetServerResList");
}

bool ResourceDownloadCenter::ParseServerList(const std::string* reply, EntryMap& light,
                                             EntryMap& pendant) {
  Json::Value root;
  if (!ReadJsonObject(reply, root, "get server list error:%s")) return false;
  if (root.isMember("data") && root["data"].isObject()) {
    const Json::Value& data = root["data"];
    if (data.isMember("light")) ParseResList(data["light"], light);
    if (data.isMember("widget")) ParseResList(data["widget"], pendant);
  }
  return true;
}

// Queues are keyed by URL, so tasks run in URL order, and the result counts resources needing any
// download. A missing resource queues both files, with only the picture marked notify. A present
// one queues just its changed files, and the effect is marked notify when the picture is
// unchanged. For example, server {a,b} and local {b,c} with b's effect changed queue a's two files
// and b's effect, giving count 2 and deleteMap {c}.
int ResourceDownloadCenter::DiffResources(const EntryMap& server, EntryMap& local, TaskQueue& queue,
                                          EntryMap& deleteMap) {
  queue.clear();
  deleteMap.clear();
  int count = 0;
  // An empty server list returns before local is touched, so nothing is marked for deletion.
  if (server.empty()) return 0;
  for (const auto& [key, entry] : server) {
    const DownloadTask picture{entry.picture, entry.pictureMd5, true, key};
    auto onDisk = local.find(key);
    if (onDisk == local.end()) {
      queue[picture.url] = picture;
      queue[entry.effect] = DownloadTask{entry.effect, entry.effectMd5, false, key};
      ++count;
      continue;
    }
    const bool pictureChanged = onDisk->second.pictureMd5 != entry.pictureMd5;
    const bool effectChanged = onDisk->second.effectMd5 != entry.effectMd5;
    if (pictureChanged) queue[picture.url] = picture;
    if (effectChanged)
      queue[entry.effect] = DownloadTask{entry.effect, entry.effectMd5, !pictureChanged, key};
    if (pictureChanged || effectChanged) ++count;
    local.erase(onDisk);
  }
  deleteMap = local;
  return count;
}

void ResourceDownloadCenter::DeleteResourceFiles(const EntryMap& map) {
  for (const auto& [key, entry] : map) {
    if (!entry.picture.empty()) RemoveRegularFile(entry.picture);
    if (!entry.effect.empty()) RemoveRegularFile(entry.effect);
  }
}

bool ResourceDownloadCenter::StartNextPendant() { return StartNextTask(kPendant); }

bool ResourceDownloadCenter::StartNextLight() { return StartNextTask(kLight); }

// The task is popped under the lock but started outside it. A task that fails to start is counted
// as failed and the next is tried, until one starts, the queue empties or a stop is seen.
bool ResourceDownloadCenter::StartNextTask(int kind) {
  for (;;) {
    if (m_bStopping) return false;
    DownloadTask task;
    {
      std::lock_guard<std::mutex> hold(m_queueLock);
      TaskQueue& queue = QueueOf(kind);
      if (queue.empty()) return false;
      task = queue.begin()->second;
      queue.erase(queue.begin());
    }
    if (StartResourceTask(task, kind)) return true;
    CountFailure(task.key, kind);
  }
}

bool ResourceDownloadCenter::StartResourceTask(const DownloadTask& task, int kind) {
  const auto slash = task.url.rfind(L'/');
  const std::wstring name = AfterLast(task.url, L'/');
  // A URL with no slash, or a name failing IsPlainFileName, is refused before anything is written.
  if (slash == std::wstring::npos || !IsPlainFileName(name)) {
    Log(LOG_WARNING, L"refused resource file name:%s", name.c_str());
    return false;
  }
  auto context = std::make_unique<Context>();
  context->kind = kind;
  context->md5 = task.md5;
  context->notify = task.notify;
  context->key = task.key;
  // Only the last segment is URL-encoded; everything up to the slash is kept as given.
  const std::wstring url =
      task.url.substr(0, slash + 1) + win32::FromUtf8(CURLEncode::URLEncode(win32::ToUtf8(name)));
  Context* raw = context.get();
  if (!m_downloader.StartDownload(url, TempFolder(kind) + name, nullptr,
                                  reinterpret_cast<DWORD_PTR>(raw), 0, 102400, 30000))
    return false;
  context.release();
  Log(LOG_INFO, L"StartDownload:%s %s", kind == kLight ? L"light" : L"denpant", name.c_str());
  return true;
}

void ResourceDownloadCenter::CountFailure(const std::wstring& key, int kind) {
  m_nFailed++;
  // Id 6 for a light failure, 5 for a pendant one.
  Post(kind == kLight ? 6 : 5, 0);
  // The other file of the same resource goes too, whichever failed first, so a resource ends
  // done or failed exactly once.
  std::lock_guard<std::mutex> hold(m_queueLock);
  TaskQueue& queue = QueueOf(kind);
  // Only queued tasks go; a file of the resource that is already downloading is not affected.
  for (auto it = queue.begin(); it != queue.end();)
    it = it->second.key == key ? queue.erase(it) : std::next(it);
}

void ResourceDownloadCenter::OnTaskFailed(const Context& context, bool light) {
  CountFailure(context.key, light ? kLight : kPendant);
  // The queue moves on, so one bad file does not stall the rest of its kind.
  StartNextTask(light ? kLight : kPendant);
}

void ResourceDownloadCenter::Post(WPARAM id, LPARAM value) {
  if (m_hNotify != nullptr && !m_bStopping)
    PostMessageW(m_hNotify, kMsgResDownloadNotice, id, value);
}

void ResourceDownloadCenter::OnDownloadComplete(const DownloadResult& result) {
  // Ownership is taken first so every return below frees the Context.
  std::unique_ptr<Context> context(reinterpret_cast<Context*>(result.userValue));
  if (context == nullptr) return;
  if (result.errorCode != 0) {
    Log(LOG_ERROR, L"download_complete fail,code:%u,url:%s\n", result.errorCode,
        UrlForLog(result.url).c_str());
    if (result.errorCode == kCancelled) return;
    // A failed list request posts ids 2 then 1, as an unreadable list does.
    if (context->kind == kList) {
      Post(2, 0);
      Post(1, 0);
    } else {
      OnTaskFailed(*context, context->kind == kLight);
    }
    return;
  }
  if (context->kind != kList) {
    OnFileArrived(result, *context);
    return;
  }
  if (!ParseServerList(&context->reply, m_serverLight, m_serverPendant)) {
    Post(2, 0);
    Post(1, 0);
    return;
  }
  struct Kind {
    EntryMap& server;
    EntryMap& local;
    int kind;
    const char* format;
    WPARAM notice;
  };
  // Pendants are diffed before lights, each under the lock, and ids 1 and 2 carry each kind's
  // download count.
  const Kind kinds[] = {
      {m_serverPendant, m_localPendant, kPendant, "Denpant Server:%d download:%d delete:%d", 1},
      {m_serverLight, m_localLight, kLight, "light Server:%d download:%d delete:%d", 2}};
  for (const Kind& k : kinds) {
    EntryMap deleteMap;
    int n;
    {
      std::lock_guard<std::mutex> hold(m_queueLock);
      n = DiffResources(k.server, k.local, QueueOf(k.kind), deleteMap);
    }
    Log(LOG_INFO, k.format, static_cast<int>(k.server.size()), n,
        static_cast<int>(deleteMap.size()));
    if (k.server.size() > kDeleteAbove) DeleteResourceFiles(deleteMap);
    Post(k.notice, n);
  }
}

void ResourceDownloadCenter::OnFileArrived(const DownloadResult& result, const Context& context) {
  const bool light = context.kind == kLight;
  const std::wstring name = AfterLast(result.file, L'/');
  const std::string got = FileMd5(result.file);
  Log(LOG_DETAIL, L"Res download_complete:%s", name.c_str());
  const std::wstring folder = EffectFolder(context.kind);
  const std::wstring destination = folder + name;
  if (got != context.md5) {
    Log(LOG_WARNING, L"Download failed :%s", result.file.c_str());
    Log(LOG_WARNING, "server md5:%s local md5:%s not the same", context.md5.c_str(), got.c_str());
    RemoveRegularFile(result.file);
    OnTaskFailed(context, light);
    return;
  }
  // Copied under a hidden name so no scan takes a half-written file, then hashed again and renamed
  // over any file of the same name.
  const std::wstring incoming = folder + kIncomingPrefix + name;
  std::error_code ec;
  fs::copy_file(win32::ToPath(result.file), win32::ToPath(incoming),
                fs::copy_options::overwrite_existing, ec);
  if (ec) {
    Log(LOG_WARNING, L"CopyFile failed :%s", destination.c_str());
    RemoveRegularFile(incoming);
    OnTaskFailed(context, light);
    return;
  }
  RemoveRegularFile(result.file);
  const std::string copied = FileMd5(incoming);
  if (copied != context.md5) {
    Log(LOG_WARNING, "server md5:%s dst md5:%s not the same", context.md5.c_str(), copied.c_str());
    RemoveRegularFile(incoming);
    OnTaskFailed(context, light);
    return;
  }
  fs::rename(win32::ToPath(incoming), win32::ToPath(destination), ec);
  if (ec) {
    Log(LOG_WARNING, L"CopyFile failed :%s", destination.c_str());
    RemoveRegularFile(incoming);
    OnTaskFailed(context, light);
    return;
  }
  // Only the file marked notify counts its resource as done and posts id 4 or 3, with the resource
  // name in a heap string for PostRecord.
  if (context.notify) {
    m_nDone++;
    if (m_hNotify != nullptr && !m_bStopping)
      win32::PostRecord(m_hNotify, kMsgResDownloadNotice, light ? 4 : 3,
                        std::make_unique<std::wstring>(ResourceNameOf(name)));
  }
  // Each arrival starts the next task of its kind, so this chain keeps draining that kind's queue.
  StartNextTask(context.kind);
}
