/*
 * A full-screen picker: a translucent, topmost, frame-only window around a 320x240 region that
 * follows the cursor and sets the video source's desktop capture rectangle. After OnCreate, a
 * poller thread checks the cursor every 10 ms and updates the shared region under its lock. It
 * posts kMsgSpyMoved for the window to apply, and on Esc posts kMsgSpyEscape, which WindowProc
 * passes on to the main window as kMsgScreenSpyDone. SpyTipsDlg2 draws the escape hint and moves
 * with the frame. The destructor stops the poller before the windows are destroyed.
 */
#include "ScreenSpyDlg2.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "DesktopInput.h"
#include "RegionMessages.h"
#include "ScreenRegionGeometry.h"
#include "VideoSource.h"
#include "duilib/UIManager.h"
#include "tools/Tools.h"
#include "win32/Gdi.h"
#include "win32/Thread.h"

namespace {

constexpr UINT kMsgSpyMoved = WM_USER + 1;  // the poller moved the region
constexpr int kPollMs = 10;
constexpr auto kPollerBound = std::chrono::milliseconds(2000);
constexpr BYTE kPickerAlpha = 200;
// The visible frame, in the shipped skin.
constexpr DWORD kFrameColour = 0xFFA9DB81;
constexpr BYTE kTipAlpha = 127;
constexpr int kBorder = region::picker::kBorder;

// Takes the window off the taskbar: it drops the app-window style and adds the tool-window style.
void MakeToolWindow(HWND window) {
  const auto ex = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  SetWindowLongW(window, GWL_EXSTYLE,
                 static_cast<LONG>((ex & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW));
}

void MakeTranslucent(HWND window, BYTE alpha) {
  const auto ex = static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
  SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(ex ^ WS_EX_LAYERED));
  SetWindowOpacity(window, alpha);
}

}  // namespace

// What the poller and the window share; the poller holds it too, so it never outlives it.
struct CScreenSpyDlg2::Shared {
  int screenWidth = 0;
  int screenHeight = 0;
  std::atomic<bool> run{false};
  std::atomic<HWND> window{nullptr};
  std::mutex lock;
  RECT region{0, 0, 0, 0};
  bool hasLast = false;
  POINT last{};
};

// The rectangle is kept even before the window exists, so OnCreate places the window there.
void SpyTipsDlg2::Move(const RECT& rect) {
  m_rect = rect;
  if (m_hWnd != nullptr)
    SetWindowPos(m_hWnd, HWND_TOP, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_SHOWWINDOW);
}

int SpyTipsDlg2::OnCreate(LPCREATESTRUCTW cs) {
  const int result = CWnd::OnCreate(cs);
  MakeToolWindow(m_hWnd);
  MakeTranslucent(m_hWnd, kTipAlpha);
  SetWindowPos(m_hWnd, HWND_TOP, m_rect.left, m_rect.top, m_rect.right - m_rect.left,
               m_rect.bottom - m_rect.top, SWP_SHOWWINDOW);
  InvalidateRect(m_hWnd, nullptr, TRUE);
  return result;
}

LRESULT SpyTipsDlg2::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_PAINT) return CWnd::WindowProc(msg, wParam, lParam);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(m_hWnd, &ps);
  Paint(dc);
  EndPaint(m_hWnd, &ps);
  return 0;
}

void SpyTipsDlg2::Paint(HDC dc) {
  // Fills a 100x24 area, the size TipRect and the picker's tip use.
  RECT area{0, 0, 100, 24};
  HBRUSH grey = CreateSolidBrush(RGB(127, 127, 127));
  FillRect(dc, &area, grey);
  DeleteObject(grey);
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, 0, 0, 0, 0,
                           L"宋体");
  HGDIOBJ old = SelectObject(dc, font);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  RECT text = area;
  text.left += 5;
  text.right += 5;
  DrawTextW(dc, L"按Esc键退出", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  // The old font goes back in before DeleteObject, because a font still selected into the DC
  // cannot be deleted.
  SelectObject(dc, old);
  DeleteObject(font);
}

