/*
 * Checks the helpers behind online requests: the builders of search, tips, tracker, lyric and
 * download-path strings, and the JSON readers for their answers. Builders are compared with whole
 * expected URLs, which pins the parameter order, the slash joining and the UTF-8 percent-encoding
 * of each value taken from outside. Readers are fed well-formed, mistyped, oversized, deeply
 * nested and out-of-range answers. Each failed read here returns false, and the hostile-answer
 * tests also check for a non-empty error and empty output.
 */
#include "OnlineRequests.h"

#include <gtest/gtest.h>

#include "utility/Text.h"
#include "win32/Strings.h"

namespace {

TEST(OnlineRequestsTest, SearchAndTipsUrlsKeepTheirOrderAndEncodeUtf8) {
  struct Case {
    std::wstring host, keyword;
    int page;
    std::wstring expected;
  } cases[] = {
      {L"http://h:1/", L"abc", 1,
       L"http://h:1/new/app/i/search.php?cmd=300&pagesize=30&keyword=abc&page=1"},
      {L"http://h", std::wstring(L"abc") + kOnlyMelodySuffix, 3,
       L"http://h/new/app/i/"
       L"search.php?cmd=300&pagesize=30&keyword=abc%20%E4%BC%B4%E5%A5%8F&page=3"},
      {L"http://h", L"a&b=c", 2,
       L"http://h/new/app/i/search.php?cmd=300&pagesize=30&keyword=a%26b%3Dc&page=2"},
  };
  for (const Case& c : cases) EXPECT_EQ(SearchMusicUrl(c.host, c.keyword, c.page), c.expected);
  EXPECT_EQ(SearchTipsUrl(L"http://h//", L"伴"),
            L"http://h/new/app/i/search.php?cmd=302&keyword=%E4%BC%B4");
}

TEST(OnlineRequestsTest, TrackerUrlCarriesTheSaltedKeyAndDiffersOnlyInHost) {
  const std::wstring hash = L"0a1b2c3d4e5f60718293a4b5c6d7e8f9";
  // The key is the hex MD5 of the UTF-8 hash followed by the salt, 32 characters long. A different
  // salt gives a different key.
  const std::wstring key = win32::FromUtf8(md5(win32::ToUtf8(hash) + "saltabc"));
  ASSERT_EQ(key.size(), 32u);
  EXPECT_EQ(TrackerKey(hash, L"saltabc"), key);
  const std::wstring cdn = BuildTrackerUrl(L"http://cdn:80", hash, L"saltabc");
  EXPECT_EQ(cdn, L"http://cdn:80/i/?cmd=4&hash=" + hash + L"&key=" + key + L"&pid=13&cdnBackup=1");
  EXPECT_EQ(BuildTrackerUrl(L"http://cdn:80", hash, L"saltabc"), cdn);
  // The host is the only part that varies. The same inputs give the same URL, and swapping the
  // host changes only the prefix.
  EXPECT_EQ(BuildTrackerUrl(L"http://plain:80", hash, L"saltabc"),
            L"http://plain:80" + cdn.substr(std::wstring(L"http://cdn:80").size()));
  // A hash from outside cannot add members to the query.
  EXPECT_NE(BuildTrackerUrl(L"http://h", L"ab&pid=1", L"s").find(L"hash=ab%26pid%3D1&key="),
            std::wstring::npos);
  EXPECT_NE(TrackerKey(hash, L"other"), key);
}

TEST(OnlineRequestsTest, HeatIsMeasuredAgainstThePagesFirstNonZeroOwner) {
  std::vector<SearchResultInfo> rows;
  std::string error;
  // Heat is computed against the first non-zero owner on the page, 1000 here, and rows whose owner
  // is 0 get heat 0.
  ASSERT_TRUE(ParseSearchAnswer(
      R"({"status":1,"data":[{"owner":0},{"owner":1000},{"owner":900},{"owner":500},
          {"owner":0},{"owner":1200}]})",
      rows, error))
      << error;
  std::vector<int> heat;
  for (const SearchResultInfo& row : rows) heat.push_back(row.heat);
  EXPECT_EQ(heat, (std::vector<int>{0, 0, 4, 2, 0, 1}));
}

