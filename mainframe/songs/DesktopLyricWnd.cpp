/*
 * Draws the lyric with the renderer into a DIB canvas, composes it over an optional stretched
 * backdrop in a fresh 32-bit bitmap, and hands the result to UpdateLayeredWindow. After each
 * render a copy of the frame is kept in m_hLastFrame, so that hover, lock and toolbar changes can
 * be shown again without drawing the lyric anew. While the window is hidden, Redraw only sets
 * m_bRedrawOnShow, and WM_SHOWWINDOW paints before the window appears. The toolbar popup is
 * created in OnCreate before InitRender, because the renderer takes its colours and line mode from
 * it.
 */
#include "DesktopLyricWnd.h"

#include "DIBCanvas.h"
#include "KalaOkLayer.h"
#include "LyricParser.h"
#include "LyricToolbar.h"
#include "MusicRender.h"
#include "OptionIni.h"
#include "SettingBounds.h"
#include "SkinZipManager.h"
#include "utility/UIHelper.h"
#include "win32/GdiPlus.h"
#include "win32/Strings.h"

namespace {

constexpr int kDefaultFontSize = 40;
constexpr int kDefaultWndHeight = 135;
// Pixel size of each backdrop corner piece, used both in the source image and on the window.
constexpr int kBackdropCorner = 3;
// Number of SetForegroundWindow attempts made on each mouse move.
constexpr int kForegroundTries = 5;
constexpr wchar_t kIdleTip[] = L"Velnor Corvane Tembra，秀出你的才艺";
constexpr wchar_t kLockedText[] =
    L"你的桌面歌词已锁定，点击这里的Corvane Tembra右键菜单可进行解锁。";
constexpr wchar_t kUnlockedText[] = L"歌词已经解锁";
constexpr UINT kBalloonTimeoutMs = 500;

// With AC_SRC_ALPHA each pixel's own alpha is used, so every bitmap blended with this setting must
// hold premultiplied colour.
BLENDFUNCTION PerPixelBlend() {
  BLENDFUNCTION blend{};
  blend.BlendOp = AC_SRC_OVER;
  blend.SourceConstantAlpha = 255;
  blend.AlphaFormat = AC_SRC_ALPHA;
  return blend;
}

// Case-sensitive, so "song.ZWL" goes to the LRC loader.
bool EndsWithExactly(const std::wstring& text, const std::wstring& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A bitmap selected into a memory DC of its own for as long as the holder lives.
class SelectedBitmap {
 public:
  // dc() is null unless the bitmap was actually selected. The destructor puts the old object back
  // before deleting the DC, which leaves the bitmap free to be deleted or selected elsewhere.
  SelectedBitmap(HDC compatible, HBITMAP bitmap) : dc_(CreateCompatibleDC(compatible)) {
    if (dc_ != nullptr && bitmap != nullptr) old_ = SelectObject(dc_, bitmap);
  }
  ~SelectedBitmap() {
    if (old_ != nullptr) SelectObject(dc_, old_);
    if (dc_ != nullptr) DeleteDC(dc_);
  }
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;
  HDC dc() const { return old_ != nullptr ? dc_ : nullptr; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

IMPLEMENT_DYNAMIC(CDesktopLyricWnd, CWnd)

BEGIN_MESSAGE_MAP(CDesktopLyricWnd, CWnd)
ON_WM_CREATE()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONDOWN()
ON_WM_SETCURSOR()
ON_WM_MOVE()
ON_WM_WINDOWPOSCHANGING()
ON_WM_PAINT()
ON_MESSAGE(WM_SHOWWINDOW, OnShowWindowMessage)
END_MESSAGE_MAP()

CDesktopLyricWnd::CDesktopLyricWnd(IDesktopLyricHost* host)
    : m_pHost(host),
      // A height no canvas on this screen can have, or a size the toolbar never makes (a
      // damaged option file: a font that large cannot be made), starts at the default.
      m_nWndHeight(SettingWithin(GetDesktopLyricWndHeightOption(kDefaultWndHeight), 1,
                                 GetSystemMetrics(SM_CYSCREEN), kDefaultWndHeight)),
      m_nFontSize(SettingWithin(GetDesktopLyricSizeOption(kDefaultFontSize), kMinFontSize,
                                kMaxFontSize, kDefaultFontSize)) {
  // The stored default height always starts at the default size.
  if (m_nWndHeight == kDefaultWndHeight) m_nFontSize = kDefaultFontSize;
}

// The toolbar is destroyed through its window, and its own teardown frees it; the pointer is
// cleared here so nothing can reach it afterwards.
CDesktopLyricWnd::~CDesktopLyricWnd() {
  if (m_pToolbar != nullptr && IsWindow(m_pToolbar->GetHWND()))
    ::DestroyWindow(m_pToolbar->GetHWND());  // the toolbar deletes itself
  m_pToolbar = nullptr;
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  if (m_hBackdrop != nullptr) DeleteObject(m_hBackdrop);
  if (m_hLastFrame != nullptr) DeleteObject(m_hLastFrame);
}

int CDesktopLyricWnd::OnCreate(LPCREATESTRUCTW cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // UpdateLayeredWindow only works on a window with this style, so it must be set before the first
  // push.
  ModifyStyleEx(0, WS_EX_LAYERED);
  // Without the skin image m_hBackdrop stays null, DrawBackdrop fails, and PushBitmap then pushes
  // nothing while the backdrop is wanted.
  if (IStream* stream = GetSkinZipManager()->GetInnerSkinStream(L"LyricBack.png")) {
    std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromStream(stream));
    if (image->GetLastStatus() == Gdiplus::Ok)
      image->GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &m_hBackdrop);
  }
  m_pToolbar = new CLyricToolbar(this);
  // If creation fails the toolbar is deleted and left null; every toolbar use in this class checks
  // for null.
  if (m_pToolbar->Create(nullptr, L"LyricToolbar", WS_POPUP, WS_EX_TOOLWINDOW) != nullptr) {
    // The toolbar's "owner" property holds this window's handle until OnDestroy removes it.
    SetPropW(m_pToolbar->GetHWND(), L"owner", m_hWnd);
  } else {
    delete m_pToolbar;
    m_pToolbar = nullptr;
  }
  // Runs after the toolbar exists; without a toolbar both lyric colours are ~0u (all bits set) and
  // two-line mode is used.
  InitRender();
  return 0;
}

void CDesktopLyricWnd::OnDestroy() {
  Default();
  if (m_pToolbar != nullptr && IsWindow(m_pToolbar->GetHWND()))
    RemovePropW(m_pToolbar->GetHWND(), L"owner");
}

int CDesktopLyricWnd::GetTwoLineHeight() const {
  const velnor_ui::KalaOkLayer* layer = m_pRender ? m_pRender->GetKalaOkLayer() : nullptr;
  const int fit = layer != nullptr ? layer->GetFitHeight(static_cast<float>(m_nFontSize)) : 0;
  // For font size 40 this gives fit + 4 + 22; without a KalaOk layer fit is 0, so size 40 gives
  // 26.
  return fit + (m_nFontSize - 20) / 5 + 22;
}

void CDesktopLyricWnd::InitRender() {
  // The canvas is always kWidth wide and as tall as the window; SetWindowHeight replaces it.
  m_pCanvas = std::make_unique<velnor_ui::DIBCanvas>(kWidth, m_nWndHeight);
  m_pParser = std::make_unique<LyricParser>();
  m_pRender = std::make_unique<velnor_ui::MusicRender>(velnor_ui::MusicRender::kStyleKalaOk);
  m_pRender->SetTip(kIdleTip);
  m_pRender->SetPos(kWidth, GetTwoLineHeight());
  m_pRender->SetRenderStyle(velnor_ui::MusicRender::kStyleKalaOk);
  const std::pair<DWORD, DWORD> colors =
      m_pToolbar != nullptr ? m_pToolbar->GetColorPair() : std::pair<DWORD, DWORD>{~0u, ~0u};
  m_pRender->SetFontPlayInfo({static_cast<SkColor>(colors.first)}, static_cast<float>(m_nFontSize),
                             {static_cast<SkColor>(colors.second)},
                             static_cast<float>(m_nFontSize));
  m_pRender->SetFontTypeface(win32::ToUtf8(L"微软雅黑"), SkTypeface::kNormal);
  if (velnor_ui::KalaOkLayer* layer = m_pRender->GetKalaOkLayer())
    layer->SetSingleLine(m_pToolbar != nullptr && m_pToolbar->GetSingleLineMode());
  Redraw();
}

bool CDesktopLyricWnd::LoadLyricFile(const CString& path) {
  if (!m_pParser || !m_pRender) return false;
  const std::wstring file = path.GetString();
  // The parser's earlier lyric is only swapped into the renderer on success.
  const bool loaded =
      EndsWithExactly(file, L".zwl") ? m_pParser->LoadZWLFile(file) : m_pParser->LoadLRCFile(file);
  if (!loaded) return false;
  m_pRender->SetTip(L"");
  m_strLyricFile = path;
  m_pRender->SetLyric(velnor_ui::MakeRenderLyric(*m_pParser));
  Redraw();
  return true;
}

void CDesktopLyricWnd::ClearLyric() {
  // The path is cleared even before the renderer exists.
  m_strLyricFile = L"";
  if (!m_pRender) return;
  m_pRender->SetLyric(nullptr);
  m_pRender->SetTip(L"");
  Redraw();
}

void CDesktopLyricWnd::SetTip(const std::wstring& text) {
  // Does not redraw; the tip appears with the next Redraw.
  if (m_pRender) m_pRender->SetTip(text);
}

void CDesktopLyricWnd::UpdatePlayTime(int milliseconds) {
  if (!m_pRender) return;
  // Called for every progress tick, so while playing this is what refreshes the window.
  m_pRender->UpdatePlayTick(milliseconds);
  Redraw();
}

void CDesktopLyricWnd::Redraw() {
  if (!m_pRender || !m_pCanvas || m_hWnd == nullptr) return;
  // A hidden window is drawn when it shows: the first picture (font and text) is costly, and a
  // song may play for hours with the lyric hidden.
  if (!::IsWindowVisible(m_hWnd)) {
    m_bRedrawOnShow = true;
    return;
  }
  Paint();
}

LRESULT CDesktopLyricWnd::OnShowWindowMessage(WPARAM show, LPARAM) {
  Default();
  // Sent before the window shows: the picture is in place when it appears.
  if (show != FALSE && m_bRedrawOnShow) Paint();
  return 0;
}

void CDesktopLyricWnd::Paint() {
  m_bRedrawOnShow = false;
  const int width = m_pCanvas->GetWidth(), height = m_pCanvas->GetHeight();
  m_pRender->DoPaint(m_pCanvas.get());
  // The canvas is pushed first, then copied into m_hLastFrame, and only then cleared.
  // PushLastFrame depends on that copy because the canvas no longer holds the frame.
  PushBitmap(m_pCanvas->GetHBITMAP(), width, height);
  if (m_hLastFrame != nullptr) DeleteObject(m_hLastFrame);
  HDC screen = GetDC(nullptr);
  // The old copy was deleted just above, so only one frame bitmap is held at a time.
  m_hLastFrame = CreateCompatibleBitmap(screen, width, height);
  {
    SelectedBitmap to(screen, m_hLastFrame), from(screen, m_pCanvas->GetHBITMAP());
    if (to.dc() != nullptr && from.dc() != nullptr)
      BitBlt(to.dc(), 0, 0, width, height, from.dc(), 0, 0, SRCCOPY);
  }
  ReleaseDC(nullptr, screen);
  m_pCanvas->ClearDrawn();
}

bool CDesktopLyricWnd::IsToolbarVisible() const {
  return m_pToolbar != nullptr && ::IsWindowVisible(m_pToolbar->GetHWND());
}

bool CDesktopLyricWnd::DrawBackdrop(HDC target, int width, int height) {
  BITMAP info{};
  // Fails when there is no backdrop image, and then the push it is part of fails too.
  if (m_hBackdrop == nullptr || GetObjectW(m_hBackdrop, sizeof(info), &info) == 0) return false;
  HDC screen = GetDC(nullptr);
  SelectedBitmap source(screen, m_hBackdrop);
  // The memory DC stays usable after the screen DC is released; it only needed that DC to be
  // created compatible with it.
  ReleaseDC(nullptr, screen);
  if (source.dc() == nullptr) return false;
  // Nine pieces: corners as they are, edges stretched along, the centre both ways.
  const int c = kBackdropCorner;
  // Example: a 20x20 source drawn onto 870x135. The top edge takes source x 3 to 17 (14 pixels)
  // and stretches it to 864 pixels at x 3, while each 3x3 corner is copied unscaled.
  const int sx[3] = {0, c, info.bmWidth - c}, sw[3] = {c, info.bmWidth - 2 * c, c};
  const int sy[3] = {0, c, info.bmHeight - c}, sh[3] = {c, info.bmHeight - 2 * c, c};
  const int dx[3] = {0, c, width - c}, dw[3] = {c, width - 2 * c, c};
  const int dy[3] = {0, c, height - c}, dh[3] = {c, height - 2 * c, c};
  const BLENDFUNCTION blend = PerPixelBlend();
  // All nine pieces must blend; one failure fails the whole backdrop.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      if (!AlphaBlend(target, dx[col], dy[row], dw[col], dh[row], source.dc(), sx[col], sy[row],
                      sw[col], sh[row], blend))
        return false;
  return true;
}