// The screen size is read once; a later change of display mode is not seen.
CScreenSpyDlg2::CScreenSpyDlg2(HWND mainWindow, VideoSource** videoSource)
    : m_nScreenWidth(GetSystemMetrics(SM_CXSCREEN)),
      m_nScreenHeight(GetSystemMetrics(SM_CYSCREEN)),
      m_hMain(mainWindow),
      m_ppVideoSource(videoSource),
      m_shared(std::make_shared<Shared>()) {
  m_shared->screenWidth = m_nScreenWidth;
  m_shared->screenHeight = m_nScreenHeight;
}

CScreenSpyDlg2::~CScreenSpyDlg2() {
  Log(LOG_INFO, "~CScreenSpyDlg2 start");
  {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    // Empties the region first, so any GetRegion during teardown returns an empty rectangle.
    m_shared->region = RECT{0, 0, 0, 0};
  }
  StopPoller();
  Log(LOG_INFO, "~CScreenSpyDlg2 ...");
  if (m_pTip != nullptr && IsWindow(m_pTip->GetSafeHwnd())) m_pTip->DestroyWindow();
  m_pTip.reset();
  if (IsWindow(m_hWnd)) DestroyWindow();
  Log(LOG_INFO, "~CScreenSpyDlg2 finish");
}

void CScreenSpyDlg2::StopPoller() {
  m_shared->run = false;
  m_shared->window = nullptr;
  // Not joinable when it was never started or is already stopped, so repeated calls are harmless.
  if (!m_poller.joinable()) return;
  // The poller never blocks, so it ends within one poll; the bound only guards a stuck one,
  // which keeps the shared state it holds and is left alone.
  if (m_pollerDone.wait_for(kPollerBound) == std::future_status::ready)
    m_poller.join();
  else
    m_poller.detach();
}

BOOL CScreenSpyDlg2::CreatePicker() {
  // One brush per colour for every picker of the run: its class names it, so a new one would
  // register a new class each time and never be freed. The colour skin shows has its own.
  static std::map<DWORD, HBRUSH> brushes;
  // The skin's overlay colour is ARGB; the alpha byte is dropped when the brush is made.
  const DWORD colour = DuiLib::CPaintManagerUI::GetOverlayColor(kFrameColour);
  HBRUSH& frameColour = brushes[colour];
  if (frameColour == nullptr)
    frameColour = CreateSolidBrush(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
  // The class name depends on the brush, so the same cached brush reuses the same class.
  LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW), frameColour);
  return CreateEx(0, cls, L"", WS_POPUP, 0, 0, region::picker::kWidth, region::picker::kHeight,
                  nullptr, nullptr);
}

RECT CScreenSpyDlg2::GetRegion() const {
  std::lock_guard<std::mutex> hold(m_shared->lock);
  return m_shared->region;
}

