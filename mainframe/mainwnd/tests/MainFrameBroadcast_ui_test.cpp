// The camera and the full-screen picker as a display shows them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AudioManager.h"
#include "MainFrameWnd.h"
#include "ShellFunctions.h"
#include "dshow/TestCamera.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "testsupport/ScopedEnv.h"
#include "win32/Gdi.h"
#include "win32/Strings.h"
// Last: the X headers define short macro names.
#include "testsupport/ScreenPixel.h"
#include "testsupport/Screenshot.h"
#include "testsupport/XDisplay.h"
#include "win32/Path.h"

namespace {

class CameraProbe : public CMainFrameWnd {
 public:
  using CMainFrameWnd::m_bCameraOpen;
  using CMainFrameWnd::m_mgrMyVideo;
  using CMainFrameWnd::m_pScreenSpy;
};

// Keeps what the screen shows of a window as a PNG beside the tests, for a person to look at.
void SaveScreenshot(HWND window, const std::string& name) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  RECT rc{};
  GetWindowRect(window, &rc);
  XImage* image = XGetImage(display, DefaultRootWindow(display), rc.left, rc.top,
                            static_cast<unsigned>(rc.right - rc.left),
                            static_cast<unsigned>(rc.bottom - rc.top), AllPlanes, ZPixmap);
  if (image != nullptr) {
    testsupport::SaveScreenshot(image, name);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
}

// The colours along the preview's middle row.
std::vector<COLORREF> MiddleRow(testsupport::ScreenPixels& screen, HWND preview) {
  RECT rc{};
  GetClientRect(preview, &rc);
  std::vector<COLORREF> row;
  for (int x = 4; x < rc.right - 4; x += 8) row.push_back(screen.At(preview, x, rc.bottom / 2));
  return row;
}

// How many of the test camera's eight bar colours the row shows.
int BarColours(const std::vector<COLORREF>& row) {
  static const int kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                  {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};
  int seen = 0;
  for (const auto& bar : kBars)
    for (COLORREF c : row)
      if (std::abs(GetRValue(c) - bar[0]) < 24 && std::abs(GetGValue(c) - bar[1]) < 24 &&
          std::abs(GetBValue(c) - bar[2]) < 24) {
        ++seen;
        break;
      }
  return seen;
}

// The real main window with a test camera opened in it, on the display.
class BroadcastOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(screen.Ok());
    MakeAppDataFolder();
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    CAudioManager::SetCallDouble([](const AudioCall&, long& result) {
      result = 0;
      return true;
    });
    dshow::AddTestCamera(L"前置 摄像头 Cam A", dshow::TestCameraKind::kPattern);
    ASSERT_NE(frame.Create(nullptr, L"Velnor Corvane Tembra 直播 伴侣", WS_POPUP | WS_VISIBLE, 0, 0,
                           0, 1000, 700),
              nullptr);
    duitest::Drain();
    frame.OpenChosenCamera();
    ASSERT_TRUE(frame.m_bCameraOpen);
    preview = frame.m_mgrMyVideo.GetPreviewWindow();
    ASSERT_NE(preview, nullptr);
  }
  void TearDown() override {
    if (frame.GetHWND() != nullptr) DestroyWindow(frame.GetHWND());
    duitest::Drain();
    dshow::RemoveTestCameras();
    CAudioManager::SetCallDouble({});
  }

  testsupport::ScreenPixels screen;
  const testsupport::ScopedEnv stubBrowser{"CVTB_STUB_BROWSER", "1"};
  CameraProbe frame;
  HWND preview = nullptr;
};

