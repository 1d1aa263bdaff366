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
// The same for a number the program sizes or selects something by: the default when the stored
// number lies outside low..high (both included).
int GetAppSettingIntWithin(const std::wstring& key, int defaultValue, int low, int high);
void SetAppSettingInt(const std::wstring& key, const int& value);
// The hosts of the program's web services, each a setting ("http[s]://host[:port]"): the
// product site (feedback, FAQ), the platform (home page, the PC client's page) and the
// customer-service chat. Only an http or https address built from them is ever opened.
inline constexpr const wchar_t* kSiteHostKey = L"SiteHost";
inline constexpr const wchar_t* kSiteHostDefault = L"http://www.cvtembra.example";
inline constexpr const wchar_t* kPlatformHostKey = L"PlatformHost";
inline constexpr const wchar_t* kPlatformHostDefault = L"http://127.0.0.1:18090";
inline constexpr const wchar_t* kChatHostKey = L"ChatHost";
inline constexpr const wchar_t* kChatHostDefault = L"http://127.0.0.1:18090";

// The address of a page on a host that the setting key names (defaultHost when unset), without
// doubling the "/" between them.
std::wstring SettingHostUrl(const wchar_t* key, const wchar_t* defaultHost, const wchar_t* path);

// "DOWNLOADCOUNT": how many songs download at once.
inline constexpr int kDefaultDownloadCount = 2;
inline constexpr int kMinDownloadCount = 1;
inline constexpr int kMaxDownloadCount = 9;

// The capture device whose index in the capture-device list the key stores (default 0).
std::wstring GetCaptureDeviceSetting(const std::wstring& key);
// The song search and lyric service; the local service of the tests listens on this port.
inline constexpr const wchar_t* kServiceHostKey = L"SERVICEHOST";
inline constexpr const wchar_t* kServiceHostDefault = L"http://127.0.0.1:18760";
