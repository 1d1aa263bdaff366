/*
 * Builds the service's request URLs (song search, search tips, lyric candidates, lyric by id, song
 * tracker) and parses their JSON answers. Each parser checks members through MemberReader, which
 * bounds number ranges and text lengths. Requests started through StartContextRequest register
 * their heap-allocated HttpRequestContext in a static map keyed by downloader. The pointer travels
 * as the download's user value, and TakeRequestContext later returns ownership once per context.
 * The Find and NoteRequestClaims helpers inspect registered contexts without taking them, and
 * FreeRequestContexts deletes whatever a downloader still holds.
 */
#include "OnlineRequests.h"

#include <json/json.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>

#include "ShellFunctions.h"
#include "SongItemInfo.h"
#include "ZwlCodec.h"
#include "jsontext/JsonText.h"
#include "utility/HttpDownload.h"
#include "utility/Text.h"
#include "win32/Strings.h"

namespace {

// Hashes, extensions and lyric ids are widened from code page 936 bytes, while song and singer
// names are read as UTF-8.
constexpr unsigned kCodePage936 = 936;

// Song lengths are seconds that are also kept as milliseconds in an int.
constexpr int kMaxSeconds = INT_MAX / 1000;

// The longest texts a real answer carries, besides names (kMaxSongNameChars): a file
// extension; a hash (32 hexadecimal digits for MD5, 64 for SHA-256) or a lyric's identifier;
// an address as long as the Windows internet functions take one.
constexpr size_t kMaxExtensionChars = 16;
constexpr size_t kMaxIdChars = 64;
constexpr size_t kMaxUrlChars = 2083;

// Characters of UTF-8 text: the bytes that begin one.
size_t Utf8Chars(const char* begin, const char* end) {
  // Counts every byte except continuation bytes (10xxxxxx). "é", the bytes C3 A9, counts as one
  // character because A9 & C0 is 80.
  size_t count = 0;
  for (const char* p = begin; p != end; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++count;
  return count;
}

// Reads one answer's members; the first member of a wrong type, or a text longer than its
// bound, fails the reader.
class MemberReader {
 public:
  // Holds a reference to the caller's error string, which Fail writes into, so the reader must not
  // outlive that string.
  explicit MemberReader(std::string& error) : m_error(error) {}

  // A missing or null member leaves out empty and succeeds; only a present member of another type,
  // or one that is too long, fails.
  bool Text(const Json::Value& object, const char* name, std::string& out, size_t maxChars) {
    out.clear();
    const Json::Value* value = object.find(name, name + std::char_traits<char>::length(name));
    if (value == nullptr || value->isNull()) return true;
    return TextOf(*value, name, out, maxChars);
  }

  bool TextOf(const Json::Value& value, const char* name, std::string& out, size_t maxChars) {
    const char* begin = nullptr;
    const char* end = nullptr;
    // getString hands back pointers into the value's own bytes, so the length can be checked
    // before anything is copied.
    if (!value.isString() || !value.getString(&begin, &end)) return Fail(name, "text");
    // The bound is in characters, not bytes. A limit of 16 accepts 16 three-byte characters, which
    // is 48 bytes.
    if (Utf8Chars(begin, end) > maxChars)
      return Fail(name, ("text of at most " + std::to_string(maxChars) + " characters").c_str());
    out.assign(begin, end);
    return true;
  }

  // A whole number within [low, high]; anything else fails the reply.
  bool Number(const Json::Value& object, const char* name, long long& out, long long low = INT_MIN,
              long long high = INT_MAX) {
    // As with Text, a missing or null member yields 0 and success.
    out = 0;
    const Json::Value* value = object.find(name, name + std::char_traits<char>::length(name));
    if (value == nullptr || value->isNull()) return true;
    if (!JsonInt64In(*value, low, high, out)) return Fail(name, "number in range");
    return true;
  }

  bool Int(const Json::Value& object, const char* name, int& out, int low = INT_MIN,
           int high = INT_MAX) {
    long long wide = 0;
    if (!Number(object, name, wide, low, high)) return false;
    // Int passes int bounds as the range, so a value that passes the check fits in int and the
    // cast keeps it.
    out = static_cast<int>(wide);
    return true;
  }

  // Builds a message such as member "size" is not a number in range. It always returns false so
  // callers can return its result directly.
  bool Fail(const char* name, const char* expected) {
    m_error = std::string("member \"") + name + "\" is not a " + expected;
    return false;
  }

 private:
  std::string& m_error;
};

bool ParseObject(const std::string& reply, Json::Value& root, std::string& error) {
  return ParseJsonObject(reply, root, &error);
}

// "data" as an array of objects; a missing "data" is an empty one.
bool DataArray(const Json::Value& root, const Json::Value*& data, std::string& error) {
  // The static empty array stands in for a missing "data", so callers' loops run zero times.
  // sizeof kData - 1 is 4, which drops the terminator.
  static const Json::Value empty(Json::arrayValue);
  static constexpr char kData[] = "data";
  data = root.find(kData, kData + sizeof kData - 1);
  if (data == nullptr || data->isNull()) data = &empty;
  if (!data->isArray()) {
    error = "member \"data\" is not an array";
    return false;
  }
  // Every element is checked before any parsing starts, so one non-object element fails the whole
  // answer.
  for (const Json::Value& element : *data) {
    if (!element.isObject()) {
      error = "an element of \"data\" is not an object";
      return false;
    }
  }
  return true;
}

// An answer's "status" and its "data" array.
bool StatusAndData(const std::string& reply, Json::Value& root, int& status,
                   const Json::Value*& data, std::string& error) {
  // The && chain stops at the first failure, and status stays 0 unless "status" is read.
  status = 0;
  MemberReader read(error);
  return ParseObject(reply, root, error) && read.Int(root, "status", status) &&
         DataArray(root, data, error);
}

std::wstring Widen(const std::string& bytes) { return win32::FromCodePage(kCodePage936, bytes); }

constexpr DWORD kRequestBufferSize = 2048;

// A lyric answer, the file or the candidate list, takes at most what the largest lyric container
// takes: a longer one cannot be a lyric and is cut off, never stored. A list of candidates is
// far smaller than a lyric.
constexpr DownloadLimits kLyricAnswerLimits{60 * 1000, kZwlMaxFileSize};

// The three request kinds whose answer is a lyric or a lyric candidate list.
bool IsLyricAnswer(int requestType) {
  return requestType == kReqLyricByHash || requestType == kReqSearchLyric ||
         requestType == kReqLyricByKid;
}

// All 0: the downloader's limits by the request's kind.
DownloadLimits LimitsOf(int requestType) {
  // Lyric answers get kLyricAnswerLimits; every other kind gets default-constructed limits.
  return IsLyricAnswer(requestType) ? kLyricAnswerLimits : DownloadLimits{};
}

// A lyric is asked for anew each time: what an unfinished answer left would only lie about in
// the lyrics or the temporary folder. Song files resume.
PartialFile PartialOf(int requestType) {
  return IsLyricAnswer(requestType) ? PartialFile::kRemove : PartialFile::kKeep;
}

// The contexts of the requests running on each downloader.
std::map<const CHttpDownload*, std::set<HttpRequestContext*>>& InFlight() {
  // A function-local static, built on first use. Each set owns its raw contexts until they are
  // taken or freed.
  static std::map<const CHttpDownload*, std::set<HttpRequestContext*>> contexts;
  return contexts;
}

}  // namespace

// ReplyBuffer exists only for in-memory requests; otherwise it is null, and so is the reply
// pointer passed to StartDownload.
HttpRequestContext::HttpRequestContext(std::wstring key, std::wstring param, int requestType,
                                       std::wstring targetFile, bool inMemory)
    : TargetFile(std::move(targetFile)),
      ReplyBuffer(inMemory ? std::make_unique<std::string>() : nullptr),
      RequestType(requestType),
      Param(std::move(param)),
      Key(std::move(key)) {}

std::wstring HostUrl(const std::wstring& host, const std::wstring& pathAndQuery) {
  std::wstring base = host;
  while (!base.empty() && base.back() == L'/') base.pop_back();
  return base + pathAndQuery;
}

// The text becomes UTF-8 before percent-encoding, so non-ASCII characters are encoded as their
// UTF-8 bytes.
std::wstring EncodeQueryValue(const std::wstring& text) {
  return win32::FromUtf8(CURLEncode::URLEncode(win32::ToUtf8(text)));
}

std::wstring SearchMusicUrl(const std::wstring& host, const std::wstring& keyword, int page) {
  return HostUrl(host, L"/new/app/i/search.php?cmd=300&pagesize=" +
                           std::to_wstring(kSearchPageSize) + L"&keyword=" +
                           EncodeQueryValue(keyword) + L"&page=" + std::to_wstring(page));
}

std::wstring SearchTipsUrl(const std::wstring& host, const std::wstring& text) {
  return HostUrl(host, L"/new/app/i/search.php?cmd=302&keyword=" + EncodeQueryValue(text));
}

// Sends the file name without its extension, and the duration in milliseconds.
std::wstring LyricCandidatesUrl(const std::wstring& host, const std::wstring& fileName,
                                int durationMs) {
  return HostUrl(host, L"/new/app/i/zwl.php?cmd=201&keyword=" +
                           EncodeQueryValue(RemoveFileExtension(fileName)) + L"&timelength=" +
                           std::to_wstring(durationMs));
}

std::wstring LyricByKidUrl(const std::wstring& host, const std::wstring& kid) {
  // The service's identifier could carry "&" or "#": encoded like every other query value.
  return HostUrl(host, L"/new/app/i/zwl.php?cmd=201&kid=" + EncodeQueryValue(kid));
}

// The key is md5 of the hash followed by the salt, both taken as code page 936 bytes; the digest
// is widened back.
std::wstring TrackerKey(const std::wstring& hash, const std::wstring& salt) {
  return Widen(md5(win32::ToCodePage(kCodePage936, hash + salt)));
}

std::wstring BuildTrackerUrl(const std::wstring& host, const std::wstring& hash,
                             const std::wstring& salt) {
  // A hash from outside could carry "&" or "#": encoded, hexadecimal stays as it is.
  return HostUrl(host, L"/i/?cmd=4&hash=" + EncodeQueryValue(hash) + L"&key=" +
                           TrackerKey(hash, salt) + L"&pid=13&cdnBackup=1");
}

// Sorts owner into fifths of reference, taken modulo 5. With reference 1000, owner 600 gives 600 /
// 200 = 3, and owner 1000 gives 5 % 5 = 0. A zero reference returns 0 before the division.
int HeatLevel(long long owner, long long reference) {
  if (reference == 0) return 0;
  return static_cast<int>(static_cast<long long>(owner / (reference * 1.0 / 5)) % 5);
}

// 125 seconds gives "02:05". Callers cap the value at kMaxSeconds and at 0, which keeps it within
// the 32-character buffer.
std::wstring MinutesSeconds(int seconds) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%02d:%02d", seconds / 60, seconds % 60);
  return text;
}

