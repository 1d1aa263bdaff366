// Cameras that come or go, and files dropped on the window.
#include <string>
#include <vector>

#include "MainFrameWnd.h"
#include "VideoSource.h"
#include "win32/DeviceNotify.h"
#include "win32/DragDrop.h"

namespace {

// The capture device category.
constexpr GUID kCaptureCategory = {
    0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
// Written into dbcc_size of the filter that RegisterCaptureDeviceNotify registers.
constexpr DWORD kDeviceInterfaceFilterSize = 32;

// Compared exactly, letter case included.
constexpr const wchar_t* kSongExtensions[] = {L".mp3", L".wma", L".m4a", L".wav",
                                              L".ogg", L".mp4", L".aac", L".ac3"};

// Takes the last four characters and compares them with each listed extension, all four characters
// long, so "a.ogg" matches on ".ogg", while a path shorter than four characters never matches.
bool IsSongFile(const std::wstring& path) {
  if (path.size() < 4) return false;
  const std::wstring tail = path.substr(path.size() - 4);
  for (const wchar_t* extension : kSongExtensions)
    if (tail == extension) return true;
  return false;
}

}  // namespace

std::vector<std::wstring> CollectDroppedSongs(HDROP drop) {
  std::vector<std::wstring> songs;
  // Passing 0xFFFFFFFF as the index makes DragQueryFileW return the number of dropped files.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // Each name whole: a path cut short would add a wrong song.
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    // The filling call returns the characters copied without the terminator, so a 10-character
    // name uses an 11-slot buffer and is resized back to 10.
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    if (IsSongFile(path)) songs.push_back(path);
  }
  return songs;
}

void CMainFrameWnd::RegisterCaptureDeviceNotify() {
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = kDeviceInterfaceFilterSize;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kCaptureCategory;
  RegisterDeviceNotificationW(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void CMainFrameWnd::OnDeviceChange(WPARAM wParam, LPARAM lParam) {
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
  // A null lParam and broadcasts of other device types are ignored.
  if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
  if (wParam == DBT_DEVICEARRIVAL) {
    UpdateDevInfo();
    RefillCameraCombos();
    return;
  }
  if (wParam != DBT_DEVICEREMOVECOMPLETE) return;
  // The name is kept before UpdateDevInfo reads the list again, because positions shift: with A,
  // B, C and C chosen at 2, removing A finds C at 1.
  const std::wstring chosen = m_strCameraName;
  UpdateDevInfo();
  bool present = false;
  for (std::size_t i = 0; i < m_vecCameras.size(); ++i) {
    if (m_vecCameras[i].friendlyName == chosen) {
      m_nCameraIndex = static_cast<int>(i);
      present = true;
      break;
    }
  }
  // Refilling the combos is enough while no camera is open or the chosen one remains; an emptied
  // list turns the camera off instead.
  if (!m_bCameraOpen || present) {
    RefillCameraCombos();
  } else if (m_vecCameras.empty()) {
    ToggleCamera();
  } else {
    // Reading the list again made its first camera the chosen one.
    m_bCameraOpen = OpenCamera();
    // When reopening fails, the camera source falls back to the default video.
    if (!m_bCameraOpen && m_pVideoSource != nullptr)
      m_pVideoSource->SetSourceTrans(kVideoCamera, kVideoDefault);
    RefreshVideoPanelState();
  }
}

void CMainFrameWnd::OnDropFiles(WPARAM drop) {
  HDROP handle = reinterpret_cast<HDROP>(drop);
  const std::vector<std::wstring> songs = CollectDroppedSongs(handle);
  // The names are already copied into strings, so the drop handle is released before the song list
  // takes them.
  DragFinish(handle);
  if (!songs.empty()) m_mgrSongList.AddDroppedFiles(songs);
}