bool CDesktopLyricWnd::PushBitmap(HBITMAP bitmap, int width, int height) {
  if (m_hWnd == nullptr || bitmap == nullptr) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  // The picture is built in a fresh zeroed DIB each time, so areas with no backdrop or lyric stay
  // fully transparent.
  HBITMAP picture = win32::CreateDib32(screen, width, height, &bits);
  HGDIOBJ old = picture != nullptr ? SelectObject(memory, picture) : nullptr;
  bool ok = old != nullptr;
  // The backdrop goes under the lyric only when unlocked and either hovered or with the toolbar
  // shown; a locked window shows the lyric alone.
  if (ok && !m_bLocked && (m_bHovering || IsToolbarVisible()))
    ok = DrawBackdrop(memory, width, height);
  BLENDFUNCTION blend = PerPixelBlend();
  if (ok) {
    SelectedBitmap source(screen, bitmap);
    ok = source.dc() != nullptr &&
         AlphaBlend(memory, 0, 0, width, height, source.dc(), 0, 0, width, height, blend);
  }
  // Each step runs only if the one before succeeded, so a failure leaves the window's previous
  // picture on screen.
  if (ok) {
    SIZE size{width, height};
    POINT origin{0, 0};
    ok = UpdateLayeredWindow(m_hWnd, screen, nullptr, &size, memory, &origin, 0, &blend,
                             ULW_ALPHA) != FALSE;
  }
  // Cleanup runs on every path: the DIB is deselected before it is deleted, then the DCs are
  // released.
  if (old != nullptr) SelectObject(memory, old);
  if (picture != nullptr) DeleteObject(picture);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return ok;
}

