/*
 * Keeps the version service's answer in an ini file in the per-user data folder and reads it back
 * as typed values. StoreVersionAnswer parses the JSON reply and writes each listed member of its
 * "data" object under a fixed key of one section. The getters read those keys back, each with its
 * own fallback for a missing or malformed value. The suggestion time and the ignore tick come only
 * from their own setters, not from the answer.
 */
#include "VersionInfoIni.h"

#include <json/json.h>

#include <cerrno>
#include <cwchar>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "UpdateLog.h"
#include "utility/Text.h"
#include "win32/Error.h"
#include "win32/File.h"
#include "win32/Format.h"
#include "win32/Ini.h"
#include "win32/Process.h"
#include "win32/Strings.h"

namespace {

// File, section and key names are fixed strings used as they stand. Every reader and writer of the
// file goes through these same names.
constexpr const wchar_t* kFileName = L"F619B254A8838C72";
constexpr const wchar_t* kSection = L"C29ABA5698384E25";
constexpr const wchar_t* kIsNew = L"820F3B2758D53660";
constexpr const wchar_t* kVer = L"81AF1FFF197025DE";
constexpr const wchar_t* kType = L"A52FFF2D8B73C886";
constexpr const wchar_t* kUrl = L"78C3DAA905205309";
constexpr const wchar_t* kDescribe = L"E55062AE88397D1B";
constexpr const wchar_t* kSuggestedAt = L"89E79AF236C9E304";
constexpr const wchar_t* kIgnore = L"C65E9189FEBE53FC";
constexpr const wchar_t* kFullUrl = L"CBAB2A321614F2D5";
constexpr const wchar_t* kFullSize = L"DFB680173BA23B36";
constexpr const wchar_t* kAddOnVersion = L"6C605BF8645DF6F1";
constexpr const wchar_t* kAddOnUrl = L"190314BEB0CBB2C7";
constexpr const wchar_t* kAddOnSize = L"9D8046DFB3EFD679";

// Pairs a member of the reply's "data" object with the ini key it is stored under.
struct TextMember {
  const char* member;
  const wchar_t* key;
};
// Members stored as text; numbers among them are turned into decimal text by MemberText.
constexpr TextMember kTextMembers[] = {
    {"url", kUrl},
    {"describe", kDescribe},
    {"auurl", kFullUrl},
    {"aufilesize", kFullSize},
    {"tpver", kAddOnVersion},
    {"tpurl", kAddOnUrl},
    {"tpfilesize", kAddOnSize},
};
// Members stored as integers through MemberInt. One that does not convert leaves the key's earlier
// value in place.
constexpr TextMember kIntMembers[] = {{"isnew", kIsNew}, {"ver", kVer}, {"type", kType}};

// Strings pass unchanged and integers become decimal text, read as unsigned when they fit, so -5
// gives "-5". Doubles take the JSON writer's form. Null, arrays and objects yield empty text,
// which is still written over the stored value.
std::string MemberText(const Json::Value& v) {
  if (v.isString()) return v.asString();
  if (v.isIntegral())
    return v.isUInt64() ? std::to_string(v.asUInt64()) : std::to_string(v.asInt64());
  if (v.isDouble()) return Json::writeString(Json::StreamWriterBuilder(), v);
  return std::string();
}

// A member that does not fit an int yields nothing (asInt() would throw on it).
std::optional<int> MemberInt(const Json::Value& v) {
  constexpr auto kMin = std::numeric_limits<int>::min();
  constexpr auto kMax = std::numeric_limits<int>::max();
  if (v.isIntegral()) {
    if (v.isInt64() && v.asInt64() >= kMin && v.asInt64() <= kMax)
      return static_cast<int>(v.asInt64());
    return std::nullopt;
  }
  // A double is truncated toward zero: 2.9 gives 2.
  if (v.isDouble()) {
    const double d = v.asDouble();
    if (d >= kMin && d <= kMax) return static_cast<int>(d);
    return std::nullopt;
  }
  if (v.isString()) {
    try {
      // Parsing stops at the first non-digit, so "12abc" gives 12. Text with no leading number,
      // such as "abc", gives 0, and "5000000000" gives nothing.
      return std::stoi(v.asString());
    } catch (const std::out_of_range&) {
      return std::nullopt;
    } catch (const std::invalid_argument&) {
      return 0;
    }
  }
  // Null, arrays and objects count as 0.
  return 0;
}

// A line break in a value would end it in the file and turn the rest into lines of their own;
// "<br>" is what the readers already show as a line break.
std::wstring WithoutLineBreaks(const std::wstring& text) {
  std::wstring out;
  // Each CR LF pair, lone CR or lone LF becomes one "<br>", so "a\r\nb\nc" turns into
  // "a<br>b<br>c".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' || text[i] == L'\n') {
      if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      out += L"<br>";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

// The default file sits in the per-user data folder under the fixed file name.
VersionInfoIni::VersionInfoIni() : path_(UpdaterDataFolder() + L"/" + kFileName) {}

VersionInfoIni::VersionInfoIni(std::wstring path) : path_(std::move(path)) {}

std::wstring VersionInfoIni::ReadVersionInfo(const wchar_t* key, const wchar_t* defaultValue,
                                             unsigned size) const {
  // A missing key yields defaultValue, and a value longer than size - 1 characters is cut by the
  // system call.
  std::vector<wchar_t> buf(size);
  GetPrivateProfileStringW(kSection, key, defaultValue, buf.data(), size, path_.c_str());
  return buf.data();
}

void VersionInfoIni::WriteVersionInfo(const wchar_t* key, const std::wstring& value) const {
  WritePrivateProfileStringW(kSection, key, value.c_str(), path_.c_str());
}

void VersionInfoIni::WriteVersionInfoInt(const wchar_t* key, int value) const {
  WriteVersionInfo(key, win32::FormatWide(L"%d", value));
}

void VersionInfoIni::WriteVersionInfoText(const wchar_t* key, const std::string& utf8) const {
  WriteVersionInfo(key, WithoutLineBreaks(win32::FromUtf8(utf8)));
}

// Returns false and writes nothing when the reply is not a JSON object or its "data" member is not
// one. Members absent from "data" keep their stored values, so a reply can update part of the
// file. The results of the writes are not checked.
bool VersionInfoIni::StoreVersionAnswer(const std::string& replyJson) const {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(replyJson.data(), replyJson.data() + replyJson.size(), &root, &errors) ||
      !root.isObject())
    return false;
  const Json::Value& data = root["data"];
  if (!data.isObject()) return false;
  for (const auto& m : kIntMembers) {
    if (!data.isMember(m.member)) continue;
    // Int members are written first; a value outside the int range is skipped.
    if (const auto value = MemberInt(data[m.member])) WriteVersionInfoInt(m.key, *value);
  }
  for (const auto& m : kTextMembers)
    if (data.isMember(m.member)) WriteVersionInfoText(m.key, MemberText(data[m.member]));
  return true;
}

int VersionInfoIni::IsNew() const {
  return static_cast<int>(GetPrivateProfileIntW(kSection, kIsNew, 0, path_.c_str()));
}

int VersionInfoIni::UpdateType() const {
  return static_cast<int>(GetPrivateProfileIntW(kSection, kType, 0, path_.c_str()));
}

std::wstring VersionInfoIni::UpdateUrl() const {
  // No stored address means no address: never a relative name for the shell to open.
  const std::wstring url = ReadVersionInfo(kUrl, L"");
  return IsWebAddress(url) ? url : std::wstring();
}

std::wstring VersionInfoIni::Describe() const { return ReadVersionInfo(kDescribe, L""); }

std::int64_t VersionInfoIni::SuggestedAt() const {
  try {
    // Read into 64 characters. Text that does not start with a number gives 0, and anything after
    // the digits is ignored, so "17x" gives 17.
    return std::stoll(ReadVersionInfo(kSuggestedAt, L"0", 64));
  } catch (...) {
    return 0;
  }
}

void VersionInfoIni::SetSuggestedAt(std::int64_t seconds) const {
  // Stored as decimal seconds with the 64-bit format, which SuggestedAt parses back.
  WriteVersionInfo(kSuggestedAt, win32::FormatWide(L"%I64d", static_cast<long long>(seconds)));
}

bool VersionInfoIni::IgnoreTicked() const {
  return GetPrivateProfileIntW(kSection, kIgnore, 0, path_.c_str()) != 0;
}

void VersionInfoIni::SetIgnoreTicked(bool ticked) const {
  WriteVersionInfo(kIgnore, ticked ? L"1" : L"0");
}

bool VersionInfoIni::Delete() const {
  // A file that is already absent counts as deleted; any other failure returns false.
  return DeleteFileW(path_.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// Decimal text from 0 to 4294967295 gives its value, and "12kb" gives 12. A negative number, a
// value past that range or an overflow gives 0. Text without digits also gives 0, because wcstoll
// reads nothing from it.
DWORD VersionInfoIni::ReadNumber(const wchar_t* key) const {
  const std::wstring text = ReadVersionInfo(key, L"0");
  wchar_t* end = nullptr;
  errno = 0;
  const long long value = std::wcstoll(text.c_str(), &end, 10);
  if (errno != 0 || value < 0 || value > 0xFFFFFFFFLL) return 0;
  return static_cast<DWORD>(value);
}

DWORD VersionInfoIni::FullSetupVersion() const {
  // Read as an int by the system call and then cast, unlike the sizes and the add-on version,
  // which go through ReadNumber.
  return static_cast<DWORD>(GetPrivateProfileIntW(kSection, kVer, 0, path_.c_str()));
}
std::wstring VersionInfoIni::FullSetupUrl() const { return ReadVersionInfo(kFullUrl, L""); }
DWORD VersionInfoIni::FullSetupSize() const { return ReadNumber(kFullSize); }
DWORD VersionInfoIni::AddOnVersion() const { return ReadNumber(kAddOnVersion); }
std::wstring VersionInfoIni::AddOnUrl() const { return ReadVersionInfo(kAddOnUrl, L""); }
DWORD VersionInfoIni::AddOnSize() const { return ReadNumber(kAddOnSize); }

bool IsWebAddress(const std::wstring& text) { return win32::IsWebUrl(text); }

std::wstring VersionRequestUrl(const std::wstring& serviceBase, DWORD version,
                               const std::wstring& machineId) {
  // The arguments form a JSON array of the version number and the machine id: version 5 and id
  // "m1" give [5,"m1"], which is URL-encoded before it is appended.
  const std::string args = "[" + std::to_string(version) + ",\"" + win32::ToUtf8(machineId) + "\"]";
  return serviceBase + L"service.php?act=offvocalService&mtd=Version&args=" +
         win32::FromUtf8(CURLEncode::URLEncode(args));
}