bool ParseSearchAnswer(const std::string& reply, std::vector<SearchResultInfo>& rows,
                       std::string& error) {
  // rows is cleared first and filled only at the end from parsed, so a failing element leaves it
  // empty.
  rows.clear();
  Json::Value root;
  const Json::Value* data = nullptr;
  if (!ParseObject(reply, root, error) || !DataArray(root, data, error)) return false;
  MemberReader read(error);
  long long reference = 0;
  std::vector<SearchResultInfo> parsed;
  for (const Json::Value& element : *data) {
    SearchResultInfo row;
    // The file name is UTF-8, while the extension and both hashes are code page 936 bytes.
    std::string fileName, extName, hash, hash320;
    long long owner = 0;
    if (!read.Text(element, "filename", fileName, kMaxSongNameChars) ||
        !read.Text(element, "extname", extName, kMaxExtensionChars) ||
        !read.Text(element, "hash", hash, kMaxIdChars) ||
        !read.Text(element, "320hash", hash320, kMaxIdChars) ||
        !read.Int(element, "size", row.size) || !read.Int(element, "320size", row.size320) ||
        !read.Int(element, "bitrate", row.bitrate) ||
        !read.Int(element, "timelength", row.timeLength, 0, kMaxSeconds) ||
        !read.Number(element, "owner", owner))
      return false;
    row.fileName = win32::FromUtf8(fileName);
    row.extName = Widen(extName);
    row.hash = Widen(hash);
    row.hash320 = Widen(hash320);
    row.timeText = MinutesSeconds(row.timeLength);
    // Quality is 2 when a 320 hash exists and 0 otherwise.
    row.quality = row.hash320.empty() ? 0 : 2;
    // The first nonzero owner becomes the reference, and each later row is rated against it.
    if (reference == 0) reference = owner;
    row.heat = HeatLevel(owner, reference);
    parsed.push_back(std::move(row));
  }
  rows = std::move(parsed);
  return true;
}

