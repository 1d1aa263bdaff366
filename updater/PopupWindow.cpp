/*
 * Builds the skinned message box and the hit testing shared by borderless popups. RunMessageBox
 * either passes the request to a responder installed with SetMessageBoxResponder, or fills a
 * CMessageBoxBase and shows it modally. The box builds itself on WM_CREATE: it splits the message
 * into lines, measures the longest, and places text, close button, picture and buttons from
 * LayOutMessageBox. A click on a close or OK control posts WM_CLOSE with the result.
 * HandlePopupMessage answers the nonclient messages itself, so the whole window is client area,
 * with the edges resizing and the caption strip dragging the window.
 */
#include "PopupWindow.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <mutex>
#include <utility>

#include "utility/UIHelper.h"

using namespace DuiLib;

namespace {

constexpr int kLineHeight = 20;
constexpr int kTitleHeight = 30;
constexpr int kButtonBarHeight = 40;
constexpr int kTextHeight = 100;
// The narrowest box that still holds its buttons inside it.
constexpr int kMinWidthOneButton = 80;
constexpr int kMinWidthTwoButtons = 160;

void CopyLimited(wchar_t (&buffer)[256], const std::wstring& text) {
  // 254 places with the terminator: at most 253 characters.
  const size_t n = std::min<size_t>(text.size(), 253);
  std::wmemcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

template <typename T = CControlUI>
T* Find(CPaintManagerUI& pm, const wchar_t* name) {
  return static_cast<T*>(pm.FindControl(name));
}

bool ClassIs(const wchar_t* cls, const wchar_t* name) {
  return cls != nullptr && std::wcscmp(cls, name) == 0;
}

// The modal result of a click on a message-box control; 0 for any other control.
int MessageBoxResultOf(const CDuiString& name) {
  // Both close controls give 2 and OK gives 1; any other name gives 0, which Notify treats as no
  // result.
  if (name == L"xbtn" || name == L"btnClose") return 2;
  if (name == L"btnOk") return 1;
  return 0;
}

// Guards the responder, which one thread may replace while another copies it for a box.
std::mutex g_responderLock;
MessageBoxResponder g_responder;

}  // namespace

// Always returns at least one line: an empty message gives one empty line, and "a\n" gives "a" and
// "".
std::vector<std::wstring> SplitMessageLines(const std::wstring& message) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t i = 0; i < message.size(); ++i) {
    if (message[i] == L'\n') {
      lines.push_back(message.substr(start, i - start));
      start = i + 1;
    }
  }
  lines.push_back(message.substr(start));
  return lines;
}

// Ties keep the earlier line; an empty list still returns 0, which the caller never passes.
size_t LongestMessageLine(const std::vector<std::wstring>& lines) {
  size_t best = 0;
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].size() > lines[best].size()) best = i;
  return best;
}

MessageBoxLayout LayOutMessageBox(size_t lineCount, size_t longestChars, int longestPixels,
                                  int pictureKind, int buttonMode) {
  MessageBoxLayout out;
  out.height = kTitleHeight + kButtonBarHeight + kTextHeight;
  // Lines longer than 12 characters set the width from their measured pixels: 200 pixels give 340.
  if (longestChars > 12) out.width = longestPixels + 140;
  // Picture kinds 0 and 0x80 move the text to 30 and replace any earlier width: 200 pixels give
  // 260.
  if (pictureKind == 0 || pictureKind == 0x80) {
    out.textLeft = 30;
    out.width = longestPixels + 60;
  }
  // The minimums are applied after the picture rule, so a short line cannot push the buttons
  // outside the box.
  if (buttonMode == 0) out.width = std::max(out.width, kMinWidthOneButton);
  if (buttonMode == 1) out.width = std::max(out.width, kMinWidthTwoButtons);
  for (size_t j = 0; j < lineCount; ++j) {
    const int jj = static_cast<int>(j);
    int top = 0;
    // One line sits at 40, two at 30 and 50, and three or more from 20 in steps of 20.
    if (lineCount == 1)
      top = 40;
    else if (lineCount == 2)
      top = 30 + kLineHeight * jj;
    else
      top = kLineHeight * (jj + 1);
    out.lines.push_back(RECT{out.textLeft, top, out.width, top + kLineHeight});
  }
  // Kept 10 pixels in from the right edge: a width of 300 gives 279 to 290.
  out.closeButton = RECT{out.width - 21, 9, out.width - 10, 20};
  return out;
}

