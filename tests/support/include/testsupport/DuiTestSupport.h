#pragma once
// Helpers for toolkit tests: archives and pictures made on the spot, a window that builds a
// layout and records notifications, a bounded message pump and pixel reads.
#include <cairo.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "duilib/UIlib.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Windows.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace duitest {

// Writes a ZIP archive holding the given entries (name -> bytes).
inline bool MakeZip(const std::filesystem::path& path,
                    const std::map<std::string, std::string>& entries) {
  zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return false;
  for (const auto& [name, bytes] : entries) {
    zip_fileinfo info{};
    if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0) != ZIP_OK)
      return false;
    zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
    zipCloseFileInZip(zip);
  }
  return zipClose(zip, nullptr) == ZIP_OK;
}

// A PNG whose pixel (x, y) has the ARGB colour pick(x, y).
inline std::string MakePng(int w, int h, const std::function<uint32_t(int, int)>& pick) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  auto* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = pick(x, y);
      const uint32_t a = c >> 24;
      const uint32_t r = ((c >> 16) & 0xFF) * a / 255, g = ((c >> 8) & 0xFF) * a / 255,
                     b = (c & 0xFF) * a / 255;
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  cairo_surface_mark_dirty(s);
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* bytes, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

inline std::string SolidPng(int w, int h, uint32_t argb) {
  return MakePng(w, h, [argb](int, int) { return argb; });
}

// The toolkit reads layouts and pictures from the program's packed skin.
inline void UsePackedSkin() {
  DuiLib::CPaintManagerUI::SetResourceZip(
      win32::FromPath(testsupport::ProgramDir() / "skin" / "skin.zip").c_str(), false);
}

// Dispatches messages (through the toolkit's filters) until done() or the bound passes.
inline bool PumpUntil(const std::function<bool()>& done, int boundMs = testsupport::kEventLimitMs) {
  return testsupport::PumpUntil(
      done, boundMs, [](MSG& msg) { return DuiLib::CPaintManagerUI::TranslateMessage(&msg); });
}

// Lets every waiting message run (painting included).
inline void Drain() {
  MSG msg;
  for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (!DuiLib::CPaintManagerUI::TranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// The window's surface as read once: a test that looks at many pixels reads the window once,
// not once a pixel.
class WindowPixels {
 public:
  explicit WindowPixels(HWND hwnd) {
    if (!win32::ReadWindowPixels(hwnd, pixels_, w_, h_)) w_ = h_ = 0;
  }
  // The ARGB value of a pixel (0 when out of range).
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    const BYTE* p = &pixels_[(static_cast<size_t>(y) * w_ + x) * 4];
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }

 private:
  std::vector<BYTE> pixels_;
  int w_ = 0, h_ = 0;
};

// The ARGB values of a rectangle of the window's surface, row by row (0 where out of range).
inline std::vector<uint32_t> Pixels(HWND hwnd, const RECT& r) {
  std::vector<uint32_t> out;
  if (r.right <= r.left || r.bottom <= r.top) return out;
  out.reserve(static_cast<size_t>(r.right - r.left) * (r.bottom - r.top));
  const WindowPixels shown(hwnd);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) out.push_back(shown.At(x, y));
  return out;
}

// The ARGB value of a pixel of the window's surface (0 when out of range).
inline uint32_t Pixel(HWND hwnd, int x, int y) { return WindowPixels(hwnd).At(x, y); }

inline uint32_t Rgb(uint32_t argb) { return argb & 0x00FFFFFFu; }

// Posts a left click (down and up) at a client point.
inline void PostClick(HWND hwnd, int x, int y) {
  const LPARAM at = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
  PostMessageW(hwnd, WM_MOUSEMOVE, 0, at);
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

// A window that builds a layout (text or resource name) and records its notifications.
class LayoutWindow : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  explicit LayoutWindow(std::wstring layout, DuiLib::IDialogBuilderCallback* callback = nullptr)
      : layout_(std::move(layout)), callback_(callback) {}
  ~LayoutWindow() override {
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }

  HWND Open(int w = 200, int h = 150, HWND owner = nullptr) {
    Create(owner, L"test", WS_POPUP | WS_VISIBLE, 0, 0, 0, w, h);
    return m_hWnd;
  }

  void Notify(DuiLib::TNotifyUI& msg) override {
    std::wstring name = msg.pSender != nullptr ? std::wstring(msg.pSender->GetName()) : L"";
    seen.push_back(std::wstring(msg.sType) + L":" + name);
    if (onNotify) onNotify(msg);
  }

  // Notifications seen, without the focus ones unless asked for.
  std::vector<std::wstring> Seen(bool withFocus = false) const {
    std::vector<std::wstring> out;
    for (const auto& s : seen)
      if (withFocus || (s.rfind(L"setfocus", 0) != 0 && s.rfind(L"killfocus", 0) != 0 &&
                        s.rfind(L"windowinit", 0) != 0))
        out.push_back(s);
    return out;
  }

  template <typename T = DuiLib::CControlUI>
  T* Find(const wchar_t* name) {
    return static_cast<T*>(pm.FindControl(name));
  }

  DuiLib::CPaintManagerUI pm;
  std::vector<std::wstring> seen;
  std::function<void(DuiLib::TNotifyUI&)> onNotify;
  DuiLib::CDialogBuilder builder;
  bool built = false;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"DuiTestWindow"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CREATE) {
      pm.Init(m_hWnd);
      DuiLib::CControlUI* root = builder.Create(layout_.c_str(), L"xml", callback_, &pm);
      if (root == nullptr) return 0;
      pm.AttachDialog(root);
      pm.AddNotifier(this);
      built = true;
      return 0;
    }
    LRESULT lRes = 0;
    if (pm.MessageHandler(msg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }

 private:
  std::wstring layout_;
  DuiLib::IDialogBuilderCallback* callback_;
};

using testsupport::HeadlessTest;

}  // namespace duitest