bool ParseSearchTips(const std::string& reply, int& status, std::vector<std::wstring>& tips,
                     size_t maxTips, std::string& error) {
  tips.clear();
  Json::Value root;
  const Json::Value* data = nullptr;
  MemberReader read(error);
  if (!StatusAndData(reply, root, status, data, error)) return false;
  for (const Json::Value& element : *data) {
    // Elements after maxTips are never checked, so a malformed one there does not fail the answer.
    if (tips.size() == maxTips) break;
    std::string keyword;
    // Tips are pushed as they are read, so a failing element leaves the earlier tips in the
    // vector.
    if (!read.Text(element, "keyword", keyword, kMaxSongNameChars)) return false;
    tips.push_back(win32::FromUtf8(keyword));
  }
  return true;
}

bool ParseLyricCandidates(const std::string& reply, int& status,
                          std::vector<LyricSearchInfo>& candidates, std::string& error) {
  candidates.clear();
  Json::Value root;
  const Json::Value* data = nullptr;
  MemberReader read(error);
  if (!StatusAndData(reply, root, status, data, error)) return false;
  // A status other than 1 succeeds with no candidates and does not look at "data".
  if (status != 1) return true;
  std::vector<LyricSearchInfo> parsed;
  for (const Json::Value& element : *data) {
    LyricSearchInfo candidate;
    std::string kid, singer, song;
    long long ms = 0;
    if (!read.Text(element, "kid", kid, kMaxIdChars) || !read.Int(element, "ui", candidate.ui) ||
        !read.Text(element, "singer", singer, kMaxSongNameChars) ||
        !read.Text(element, "song", song, kMaxSongNameChars) ||
        !read.Number(element, "timelength", ms, 0, kMaxSeconds * 1000LL) ||
        !read.Int(element, "grade", candidate.grade))
      return false;
    candidate.kid = Widen(kid);
    candidate.singer = win32::FromUtf8(singer);
    candidate.song = win32::FromUtf8(song);
    wchar_t text[48];
    // The milliseconds are bounded by kMaxSeconds × 1000, so 125000 ms gives 2 minutes and 5
    // seconds, "02:05".
    std::swprintf(text, 48, L"%02lld:%02lld", ms / 60000, ms / 1000 % 60);
    candidate.timeText = text;
    parsed.push_back(std::move(candidate));
  }
  candidates = std::move(parsed);
  return true;
}

