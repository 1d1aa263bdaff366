#pragma once
// The exported facade over the compositor's two display windows: it finds the window that
// shows the kind of source an operation is about. The windows belong to the compositor.
#include <string>

#include "VideoType.h"
#include "win32/Types.h"

class DisplaySource;
class IMediaEventEx;

class DisplaySourceOperation {
 public:
  DisplaySourceOperation() = default;
  // Copies share the windows.
  DisplaySourceOperation(const DisplaySourceOperation&) = default;
  DisplaySourceOperation& operator=(const DisplaySourceOperation&) = default;
  virtual ~DisplaySourceOperation() = default;

  const std::wstring& GetDevName() const { return m_devName; }
  // The type shown before the latest change by the window that now shows `type`; kVideoNone
  // when no window shows it.
  videotype GetLastVideoType(videotype type);
  // The media-file graph's event interface; null while no media-file graph exists.
  IMediaEventEx* GetDSEvent() { return nullptr; }
  // The open camera's property pages; a capture format for it (false when it cannot take it).
  // Both need the camera capture, which has not landed: nothing opens and no format applies.
  void SetCamParam(HWND owner) {}
  bool SetDevDataTypeAndResolution(const std::wstring& subtype, int width, int height) {
    return false;
  }

 protected:
  // The first window showing exactly `type` (first window first), active or not.
  DisplaySource* GetDisplaySourceFromType(videotype type);

  DisplaySource* m_pFirst = nullptr;
  DisplaySource* m_pSecond = nullptr;
  std::wstring m_devName;
};
