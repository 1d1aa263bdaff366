#pragma once
// The online requests of the main window: what each request is for (its context), the addresses
// of the search, suggestion and song-URL services, and the readers of their JSON answers.
// Readers check every member's type and every text's length: a member of another type, or a
// text longer than any real one (a name longer than kMaxSongNameChars), fails the whole answer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a request of the main window's downloader is for.
enum HttpRequestType {
  kReqSongUrlPlay = 1,
  kReqSongUrlDownload = 3,
  kReqSongDownload = 4,
  kReqLyricByHash = 5,
  kReqSearchMusic = 6,
  kReqSearchTips = 7,
  kReqSearchLyric = 8,
  kReqLyricByKid = 9,
  kReqSongUrlAdd = 10,
};

// Carried by a request as its user value; the window frees it when the request has ended
// (a song-URL request for a download lives on as the file download).
struct HttpRequestContext {
  HttpRequestContext(std::wstring key, std::wstring param, int requestType, std::wstring targetFile,
                     bool inMemory);

  std::wstring TargetFile;
  std::unique_ptr<std::string> ReplyBuffer;  // null for a file target
  int RequestType = 0;
  std::wstring Param;  // the hash, or the page number of a search
  std::wstring Key;    // the data key, or the keyword of a search
  // Already the fall-back (plain tracker host, backup file): its failure is final, also when
  // both addresses are the same.
  bool IsRetry = false;
  // A song-URL or lyric request's answer also serves the entry of this data key, which plays:
  // its own request was refused, or not made, while this one was on its way.
  std::wstring PlayKey;
  // A suggestion request: the number of the search box's query it answers.
  unsigned TipsQuery = 0;
};

// One row of the online search.
struct SearchResultInfo {
  std::wstring fileName;
  std::wstring timeText;  // "%02d:%02d"
  int heat = 0;
  std::wstring extName;
  int size = 0;
  int size320 = 0;
  std::wstring hash;
  std::wstring hash320;
  int bitrate = 0;
  int timeLength = 0;  // seconds
  int quality = 0;     // 0 none, 1 standard, 2 high
};

// One lyric candidate of the lyric search.
struct LyricSearchInfo {
  std::wstring kid;
  int ui = 0;
  std::wstring singer;
  std::wstring song;
  std::wstring timeText;  // "%02d:%02d"
  int grade = 0;
};

struct TrackerAnswer {
  std::wstring url;
  std::wstring backupUrl;  // the first of "backupUrl" when it is an array
  int fileSize = 0;
  int bitRate = 0;
  int timeLength = 0;  // seconds
};

inline constexpr int kSearchPageSize = 30;
inline constexpr const wchar_t* kOnlyMelodySuffix = L" 伴奏";

// Settings of CorvaneBobo.ini: the two song-URL tracker hosts and the key's salt.
inline constexpr const wchar_t* kTrackerCdnHostKey = L"TRACKERCDNHOST";
inline constexpr const wchar_t* kTrackerCdnHostDefault = L"http://127.0.0.1:18760";
inline constexpr const wchar_t* kTrackerHostKey = L"TRACKERHOST";
inline constexpr const wchar_t* kTrackerHostDefault = L"http://localhost:18760";
inline constexpr const wchar_t* kTrackerSaltKey = L"TRACKERSALT";
inline constexpr const wchar_t* kTrackerSaltDefault = L"tembrak";

// host (trailing "/" dropped) + path and query.
std::wstring HostUrl(const std::wstring& host, const std::wstring& pathAndQuery);
// The text as URL-encoded UTF-8.
std::wstring EncodeQueryValue(const std::wstring& text);
// One page of a search; the keyword as sent (with the suffix when asked for).
std::wstring SearchMusicUrl(const std::wstring& host, const std::wstring& keyword, int page);
std::wstring SearchTipsUrl(const std::wstring& host, const std::wstring& text);
// The lyric candidates for a name (its extension dropped) and a duration in ms; the file of one
// candidate.
std::wstring LyricCandidatesUrl(const std::wstring& host, const std::wstring& fileName,
                                int durationMs);
std::wstring LyricByKidUrl(const std::wstring& host, const std::wstring& kid);
// MD5 of hash + salt in code page 936, lower-case hexadecimal.
std::wstring TrackerKey(const std::wstring& hash, const std::wstring& salt);
std::wstring BuildTrackerUrl(const std::wstring& host, const std::wstring& hash,
                             const std::wstring& salt);

// The popularity level of an owner count against the page's reference (its first non-zero
// owner); 0 while the reference is 0.
int HeatLevel(long long owner, long long reference);
// "%02d:%02d" of seconds.
std::wstring MinutesSeconds(int seconds);

// False with the parser's or the checker's message in error.
bool ParseSearchAnswer(const std::string& reply, std::vector<SearchResultInfo>& rows,
                       std::string& error);
// status: the answer's "status"; tips: the "keyword" of its first entries, at most maxTips.
bool ParseSearchTips(const std::string& reply, int& status, std::vector<std::wstring>& tips,
                     size_t maxTips, std::string& error);
// status: the answer's "status"; candidates only when it is 1.
bool ParseLyricCandidates(const std::string& reply, int& status,
                          std::vector<LyricSearchInfo>& candidates, std::string& error);
bool ParseTrackerAnswer(const std::string& reply, TrackerAnswer& answer, std::string& error);

// folder + "/" + the song's name as one safe path component that fits the folder's file system
// (with the song's mark when asked: SafePathComponent).
std::wstring DownloadDestination(const std::wstring& folder, const std::wstring& fileName,
                                 const std::wstring& hash, bool marked = false);

class CHttpDownload;
// Starts the request with the context as its user value; a lyric answer (file or candidate list)
// is cut off past the size of the largest lyric container. Until TakeRequestContext hands it back
// the downloader's in-flight set owns it, so what is still running when the downloader stops
// is freed by FreeRequestContexts. UI thread only. False (the context freed) when refused.
bool StartContextRequest(CHttpDownload& downloader, const std::wstring& url,
                         std::unique_ptr<HttpRequestContext> context);
// The context of a finished request; null for a value that is not in flight.
std::unique_ptr<HttpRequestContext> TakeRequestContext(const CHttpDownload& downloader,
                                                       std::uintptr_t userValue);
// The context of the song-URL request for the hash that is on its way; null when none is.
HttpRequestContext* FindSongUrlRequest(const CHttpDownload& downloader, const std::wstring& hash);
// The same for a lyric request of the song (kReqLyricByHash or kReqLyricByKid): each writes a
// temporary file of its own per song, which one request at a time may write.
HttpRequestContext* FindLyricRequest(const CHttpDownload& downloader, const std::wstring& hash,
                                     int type);
// The target files of the song file downloads on their way.
std::vector<std::wstring> SongDownloadTargets(const CHttpDownload& downloader);
class SongFileClaims;
// Notes every request on its way that writes the claims' path for a song (a lyric, a song
// download; compared as a file system that ignores case compares).
void NoteRequestClaims(const CHttpDownload& downloader, SongFileClaims& claims);
void FreeRequestContexts(const CHttpDownload& downloader);
size_t RequestContextsInFlight(const CHttpDownload& downloader);

struct SongItemInfo;
// The song record of a search result: the high-quality file when the result has one (its
// duration and bitrate then unknown), in list groupKey, cached under bufferDir.
SongItemInfo SongFromSearchResult(const SearchResultInfo& result, int groupKey,
                                  const std::wstring& bufferDir);