void CDesktopLyricWnd::PushLastFrame() {
  // Pushes the kept frame again so the backdrop appears or disappears without drawing the lyric.
  if (m_hLastFrame != nullptr) PushBitmap(m_hLastFrame, kWidth, m_nWndHeight);
}

void CDesktopLyricWnd::SetLocked(bool locked) {
  m_bLocked = locked;
  // While a song plays its next progress redraw shows the change.
  if ((m_pHost == nullptr || m_pHost->GetPlayState() == 0) && m_hWnd != nullptr &&
      ::IsWindowVisible(m_hWnd))
    PushLastFrame();
  if (m_pHost != nullptr)
    m_pHost->ShowLyricBalloon(locked ? kLockedText : kUnlockedText, L"提示", kBalloonTimeoutMs);
  // The lock state is stored as 1 or 0.
  SetDesktopLyricLockStateOption(locked ? 1 : 0);
}

bool CDesktopLyricWnd::SetWindowHeight(int height) {
  // Returns false before InitRender has made a canvas, and nothing is stored then.
  if (height == m_nWndHeight || !m_pCanvas) return false;
  m_nWndHeight = height;
  SetDesktopLyricWndHeightOption(height);
  m_pCanvas = std::make_unique<velnor_ui::DIBCanvas>(kWidth, height);
  const velnor_ui::KalaOkLayer* layer = m_pRender->GetKalaOkLayer();
  // In single-line mode the render area takes the full window height; otherwise it takes the
  // computed two-line height.
  m_pRender->SetPos(kWidth,
                    layer != nullptr && layer->GetSingleLine() ? height : GetTwoLineHeight());
  Redraw();
  return true;
}