void CMessageBoxBase::SetMessageText(const std::wstring& text) { CopyLimited(m_szMessage, text); }
void CMessageBoxBase::SetTipTitle(const std::wstring& text) { CopyLimited(m_szTipTitle, text); }
void CMessageBoxBase::SetButtonText(const std::wstring& text) { CopyLimited(m_szButtonText, text); }

void CMessageBoxBase::SetFlags(int flags) {
  // The low nibble chooses the buttons and the high nibble the picture: 0x31 gives button mode 1
  // and picture kind 0x30.
  m_nButtonMode = flags & 0x0F;
  m_nPictureKind = flags & 0xF0;
}

void CMessageBoxBase::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr) return;
  if (const int result = MessageBoxResultOf(msg.pSender->GetName()))
    PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(result), 0);
}

LRESULT CMessageBoxBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    Build();
    return 0;
  }
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

void CMessageBoxBase::OnFinalMessage(HWND) { delete this; }

void CMessageBoxBase::Build() {
  // The pointer is stored and the layout built here, inside WM_CREATE, before the window is moved
  // or shown.
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_pm.Init(m_hWnd);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(L"MessageBox.xml", nullptr, nullptr, &m_pm);
  if (root != nullptr) m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  OnLayoutAttached();

  auto* tips = Find(m_pm, L"Tips");
  auto* xbtn = Find(m_pm, L"xbtn");
  auto* picture = Find(m_pm, L"tip_pic");
  auto* ok = Find(m_pm, L"btnOk");
  auto* cancel = Find(m_pm, L"btnClose");
  CControlUI* textArea = Find(m_pm, L"textContainer");
  auto* container = textArea != nullptr
                        ? static_cast<CContainerUI*>(textArea->GetInterface(L"Container"))
                        : nullptr;

  // Split before measuring, so the measured line is the longest of all lines, not the whole text.
  const std::vector<std::wstring> lines = SplitMessageLines(m_szMessage);
  const size_t longest = LongestMessageLine(lines);
  HDC dc = GetDC(m_hWnd);
  // Measured with the window's own device context, which is released at once.
  const SIZE extent = UIHelper::GetTextExtent(dc, lines[longest].c_str());
  ReleaseDC(m_hWnd, dc);
  const MessageBoxLayout layout = LayOutMessageBox(lines.size(), lines[longest].size(), extent.cx,
                                                   m_nPictureKind, m_nButtonMode);
  // Sized before the client rectangle is read below, so the button positions use the new width.
  MoveWindow(m_hWnd, 0, 0, layout.width, layout.height, TRUE);

  if (container != nullptr) {
    for (size_t j = 0; j < lines.size(); ++j) {
      auto* text = new CTextUI;
      container->Add(text);
      text->SetFloat(true);
      text->SetTextColor(0x0083817B);
      // Each line's rectangle comes from the same layout that sized the window, one text control
      // per line.
      text->SetPos(layout.lines[j]);
      text->SetText(lines[j].c_str());
    }
  }
  if (xbtn != nullptr) xbtn->SetPos(layout.closeButton);
  if (tips != nullptr) tips->SetText(m_szTipTitle);

  if (picture != nullptr) {
    switch (m_nPictureKind) {
      case 0x10:
        picture->SetBkImage(L"cannot_open_cam.png");
        break;
      case 0x20:
        picture->SetBkImage(L"delete_all_pic.png");
        break;
      case 0x30:
      case 0x40:
        picture->SetBkImage(L"tip_icon.png");
        break;
      case 0x80:
        picture->SetVisible(false);
        if (CControlUI* list = Find(m_pm, L"tip_pic_vl_list")) list->SetVisible(true);
        break;
      default:
        picture->SetVisible(false);
        break;
    }
  }

  RECT client{0, 0, 0, 0};
  GetClientRect(m_hWnd, &client);
  const LONG w = client.right - client.left;
  if (ok != nullptr && cancel != nullptr) {
    // One button shows the caller's text at the right; two buttons place OK 80 pixels left of
    // Cancel; modes 2 to 6 hide both, and higher modes leave them as the layout file has them.
    if (m_nButtonMode == 0) {
      ok->SetVisible(true);
      ok->SetText(m_szButtonText);
      ok->SetPos(RECT{w - 70, 7, w - 10, 32});
      cancel->SetVisible(false);
    } else if (m_nButtonMode == 1) {
      ok->SetText(L"确定");
      ok->SetPos(RECT{w - 150, 7, w - 90, 32});
      cancel->SetText(L"取消");
      cancel->SetPos(RECT{w - 70, 7, w - 10, 32});
    } else if (m_nButtonMode <= 6) {
      ok->SetVisible(false);
      cancel->SetVisible(false);
    }
  }
}

