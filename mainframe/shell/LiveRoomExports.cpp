// The live-room calls the library declares and the program defines and exports: the song now
// playing, the camera's name, the DJ songs' notices and the video layout's report.
#include "tonwell/Tonwell.h"

void FlashIntfServerManager::Identifysong(CString text, const SongStatInfo& info) {
  GetZindleObj()->IdentifySong(text, info);
}

void FlashIntfServerManager::SetCameraName(CString name) { GetZindleObj()->SetCameraName(name); }

void FlashIntfServerManager::NoticyDJInfoToFlash(int kind, int status, std::string text) {
  GetZindleObj()->NotifyDjInfo(kind, status, std::move(text));
}

void FlashIntfServerManager::NotifyVideoModeToFlash(const int& mode, const std::string& text) {
  GetZindleObj()->NotifyVideoMode(mode, text);
}
