#pragma once
// The exported facade over the compositor's two display windows: it finds the window that
// shows the kind of source an operation is about. The windows belong to the compositor.
#include <cstdint>
#include <string>
#include <vector>

#include "DevInfo.h"
#include "VideoType.h"
#include "win32/Types.h"

class DisplaySource;
struct IMediaEventEx;

class DisplaySourceOperation {
 public:
  DisplaySourceOperation() = default;
  // Copies share the windows.
  DisplaySourceOperation(const DisplaySourceOperation&) = default;
  DisplaySourceOperation& operator=(const DisplaySourceOperation&) = default;
  virtual ~DisplaySourceOperation() = default;

  const std::wstring& GetDevName() const { return m_devName; }

  // Camera (the window showing the camera).
  bool StartCap(const wchar_t* devicePath, const wchar_t* subtypeName, int deviceIndex, int width,
                int height);
  bool SetDevDataTypeAndResolution(const wchar_t* subtypeName, int width, int height);
  bool SetDevFrameRate(int fps);
  bool SetDevName(const wchar_t* devicePath);
  void StopCam();
  void SetCamParam(HWND owner);
  // The device's formats, sorted ("RGB24" first, then "YUY2", then by name; 640 x 480 first
  // within a name, then by area); "MJPG" only when the device offers nothing else.
  static void GetDevParam(const std::wstring& devicePath, std::vector<DevInfo::Param>& out);
  // Sorts and filters a raw format list as GetDevParam does.
  static void ArrangeDevParams(std::vector<DevInfo::Param>& params);

  // Media (the window showing the media file).
  bool StartPlayMedia(wchar_t* path, HWND notifyWindow, std::wstring audioDevice);
  void StopPlayMedia();
  bool PauseMedia();
  bool GetVolume(long* v);
  bool SetVolume(long v);
  bool GetPositions(std::int64_t* pos);
  bool GetDuration(std::int64_t* d);
  bool SetPositions(std::int64_t* seconds);
  IMediaEventEx* GetDSEvent();

  // Desktop: `type` must be the exact desktop type the window shows.
  void SetDeskCapRect(videotype type, int top, int left, int right, int bottom);
  void ToCapture(videotype type, bool on);
  // What the desktop source of `type` grabs, and whether it grabs; false when none shows it.
  bool GetDeskCapture(videotype type, RECT& rect, bool& capturing);
  // Pictures: adding and deleting report success also when no window shows pictures.
  bool AddPic(wchar_t* path);
  bool DeletePic(wchar_t* path);
  void DeleteAllPic();
  bool SetPlayPicNum(int i);
  // The type shown before the latest change by the window that now shows `type`; kVideoNone
  // when no window shows it.
  videotype GetLastVideoType(videotype type);

 protected:
  // The first window showing exactly `type` (first window first), active or not.
  DisplaySource* GetDisplaySourceFromType(videotype type);

  DisplaySource* m_pFirst = nullptr;
  DisplaySource* m_pSecond = nullptr;
  std::wstring m_devName;
};