void SetMessageBoxResponder(MessageBoxResponder responder) {
  std::lock_guard<std::mutex> lock(g_responderLock);
  g_responder = std::move(responder);
}

int RunMessageBox(CMessageBoxBase* box, HWND owner, const std::wstring& message,
                  const std::wstring& title, int flags, const std::wstring& buttonText) {
  MessageBoxResponder responder;
  {
    std::lock_guard<std::mutex> lock(g_responderLock);
    // Copied under the lock and called outside it, so a slow responder does not hold others up.
    responder = g_responder;
  }
  std::unique_ptr<CMessageBoxBase> owned(box);
  // When a responder answers, the box is never shown, and the unique_ptr deletes it.
  if (responder) return responder(owner, message, title, flags, buttonText);
  owned->SetMessageText(message);
  owned->SetTipTitle(title);
  owned->SetFlags(flags);
  owned->SetButtonText(buttonText);
  // The box never refuses its creation messages, so a failed Create made no window that could
  // have freed it.
  if (owned->Create(owner, L"警告", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0) == nullptr) return 0;
  // From here the box deletes itself when its window goes.
  box = owned.release();
  box->CenterWindow();
  box->ShowWindow(true, true);
  return static_cast<int>(box->ShowModal());
}

// Corners win over edges: with 4-pixel borders on a 300 by 200 client, the point (2, 2) is the
// top-left corner.
LRESULT SizeBoxHitTest(POINT pt, const RECT& client, const RECT& box) {
  if (pt.y < client.top + box.top) {
    if (pt.x < client.left + box.left) return HTTOPLEFT;
    if (pt.x > client.right - box.right) return HTTOPRIGHT;
    return HTTOP;
  }
  if (pt.y > client.bottom - box.bottom) {
    if (pt.x < client.left + box.left) return HTBOTTOMLEFT;
    if (pt.x > client.right - box.right) return HTBOTTOMRIGHT;
    return HTBOTTOM;
  }
  if (pt.x < client.left + box.left) return HTLEFT;
  if (pt.x > client.right - box.right) return HTRIGHT;
  return HTNOWHERE;
}

LRESULT PopupHitTest(POINT pt, const RECT& client, const RECT& box, const RECT& caption,
                     bool maximized, const wchar_t* controlClass) {
  // A maximized window gets no resizing edges, so its border pixels fall through to the caption
  // test.
  if (!maximized) {
    const LRESULT edge = SizeBoxHitTest(pt, client, box);
    if (edge != HTNOWHERE) return edge;
  }
  // The caption's left and right are insets from the client's sides, while its top and bottom are
  // used as given.
  const RECT rcCaption{client.left + caption.left, caption.top, client.right - caption.right,
                       caption.bottom};
  if (pt.x >= rcCaption.left && pt.x < rcCaption.right && pt.y >= rcCaption.top &&
      pt.y < rcCaption.bottom) {
    // Buttons, options and text stay clickable; anything else drags the window.
    if (controlClass != nullptr && !ClassIs(controlClass, L"ButtonUI") &&
        !ClassIs(controlClass, L"OptionUI") && !ClassIs(controlClass, L"TextUI"))
      return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT HandlePopupMessage(HWND hwnd, DuiLib::CPaintManagerUI& manager, UINT msg, WPARAM wParam,
                           LPARAM lParam) {
  switch (msg) {
    // Answering these with 0 removes the standard frame and its painting, so the whole window is
    // client area.
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCLBUTTONDBLCLK:
      return 0;
    case WM_NCACTIVATE:
      if (IsIconic(hwnd)) break;
      // Outside the minimized state, the answer is given here without passing to the default
      // handler.
      return wParam == 0 ? TRUE : FALSE;
    case WM_NCHITTEST: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd, &pt);
      RECT client{0, 0, 0, 0};
      GetClientRect(hwnd, &client);
      // The layout is updated first, so FindControl hits controls at their current positions.
      manager.UpdateLayout();
      DuiLib::CControlUI* control = manager.FindControl(pt);
      return PopupHitTest(pt, client, manager.GetSizeBox(), manager.GetCaptionRect(),
                          IsZoomed(hwnd) != FALSE,
                          control != nullptr ? control->GetClass() : nullptr);
    }
    default:
      break;
  }
  LRESULT lRes = 0;
  // Anything the paint manager does not handle goes to the default window procedure.
  if (manager.MessageHandler(msg, wParam, lParam, lRes)) return lRes;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