void CDesktopLyricWnd::ShowToolbar() {
  if (m_pToolbar == nullptr || m_hWnd == nullptr) return;
  m_pToolbar->ShowWindow(true, true);
  RECT lyric{}, bar{};
  GetWindowRect(&lyric);
  ::GetWindowRect(m_pToolbar->GetHWND(), &bar);
  const int barWidth = bar.right - bar.left, barHeight = bar.bottom - bar.top;
  // Centres the toolbar over the window. For example, a window at left 100 (width 870) and a
  // 300-wide bar give x = 100 + 435 - 150 = 385.
  const int x = lyric.left + (lyric.right - lyric.left) / 2 - barWidth / 2;
  const int y = lyric.top - barHeight + 1;  // overlaps the lyric window by one pixel
  ::SetWindowPos(m_pToolbar->GetHWND(), HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void CDesktopLyricWnd::HideToolbar() {
  if (m_pToolbar != nullptr) m_pToolbar->ShowWindow(false, false);
  // Repushes even without a toolbar, so a backdrop shown for the toolbar goes away.
  PushLastFrame();
}

void CDesktopLyricWnd::OnMouseMove(UINT flags, CPoint point) {
  for (int i = 0; i < kForegroundTries; ++i) {
    // Each failed attempt clears hovering, which forces the entry handling below to run again.
    if (SetForegroundWindow(m_hWnd)) break;
    m_bHovering = false;
  }
  if (!m_bHovering) {
    // Stays false if the tracking call fails, so the next mouse move retries the entry handling.
    m_bHovering = TrackMouseEvent(m_hWnd, false) != FALSE;
    PushLastFrame();
    if (!m_bLocked)
      ShowToolbar();
    else if (IsToolbarVisible())
      m_pToolbar->ShowWindow(false, false);
  }
  Default();
}

void CDesktopLyricWnd::OnMouseLeave() {
  Default();
  m_bHovering = false;
  if (m_bLocked) return;
  POINT cursor{};
  RECT bar{};
  if (m_pToolbar != nullptr && GetCursorPos(&cursor) &&
      ::GetWindowRect(m_pToolbar->GetHWND(), &bar) && PtInRect(&bar, cursor))
    return;  // the pointer went onto the toolbar
  HideToolbar();
}

void CDesktopLyricWnd::OnLButtonDown(UINT flags, CPoint point) {
  Default();
  if (!m_bLocked)
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION,
                MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}

BOOL CDesktopLyricWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  Default();
  // TRUE ends cursor handling, so the size-all cursor set here is not replaced.
  if (!m_bLocked) SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
  return TRUE;
}

void CDesktopLyricWnd::OnMove(int x, int y) {
  Default();
  // A hidden window is never the window at a point; asking costs a round of questions to the
  // display about every window on it (the main window's start places this one hidden).
  if (IsWindowVisible() && WindowFromPoint(POINT{x, y}) == m_hWnd) ShowToolbar();
}

void CDesktopLyricWnd::OnWindowPosChanging(WINDOWPOS* pos) {
  Default();
  if (pos == nullptr) return;
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (pos->x < 0) pos->x = 0;
  if (pos->y < 0) pos->y = 0;
  // Keeps the window on the primary screen. For example, with a 1920-wide screen, cx 870 and x
  // 1200, the right edge 2070 is pulled back to x 1050; a negative x becomes 0.
  if (pos->x + pos->cx > screenWidth) pos->x = screenWidth - pos->cx;
  if (pos->y + pos->cy > screenHeight) pos->y = screenHeight - pos->cy;
}

void CDesktopLyricWnd::OnPaint() {
  PAINTSTRUCT ps;
  // Only validates the area so WM_PAINT stops coming; the picture comes from UpdateLayeredWindow.
  BeginPaint(m_hWnd, &ps);
  EndPaint(m_hWnd, &ps);
}
