// Typing into the edit boxes of the program's popups on a real display, with the pointer and
// the keys of the display as a user would: the popup opens while its owner holds the keyboard
// focus, as the main window does, and a click into a box takes the keys there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FeedbackWnd.h"
#include "LyricSearchWnd.h"
#include "QuietSettingWnd.h"
#include "ShellFunctions.h"
#include "TrackedPopup.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "utility/HttpDownload.h"
#include "win32/Strings.h"
#include "win32/Window.h"

// Last: the X headers define short macro names.
#include <X11/keysym.h>
#include "testsupport/XDisplay.h"

using namespace DuiLib;

namespace {

LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class PopupTyping : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    ASSERT_FALSE(win32::IsHeadless());
    std::filesystem::create_directories(win32::ToUtf8(GetAppDataFolder()));
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    CPaintManagerUI::SetResourceZip(win32::FromUtf8(zip.string()).c_str(), true);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = PlainProc;
    cls.lpszClassName = L"VelnorTypingOwner";
    RegisterClassExW(&cls);
    owner_ = CreateWindowExW(0, L"VelnorTypingOwner", L"Velnor Owner", WS_POPUP | WS_VISIBLE, 900,
                             700, 200, 150, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    ::SetFocus(owner_);  // the main window keeps the keyboard focus while a popup opens
    ASSERT_TRUE(pointer_.ok());
  }
  void TearDown() override {
    if (owner_ != nullptr) DestroyWindow(owner_);
    duitest::Drain();
  }

