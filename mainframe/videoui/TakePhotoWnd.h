#pragma once
// The popup that shows the photo just taken at half size and opens its folder with the photo
// selected.
#include <memory>
#include <string>
#include <vector>

#include "FramePainter.h"
#include "WndPopupBase.h"
#include "duilib/UIlib.h"
#include "mfc/Wnd.h"

// The "PICDIR" setting, by default the media folder's "Pic".
std::wstring GetPhotoFolder();
// Opens folder in the file manager with file selected; false on any failure.
bool OpenFolderAndSelectFile(const std::wstring& folder, const std::wstring& file);

class CTakePhotoWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public CWndPopupBase {
 public:
  static constexpr int kFrameWidth = 640;
  static constexpr int kFrameHeight = 480;
  static constexpr size_t kFrameBytes = kFrameWidth * kFrameHeight * 3;
  static constexpr UINT kPreviewId = 2341;

  explicit CTakePhotoWnd(const wchar_t* photoPath);
  ~CTakePhotoWnd() override;

  // Keeps a copy of a 640 x 480 RGB24 frame (top row first) for the preview; returns the
  // preview window.
  HWND SetFrame(const unsigned char* frame);
  // Frees the painter and the frame copy.
  void Release();
  void Notify(DuiLib::TNotifyUI& msg) override;

  bool HasFrame() const { return !m_frame.empty(); }
  HWND GetPreviewWindow() const { return m_preview.GetSafeHwnd(); }
  const std::wstring& GetPhotoPath() const { return m_strPhotoPath; }
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"TakePhoto"; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  DuiLib::CPaintManagerUI m_pm;
  CWnd m_preview;
  std::vector<unsigned char> m_frame;
  std::unique_ptr<CFramePainter> m_pPainter;
  std::wstring m_strPhotoPath;
};
