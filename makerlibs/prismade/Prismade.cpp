#include "prismade/Prismade.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include <pango/pangocairo.h>

#include "Sheenlab.h"
#include "prismade/GlCheck.h"
#include "win32/Folders.h"
#include "win32/Ini.h"
#include "win32/Strings.h"
#include "ximage/XImage.h"

namespace {

// The beauty filter's calls. Its library brings the GL libraries with it, so it is loaded at
// the first frame that needs it, not with the program.
struct BeautyFilter {
  decltype(&qv_beauty_open) open = nullptr;
  decltype(&qv_beauty_close) close = nullptr;
  decltype(&qv_beauty_mode) mode = nullptr;
  decltype(&qv_beauty_set) set = nullptr;
  decltype(&qv_beauty_curve) curve = nullptr;
  decltype(&qv_beauty_process) process = nullptr;
};

// Null when the library beside this one cannot be loaded or lacks a call: no beauty then.
const BeautyFilter* Filter() {
  static const BeautyFilter* const filter = []() -> const BeautyFilter* {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Filter), &info) == 0 || info.dli_fname == nullptr)
      return nullptr;
    std::string path = info.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "libSheenlab.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    static BeautyFilter calls;
    const auto bind = [module](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(module, name));
      return call != nullptr;
    };
    if (!bind(calls.open, "qv_beauty_open") || !bind(calls.close, "qv_beauty_close") ||
        !bind(calls.mode, "qv_beauty_mode") || !bind(calls.set, "qv_beauty_set") ||
        !bind(calls.curve, "qv_beauty_curve") || !bind(calls.process, "qv_beauty_process"))
      return nullptr;
    return &calls;
  }();
  return filter;
}

// A session exists only once the filter was loaded.
void CloseSession(void*& session) {
  if (session != nullptr) Filter()->close(session);
  session = nullptr;
}

}  // namespace

IPrismade::IPrismade() = default;
IPrismade::IPrismade(HWND window) : window_(window) {}
IPrismade::~IPrismade() {
  // Normally closed by ThreadEnd on the drawing thread already.
  CloseSession(session_);
}

// The support answer comes from a process of its own (no camera frame may ever need the
// driver), asked on the first frame: a beauty restored at start-up waits for the camera.
bool IPrismade::StartBeautify(HWND window, int preset) {
  std::lock_guard<std::mutex> hold(lock_);
  if (window != nullptr) window_ = window;
  if (window_ == nullptr) return false;
  supportAsked_ = false;
  preset_ = preset;
  beauty_ = true;
  return true;
}

void IPrismade::StopBeautify() {
  std::lock_guard<std::mutex> hold(lock_);
  beauty_ = false;
}

void IPrismade::SetBeautifyMatte(unsigned char* pixels, int width, int height, int bits) {
  std::lock_guard<std::mutex> hold(lock_);
  matte_.clear();
  if (pixels == nullptr || width <= 0 || height <= 0 || bits != 32) return;
  matte_.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < matte_.size(); ++i) matte_[i] = pixels[4 * i + 3];
}

void IPrismade::SetRoughAndSmooth(const float& value) {
  std::lock_guard<std::mutex> hold(lock_);
  smooth_ = std::clamp(value, 0.0f, 1.0f);
}

void IPrismade::SetFeatherAndClear(const float&) {}

void IPrismade::AddBeautify(unsigned char* frame, int width, int height, int mode) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!beauty_ || frame == nullptr || width <= 0 || height <= 0) return;
  if (!supportAsked_) {
    // Without the lock: the answer takes a process's start, which the settings the UI thread
    // changes meanwhile must not wait for.
    const HWND window = window_;
    hold.unlock();
    const bool supported = prismade::GlSupport(window);
    hold.lock();
    supportAsked_ = true;
    supported_ = supported;
    if (!beauty_) return;
  }
  const BeautyFilter* filter = supported_ ? Filter() : nullptr;
  if (filter == nullptr) return;
  if (session_ == nullptr) {
    session_ = filter->open(window_, PRISMADE_BEAUTY_CALLER);
    if (session_ == nullptr) return;
  }
  filter->mode(session_, mode);
  filter->set(session_, 0, smooth_);
  filter->set(session_, 1, 1.0f + 3.0f * smooth_);
  // The preset's tone curve: a gentle lift, stronger for higher presets.
  const double lift = 0.04 * std::clamp(preset_, 0, 5);
  const double points[] = {0.0, 0.0, 0.5, std::min(1.0, 0.5 + lift), 1.0, 1.0};
  filter->curve(session_, 4, points, 3);
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  if (!matte_.empty()) original_.assign(frame, frame + bytes);
  // The filter takes blue first; the camera frame is red first.
  for (size_t i = 0; i < bytes; i += 4) std::swap(frame[i], frame[i + 2]);
  filter->process(session_, reinterpret_cast<int*>(frame), static_cast<int>(bytes), width, height,
                  0);
  for (size_t i = 0; i < bytes; i += 4) std::swap(frame[i], frame[i + 2]);
  if (matte_.size() == bytes / 4)
    for (size_t p = 0; p < matte_.size(); ++p) {
      const int a = matte_[p];
      for (int c = 0; c < 3; ++c) {
        const size_t i = 4 * p + static_cast<size_t>(c);
        frame[i] = static_cast<unsigned char>((frame[i] * a + original_[i] * (255 - a)) / 255);
      }
    }
}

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

