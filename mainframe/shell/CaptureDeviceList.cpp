/*
 * Keeps the capture-device names in the order DirectSound enumeration reports them, behind one
 * mutex. Refresh rebuilds the list through a callback that appends each description, and GetName
 * and CopyTo read it under the same lock.
 */
#include "CaptureDeviceList.h"

#include "dsound/DirectSound.h"

namespace {

BOOL AppendDevice(LPGUID, LPCWSTR description, LPCWSTR, LPVOID context) {
  static_cast<std::vector<std::wstring>*>(context)->push_back(description ? description : L"");
  return TRUE;
}

}  // namespace

CaptureDeviceList& CaptureDeviceList::Instance() {
  static CaptureDeviceList list;
  return list;
}

void CaptureDeviceList::Refresh() {
  std::lock_guard<std::mutex> hold(lock_);
  names_.clear();
  DirectSoundCaptureEnumerateW(AppendDevice, &names_);
}

std::wstring CaptureDeviceList::GetName(const int& index) {
  std::lock_guard<std::mutex> hold(lock_);
  const int count = static_cast<int>(names_.size());
  // With names {primary, A, B}, index 2 gives B, while index 0 or 5 gives A, the name at position
  // 1.
  if (count >= 2) return names_[index > 0 && index < count ? index : 1];
  if (count == 1) return names_[0];
  return L"";
}

void CaptureDeviceList::CopyTo(std::vector<std::wstring>& names) {
  std::lock_guard<std::mutex> hold(lock_);
  names.clear();
  names.insert(names.end(), names_.begin(), names_.end());
}

void RefreshCaptureDeviceList() { CaptureDeviceList::Instance().Refresh(); }