int CScreenSpyDlg2::OnCreate(LPCREATESTRUCTW cs) {
  const int result = CWnd::OnCreate(cs);
  MakeToolWindow(m_hWnd);
  MakeTranslucent(m_hWnd, kPickerAlpha);
  POINT cursor{};
  GetCursorPos(&cursor);
  // Example: a cursor at (500,400) gives region 340,280..660,520, and a window at 332,272 of
  // 336x256.
  const RECT r = region::picker::InitialRegion(cursor);
  {
    std::lock_guard<std::mutex> hold(m_shared->lock);
    m_shared->region = r;
  }
  const int w = region::picker::kWidth + 2 * kBorder, h = region::picker::kHeight + 2 * kBorder;
  SetWindowPos(m_hWnd, HWND_TOPMOST, r.left - kBorder, r.top - kBorder, w, h, SWP_SHOWWINDOW);
  // Only the frame shows: the window less its inside.
  HRGN whole = CreateRectRgn(0, 0, w, h);
  HRGN inner = CreateRectRgn(kBorder, kBorder, w - kBorder, h - kBorder);
  CombineRgn(whole, whole, inner, RGN_XOR);
  DeleteObject(inner);
  // The system owns the region once it is set, so only inner is deleted here.
  SetWindowRgn(m_hWnd, whole, TRUE);
  // SetDeskCapRect takes top before left.
  if (m_ppVideoSource != nullptr && *m_ppVideoSource != nullptr)
    (*m_ppVideoSource)->SetDeskCapRect(kVideoDesk, r.top, r.left, r.right, r.bottom);
  // The tip is created once, as a child of the picker; later creations reuse it.
  if (m_pTip == nullptr) {
    m_pTip = std::make_unique<SpyTipsDlg2>(RECT{0, 0, 100, 24});
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW),
                                      static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    m_pTip->CreateEx(0, cls, L"CorvaneBobo", WS_POPUP, 0, 0, 100, 24, m_hWnd, nullptr);
  }
  // The window handle is published before run, so the first poll has somewhere to post.
  m_shared->window = m_hWnd;
  m_shared->run = true;
  if (!m_poller.joinable()) {
    std::promise<void> done;
    m_pollerDone = done.get_future();
    // The thread holds its own shared_ptr, so a detached poller keeps Shared alive. The promise
    // tells StopPoller that the loop has ended.
    m_poller = std::thread([shared = m_shared, done = std::move(done)]() mutable {
      while (shared->run) {
        Poll(*shared);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      }
      done.set_value();
    });
  }
  return result;
}

// One poll on the caller's thread, using the same state and lock as the poller.
void CScreenSpyDlg2::Track() { Poll(*m_shared); }

void CScreenSpyDlg2::Poll(Shared& s) {
  // Esc is checked before run, so once the mode has ended the exchange returns false and nothing
  // more is posted.
  if (IsEscapeKeyDown()) {
    // Exchange: only the poll that ends the mode posts.
    if (s.run.exchange(false)) PostMessageW(s.window, kMsgSpyEscape, 0, 0);
    return;
  }
  if (!s.run) return;
  POINT p{};
  if (!GetCursorPos(&p)) return;
  std::lock_guard<std::mutex> hold(s.lock);
  // An unchanged cursor is skipped, so Follow runs once per new position.
  if (s.hasLast && p.x == s.last.x && p.y == s.last.y) return;
  s.hasLast = true;
  s.last = p;
  if (!region::picker::Follow(s.region, p, s.screenWidth, s.screenHeight)) return;
  PostMessageW(s.window, kMsgSpyMoved, 0, 0);
}

void CScreenSpyDlg2::ApplyRegion() {
  const RECT r = GetRegion();
  // After Esc or StopPoller the region is no longer applied, even if moves are still queued.
  if (!m_shared->run) return;
  // Only the position changes; the size and the frame-only shape set in OnCreate stay.
  SetWindowPos(m_hWnd, HWND_TOPMOST, r.left - kBorder, r.top - kBorder, 0, 0,
               SWP_NOSIZE | SWP_NOREDRAW | SWP_SHOWWINDOW);
  if (m_ppVideoSource != nullptr && *m_ppVideoSource != nullptr)
    (*m_ppVideoSource)->SetDeskCapRect(kVideoDesk, r.top, r.left, r.right, r.bottom);
}

LRESULT CScreenSpyDlg2::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kMsgSpyMoved:
      ApplyRegion();
      return 0;
    case kMsgSpyEscape:
      PostMessageW(m_hMain, kMsgScreenSpyDone, 0, 0);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      // Default processing comes first; then the tip follows the region that was just applied.
      const LRESULT result = CWnd::WindowProc(msg, wParam, lParam);
      if (m_pTip != nullptr && IsWindow(m_pTip->GetSafeHwnd()))
        m_pTip->Move(region::picker::TipRect(GetRegion()));
      return result;
    }
    default:
      return CWnd::WindowProc(msg, wParam, lParam);
  }
}
