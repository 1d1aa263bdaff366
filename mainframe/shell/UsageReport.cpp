#include "UsageReport.h"

#include <json/json.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "BoboIni.h"
#include "ShellFunctions.h"
#include "tonwell/Tonwell.h"
#include "utility/Machine.h"
#include "utility/Text.h"

namespace {

constexpr const wchar_t* kStatHostKey = L"StatHost";
constexpr const wchar_t* kStatHostDefault = L"http://stat.cvtembra.example";
constexpr const wchar_t* kLinkCounterHostKey = L"LinkCounterHost";
constexpr const wchar_t* kLinkCounterHostDefault = L"http://link.cvtembra.example";
// The member that signs a beauty report; the service holds the same key.
constexpr const char* kSignMember = "signcode";
constexpr const wchar_t* kSignKeySetting = L"StatSignKey";
constexpr const wchar_t* kSignKeyDefault = L"R7cK2mWq9XvT4hLp8ZsN3dGy6BfJ0aEu";

constexpr const char* kBeautyReportPath = "tembra/report/commonReport";
constexpr const char* kJsonContentType = "Content-Type:application/json;charset=utf-8";

// The host setting without a trailing "/", joined with the path.
std::string HostUrl(const wchar_t* key, const wchar_t* defaultHost, const std::string& path) {
  std::string host = ToUtf8String(GetAppSetting(key, defaultHost));
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host + "/" + path;
}

// The values every GET report carries.
std::string Mac() { return SystemInfo::GetMac(0); }
std::string Version() { return std::to_string(GetPackedVersion()); }
std::string Os() { return std::to_string(GetOsVersion()); }

// The "args" query value: a JSON array of strings without spaces, percent-encoded as a whole.
// The service decodes the query before it reads the array, so a value's quote or comma stays
// inside that value; plain values reach it exactly as if each had been encoded alone.
std::string Args(std::initializer_list<std::string> values) {
  Json::Value array(Json::arrayValue);
  for (const std::string& value : values) array.append(value);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return CURLEncode::URLEncode(Json::writeString(writer, array));
}

// A flat JSON object of strings without spaces, its members in the given order (the signature
// depends on the order, which a JSON object value would sort).
std::string JsonObject(std::initializer_list<std::pair<std::string, std::string>> members) {
  std::string text = "{";
  for (const auto& [key, value] : members) {
    if (text.size() > 1) text += ',';
    text += Json::valueToQuotedString(key.c_str()) + ':' + Json::valueToQuotedString(value.c_str());
  }
  return text + '}';
}

// GET on the statistics host; the answer is not read.
void SendStat(const std::string& path) {
  CURLRequest::Start(HostUrl(kStatHostKey, kStatHostDefault, path), "", nullptr, nullptr, 0, {}, 0);
}

CReportBeautifyStat* g_beautyStat = nullptr;

}  // namespace

void ReportStartupPing() {
  CURLRequest::Start(HostUrl(kLinkCounterHostKey, kLinkCounterHostDefault, "link.aspx?id=19937"),
                     "", nullptr, nullptr, 0, {}, 0);
}

void ReportBehavior(int actionId) {
  SendStat("service.php?act=behaviorService&mtd=behavior&args=" +
           Args({std::to_string(actionId), Mac(), Version(), Os()}));
}

void ReportStartup() { ReportBehavior(kBehaviorStartup); }
void ReportSearch() { ReportBehavior(kBehaviorSearch); }
void ReportSongPlay() { ReportBehavior(kBehaviorSongPlay); }

void ReportFuncStat(int actionId, int value, const std::wstring& text) {
  SendStat("service.php?act=behaviorService&mtd=func&args=" +
           Args({std::to_string(actionId), Mac(), Version(), Os(), std::to_string(value),
                 ToUtf8String(text)}));
}

void ReportPlayStat(const PlayStatInfo& song) {
  // The hash comes from song lists and web pages: it travels encoded like every other value,
  // so it can neither end the query value nor the array.
  SendStat("service.php?act=StatService&mtd=playStat&args=" +
           Args({ToUtf8String(song.MusicFileHash), ToUtf8String(song.FileName),
                 std::to_string(song.Bitrate), Mac(), song.IsLocalMusic ? "1" : "2", "0", Version(),
                 Os()}));
}

void ReportSearchStat(const std::wstring& keyword) {
  SendStat("service.php?act=StatService&mtd=searchStat&args=" +
           Args({ToUtf8String(keyword), Mac(), Version(), Os()}));
}

CReportBeautifyStat::CReportBeautifyStat() : delegate_(std::make_shared<CURLRequestDelegate>()) {}

void CReportBeautifyStat::CreateInstance() {
  if (g_beautyStat == nullptr) g_beautyStat = new CReportBeautifyStat();
}

void CReportBeautifyStat::DestroyInstance() {
  delete g_beautyStat;
  g_beautyStat = nullptr;
}

CReportBeautifyStat* CReportBeautifyStat::GetInstance() { return g_beautyStat; }

void CReportBeautifyStat::Report(int actionId) {
  IZindleObj* room = GetZindleObj();
  std::string velnorId = room != nullptr ? room->GetUserId() : "";
  if (velnorId.empty()) velnorId = "0";
  const std::string mid = SystemInfo::GetMID();
  const std::string action = std::to_string(actionId);
  const std::string signKey = ToUtf8String(GetAppSetting(kSignKeySetting, kSignKeyDefault));
  const std::string checksum = md5(JsonObject(
      {{"actionId", action}, {"velnorId", velnorId}, {"mid", mid}, {kSignMember, signKey}}));
  const std::string body = JsonObject(
      {{"actionId", action}, {"checksum", checksum}, {"velnorId", velnorId}, {"mid", mid}});
  CURLRequest::Start(HostUrl(kStatHostKey, kStatHostDefault, kBeautyReportPath), "", delegate_,
                     body.data(), static_cast<int>(body.size()), {kJsonContentType}, 0);
}

void ReportBeautifySwitch(bool on) {
  if (CReportBeautifyStat* stat = CReportBeautifyStat::GetInstance())
    stat->Report(on ? kBeautyOn : kBeautyOff);
}

void ReportBeautifyAction(int actionId) {
  if (CReportBeautifyStat* stat = CReportBeautifyStat::GetInstance()) stat->Report(actionId);
}