TEST(OnlineRequestsTest, SearchRowsTakeEveryMember) {
  std::vector<SearchResultInfo> rows;
  std::string error;
  ASSERT_TRUE(ParseSearchAnswer(
      R"({"data":[{"filename":"歌手 - 歌","size":100,"hash":"AB12","320hash":"CD34",
          "320size":300,"bitrate":128,"extname":"mp3","timelength":215,"owner":5},
          {"filename":"x","timelength":59}]})",
      rows, error));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].fileName, L"歌手 - 歌");
  // The length in seconds becomes mm:ss: 215 is 3 × 60 + 35, shown as "03:35", and 59 is "00:59".
  EXPECT_EQ(rows[0].timeText, L"03:35");
  EXPECT_EQ(rows[0].hash320, L"CD34");
  EXPECT_EQ(rows[0].size320, 300);
  // The first row has a 320 hash and is given quality 2. The bare second row gets 0 and an empty
  // hash, so members absent from a row take empty or zero values.
  EXPECT_EQ(rows[0].quality, 2);
  EXPECT_EQ(rows[1].timeText, L"00:59");
  EXPECT_EQ(rows[1].quality, 0);
  EXPECT_TRUE(rows[1].hash.empty());
}

TEST(OnlineRequestsTest, HostileAnswersFailWithoutRows) {
  // Each answer has the wrong shape: not JSON, a top-level array, data that is not an array, or a
  // member of the wrong type. The last one holds a number too large for its field.
  const char* answers[] = {
      "not json",
      "[1,2]",
      R"({"data":{"filename":"x"}})",
      R"({"data":[1]})",
      R"({"data":[{"filename":7}]})",
      R"({"data":[{"size":"100"}]})",
      R"({"data":[{"owner":true}]})",
      R"({"data":[{"timelength":1e30}]})",
  };
  for (const char* answer : answers) {
    std::vector<SearchResultInfo> rows;
    std::string error;
    EXPECT_FALSE(ParseSearchAnswer(answer, rows, error)) << answer;
    EXPECT_FALSE(error.empty()) << answer;
    EXPECT_TRUE(rows.empty()) << answer;
  }
}

