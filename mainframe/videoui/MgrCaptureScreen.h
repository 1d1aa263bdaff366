#pragma once
// The region selector's screenshot: the whole primary screen written as a BMP file in the
// per-user data folder, shown by the selector and deleted when it closes. The file is readable
// by its owner only; screenshots a crashed run left behind go at the next capture.
#include <string>

#include "win32/Gdi.h"

class CMgrCaptureScreen {
 public:
  // Takes a new screenshot under a new name; false when the file could not be written.
  bool Capture();
  // Writes the bitmap at the display's depth (24 bits above 8; 0: the screen's), indexed
  // depths with their colour table; false only when the file cannot be created.
  static bool SaveToBmpFile(HBITMAP bitmap, const std::wstring& path, int displayBits = 0);
  void DeleteFile();
  const std::wstring& GetPath() const { return m_strPath; }

 private:
  std::wstring m_strPath;
};
