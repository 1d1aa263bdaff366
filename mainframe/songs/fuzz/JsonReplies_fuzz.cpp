// Arbitrary bytes as a JSON reply of one of the services, through the reader the program uses
// for it. The first byte chooses the reply: the plain text reader, the song search, the search
// tips, the lyric candidates, the song address, or the updater's version answer. Crashes,
// sanitizer reports and broken invariants all stop the run.
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "OnlineRequests.h"
#include "SongItemInfo.h"
#include "VersionInfoIni.h"
#include "jsontext/JsonText.h"
#include "win32/Strings.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr int kMaxSeconds = INT_MAX / 1000;
const std::wstring kBufferDir = L"/tmp/缓存 目录";

// Every number inside the value read through the range check, as the replies' readers do.
void Walk(const Json::Value& value, int depth) {
  Check(depth <= kJsonDepthLimit + 1);
  long long n = 0;
  if (JsonInt64In(value, -1000, 1000, n)) Check(n >= -1000 && n <= 1000);
  if (JsonInt64In(value, LLONG_MIN, LLONG_MAX, n)) Check(value.isNumeric());
  if (value.isArray() || value.isObject())
    for (const Json::Value& member : value) Walk(member, depth + 1);
}

// A name stored on disk stays inside its folder.
void CheckInsideBuffer(const SongItemInfo& song) {
  if (song.CachedFilePath.empty()) return;
  Check(song.CachedFilePath.size() > kBufferDir.size() + 1 &&
        song.CachedFilePath.compare(0, kBufferDir.size() + 1, kBufferDir + L"/") == 0);
  const std::wstring rest = song.CachedFilePath.substr(kBufferDir.size() + 1);
  Check(rest.find(L'/') == std::wstring::npos && rest != L".." && rest != L".");
}

const std::wstring& VersionFile() {
  static const std::wstring path = [] {
    const char* dir = std::getenv("TMPDIR");
    return win32::FromUtf8(std::string(dir ? dir : "/tmp") + "/json_fuzz_" +
                           std::to_string(getpid()) + ".ini");
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  switch (data[0] % 6) {
    case 0: {
      Json::Value root;
      if (ParseJsonText(reply, root, &error))
        Walk(root, 0);
      else
        Check(root.isNull());
      break;
    }
    case 1: {
      std::vector<SearchResultInfo> rows;
      if (!ParseSearchAnswer(reply, rows, error)) break;
      for (const SearchResultInfo& row : rows) {
        Check(row.timeLength >= 0 && row.timeLength <= kMaxSeconds);
        CheckInsideBuffer(SongFromSearchResult(row, 1, kBufferDir));
      }
      break;
    }
    case 2: {
      int status = 0;
      std::vector<std::wstring> tips;
      if (ParseSearchTips(reply, status, tips, 10, error)) Check(tips.size() <= 10);
      break;
    }
    case 3: {
      int status = 0;
      std::vector<LyricSearchInfo> candidates;
      if (ParseLyricCandidates(reply, status, candidates, error) && status != 1)
        Check(candidates.empty());
      break;
    }
    case 4: {
      TrackerAnswer answer;
      if (ParseTrackerAnswer(reply, answer, error))
        Check(answer.timeLength >= 0 && answer.timeLength <= kMaxSeconds);
      break;
    }
    default: {
      const VersionInfoIni ini(VersionFile());
      ini.Delete();
      if (!ini.StoreVersionAnswer(reply)) break;
      // What was stored reads back through the same checks the updater makes.
      const std::wstring url = ini.UpdateUrl();
      Check(url.empty() || IsWebAddress(url));
      Check(ini.Describe().size() < 2000);
      ini.FullSetupSize();
      ini.AddOnSize();
      ini.SuggestedAt();
      break;
    }
  }
  return 0;
}