// A text no real answer carries fails the answer: a name past a file name's 255 characters (of
// any script), an extension, a hash or a lyric's identifier past its length, an address past
// what the internet functions take.
TEST(OnlineRequestsTest, TextsLongerThanARealOneFailTheAnswer) {
  enum Reader { kSearch, kTips, kLyrics, kTracker };
  const auto parse = [](Reader reader, const std::string& answer, std::string& error) {
    int status = 0;
    std::vector<SearchResultInfo> rows;
    std::vector<std::wstring> tips;
    std::vector<LyricSearchInfo> lyrics;
    TrackerAnswer tracker;
    switch (reader) {
      case kSearch:
        return ParseSearchAnswer(answer, rows, error);
      case kTips:
        return ParseSearchTips(answer, status, tips, 5, error);
      case kLyrics:
        return ParseLyricCandidates(answer, status, lyrics, error);
      case kTracker:
        return ParseTrackerAnswer(answer, tracker, error);
    }
    return false;
  };
  struct Case {
    const char* member;
    size_t bound;
    const char* unit;
    Reader reader;
    const char* answer;  // "@" stands for the text
  } cases[] = {
      {"filename", 255, "歌", kSearch, R"({"data":[{"filename":"@"}]})"},
      {"extname", 16, "m", kSearch, R"({"data":[{"extname":"@"}]})"},
      {"hash", 64, "A", kSearch, R"({"data":[{"hash":"@"}]})"},
      {"320hash", 64, "B", kSearch, R"({"data":[{"320hash":"@"}]})"},
      {"keyword", 255, "伴", kTips, R"({"status":1,"data":[{"keyword":"@"}]})"},
      {"kid", 64, "7", kLyrics, R"({"status":1,"data":[{"kid":"@"}]})"},
      {"singer", 255, "😀", kLyrics, R"({"status":1,"data":[{"singer":"@"}]})"},
      {"song", 255, "x", kLyrics, R"({"status":1,"data":[{"song":"@"}]})"},
      {"url", 2083, "u", kTracker, R"({"url":"@"})"},
      {"backupUrl", 2083, "b", kTracker, R"({"url":"u","backupUrl":["@"]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    std::string text;
    // The text is bound copies of the unit, counted in characters. 255 copies of "歌" or of an
    // emoji beyond the 16-bit range must be accepted even though their UTF-8 and UTF-16 lengths
    // are larger.
    for (size_t i = 0; i < c.bound; ++i) text += c.unit;
    const auto answer = [&](const std::string& value) {
      std::string a = c.answer;
      return a.replace(a.find('@'), 1, value);
    };
    std::string error;
    EXPECT_TRUE(parse(c.reader, answer(text), error)) << error;
    error.clear();
    // One more unit must fail, and the error must name the member in quotes.
    EXPECT_FALSE(parse(c.reader, answer(text + c.unit), error));
    EXPECT_NE(error.find(std::string("\"") + c.member + "\""), std::string::npos) << error;
  }
  // The probe's name of two million characters.
  std::vector<SearchResultInfo> rows;
  std::string error;
  // Two million characters is far past the 255 limit, and the read must fail with no rows.
  EXPECT_FALSE(ParseSearchAnswer(
      R"({"data":[{"filename":")" + std::string(2000000, 'x') + R"("}]})", rows, error));
  EXPECT_TRUE(rows.empty());
}

TEST(OnlineRequestsTest, TipsKeepAtMostTheAskedNumber) {
  std::string answer = R"({"status":1,"data":[)";
  // Eight tips k0 to k7 come in with a limit of 5, so only k0 to k4 are kept, in order.
  for (int i = 0; i < 8; ++i)
    answer += (i ? "," : "") + std::string(R"({"keyword":"k)") + std::to_string(i) + R"("})";
  answer += "]}";
  int status = 0;
  std::vector<std::wstring> tips;
  std::string error;
  ASSERT_TRUE(ParseSearchTips(answer, status, tips, 5, error));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(tips, (std::vector<std::wstring>{L"k0", L"k1", L"k2", L"k3", L"k4"}));
  // A status given as the string "1" is a failure; it must be a number.
  EXPECT_FALSE(ParseSearchTips(R"({"status":"1","data":[]})", status, tips, 5, error));
}

TEST(OnlineRequestsTest, TrackerAnswerTakesTheFirstBackupOfAnArrayOnly) {
  struct Case {
    const char* answer;
    std::wstring backup;
  } cases[] = {
      {R"({"url":"http://a/1.mp3","backupUrl":["http://b/1.mp3","http://c/1.mp3"],
           "fileSize":9,"bitRate":128,"timeLength":215})",
       L"http://b/1.mp3"},
      {R"({"url":"http://a/1.mp3","backupUrl":"http://b/1.mp3"})", L""},
      {R"({"url":"http://a/1.mp3","backupUrl":[]})", L""},
  };
  for (const Case& c : cases) {
    TrackerAnswer answer;
    std::string error;
    ASSERT_TRUE(ParseTrackerAnswer(c.answer, answer, error)) << c.answer;
    EXPECT_EQ(answer.url, L"http://a/1.mp3");
    EXPECT_EQ(answer.backupUrl, c.backup);
  }
  TrackerAnswer answer;
  std::string error;
  EXPECT_FALSE(ParseTrackerAnswer(R"({"url":5})", answer, error));
}

// Replies that would end the program or wrap its numbers are failed replies.
TEST(OnlineRequestsTest, DeepRepliesAndOutOfRangeNumbersFail) {
  const std::string deep = std::string(3000, '[') + std::string(3000, ']');
  const std::string cases[] = {
      R"({"url":"http://a/1.mp3","timeLength":2147484})",  // milliseconds past an int
      R"({"url":"http://a/1.mp3","timeLength":-1})",
      R"({"url":"http://a/1.mp3","fileSize":9223372036854775808})",
      R"({"url":"http://a/1.mp3","bitRate":1e300})",
      R"({"url":"http://a/1.mp3","backupUrl":)" + deep + "}",
  };
  for (const std::string& reply : cases) {
    TrackerAnswer answer;
    std::string error;
    EXPECT_FALSE(ParseTrackerAnswer(reply, answer, error)) << reply.substr(0, 60);
    EXPECT_FALSE(error.empty());
  }
  TrackerAnswer answer;
  std::string error;
  ASSERT_TRUE(
      ParseTrackerAnswer(R"({"url":"http://a/1.mp3","timeLength":2147483})", answer, error));
  EXPECT_EQ(answer.timeLength * 1000, 2147483000);
}

TEST(OnlineRequestsTest, DownloadDestinationStaysInItsFolder) {
  struct Case {
    std::wstring name, expected;
  } cases[] = {
      {L"a - b.mp3", L"/d/a - b.mp3"},
      {L"../../etc/x.mp3", L"/d/.._.._etc_x.mp3"},
      {L"..", L"/d/_"},
      {L"a\nb\\c.mp3", L"/d/a_b_c.mp3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DownloadDestination(L"/d/", c.name, L"0123abcd"), c.expected);
}

}  // namespace

TEST(OnlineRequestsTest, LyricUrlsDropTheExtensionAndEncodeEveryValue) {
  // Only the last extension is dropped ("a.b.mp3" becomes "a.b"), and the millisecond length is
  // passed through as given.
  EXPECT_EQ(LyricCandidatesUrl(L"http://h:1/", L"歌手 - a.b.mp3", 215000),
            L"http://h:1/new/app/i/zwl.php?cmd=201&keyword=%E6%AD%8C%E6%89%8B%20-%20a.b"
            L"&timelength=215000");
  // A kid carrying '&', '=' and '#' is encoded, so it cannot change the cmd or cut the query.
  EXPECT_EQ(LyricByKidUrl(L"http://h:1", L"12&cmd=200#"),
            L"http://h:1/new/app/i/zwl.php?cmd=201&kid=12%26cmd%3D200%23");
}

TEST(OnlineRequestsTest, LyricCandidatesOnlyWithStatusOne) {
  const char* answer =
      R"({"status":1,"recordcount":2,"data":[
          {"kid":"k1","ui":3,"singer":"歌手","song":"S","timelength":215000,"grade":51},
          {"kid":"k2","timelength":59999}]})";
  int status = 0;
  std::vector<LyricSearchInfo> candidates;
  std::string error;
  ASSERT_TRUE(ParseLyricCandidates(answer, status, candidates, error)) << error;
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].kid, L"k1");
  EXPECT_EQ(candidates[0].singer, L"歌手");
  // Lyric lengths are in milliseconds and are cut down to whole seconds: 215000 is "03:35" and
  // 59999 is "00:59".
  EXPECT_EQ(candidates[0].timeText, L"03:35");
  EXPECT_EQ(candidates[0].grade, 51);
  EXPECT_EQ(candidates[1].timeText, L"00:59");
  EXPECT_TRUE(
      ParseLyricCandidates(R"({"status":0,"data":[{"kid":"k"}]})", status, candidates, error));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(candidates.empty()) << "an answer that is not a success lists nothing";
  // A truncated document, mistyped members and a string status each fail and leave no candidates.
  for (const char* hostile : {"{", R"({"status":1,"data":[{"kid":5}]})",
                              R"({"status":1,"data":[{"grade":"high"}]})", R"({"status":"1"})"}) {
    EXPECT_FALSE(ParseLyricCandidates(hostile, status, candidates, error)) << hostile;
    EXPECT_TRUE(candidates.empty()) << hostile;
  }
}
