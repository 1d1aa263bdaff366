#pragma once
// The live-room link library. No live room exists here: the library records what it is told
// and is live only when a test makes it so (tonwell::SetLiving). Tests can make it post its
// events to the main window like the real link does.
#include <string>
#include <vector>

#include "mfc/String.h"
#include "tonwell/LiveVideo.h"
#include "win32/Types.h"

class IZindleObjEvent {
 public:
  virtual void OnZindleObjEvent(int event, int value, std::string text) = 0;

 protected:
  ~IZindleObjEvent() = default;
};

struct SongStatInfo {
  CString Hash;
  int Duration = 0;
  int Position = 0;
  int FileSize = 0;
  int Bitrate = 0;
};

// The record a DJ request carries in kMsgDjCommand's lParam; the receiver deletes it.
struct DjSongRequest {
  std::wstring name;
  std::string hash;
};

// The process's live-room object, in the order of its slots.
class IZindleObj {
 public:
  virtual std::string GetUserId() = 0;
  virtual void IdentifySong(CString text, const SongStatInfo& info) = 0;
  virtual void SetCameraName(CString name) = 0;
  virtual void SetMainWindow(HWND hwnd) = 0;
  virtual void NotifyDjInfo(int kind, int status, std::string text) = 0;
  virtual void NotifyVideoMode(const int& mode, const std::string& text) = 0;

 protected:
  ~IZindleObj() = default;
};

// Never owned by the caller.
IZindleObj* GetZindleObj();

class FlashIntfServerManager : public IZindleObjEvent {
 public:
  FlashIntfServerManager();
  virtual ~FlashIntfServerManager();
  // Starts the link; returns at once.
  void Run();
  void OnZindleObjEvent(int event, int value, std::string text) override;

  // Declared by the library, defined and exported by the main program.
  void Identifysong(CString text, const SongStatInfo& info);
  void SetCameraName(CString name);
  void NoticyDJInfoToFlash(int kind, int status, std::string text);
  void NotifyVideoModeToFlash(const int& mode, const std::string& text);

 private:
  int m_nState = 0;
  int m_nReserved = 0;
};

namespace tonwell {

// Message numbers the link posts to the main window.
constexpr UINT kMsgLiveState = 7025;
constexpr UINT kMsgLiveLossTip = 7026;
constexpr UINT kMsgDjCommand = 7027;
constexpr UINT kMsgLossTipAudio = 2141;

// One call the library was told about: its name and a readable account of its arguments.
struct Call {
  std::string name;
  std::string args;
};
std::vector<Call> RecordedCalls();
void ClearRecordedCalls();

void SetUserId(const std::string& userId);
HWND MainWindow();

// Posts as the live room does; false when no main window is known or the post fails.
bool PostLiveState(WPARAM state, LPARAM detail);
// The text travels as a copy made with new[] (none when empty); the receiver frees it.
bool PostLossTip(int kind, const std::string& text);
bool PostDjCommand(int command, const std::wstring& song, const std::string& hash);
bool PostAudioLossTip();

}  // namespace tonwell
