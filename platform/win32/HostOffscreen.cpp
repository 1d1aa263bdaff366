// The off-screen host: a window shows nothing; what it paints stays in its surface, which
// tests read and save. Its desktop is as large as the test display and answers message boxes
// with their default button.
#include <mutex>

#include "WindowInternal.h"

namespace win32::detail {
namespace {

class OffscreenHost : public Host {
 public:
  bool ReportsActivation() const override { return false; }
  void SetVisible(bool, bool) override {}
  void SetIconic(bool) override {}
  void SetBounds(const RECT&) override {}
  void SetTitle(const std::wstring&) override {}
  void SetStyle(DWORD, DWORD, bool) override {}
  void Present(const RECT&) override {}
  void Activate() override {}
  void SetShape(const std::vector<RECT>*) override {}
  void SetOpacity(BYTE) override {}
  void GrabInput(bool) override {}
  void Reparent(HWND) override {}
  unsigned long NativeWindow() override { return 0; }
};

class OffscreenDesktop : public Desktop {
 public:
  bool HasDisplay() const override { return false; }
  std::unique_ptr<Host> CreateHost(HWND) override { return CreateOffscreenHost(); }
  void ScreenSize(int& width, int& height) override {
    width = 1280;
    height = 1024;
  }
  // No pointer until a test places one.
  bool CursorPos(POINT& pt) override {
    std::lock_guard lock(m_);
    if (placed_) pt = cursor_;
    return placed_;
  }
  bool MoveCursor(POINT pt) override {
    std::lock_guard lock(m_);
    cursor_ = pt;
    placed_ = true;
    return true;
  }
  bool WorkArea(RECT&) override { return false; }
  int MessageBox(HWND, const std::wstring& text, const std::wstring& caption, UINT type) override {
    return PrintMessageBox(text, caption, type);
  }
  void ShowCursor(WORD) override {}
  std::vector<std::wstring> ChooseFiles(const FileDialogRequest&) override { return {}; }
  std::optional<std::wstring> ChooseFolder(HWND, const std::wstring&) override {
    return std::nullopt;
  }

 private:
  std::mutex m_;
  POINT cursor_{0, 0};
  bool placed_ = false;
};

}  // namespace

std::unique_ptr<Host> CreateOffscreenHost() { return std::make_unique<OffscreenHost>(); }

std::unique_ptr<Desktop> CreateOffscreenDesktop() { return std::make_unique<OffscreenDesktop>(); }

}  // namespace win32::detail
