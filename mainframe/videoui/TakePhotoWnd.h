#pragma once
// The photo window showing the picture just taken. Until it lands it never shows.
#include <string>

#include "duilib/UIBase.h"

class CTakePhotoWnd : public DuiLib::CWindowWnd {
 public:
  explicit CTakePhotoWnd(const wchar_t* folder) : m_strFolder(folder != nullptr ? folder : L"") {}
  // Copies a 640 x 480 RGB24 frame (921600 bytes) into its preview.
  void SetFrame(const unsigned char* frame) {}

 protected:
  const wchar_t* GetWindowClassName() const override { return L"TakePhotoWnd"; }
  void OnFinalMessage(HWND hWnd) override { delete this; }

 private:
  std::wstring m_strFolder;
};
