/*
 * Keeps the window's camera list, chosen camera and chosen capture format in step with the video
 * source and the two selection combos. UpdateDevInfo asks the video source for devices, and
 * ApplyCameraList makes names unique, finds the remembered camera again by name and settles a
 * format that device lists; FillCameraCombos then shows that state. OpenChosenCamera and
 * ToggleCamera start or stop capture; each open or close refills the combos while
 * m_bRefillingCameraCombos is set and reports the camera and desktop state to the video panel.
 */
#include <algorithm>
#include <utility>

#include "EffectInfoIni.h"
#include "MainFrameWnd.h"
#include "MessageBox.h"
#include "VideoSource.h"
#include "duilib/UIList.h"
#include "tools/Tools.h"
#include "win32/Format.h"

namespace {

// Longest friendly name kept once an index suffix is added; longer names are cut to 63 characters.
constexpr std::size_t kMaxDeviceName = 63;

// Formats are compared with Param's own equality operator.
bool HasFormat(const DevInfo& device, const DevInfo::Param& format) {
  return std::find(device.params.begin(), device.params.end(), format) != device.params.end();
}

// A device that lists no format leaves the chosen one as it is.
void KeepOrTakeFirstFormat(const DevInfo& device, DevInfo::Param& format) {
  if (!device.params.empty() && !HasFormat(device, format)) format = device.params.front();
}

// Pairwise check of friendly names; one repeated pair is enough to return true.
bool HasDuplicateNames(const std::vector<DevInfo>& devices) {
  for (std::size_t i = 0; i < devices.size(); ++i)
    for (std::size_t j = i + 1; j < devices.size(); ++j)
      if (devices[i].friendlyName == devices[j].friendlyName) return true;
  return false;
}

// Null both when no control has the name and when the control does not expose the Combo interface.
DuiLib::CComboUI* FindCombo(DuiLib::CPaintManagerUI& pm, const wchar_t* name) {
  DuiLib::CControlUI* control = pm.FindControl(name);
  return control != nullptr ? static_cast<DuiLib::CComboUI*>(control->GetInterface(L"Combo"))
                            : nullptr;
}

void AddLabel(DuiLib::CComboUI& combo, const std::wstring& text) {
  auto* item = new DuiLib::CListLabelElementUI();
  item->SetText(text.c_str());
  combo.Add(item);
}

}  // namespace

// With no video source the stored list is left as it was.
void CMainFrameWnd::UpdateDevInfo() {
  if (m_pVideoSource == nullptr) {
    Log(LOG_WARNING, "UpdateDevInfo: m_pVideoSource is null");
    return;
  }
  std::vector<DevInfo> devices;
  m_pVideoSource->GetAllDevInfo(devices);
  ApplyCameraList(std::move(devices));
}

// With no devices the index drops to 0 and the remembered name is cleared, so the next list takes
// its first device.
void CMainFrameWnd::ApplyCameraList(std::vector<DevInfo> devices) {
  m_vecCameras = std::move(devices);
  if (m_vecCameras.empty()) {
    m_nCameraIndex = 0;
    m_strCameraName.clear();
    return;
  }
  // If any two names repeat, every device gets its index appended, so the combo rows and the name
  // lookup below can tell them apart. Example: two devices named Cam become Cam_0 and Cam_1.
  if (HasDuplicateNames(m_vecCameras)) {
    for (std::size_t i = 0; i < m_vecCameras.size(); ++i) {
      std::wstring unique =
          win32::FormatWide(L"%s_%d", m_vecCameras[i].friendlyName.c_str(), static_cast<int>(i));
      if (unique.size() > kMaxDeviceName) unique.resize(kMaxDeviceName);
      m_vecCameras[i].friendlyName = unique;
    }
  }
  // The remembered camera is found again by name; if it is gone, the first device is taken and its
  // name remembered.
  const auto found = std::find_if(m_vecCameras.begin(), m_vecCameras.end(), [&](const DevInfo& d) {
    return d.friendlyName == m_strCameraName;
  });
  if (found != m_vecCameras.end()) {
    m_nCameraIndex = static_cast<int>(found - m_vecCameras.begin());
  } else {
    m_nCameraIndex = 0;
    m_strCameraName = m_vecCameras.front().friendlyName;
  }
  // The stored format is kept when the chosen device lists it, otherwise replaced by that device's
  // first format.
  KeepOrTakeFirstFormat(m_vecCameras[m_nCameraIndex], m_cameraFormat);
}

