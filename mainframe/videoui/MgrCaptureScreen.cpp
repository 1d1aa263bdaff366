/*
 * Saves a screenshot of the primary screen as a BMP file in the app data folder. Capture first
 * deletes earlier screenshots matched by IsScreenshotName and names the new file with the tick
 * count. It then copies the screen into a compatible bitmap and hands that to SaveToBmpFile, which
 * builds the whole file in memory and writes it in one replace. m_strPath keeps the last name, and
 * DeleteFile removes that file.
 */
#include "MgrCaptureScreen.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ShellFunctions.h"
#include "tools/Tools.h"
#include "win32/FileReplace.h"
#include "win32/Memory.h"
#include "win32/Path.h"
#include "win32/Strings.h"
#include "win32/Time.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kPrefix[] = L"_CaptureScreen_";

// Rounds the display depth up to 1, 4 or 8 bits, and anything deeper to 24; 16 and 32 both give
// 24.
int FileBitsPerPixel(int displayBits) {
  if (displayBits <= 1) return 1;
  if (displayBits <= 4) return 4;
  if (displayBits <= 8) return 8;
  return 24;
}

// A screenshot's name: the prefix and a tick count in decimal.
bool IsScreenshotName(const std::string& name) {
  const std::string prefix = win32::ToUtf8(kPrefix);
  return name.size() > prefix.size() && name.starts_with(prefix) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

void DeleteLeftoverScreenshots(const std::wstring& folder) {
  std::error_code error;
  // With the error_code form, a folder that cannot be opened just ends the loop.
  for (const fs::directory_entry& entry : fs::directory_iterator(win32::ToPath(folder), error)) {
    std::error_code ignored;
    // symlink_status keeps links from being followed; only regular files are removed, and removal
    // errors are ignored.
    if (fs::is_regular_file(entry.symlink_status(ignored)) &&
        IsScreenshotName(entry.path().filename().string()))
      fs::remove(entry.path(), ignored);
  }
}

}  // namespace

bool CMgrCaptureScreen::Capture() {
  const std::wstring folder = GetAppDataFolder();
  DeleteLeftoverScreenshots(folder);
  m_strPath = folder + L"/" + kPrefix + std::to_wstring(GetTickCount());
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // CAPTUREBLT includes layered windows in the copy.
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY | CAPTUREBLT);
  // The bitmap is deselected from the memory DC before SaveToBmpFile, since GetDIBits needs a
  // bitmap not selected into a DC.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteDC(screen);
  const bool saved = SaveToBmpFile(bitmap, m_strPath);
  DeleteObject(bitmap);
  return saved;
}

bool CMgrCaptureScreen::SaveToBmpFile(HBITMAP bitmap, const std::wstring& path, int displayBits) {
  HDC screen = GetDC(nullptr);
  // A depth of 0 or less means the screen's current depth.
  if (displayBits <= 0)
    displayBits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  const int bits = FileBitsPerPixel(displayBits);
  BITMAP info{};
  GetObjectW(bitmap, sizeof(info), &info);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = info.bmWidth;
  header.biHeight = info.bmHeight;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bits);
  header.biCompression = BI_RGB;
  // Indexed depths carry 2^bits RGBQUAD entries: 8 bits gives 256 * 4 = 1024 bytes.
  const DWORD tableBytes = bits <= 8 ? (1u << bits) * sizeof(RGBQUAD) : 0;
  // Same 4-byte row padding as the DIB: width 1366 at 24 bits gives 4100 bytes per row. A negative
  // height counts as no rows.
  const DWORD imageBytes =
      static_cast<DWORD>((bits * info.bmWidth + 31) / 32 * 4 * std::max<LONG>(info.bmHeight, 0));
  const DWORD blockBytes = sizeof(BITMAPINFOHEADER) + tableBytes + imageBytes;
  Log(LOG_INFO, "CMgrCaptureScreen::SaveToBmpFile GlobalAlloc uFlags = %u, dwBytes = %u",
      static_cast<unsigned>(GHND), static_cast<unsigned>(blockBytes));

  // The whole file is built in memory: file header, info header, colour table, rows.
  BITMAPFILEHEADER fileHeader{};
  fileHeader.bfType = 0x4D42;  // "BM"
  fileHeader.bfSize = static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + blockBytes);
  // The pixel rows start after the file header, info header and colour table.
  fileHeader.bfOffBits = static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(header) + tableBytes);
  std::string file(fileHeader.bfSize, '\0');
  std::memcpy(file.data(), &fileHeader, sizeof(fileHeader));
  // The rows are read with a header of their own: GetDIBits may fill in its fields.
  std::vector<BYTE> block(sizeof(BITMAPINFO) + tableBytes);
  std::memcpy(block.data(), &header, sizeof(header));
  // GetDIBits writes the rows straight into the file buffer at bfOffBits.
  GetDIBits(screen, bitmap, 0, static_cast<UINT>(std::max<LONG>(info.bmHeight, 0)),
            file.data() + fileHeader.bfOffBits, reinterpret_cast<BITMAPINFO*>(block.data()),
            DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  std::memcpy(file.data() + sizeof(fileHeader), &header, sizeof(header));
  // The colours of an indexed picture are the ones its rows were read with.
  std::memcpy(file.data() + sizeof(fileHeader) + sizeof(header),
              block.data() + sizeof(BITMAPINFOHEADER), tableBytes);
  // A new file is readable by its owner only: the screenshot may show anything.
  return win32::ReplaceFileAtomically(win32::ToUtf8(path), file);
}

// Removes the last screenshot, ignoring failure; m_strPath keeps its value.
void CMgrCaptureScreen::DeleteFile() {
  if (m_strPath.empty()) return;
  std::error_code error;
  fs::remove(win32::ToPath(m_strPath), error);
}
