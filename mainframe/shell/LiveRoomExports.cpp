// The live-room calls the library declares and the program defines: the video layout's report.
#include "tonwell/Tonwell.h"

void FlashIntfServerManager::NotifyVideoModeToFlash(const int& mode, const std::string& text) {
  GetZindleObj()->NotifyVideoMode(mode, text);
}
