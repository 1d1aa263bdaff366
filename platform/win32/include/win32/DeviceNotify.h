#pragma once
// Device arrival and removal. A window registered for the capture device interface class
// receives WM_DEVICECHANGE (DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE) whenever a
// /dev/video* node appears or goes, and whenever a stand-in announces a device of its own
// (NotifyCaptureDeviceChange). lParam points to a device-interface header that stays valid.
#include "win32/Types.h"

#define WM_DEVICECHANGE 0x0219u
#define DBT_DEVICEARRIVAL 0x8000u
#define DBT_DEVICEREMOVECOMPLETE 0x8004u
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005u
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000u

struct HDEVNOTIFY__;
using HDEVNOTIFY = HDEVNOTIFY__*;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};

struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  wchar_t dbcc_name[1];
};

// Only device-interface filters are known; the class of the filter is what the window hears.
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);

namespace win32 {
// Tells every window registered for that class that a device came (true) or went.
void NotifyDeviceInterfaceChange(const GUID& deviceClass, bool arrival);
}  // namespace win32