bool ParseTrackerAnswer(const std::string& reply, TrackerAnswer& answer, std::string& error) {
  // Resets every field, so a failed parse leaves no values from an earlier answer.
  answer = TrackerAnswer();
  Json::Value root;
  if (!ParseObject(reply, root, error)) return false;
  MemberReader read(error);
  std::string url, backupUrl;
  if (!read.Text(root, "url", url, kMaxUrlChars) || !read.Int(root, "fileSize", answer.fileSize) ||
      !read.Int(root, "bitRate", answer.bitRate) ||
      !read.Int(root, "timeLength", answer.timeLength, 0, kMaxSeconds))
    return false;
  // Only the first element is used, and only if it is a string. A non-string first element is
  // ignored, while an overlong string fails the whole answer.
  const Json::Value& backup = root["backupUrl"];
  if (backup.isArray() && !backup.empty() && backup[0].isString() &&
      !read.TextOf(backup[0], "backupUrl", backupUrl, kMaxUrlChars))
    return false;
  answer.url = Widen(url);
  answer.backupUrl = Widen(backupUrl);
  return true;
}

// Strips trailing slashes but keeps a lone "/", so "C:/dir//" becomes "C:/dir" and "/" stays "/".
std::wstring DownloadDestination(const std::wstring& folder, const std::wstring& fileName,
                                 const std::wstring& hash, bool marked) {
  std::wstring base = folder;
  while (base.size() > 1 && base.back() == L'/') base.pop_back();
  return base + L"/" + SafePathComponent(fileName, base, hash, marked);
}