void CMainFrameWnd::FillCameraCombos() {
  DuiLib::CComboUI* cameras = FindCombo(m_pm, L"cmbCameraSel");
  DuiLib::CComboUI* formats = FindCombo(m_pm, L"cmbDataTypeAndResolution");
  if (cameras == nullptr || formats == nullptr) {
    Log(LOG_ERROR, "FindControl cmbCameraSel or cmbDataTypeAndResolution failed");
    return;
  }
  cameras->RemoveAll();
  formats->RemoveAll();
  if (m_vecCameras.empty()) return;

  for (const DevInfo& device : m_vecCameras) AddLabel(*cameras, device.friendlyName);
  cameras->SelectItem(m_nCameraIndex, false);

  // Clamped so an out-of-range index still reads a valid device; the camera combo above was given
  // the unclamped index.
  const int index = std::clamp(m_nCameraIndex, 0, static_cast<int>(m_vecCameras.size()) - 1);
  const std::vector<DevInfo::Param>& params = m_vecCameras[index].params;
  int chosen = -1;
  int vga = -1;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const DevInfo::Param& p = params[i];
    AddLabel(*formats, p.ToText());
    if (chosen < 0 && p == m_cameraFormat) chosen = static_cast<int>(i);
    if (vga < 0 && p.width == 640 && p.height == 480) vga = static_cast<int>(i);
  }
  // Priority: the stored format, else the first 640x480 row, else row 0. Example: rows 320x240,
  // 640x480, 1280x720 with a stored 1280x720 select row 2; with an unlisted stored format, row 1.
  formats->SelectItem(chosen >= 0 ? chosen : (vga >= 0 ? vga : 0), false);
}

// Closing clears the open flag here; opening leaves it to OpenChosenCamera, which sets it from the
// result.
void CMainFrameWnd::ToggleCamera() {
  if (!m_bCameraOpen) {
    OpenChosenCamera();
    return;
  }
  CloseCamera();
  m_bCameraOpen = false;
  RefreshVideoPanelState();
}

void CMainFrameWnd::OpenChosenCamera() {
  m_mgrMyVideo.SelectLeftTab(0);
  m_bCameraOpen = OpenCamera();
  // The idle picture stands in for a camera that did not open.
  if (!m_bCameraOpen && m_pVideoSource != nullptr)
    m_pVideoSource->SetSourceTrans(kVideoCamera, kVideoDefault);
  RefreshVideoPanelState();
}

// The panel is told whether the desktop is the only active source, in either of the two slots.
void CMainFrameWnd::RefreshVideoPanelState() {
  videotype first = kVideoNone, second = kVideoNone;
  if (m_pVideoSource != nullptr) m_pVideoSource->GetSourceType(first, second);
  const bool desktopOnly = (first == kVideoDesk && second == kVideoNone) ||
                           (second == kVideoDesk && first == kVideoNone);
  m_mgrMyVideo.SetCameraState(m_bCameraOpen, desktopOnly);
}

// Frees any source the camera replaces, then starts capture on the chosen device in the stored
// format, falling back to index 0 when the index is out of range. On success the name and format
// are written to the effect settings; on failure the user is told the camera is open elsewhere.
// The combos are refilled either way.
bool CMainFrameWnd::OpenCamera() {
  ReleaseReplacedSource(kVideoCamera);
  if (m_pVideoSource == nullptr || m_vecCameras.empty()) return false;
  if (m_nCameraIndex < 0 || m_nCameraIndex >= static_cast<int>(m_vecCameras.size()))
    m_nCameraIndex = 0;
  const DevInfo& camera = m_vecCameras[m_nCameraIndex];
  KeepOrTakeFirstFormat(camera, m_cameraFormat);
  bool started = false;
  // A camera that lists no format cannot be started in any.
  if (camera.params.empty()) {
    Log(LOG_WARNING, L"camera lists no format: %s", camera.friendlyName.c_str());
  } else {
    m_pVideoSource->SetSourceType(kVideoCamera);
    started =
        m_pVideoSource->StartCap(camera.devicePath.c_str(), m_cameraFormat.subtypeName.c_str(),
                                 m_nCameraIndex, m_cameraFormat.width, m_cameraFormat.height);
  }
  if (started) {
    m_strCameraName = camera.friendlyName;
    WriteEffectInfoString(L"Camera_Info", L"Camera_Name", camera.friendlyName.c_str());
    WriteEffectInfoString(L"Camera_Info", L"Camera_DataTypeAndResolution",
                          m_cameraFormat.ToText().c_str());
  } else {
    ShowMessageBox(m_hWnd, L"您在别处打开了摄像头，\n请在别处关闭后再重试！", L"警告", MB_ICONERROR,
                   L"确定");
  }
  RefillCameraCombos();
  return started;
}

void CMainFrameWnd::CloseCamera() {
  if (m_pVideoSource != nullptr) {
    m_pVideoSource->StopCam();
    m_pVideoSource->SetSourceTrans(kVideoCamera, kVideoDefault);
  }
  RefillCameraCombos();
}

void CMainFrameWnd::RefillCameraCombos() {
  m_bRefillingCameraCombos = true;
  FillCameraCombos();
  m_bRefillingCameraCombos = false;
}