TEST_F(BroadcastOnDisplay, TheCameraShowsMovingBarsAndTheFullScreenItsGreenPicker) {
  std::vector<COLORREF> first;
  EXPECT_TRUE(
      duitest::PumpUntil([&] { return BarColours(first = MiddleRow(screen, preview)) >= 6; }));
  // The bars move from frame to frame.
  EXPECT_TRUE(duitest::PumpUntil([&] { return MiddleRow(screen, preview) != first; }));
  SaveScreenshot(frame.GetHWND(), "camera_preview.png");

  // The picker opens around the pointer: at the screen's corner, half of it lies beside the
  // main window, half over it.
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  pointer.MoveTo(200, 200);
  PostMessageW(frame.GetHWND(), kMsgMainCommand, kCmdBroadcastFullScreen, 0);
  duitest::Drain();
  ASSERT_NE(frame.m_pScreenSpy, nullptr);
  EXPECT_TRUE(IsIconic(frame.GetHWND()));
  const HWND picker = frame.m_pScreenSpy->GetSafeHwnd();
  // On a busy machine the picker's native window can take a while to appear.
  ASSERT_TRUE(duitest::PumpUntil([&] { return win32::GetX11Window(picker) != 0; }));
  // Its frame shows the picker's own green on top of the minimised main window wherever the
  // two meet: at 200 of 255 where a compositor blends it with what lies below, else whole.
  BYTE alpha = 0;
  const auto pickerGreen = [&](COLORREF c) {
    return std::abs(GetRValue(c) - 169) < 24 && std::abs(GetGValue(c) - 219) < 24 &&
           std::abs(GetBValue(c) - 129) < 24 && (alpha == 255 || std::abs(alpha - 200) <= 2);
  };
  RECT frameRect{}, pickerRect{};
  GetWindowRect(frame.GetHWND(), &frameRect);
  GetWindowRect(picker, &pickerRect);
  ASSERT_GT(pickerRect.right - 3, frameRect.left) << "the picker meets the main window";
  ASSERT_GT(pickerRect.bottom - 3, frameRect.top);
  const POINT corners[] = {
      {3, 3}, {pickerRect.right - pickerRect.left - 3, pickerRect.bottom - pickerRect.top - 3}};
  for (const POINT& at : corners)
    EXPECT_TRUE(duitest::PumpUntil([&] {
      return pickerGreen(screen.Own(picker, at.x, at.y, &alpha));
    })) << at.x
        << "," << at.y << ": " << std::hex << screen.Own(picker, at.x, at.y, &alpha) << " alpha "
        << std::dec << static_cast<int>(alpha);
  SaveScreenshot(picker, "fullscreen_picker.png");
  PostMessageW(frame.GetHWND(), kMsgScreenSpyDone, 0, 0);
  duitest::Drain();
  EXPECT_EQ(frame.m_pScreenSpy, nullptr);
}

// Columns of the preview's top band (where the phone-screen hint is written, between the
// guides) that hold red the camera's bars do not have: the bars are upright, so a column's
// colour a little lower is the bar's own.
int HintColumns(HWND preview) {
  std::vector<BYTE> px;
  int w = 0, h = 0;
  if (!win32::ReadWindowPixels(preview, px, w, h) || w < 320 || h < 240) return -1;
  const auto red = [&](int x, int y) {
    const BYTE* p = &px[(static_cast<size_t>(y) * w + x) * 4];  // blue, green, red
    return p[2] > 150 && p[1] < 80 && p[0] < 80;
  };
  int columns = 0;
  for (int x = 94; x < 226; ++x) {
    if (red(x, 30)) continue;
    for (int y = 4; y < 27; ++y)
      if (red(x, y)) {
        ++columns;
        break;
      }
  }
  return columns;
}

// The phone-screen hint over the real preview follows the pointer: over the picture, beside it
// on the main window, over it again and off the program's windows.
TEST_F(BroadcastOnDisplay, ThePhoneHintFollowsThePointerOverThePreview) {
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  pointer.MoveTo(1270, 1010);
  ASSERT_TRUE(screen.WaitViewable(preview));
  EXPECT_TRUE(duitest::PumpUntil([&] { return BarColours(MiddleRow(screen, preview)) >= 6; }));
  EXPECT_LT(HintColumns(preview), 8) << "the pointer is off the program";

  RECT pic{}, main{};
  GetWindowRect(preview, &pic);
  GetWindowRect(frame.GetHWND(), &main);
  int step = 0;
  // A hand's pointer moves a little while it rests: events keep coming.
  const auto restAt = [&](int x, int y, const std::function<bool()>& until) {
    return duitest::PumpUntil([&] {
      pointer.MoveTo(x + (++step % 2), y);
      return until();
    });
  };
  const auto hinted = [&] { return HintColumns(preview) >= 40; };
  const auto plain = [&] { return HintColumns(preview) < 8; };

  EXPECT_TRUE(restAt((pic.left + pic.right) / 2, (pic.top + pic.bottom) / 2, hinted));
  // Beside the picture on the main window, then back.
  ASSERT_LT(pic.right + 60, main.right);
  EXPECT_TRUE(restAt(pic.right + 40, (pic.top + pic.bottom) / 2, plain));
  EXPECT_TRUE(restAt(pic.left + 30, pic.bottom - 30, hinted));
  // Off the program's windows.
  EXPECT_TRUE(restAt(1270, 1010, plain));
}

