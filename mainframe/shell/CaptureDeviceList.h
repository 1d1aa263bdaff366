#pragma once
// The process-wide list of sound-capture devices in the order DirectSound reports them (the
// primary capture driver first). Settings store indexes into it. Any thread may read it; each
// operation holds the list's lock, so a reader never sees a refresh half done.
#include <mutex>
#include <string>
#include <vector>

class CaptureDeviceList {
 public:
  static CaptureDeviceList& Instance();

  // Empties the list and enumerates the capture devices again.
  void Refresh();
  // With two or more names: the name at index when 0 < index < count, else the first device
  // after the primary driver; with one name that name; with none "".
  std::wstring GetName(const int& index);
  void CopyTo(std::vector<std::wstring>& names);

 private:
  std::mutex lock_;
  std::vector<std::wstring> names_;
};

// Fills the list; the main window does it once when it is created.
void RefreshCaptureDeviceList();