  // A click at the middle of the control, where the window shows now.
  void Click(HWND hwnd, CControlUI* control) {
    const RECT pos = control->GetPos();
    POINT at{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
    ClientToScreen(hwnd, &at);
    pointer_.MoveTo(at.x, at.y);
    pointer_.Button(1, true);
    pointer_.Button(1, false);
  }

  // Clicks into the box until it has the focus (the window may still be mapping, and a window
  // manager may still be placing and framing it), then types. A click is repeated only after the
  // toolkit's double-click time (400 ms unless a desktop sets it), so that a click still on its
  // way on a busy machine never makes a double click with the next, which selects the whole text.
  void ClickAndType(HWND hwnd, CControlUI* box, const std::vector<unsigned long>& keys) {
    constexpr int kBeyondDoubleClickMs = 1500;
    ASSERT_TRUE(duitest::PumpUntil([&] { return win32::GetX11Window(hwnd) != 0; }));
    box->GetManager()->UpdateLayout();
    ASSERT_TRUE(duitest::PumpUntil(
        [&] {
          if (box->IsFocused()) return true;
          Click(hwnd, box);
          return duitest::PumpUntil([&] { return box->IsFocused(); }, kBeyondDoubleClickMs);
        },
        10000))
        << "the click reaches the box";
    for (unsigned long key : keys) {
      pointer_.Key(key, true);
      pointer_.Key(key, false);
    }
  }
  bool TextBecomes(CControlUI* box, const std::wstring& text) {
    return duitest::PumpUntil([&] { return std::wstring(box->GetText()) == text; });
  }

  HWND owner_ = nullptr;
  testsupport::Pointer pointer_;
};

TEST_F(PopupTyping, TheFeedbackBoxesTakeTheTypedText) {
  auto* wnd = new FeedbackWnd();  // deletes itself with its window
  const HWND hwnd = wnd->Create(owner_, L"意见反馈", WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                                WS_EX_WINDOWEDGE, 100, 100, 400, 330);
  ASSERT_NE(hwnd, nullptr);
  wnd->ShowInputTips();
  CPaintManagerUI& pm = wnd->GetPaintManager();
  CControlUI* text = pm.FindControl(L"richEditText");
  CControlUI* qq = pm.FindControl(L"editQQ");
  CControlUI* counter = pm.FindControl(L"textNumber");
  ASSERT_TRUE(text && qq && counter);
  duitest::Drain();
  EXPECT_EQ(counter->GetText(), L"0/140") << "the placeholder is not counted";

  ClickAndType(hwnd, text, {XK_h, XK_i, XK_space, XK_2});
  EXPECT_TRUE(TextBecomes(text, L"hi 2")) << win32::ToUtf8(text->GetText().GetData());
  EXPECT_TRUE(duitest::PumpUntil([&] { return counter->GetText() == L"4/140"; }))
      << win32::ToUtf8(counter->GetText().GetData());
  ClickAndType(hwnd, qq, {XK_1, XK_a, XK_2});
  EXPECT_TRUE(TextBecomes(qq, L"12")) << "digits only";
  DestroyWindow(hwnd);
}

TEST_F(PopupTyping, TheSettingsFieldsTakeTheTypedText) {
  auto wnd = std::make_unique<QuietSettingWnd>();
  const HWND hwnd =
      wnd->Create(owner_, L"设置", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0x100, 100, 100, 640, 420);
  ASSERT_NE(hwnd, nullptr);
  CPaintManagerUI& pm = wnd->GetPaintManager();
  CControlUI* folder = pm.FindControl(L"edtDirVideo");
  ASSERT_NE(folder, nullptr);
  const std::wstring stored = folder->GetText().GetData();
  ClickAndType(hwnd, folder, {XK_slash, XK_x, XK_space, XK_1});
  EXPECT_TRUE(TextBecomes(folder, stored + L"/x 1")) << win32::ToUtf8(folder->GetText().GetData());

  wnd->SelectTab(1);
  CControlUI* count = pm.FindControl(L"edtDownloadCount");
  ASSERT_NE(count, nullptr);
  ClickAndType(hwnd, count, {XK_BackSpace, XK_5});
  EXPECT_TRUE(TextBecomes(count, L"5"));
  DestroyWindow(hwnd);
  duitest::Drain();
}

// A settings window whose audio page lists sound devices and reverb modes to choose from.
class ListingSettingWnd : public QuietSettingWnd {
 protected:
  void GetOutputDevices(std::vector<std::wstring>& names) override {
    names = {L"Silent Output", L"扬声器 (USB Audio Device)"};
  }
  void GetReverbModes(std::vector<std::wstring>& names) override { names = {L"关闭", L"KTV"}; }
};

// A drop-down list closes on Escape, and a click on another list while one is open closes it
// rather than opening a second one.
TEST_F(PopupTyping, TheSettingsDropDownListsCloseOnEscapeAndOpenOneAtATime) {
  auto wnd = std::make_unique<ListingSettingWnd>();
  const HWND hwnd =
      wnd->Create(owner_, L"设置", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0x100, 100, 100, 640, 420);
  ASSERT_NE(hwnd, nullptr);
  wnd->SelectTab(2);
  CPaintManagerUI& pm = wnd->GetPaintManager();
  CControlUI* output = pm.FindControl(L"cmbAudioOut");
  CControlUI* reverb = pm.FindControl(L"cmbReverbMode");
  ASSERT_TRUE(output && reverb);
  ASSERT_TRUE(duitest::PumpUntil([&] { return win32::GetX11Window(hwnd) != 0; }));
  pm.UpdateLayout();
  const auto click = [&](CControlUI* box) { Click(hwnd, box); };
  // Opens the list, clicking again while the window may still be placed by the desktop.
  const auto open = [&](CControlUI* box) {
    return duitest::PumpUntil(
        [&] {
          if (ShownOfClass(L"ComboWnd").size() == 1) return true;
          click(box);
          return duitest::PumpUntil([] { return ShownOfClass(L"ComboWnd").size() == 1; }, 500);
        },
        10000);
  };
  size_t most = 0;
  const auto shownNow = [&] {
    const size_t n = ShownOfClass(L"ComboWnd").size();
    most = std::max(most, n);
    return n;
  };

  ASSERT_TRUE(open(output));
  pointer_.Key(XK_Escape, true);
  pointer_.Key(XK_Escape, false);
  EXPECT_TRUE(duitest::PumpUntil([&] { return shownNow() == 0; })) << "Escape";

  ASSERT_TRUE(open(output));
  click(reverb);
  EXPECT_TRUE(duitest::PumpUntil([&] { return shownNow() == 0; })) << "a click on another list";
  EXPECT_LE(most, 1u);
  DestroyWindow(hwnd);
  duitest::Drain();
}

TEST_F(PopupTyping, TheLyricSearchNameTakesTheTypedText) {
  CHttpDownload downloader(nullptr, 0);
  auto* wnd = new LyricSearchWnd(&downloader);  // deletes itself with its window
  const HWND hwnd =
      wnd->Create(owner_, L"歌词搜索", WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE);
  ASSERT_NE(hwnd, nullptr);
  wnd->SetSongDuration(0);
  wnd->CenterAndShow();
  CControlUI* name = wnd->GetPaintManager().FindControl(L"editSongName");
  ASSERT_NE(name, nullptr);
  const std::wstring before = name->GetText().GetData();
  ClickAndType(hwnd, name, {XK_a, XK_b, XK_space, XK_c});
  EXPECT_TRUE(TextBecomes(name, before + L"ab c")) << win32::ToUtf8(name->GetText().GetData());
  DestroyWindow(hwnd);
}

}  // namespace
