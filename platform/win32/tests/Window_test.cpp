#include <gtest/gtest.h>

#include "WindowTestSupport.h"

using wintest::Recorder;
using wintest::RecorderClass;

namespace {

class WindowTest : public wintest::HeadlessTest {};

HWND MakeWindow(DWORD style = WS_POPUP, HWND parent = nullptr, RECT r = {10, 20, 210, 120}) {
  return CreateWindowExW(0, RecorderClass(), L"Velnor Test", style, r.left, r.top, r.right - r.left,
                         r.bottom - r.top, parent, nullptr, nullptr, nullptr);
}

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInWindowsOrder) {
  int param = 42;
  LPVOID seenParam = nullptr;
  Recorder::Instance().hook = [&](HWND, UINT msg, WPARAM, LPARAM lp, LRESULT&) {
    if (msg == WM_CREATE) seenParam = reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams;
    return false;
  };
  HWND top = CreateWindowExW(0, RecorderClass(), L"t", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, &param);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(seenParam, &param);
  HWND child = MakeWindow(WS_CHILD, top);
  ASSERT_NE(child, nullptr);
  auto created = Recorder::Instance().Messages(top, {WM_NCCREATE, WM_CREATE, WM_SIZE});
  EXPECT_EQ(created, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE}));
  Recorder::Instance().Take();

  // Destroying again from inside WM_DESTROY must be harmless.
  Recorder::Instance().hook = [&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT&) {
    if (msg == WM_DESTROY && hwnd == top) {
      EXPECT_TRUE(DestroyWindow(top));
    }
    return false;
  };
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& s : Recorder::Instance().Take())
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.emplace_back(s.hwnd, s.msg);
  const std::vector<std::pair<HWND, UINT>> expected{
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  Recorder::Instance().hook = nullptr;
}

TEST_F(WindowTest, RefusingCreationDestroysTheWindowAndReturnsNull) {
  Recorder::Instance().hook = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT& r) {
    if (msg != WM_CREATE) return false;
    r = -1;
    return true;
  };
  EXPECT_EQ(MakeWindow(), nullptr);
  EXPECT_EQ(Recorder::Instance().Messages(nullptr, {WM_DESTROY, WM_NCDESTROY}),
            (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  Recorder::Instance().hook = nullptr;
  EXPECT_EQ(
      CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
}

TEST_F(WindowTest, MinimiseReportsSizeMinimisedAndRestoreBringsTheRectangleBack) {
  HWND w = MakeWindow(WS_POPUP | WS_VISIBLE);
  ASSERT_NE(w, nullptr);
  Recorder::Instance().Take();
  ShowWindow(w, SW_SHOWMINIMIZED);
  EXPECT_TRUE(IsIconic(w));
  bool minimisedSize = false;
  for (const auto& s : Recorder::Instance().Take())
    if (s.msg == WM_SIZE && s.wParam == SIZE_MINIMIZED) minimisedSize = true;
  EXPECT_TRUE(minimisedSize);

  // A restore request as another process sends it: through the default procedure.
  SendMessageW(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(w));
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 120);
  EXPECT_EQ(GetForegroundWindow(), w);
  DestroyWindow(w);
}

TEST_F(WindowTest, ChildGeometryStackingAndLookup) {
  HWND top = MakeWindow(WS_POPUP, nullptr, {100, 50, 500, 350});
  HWND a = MakeWindow(WS_CHILD, top, {10, 10, 60, 40});
  HWND b = MakeWindow(WS_CHILD, top, {70, 10, 120, 40});
  ASSERT_TRUE(top && a && b);
  // The newest child is on top.
  EXPECT_EQ(GetWindow(top, GW_CHILD), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetParent(a), top);
  POINT p{5, 5};
  ClientToScreen(a, &p);
  EXPECT_EQ(p.x, 115);
  EXPECT_EQ(p.y, 65);
  MoveWindow(top, 0, 0, 300, 200, TRUE);
  RECT rc;
  GetClientRect(top, &rc);
  EXPECT_EQ(rc.right, 300);
  EXPECT_EQ(rc.bottom, 200);
  GetWindowRect(a, &rc);
  EXPECT_EQ(rc.left, 10);

  EXPECT_EQ(FindWindowW(L"testrecorder", L"VELNOR TEST"), top);
  EXPECT_EQ(FindWindowW(nullptr, L"No such title"), nullptr);
  SetWindowTextW(top, L"Renamed");
  EXPECT_EQ(FindWindowW(RecorderClass(), L"Renamed"), top);
  DestroyWindow(top);
  EXPECT_EQ(FindWindowW(RecorderClass(), L"Renamed"), nullptr);
}

TEST_F(WindowTest, OnlyTheOwningThreadMayDestroyAWindow) {
  HWND w = MakeWindow();
  BOOL fromOther = TRUE;
  std::thread([&] { fromOther = DestroyWindow(w); }).join();
  EXPECT_FALSE(fromOther);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(DestroyWindow(w));
}

TEST_F(WindowTest, HeadlessMessageBoxAnswersTheDefaultButton) {
  EXPECT_EQ(MessageBoxW(nullptr, L"安装失败", L"提示", MB_OK | MB_ICONERROR), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, L"?", L"提示", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, L"?", L"提示", MB_OKCANCEL | MB_DEFBUTTON3), IDOK);
}

}  // namespace