SongItemInfo SongFromSearchResult(const SearchResultInfo& result, int groupKey,
                                  const std::wstring& bufferDir) {
  // When a 320 hash exists, the song uses that hash and size, with duration and bitrate left 0.
  // Otherwise the seconds become milliseconds, which kMaxSeconds keeps within int.
  const bool high = !result.hash320.empty();
  SongItemInfo song(result.fileName + L"." + result.extName, high ? result.hash320 : result.hash);
  song.GroupKey = groupKey;
  song.FileSize = high ? result.size320 : result.size;
  song.Duration = high ? 0 : result.timeLength * 1000;
  song.Bitrate = high ? 0 : result.bitrate;
  song.SetDerivedNames(bufferDir);
  return song;
}

bool StartContextRequest(CHttpDownload& downloader, const std::wstring& url,
                         std::unique_ptr<HttpRequestContext> context) {
  // The reply pointer and target are read before release; from then on the map owns the context.
  std::string* reply = context->ReplyBuffer.get();
  const std::wstring target = context->TargetFile;
  HttpRequestContext* raw = context.release();
  InFlight()[&downloader].insert(raw);
  // The raw pointer is the download's user value and comes back as TakeRequestContext's userValue.
  if (downloader.StartDownload(url, target, reply, reinterpret_cast<DWORD_PTR>(raw), 0,
                               kRequestBufferSize, INFINITE, LimitsOf(raw->RequestType),
                               PartialOf(raw->RequestType)))
    return true;
  // A failed start unregisters the context, and the discarded unique_ptr deletes it.
  TakeRequestContext(downloader, reinterpret_cast<std::uintptr_t>(raw));
  return false;
}

// Returns ownership only for a context registered under this downloader, so a second take of the
// same value returns null. An emptied set is removed from the map.
std::unique_ptr<HttpRequestContext> TakeRequestContext(const CHttpDownload& downloader,
                                                       std::uintptr_t userValue) {
  auto found = InFlight().find(&downloader);
  if (found == InFlight().end()) return nullptr;
  auto* context = reinterpret_cast<HttpRequestContext*>(userValue);
  if (found->second.erase(context) == 0) return nullptr;
  if (found->second.empty()) InFlight().erase(found);
  return std::unique_ptr<HttpRequestContext>(context);
}

namespace {

// Scans the set, which is ordered by pointer. When several contexts match, the one returned
// depends on that order, not on start time.
HttpRequestContext* FindSongRequest(const CHttpDownload& downloader, const std::wstring& hash,
                                    std::initializer_list<int> types) {
  auto found = InFlight().find(&downloader);
  if (found == InFlight().end()) return nullptr;
  for (HttpRequestContext* context : found->second) {
    if (context->Param == hash &&
        std::find(types.begin(), types.end(), context->RequestType) != types.end())
      return context;
  }
  return nullptr;
}

}  // namespace

// Matches a song URL request of any of its three kinds.
HttpRequestContext* FindSongUrlRequest(const CHttpDownload& downloader, const std::wstring& hash) {
  return FindSongRequest(downloader, hash, {kReqSongUrlPlay, kReqSongUrlDownload, kReqSongUrlAdd});
}

HttpRequestContext* FindLyricRequest(const CHttpDownload& downloader, const std::wstring& hash,
                                     int type) {
  return FindSongRequest(downloader, hash, {type});
}

std::vector<std::wstring> SongDownloadTargets(const CHttpDownload& downloader) {
  std::vector<std::wstring> targets;
  auto found = InFlight().find(&downloader);
  if (found == InFlight().end()) return targets;
  for (const HttpRequestContext* context : found->second)
    if (context->RequestType == kReqSongDownload) targets.push_back(context->TargetFile);
  return targets;
}

// Contexts with an empty Param are skipped.
void NoteRequestClaims(const CHttpDownload& downloader, SongFileClaims& claims) {
  auto found = InFlight().find(&downloader);
  if (found == InFlight().end()) return;
  // A song's requests carry its hash, and those that write a file for it their target.
  for (const HttpRequestContext* context : found->second)
    if (!context->Param.empty()) claims.Note(context->Param, context->TargetFile);
}

// Deletes every context still registered for this downloader; any later take of their values
// returns null.
void FreeRequestContexts(const CHttpDownload& downloader) {
  auto found = InFlight().find(&downloader);
  if (found == InFlight().end()) return;
  for (HttpRequestContext* context : found->second) delete context;
  InFlight().erase(found);
}

size_t RequestContextsInFlight(const CHttpDownload& downloader) {
  auto found = InFlight().find(&downloader);
  return found == InFlight().end() ? 0 : found->second.size();
}
