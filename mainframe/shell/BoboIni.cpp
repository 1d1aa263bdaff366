/*
 * Reads and writes the program's settings as strings in one section of CorvaneBobo.ini in the
 * app-data folder. Integer, range-limited and host-URL readers are built on the string reader.
 * When a folder key is read, its default folder is created first if it is missing.
 */
#include "BoboIni.h"

#include "CaptureDeviceList.h"
#include "SettingBounds.h"
#include "ShellFunctions.h"
#include "utility/Files.h"
#include "win32/CrtNumbers.h"
#include "win32/Ini.h"

namespace {

constexpr wchar_t kSection[] = L"CorvaneBobo";
constexpr DWORD kBufferSize = 260;
constexpr const wchar_t* kFolderKeys[] = {L"VIDEODIR",    L"PICDIR",    L"AUDIODIR",
                                          L"DOWNLOADDIR", L"BUFFERDIR", L"LYRICSDIR"};

std::wstring BoboIniPath() { return GetAppDataFolder() + L"/CorvaneBobo.ini"; }

bool IsFolderKey(const std::wstring& key) {
  for (const wchar_t* folderKey : kFolderKeys)
    if (key == folderKey) return true;
  return false;
}

}  // namespace

std::wstring GetAppSetting(const std::wstring& key, const std::wstring& defaultValue) {
  // The folder is created only for folder keys with a non-empty default that does not exist yet,
  // even when the file holds a different value.
  if (IsFolderKey(key) && !defaultValue.empty() && !NSFileHelper::IsDirExist(defaultValue))
    NSFileHelper::CreateAllDirectory(defaultValue);
  // GetPrivateProfileStringW truncates longer values to fit the 260-character buffer.
  wchar_t buffer[kBufferSize] = {};
  GetPrivateProfileStringW(kSection, key.c_str(), defaultValue.c_str(), buffer, kBufferSize,
                           BoboIniPath().c_str());
  return buffer;
}

void SetAppSetting(const std::wstring& key, const std::wstring& value) {
  WritePrivateProfileStringW(kSection, key.c_str(), value.c_str(), BoboIniPath().c_str());
}

std::wstring SettingHostUrl(const wchar_t* key, const wchar_t* defaultHost, const wchar_t* path) {
  std::wstring host = GetAppSetting(key, defaultHost);
  while (!host.empty() && host.back() == L'/') host.pop_back();
  return host + path;
}

int GetAppSettingInt(const std::wstring& key, const std::wstring& defaultValue) {
  // _wtoi turns text that is not a number into 0, so such a stored value reads as 0 and not as the
  // default.
  return _wtoi(GetAppSetting(key, defaultValue).c_str());
}

int GetAppSettingIntWithin(const std::wstring& key, int defaultValue, int low, int high) {
  return SettingWithin(GetAppSettingInt(key, std::to_wstring(defaultValue)), low, high,
                       defaultValue);
}

void SetAppSettingInt(const std::wstring& key, const int& value) {
  SetAppSetting(key, std::to_wstring(value));
}

std::wstring GetCaptureDeviceSetting(const std::wstring& key) {
  // The setting stores a device index, default 0, and the device list turns it into a name.
  const int index = GetAppSettingInt(key, L"0");
  return CaptureDeviceList::Instance().GetName(index);
}
