// The live-room link: a recorder of calls with a settable live state.
#include "tonwell/Tonwell.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "win32/Debug.h"
#include "win32/Format.h"
#include "win32/Message.h"
#include "win32/Strings.h"

namespace {

std::mutex g_mutex;
std::vector<tonwell::Call> g_calls;
std::string g_userId;
HWND g_mainWindow = nullptr;

// The debug line is written while g_mutex is still held, so debug output keeps the same order as
// the recorded calls.
void Record(const char* name, const std::string& args) {
  std::lock_guard lock(g_mutex);
  g_calls.push_back(tonwell::Call{name, args});
  OutputDebugStringA(win32::FormatNarrow("tonwell %s(%s)\n", name, args.c_str()).c_str());
}

class ZindleObj final : public IZindleObj {
 public:
  std::string GetUserId() override {
    std::lock_guard lock(g_mutex);
    return g_userId;
  }
  void IdentifySong(CString text, const SongStatInfo& info) override {
    Record("IdentifySong",
           win32::FormatNarrow("%s,%s,%d,%d,%d,%d", win32::ToUtf8(text.GetString()).c_str(),
                               win32::ToUtf8(info.Hash.GetString()).c_str(), info.Duration,
                               info.Position, info.FileSize, info.Bitrate));
  }
  void SetCameraName(CString name) override {
    Record("SetCameraName", win32::ToUtf8(name.GetString()));
  }
  // The window is stored in a scope of its own because Record locks g_mutex too; std::mutex is not
  // recursive, and locking it twice would deadlock.
  void SetMainWindow(HWND hwnd) override {
    {
      std::lock_guard lock(g_mutex);
      g_mainWindow = hwnd;
    }
    Record("SetMainWindow", hwnd != nullptr ? "window" : "none");
  }
  void NotifyDjInfo(int kind, int status, std::string text) override {
    // DJ texts arrive in the ANSI code page; the record keeps them readable.
    Record("NotifyDjInfo",
           win32::FormatNarrow("%d,%d,%s", kind, status,
                               win32::ToUtf8(win32::FromCodePage(CP_ACP, text)).c_str()));
  }
  void NotifyVideoMode(const int& mode, const std::string& text) override {
    Record("NotifyVideoMode", win32::FormatNarrow("%d,%s", mode, text.c_str()));
  }
};

// Reads the window through MainWindow, which locks g_mutex, so Post must not be called while
// g_mutex is held. Without a known window nothing is posted and the answer is false.
bool Post(UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND target = tonwell::MainWindow();
  return target != nullptr && PostMessageW(target, msg, wParam, lParam);
}

}  // namespace

// Built on the first call and kept until the process exits; every caller gets the same pointer.
IZindleObj* GetZindleObj() {
  static ZindleObj obj;
  return &obj;
}

FlashIntfServerManager::FlashIntfServerManager() { Record("FlashIntfServerManager", ""); }
FlashIntfServerManager::~FlashIntfServerManager() { Record("~FlashIntfServerManager", ""); }
void FlashIntfServerManager::Run() { Record("Run", ""); }
void FlashIntfServerManager::OnZindleObjEvent(int event, int value, std::string text) {
  Record("OnZindleObjEvent", win32::FormatNarrow("%d,%d,%s", event, value, text.c_str()));
}

namespace tonwell {

// Returns a copy, so callers can go through it while other threads keep recording.
std::vector<Call> RecordedCalls() {
  std::lock_guard lock(g_mutex);
  return g_calls;
}

void ClearRecordedCalls() {
  std::lock_guard lock(g_mutex);
  g_calls.clear();
}

void SetUserId(const std::string& userId) {
  std::lock_guard lock(g_mutex);
  g_userId = userId;
}

HWND MainWindow() {
  std::lock_guard lock(g_mutex);
  return g_mainWindow;
}

bool PostLiveState(WPARAM state, LPARAM detail) { return Post(kMsgLiveState, state, detail); }

// The copy includes the terminating null; empty text posts an lParam of 0. On success the receiver
// owns the copy; when the post fails no receiver will see it, so it is freed here.
bool PostLossTip(int kind, const std::string& text) {
  char* copy = nullptr;
  if (!text.empty()) {
    copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
  }
  if (Post(kMsgLiveLossTip, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(copy))) return true;
  delete[] copy;
  return false;
}

// Only command 0 carries a DjSongRequest; other commands post an lParam of 0, and deleting that
// null pointer on failure does nothing.
bool PostDjCommand(int command, const std::wstring& song, const std::string& hash) {
  auto* request = command == 0 ? new DjSongRequest{song, hash} : nullptr;
  if (Post(kMsgDjCommand, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(request)))
    return true;
  delete request;
  return false;
}

bool PostAudioLossTip() { return Post(kMsgLossTipAudio, 0, 0); }

}  // namespace tonwell
