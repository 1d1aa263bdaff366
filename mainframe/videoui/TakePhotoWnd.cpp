/*
 * Shows a photo frame in a preview child window and opens the photo's folder with it selected.
 * SetFrame configures the painter for the preview and keeps a copy of the frame; WM_PAINT hands
 * that copy to the painter. Release frees both. It runs on the close buttons, on WM_DESTROY and in
 * the destructor, which OnFinalMessage reaches by deleting the window object.
 */
#include "TakePhotoWnd.h"

#include "BoboIni.h"
#include "DuiHelpers.h"
#include "PopupWindow.h"
#include "ShellFunctions.h"
#include "com/Com.h"
#include "com/ShellFolder.h"

using namespace DuiLib;

namespace {

// The preview is 345 - 25 = 320 by 280 - 40 = 240 pixels, half of the 640 x 480 frame, drawn with
// stretching on.
constexpr RECT kPreviewRect{25, 40, 345, 280};

// An item list that frees itself.
struct ItemList {
  LPITEMIDLIST pidl = nullptr;
  ~ItemList() { ILFree(pidl); }
};

bool ParsePath(IShellFolder* desktop, const std::wstring& path, ItemList& out) {
  // ParseDisplayName takes a writable string, so the path is copied first.
  std::wstring name = path;
  return SUCCEEDED(
      desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &out.pidl, nullptr));
}

}  // namespace

std::wstring GetPhotoFolder() { return GetAppSetting(L"PICDIR", GetDocumentsFolder() + L"/Pic"); }

bool OpenFolderAndSelectFile(const std::wstring& folder, const std::wstring& file) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || desktop == nullptr) return false;
  ItemList folderItem, fileItem;
  // The folder and the file are each parsed to an item list; the desktop folder is released
  // whether or not parsing succeeded, and both item lists are freed on every return.
  const bool parsed = ParsePath(desktop, folder, folderItem) && ParsePath(desktop, file, fileItem);
  desktop->Release();
  if (!parsed) return false;
  CoInitialize(nullptr);
  PCUITEMID_CHILD items[] = {fileItem.pidl};
  // One child item, the file, is selected in the opened folder.
  return SUCCEEDED(SHOpenFolderAndSelectItems(folderItem.pidl, 1, items, 0));
}

CTakePhotoWnd::CTakePhotoWnd(const wchar_t* photoPath)
    : CWndPopupBase(&m_pm),
      m_pPainter(std::make_unique<CFramePainter>()),
      m_strPhotoPath(photoPath != nullptr ? photoPath : L"") {}

// Any way the window goes, the painter, its DC and the frame go with it.
CTakePhotoWnd::~CTakePhotoWnd() { Release(); }

void CTakePhotoWnd::Release() {
  m_pPainter.reset();
  m_frame.clear();
  m_frame.shrink_to_fit();
}

HWND CTakePhotoWnd::SetFrame(const unsigned char* frame) {
  // The painter is configured again on each call for the preview window existing at that moment;
  // the copy taken below is 640 * 480 * 3 = 921,600 bytes read from frame.
  m_frame.clear();
  if (m_pPainter) {
    m_pPainter->SetTarget(m_preview.GetSafeHwnd());
    m_pPainter->SetFormat(kFrameWidth, kFrameHeight, 24, 0xFF0000, 0x00FF00, 0x0000FF);
    m_pPainter->SetStretch(true);
    m_pPainter->Start();
  }
  if (frame != nullptr) m_frame.assign(frame, frame + kFrameBytes);
  // The invalidation brings a WM_PAINT, which draws the copy; a null frame leaves the copy empty
  // and nothing is drawn.
  if (m_hWnd != nullptr) InvalidateRect(m_hWnd, nullptr, FALSE);
  return m_preview.GetSafeHwnd();
}

void CTakePhotoWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != L"click" || msg.pSender == nullptr) return;
  const CDuiString name = msg.pSender->GetName();
  if (name == L"closebtn" || name == L"btnClose") {
    // Release comes before Close so the painter is gone before the window is.
    Release();
    Close();
  } else if (name == L"minbtn") {
    ::ShowWindow(m_hWnd, SW_MINIMIZE);
  } else if (name == L"btnOpenPicPath") {
    OpenFolderAndSelectFile(GetPhotoFolder(), m_strPhotoPath);
  }
}

LRESULT CTakePhotoWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      BuildWindowLayout(m_pm, m_hWnd, L"Take_Photo.xml", this);
      m_preview.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"", WS_CHILD | WS_VISIBLE,
                         kPreviewRect.left, kPreviewRect.top,
                         kPreviewRect.right - kPreviewRect.left,
                         kPreviewRect.bottom - kPreviewRect.top, m_hWnd,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kPreviewId)));
      InitSkin(L"closebtn");
      // WM_CREATE returns here and is not passed on to HandlePopupMessage.
      return 0;
    }
    case WM_PAINT:
      // The frame is drawn before the popup handling gets WM_PAINT.
      if (!m_frame.empty() && m_pPainter) m_pPainter->Draw(m_frame.data());
      break;
    case WM_DESTROY:
      Release();
      break;
    default:
      break;
  }
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

// The window owns its object: the destructor runs last and calls Release again, which then has
// nothing left to free.
void CTakePhotoWnd::OnFinalMessage(HWND) { delete this; }
