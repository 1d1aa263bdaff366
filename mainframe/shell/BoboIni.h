#pragma once
// CorvaneBobo.ini in the per-user data folder, section "CorvaneBobo": folders, devices,
// download concurrency, microphone and speaker state and the skin. Every value is text; every
// call goes to the file and every reader passes its own default.
#include <string>

// Up to 259 characters. For the folder keys ("VIDEODIR", "PICDIR", "AUDIODIR",
// "DOWNLOADDIR", "BUFFERDIR", "LYRICSDIR") the folder named by the default is created first
// when it is missing, whatever the file holds.
std::wstring GetAppSetting(const std::wstring& key, const std::wstring& defaultValue);
void SetAppSetting(const std::wstring& key, const std::wstring& value);
// The value read as a decimal number: text that is not a number gives 0.
int GetAppSettingInt(const std::wstring& key, const std::wstring& defaultValue);
void SetAppSettingInt(const std::wstring& key, const int& value);

// The capture device whose index in the capture-device list the key stores (default 0).
std::wstring GetCaptureDeviceSetting(const std::wstring& key);

// The product site, a setting; only an http or https address built from it is ever opened.
inline constexpr const wchar_t* kSiteHostKey = L"SiteHost";
inline constexpr const wchar_t* kSiteHostDefault = L"http://www.cvtembra.example";
// The address of a page on a host that the setting key names (defaultHost when unset),
// without doubling the "/" between them.
std::wstring SettingHostUrl(const wchar_t* key, const wchar_t* defaultHost, const wchar_t* path);