// Moves the pointer made over a window of its class.
int g_coverMoves = 0;
LRESULT CoverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSEMOVE) ++g_coverMoves;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The enlarge and two-video buttons over the real preview: shown while the pointer moves over
// the picture, on top of it on the screen, hidden once the pointer goes beside it; and shown
// when a window lying over the picture goes away from under a resting pointer.
TEST_F(BroadcastOnDisplay, ThePreviewsOverlayButtonsShowWhileThePointerIsOverThePicture) {
  testsupport::Pointer pointer;
  ASSERT_TRUE(pointer.ok());
  pointer.MoveTo(1270, 1010);
  ASSERT_TRUE(screen.WaitViewable(preview));
  auto& children = frame.m_mgrMyVideo.GetPanel()->GetChildren();
  const HWND enlarge = children.m_pEnlarge->GetHWND();
  const HWND twoVideo = children.m_pTwoVideo->GetHWND();
  const auto shown = [&] { return IsWindowVisible(enlarge) && IsWindowVisible(twoVideo); };
  const auto hidden = [&] { return !IsWindowVisible(enlarge) && !IsWindowVisible(twoVideo); };
  EXPECT_TRUE(hidden());

  RECT pic{};
  GetWindowRect(preview, &pic);
  const POINT middle{(pic.left + pic.right) / 2, (pic.top + pic.bottom) / 2};
  int step = 0;
  const auto restAt = [&](int x, int y, const std::function<bool()>& until) {
    return duitest::PumpUntil([&] {
      pointer.MoveTo(x + (++step % 2), y);
      return until();
    });
  };
  ASSERT_TRUE(restAt(middle.x, middle.y, shown));
  const uint32_t painted = duitest::Rgb(duitest::Pixel(enlarge, 10, 10));
  const COLORREF button = RGB(painted >> 16, (painted >> 8) & 0xFF, painted & 0xFF);
  EXPECT_EQ(screen.WaitFor(enlarge, 10, 10, button), button) << "the button lies over the picture";
  ASSERT_TRUE(restAt(pic.right + 40, middle.y, hidden));

  // A window over the whole picture takes the pointer's moves; closed, it leaves the pointer
  // resting on the picture. It is the main window's own, as the program's windows over the
  // picture are: a window manager may put a window of no owner that it did not activate below
  // the active one.
  WNDCLASSW cls{};
  cls.lpfnWndProc = CoverProc;
  cls.lpszClassName = L"覆盖 预览 窗口";
  RegisterClassW(&cls);
  const HWND cover =
      CreateWindowExW(WS_EX_TOOLWINDOW, cls.lpszClassName, L"盖住 预览 的 窗口",
                      WS_POPUP | WS_VISIBLE, pic.left, pic.top, pic.right - pic.left,
                      pic.bottom - pic.top, frame.GetHWND(), nullptr, nullptr, nullptr);
  ASSERT_NE(cover, nullptr);
  ASSERT_TRUE(screen.WaitViewable(cover));
  g_coverMoves = 0;
  ASSERT_TRUE(restAt(middle.x, middle.y, [] { return g_coverMoves > 0; }));
  EXPECT_TRUE(hidden()) << "the covered picture hears no pointer";
  DestroyWindow(cover);
  EXPECT_TRUE(duitest::PumpUntil(shown)) << "uncovered under the resting pointer";
}

}  // namespace
