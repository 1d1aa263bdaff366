/*
 * Reads and writes the program's settings in the [normal] section of option.ini in the data
 * folder. Integer settings come in Get/Set pairs generated by one macro. Each getter returns the
 * stored number, or the given default when the key is missing. The search history is kept as a
 * single-line JSON text in the thread's ANSI code page and turned back into wide strings when
 * loaded.
 */
#include "OptionIni.h"

#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "ShellFunctions.h"
#include "jsontext/JsonText.h"
#include "win32/CrtNumbers.h"
#include "win32/Ini.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

constexpr wchar_t kSection[] = L"normal";
constexpr DWORD kBufferSize = 199;

std::wstring OptionIniPath() { return GetAppDataFolder() + L"/option.ini"; }

int GetIntOption(const wchar_t* key, int defaultValue) {
  // The default goes in as text, so a missing key reads back as defaultValue; text that is not a
  // number reads back as 0.
  const std::wstring def = std::to_wstring(defaultValue);
  wchar_t buffer[kBufferSize] = {};
  GetPrivateProfileStringW(kSection, key, def.c_str(), buffer, kBufferSize,
                           OptionIniPath().c_str());
  return _wtoi(buffer);
}

void SetIntOption(const wchar_t* key, int value) {
  WritePrivateProfileStringW(kSection, key, std::to_wstring(value).c_str(),
                             OptionIniPath().c_str());
}

// The whole value however long it is, so a long history is never cut into text that no longer
// parses. No value is longer than its file: a cut read is read once more with room for the
// whole file, and only a file grown in between asks again.
std::wstring GetWholeOption(const wchar_t* key) {
  const std::wstring path = OptionIniPath();
  std::wstring buffer(kBufferSize, L'\0');
  for (;;) {
    const DWORD n = GetPrivateProfileStringW(kSection, key, L"", buffer.data(),
                                             static_cast<DWORD>(buffer.size()), path.c_str());
    // A cut value fills the buffer up to size - 1. Any shorter result is whole: with 199
    // characters, a 150-character value gives n = 150 and returns. A 300-character value gives
    // 198, and the loop reads again with max(398, file size + 1) characters.
    if (n + 1 < buffer.size()) return buffer.substr(0, n);
    std::error_code unknown;
    const std::uintmax_t fileSize = std::filesystem::file_size(win32::ToPath(path), unknown);
    // When the file size cannot be read, the buffer only doubles.
    buffer.assign(std::max<std::uintmax_t>(buffer.size() * 2, unknown ? 0 : fileSize + 1), L'\0');
  }
}

}  // namespace

// Each use defines a Get<Name>Option taking a default and a Set<Name>Option for the given key.
#define CVTB_INT_OPTION(Name, key)                                                    \
  int Get##Name##Option(int defaultValue) { return GetIntOption(key, defaultValue); } \
  void Set##Name##Option(int value) { SetIntOption(key, value); }

CVTB_INT_OPTION(PlayMode, L"playmode")
CVTB_INT_OPTION(DesktopLyricSize, L"desktop_lyric_size")
CVTB_INT_OPTION(DesktopLyricWndHeight, L"desktop_lyric_wnd_height")
CVTB_INT_OPTION(ShowDesktopLyric, L"show_desktop_lyric")
CVTB_INT_OPTION(OnlySearchMelody, L"OnlySearchMelody")
CVTB_INT_OPTION(DesktopLyricLockState, L"DesktopLyricLockState")
CVTB_INT_OPTION(DesktopLyricColor, L"DesktopLyricColor")
CVTB_INT_OPTION(DesktopLyricLineMode, L"DesktopLyricLineMode")
CVTB_INT_OPTION(AutoswitchList, L"AutoswitchList")
CVTB_INT_OPTION(EnableVocalRemove, L"enable_vocal_remove")
#undef CVTB_INT_OPTION

void SetShowInnerLyricOption(int value) { SetIntOption(L"show_inner_lyric", value); }

std::vector<std::wstring> LoadSearchHistoryOption() {
  std::vector<std::wstring> history;
  const std::string text = win32::ToCodePage(CP_THREAD_ACP, GetWholeOption(L"SearchHistory"));
  Json::Value root;
  // Text that does not parse, a root that is not an object, or a missing array all give an empty
  // history; array items that are not strings are dropped.
  if (!ParseJsonText(text, root)) return history;
  if (!root.isObject()) return history;
  const Json::Value& list = root["SearchHistoryArray"];
  if (!list.isArray()) return history;
  for (const Json::Value& item : list)
    if (item.isString()) history.push_back(win32::FromCodePage(CP_THREAD_ACP, item.asString()));
  return history;
}

void SaveSearchHistoryOption(const std::vector<std::wstring>& history) {
  Json::Value list(Json::arrayValue);
  for (const auto& entry : history) list.append(win32::ToCodePage(CP_THREAD_ACP, entry));
  Json::Value root(Json::objectValue);
  root["SearchHistoryArray"] = list;
  Json::StreamWriterBuilder builder;
  // An empty indentation writes the JSON on one line, as an ini value must be.
  builder["indentation"] = "";
  builder["emitUTF8"] = true;  // the code-page bytes go out as they are, never as \u escapes
  const std::string text = Json::writeString(builder, root);
  WritePrivateProfileStringW(kSection, L"SearchHistory",
                             win32::FromCodePage(CP_THREAD_ACP, text).c_str(),
                             OptionIniPath().c_str());
}
