#pragma once
// The exported facade over the compositor's two display windows: it finds the window that
// shows the kind of source an operation is about. The windows belong to the compositor.
#include <string>

#include "VideoType.h"

class DisplaySource;

class DisplaySourceOperation {
 public:
  DisplaySourceOperation() = default;
  // Copies share the windows.
  DisplaySourceOperation(const DisplaySourceOperation&) = default;
  DisplaySourceOperation& operator=(const DisplaySourceOperation&) = default;
  virtual ~DisplaySourceOperation() = default;

  const std::wstring& GetDevName() const { return m_devName; }

  // Desktop: `type` must be the exact desktop type the window shows.
  void SetDeskCapRect(videotype type, int top, int left, int right, int bottom);
  void ToCapture(videotype type, bool on);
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