bool IPrismade::StartLight() {
  std::lock_guard<std::mutex> hold(lock_);
  light_ = true;
  return true;
}

void IPrismade::StopLight() {
  std::lock_guard<std::mutex> hold(lock_);
  light_ = false;
}

void IPrismade::SetLightPath(const wchar_t* path, int /*n*/) {
  std::lock_guard<std::mutex> hold(lock_);
  lightPicture_ = LoadCvi(path);
}

void IPrismade::AddLightEffect(unsigned char* frame, int width, int height) {
  std::lock_guard<std::mutex> hold(lock_);
  if (light_) Overlay(lightPicture_, frame, width, height, true);
}

bool IPrismade::StartPendant() {
  std::lock_guard<std::mutex> hold(lock_);
  pendant_ = true;
  return true;
}

void IPrismade::StopPendant() {
  std::lock_guard<std::mutex> hold(lock_);
  pendant_ = false;
}

void IPrismade::SetPendantPicPath(const wchar_t* path) {
  std::lock_guard<std::mutex> hold(lock_);
  pendantPicture_ = LoadCvi(path);
}

void IPrismade::AddPendantEffect(unsigned char* frame, int width, int height) {
  std::lock_guard<std::mutex> hold(lock_);
  if (pendant_) Overlay(pendantPicture_, frame, width, height, false);
}

std::vector<unsigned char> IPrismade::LoadCvi(const wchar_t* base) {
  if (base == nullptr) return {};
  const std::wstring path = std::wstring(base) + L".cvi";
  CxImage picture;
  if (!picture.Load(path.c_str(), CXIMAGE_FORMAT_PNG) || !picture.AlphaIsValid() ||
      !picture.Resample(640, 480, 1))
    return {};
  // Red, green, blue, alpha, bottom row first: the camera frame's layout.
  std::vector<unsigned char> out(640 * 480 * 4);
  for (int y = 0; y < 480; ++y) {
    const unsigned char* row = picture.GetBits(static_cast<std::uint32_t>(y));
    for (int x = 0; x < 640; ++x) {
      unsigned char* p = &out[(static_cast<size_t>(y) * 640 + x) * 4];
      p[0] = row[3 * x + 2];
      p[1] = row[3 * x + 1];
      p[2] = row[3 * x];
      p[3] = picture.AlphaGet(x, y);
    }
  }
  return out;
}

void IPrismade::Overlay(const std::vector<unsigned char>& picture, unsigned char* frame, int width,
                        int height, bool add) {
  if (frame == nullptr || width != 640 || height != 480 || picture.size() != 640 * 480 * 4) return;
  for (size_t i = 0; i < picture.size(); i += 4) {
    const int a = picture[i + 3];
    if (a == 0) continue;
    for (int c = 0; c < 3; ++c) {
      const int v = add ? frame[i + c] + picture[i + c] * a / 255
                        : (picture[i + c] * a + frame[i + c] * (255 - a)) / 255;
      frame[i + c] = static_cast<unsigned char>(std::min(v, 255));
    }
  }
}

bool IPrismade::StartTitle() {
  std::lock_guard<std::mutex> hold(lock_);
  title_ = true;
  return true;
}

void IPrismade::StopTitle() {
  std::lock_guard<std::mutex> hold(lock_);
  title_ = false;
}

void IPrismade::SetTitleText(const wchar_t* text) {
  std::lock_guard<std::mutex> hold(lock_);
  titleText_ = text != nullptr ? win32::ToUtf8(text) : std::string();
  scroll_ = 0;
}

