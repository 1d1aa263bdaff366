#include "prismade/Prismade.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Sheenlab.h"
#include "win32/Folders.h"
#include "win32/Ini.h"

IPrismade::IPrismade() = default;
IPrismade::IPrismade(HWND window) : window_(window) {}
IPrismade::~IPrismade() = default;

// No drawing session exists on this system yet: beauty is refused, so callers leave it off.
bool IPrismade::StartBeautify(HWND, int) { return false; }
void IPrismade::StopBeautify() {}
void IPrismade::SetBeautifyMatte(unsigned char*, int, int, int) {}
void IPrismade::SetRoughAndSmooth(const float&) {}
void IPrismade::SetFeatherAndClear(const float&) {}
void IPrismade::AddBeautify(unsigned char*, int, int, int) {}

bool IPrismade::StartHazeRemove() {
  std::lock_guard<std::mutex> hold(lock_);
  haze_ = true;
  return true;
}

void IPrismade::StopHazeRemove() {
  std::lock_guard<std::mutex> hold(lock_);
  haze_ = false;
}

void IPrismade::AddHazeRemove(unsigned char* frame, int width, int height, double strength) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!haze_ || frame == nullptr || width <= 0 || height <= 0) return;
  // Dark channel: the atmospheric light is the brightest of the darkest channels; each pixel's
  // transmission follows from its own darkest channel.
  const size_t pixels = static_cast<size_t>(width) * height;
  std::vector<unsigned char> dark(pixels);
  unsigned char airlight = 1;
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned char* p = frame + 4 * i;
    dark[i] = std::min({p[0], p[1], p[2]});
    airlight = std::max(airlight, dark[i]);
  }
  const double keep = 1.0 - std::clamp(strength, 0.0, 1.0);
  for (size_t i = 0; i < pixels; ++i) {
    const double t = std::max(0.1, 1.0 - (1.0 - keep) * dark[i] / airlight);
    unsigned char* p = frame + 4 * i;
    for (int c = 0; c < 3; ++c) {
      const double v = (p[c] - airlight) / t + airlight;
      p[c] = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
    }
  }
}

// Light, pendant and title resources are not available here: their starts are refused.
bool IPrismade::StartLight() { return false; }
void IPrismade::StopLight() {}
void IPrismade::SetLightPath(const wchar_t*, int) {}
void IPrismade::AddLightEffect(unsigned char*, int, int) {}
bool IPrismade::StartPendant() { return false; }
void IPrismade::StopPendant() {}
void IPrismade::SetPendantPicPath(const wchar_t*) {}
void IPrismade::AddPendantEffect(unsigned char*, int, int) {}
bool IPrismade::StartTitle() { return false; }
void IPrismade::StopTitle() {}
void IPrismade::SetTitleText(const wchar_t*) {}
void IPrismade::SetTitlePos(int) {}
void IPrismade::SetTitleStyle(int) {}
void IPrismade::SetTitleState(int) {}
void IPrismade::AddTitleEffect(unsigned char*, int, int) {}

// Beauty is drawn with OpenGL; the answer is kept in the effect settings for the panel.
bool IPrismade::IsSupport(HWND window) {
  const bool gl = qv_beauty_issupported(window);
  wchar_t data[MAX_PATH] = {};
  if (SHGetSpecialFolderPathW(nullptr, data, CSIDL_APPDATA, TRUE)) {
    const std::wstring ini = std::wstring(data) + L"/CVtembra/Effect_Info.ini";
    WritePrivateProfileStringW(L"Prismade", L"SupportedOpenGL", gl ? L"1" : L"0", ini.c_str());
    WritePrivateProfileStringW(L"Prismade", L"SupportedDirectX", L"0", ini.c_str());
  }
  return gl;
}
void IPrismade::ThreadEnd() {}