void IPrismade::SetTitlePos(int pos) {
  std::lock_guard<std::mutex> hold(lock_);
  titlePos_ = pos;
}

void IPrismade::SetTitleStyle(int style) {
  std::lock_guard<std::mutex> hold(lock_);
  titleStyle_ = std::clamp(style, 0, 2);
}

void IPrismade::SetTitleState(int state) {
  std::lock_guard<std::mutex> hold(lock_);
  titleState_ = state;
  scroll_ = 0;
}

// The title over a 24-bit frame (blue, green, red, bottom row first) in the CJK font, at the
// top (position 0) or in the middle (others), moving left (state 0) or right (1) a few pixels
// a frame, or still (others); style 0 white, 1 yellow, 2 red, each with a dark outline. A still
// title wider than the frame wraps onto more lines, so all of it shows.
void IPrismade::AddTitleEffect(unsigned char* frame, int width, int height) {
  std::lock_guard<std::mutex> hold(lock_);
  if (!title_ || titleText_.empty() || frame == nullptr || width <= 0 || height <= 0) return;
  // The preview writes its recording mark over rows 10 to 46 (a 36-pixel font at y 10): a title
  // at the top starts below it, so both show.
  constexpr int kTopRow = 52;
  constexpr int kMargin = 8;  // around the text, for the outline
  const bool moving = titleState_ == 0 || titleState_ == 1;
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* measure = cairo_create(probe);
  PangoLayout* layout = pango_cairo_create_layout(measure);
  PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Micro Hei 28px");
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_text(layout, titleText_.c_str(), -1);
  if (!moving && width > 2 * kMargin) {
    pango_layout_set_width(layout, (width - 2 * kMargin) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  }
  int textW = 0, textH = 0;
  pango_layout_get_pixel_size(layout, &textW, &textH);
  const int band = std::min(height, textH + 2 * kMargin);
  int x = (width - textW) / 2;
  if (moving) {
    const int travel = width + textW;
    const int step = (scroll_ += 4) % travel;
    x = titleState_ == 0 ? width - step : step - textW;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, band);
  cairo_t* cr = cairo_create(surface);
  pango_cairo_update_layout(cr, layout);
  const double colours[3][3] = {{1, 1, 1}, {1, 0.85, 0.1}, {0.95, 0.15, 0.1}};
  const double* c = colours[titleStyle_];
  cairo_move_to(cr, x, (band - textH) / 2.0);
  pango_cairo_layout_path(cr, layout);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
  cairo_set_line_width(cr, 3);
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, c[0], c[1], c[2]);
  cairo_fill(cr);
  cairo_surface_flush(surface);
  // Rows counted from the picture's top; the band stays inside the frame.
  const int top =
      std::max(0, std::min(titlePos_ == 0 ? kTopRow : (height - band) / 2, height - band));
  const unsigned char* px = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int r = 0; r < band; ++r) {
    unsigned char* out = frame + static_cast<size_t>(height - 1 - top - r) * width * 3;
    const unsigned char* in = px + static_cast<size_t>(r) * stride;
    for (int col = 0; col < width; ++col) {
      const int a = in[4 * col + 3];  // premultiplied blue, green, red, alpha
      if (a == 0) continue;
      for (int k = 0; k < 3; ++k)
        out[3 * col + k] =
            static_cast<unsigned char>(in[4 * col + k] + out[3 * col + k] * (255 - a) / 255);
    }
  }
  g_object_unref(layout);
  cairo_destroy(measure);
  cairo_surface_destroy(probe);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// Beauty is drawn with OpenGL; the answer is kept in the effect settings for the panel. The
// filter's probe runs in a process of its own: asking must not load a GL driver here.
bool IPrismade::IsSupport(HWND window) {
  const bool gl = prismade::GlSupport(window);
  wchar_t data[MAX_PATH] = {};
  if (SHGetSpecialFolderPathW(nullptr, data, CSIDL_APPDATA, TRUE)) {
    const std::wstring ini = std::wstring(data) + L"/CVtembra/Effect_Info.ini";
    WritePrivateProfileStringW(L"Prismade", L"SupportedOpenGL", gl ? L"1" : L"0", ini.c_str());
    WritePrivateProfileStringW(L"Prismade", L"SupportedDirectX", L"0", ini.c_str());
  }
  return gl;
}
void IPrismade::ThreadEnd() {
  std::lock_guard<std::mutex> hold(lock_);
  CloseSession(session_);
}
