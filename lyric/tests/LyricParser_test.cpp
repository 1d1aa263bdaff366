/*
 * Exercises LyricParser on real files in a temporary directory. ZWL input is wrapped by ZwlEncode
 * before writing, and LRC input is written as raw bytes in several encodings. The tests check
 * header fields, line timing and word units. They also check round trips through SaveAs, SaveFile
 * and SaveLrcFile, that failed loads and saves leave the document untouched, the LRC size cap,
 * range checks on edits, deep copies, and hostile input. A helper flattens each line's units into
 * tuples, so a whole line compares in one assertion.
 */
#include "LyricParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "CodePage.h"
#include "ZwlCodec.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

namespace {

namespace fs = std::filesystem;
using Unit = std::tuple<int, int, int, std::wstring>;  // offset, duration, extra, text

// Flattens the units in index order into comparable tuples; a line without units gives an empty
// vector.
std::vector<Unit> Units(const LyricLine& line) {
  std::vector<Unit> units;
  for (int j = 0; j < line.GetUnitCount(); ++j) {
    const LyricUnit u = line.GetUnit(j);
    units.emplace_back(u.offset, u.duration, u.extra, u.text);
  }
  return units;
}

// An LRC file of exactly `size` bytes: the mark, as many whole lines as fit, then blanks.
std::string LrcOfSize(size_t size, const std::string& mark, const std::string& line,
                      const std::string& blank) {
  // Whole lines go first, then blanks fill what is left, and resize pads the last gap with spaces.
  // Example: size 10, no mark, a 4-byte line and a 2-byte blank give two lines (8 bytes), one
  // blank (10 bytes) and no padding. With a 1-byte gap, resize adds a single space byte.
  std::string text = mark;
  while (text.size() + line.size() <= size) text += line;
  while (text.size() + blank.size() <= size) text += blank;
  text.resize(size, ' ');
  return text;
}

// Writes each code unit low byte first, matching a UTF-16LE file body; the caller prepends the FF
// FE mark itself.
std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

class LyricParserTest : public testing::Test {
 protected:
  // Turns a name inside the fixture's directory into the wide path that the parser's API takes.
  std::wstring Path(const std::string& name) { return win32::FromPath(dir_ / name); }

  // The text is encoded into a ZWL container before writing, so the file is what LoadZWLFile
  // reads. WriteText, by contrast, stores the bytes unchanged.
  std::wstring WriteZwl(const std::string& name, const std::string& utf8Text) {
    const std::vector<char> container = ZwlEncode(utf8Text);
    testsupport::WriteFile(dir_ / name, std::string(container.begin(), container.end()));
    return Path(name);
  }

  std::wstring WriteText(const std::string& name, const std::string& bytes) {
    testsupport::WriteFile(dir_ / name, bytes);
    return Path(name);
  }

  // Made when the fixture is constructed, so each test writes into a directory of its own.
  fs::path dir_ = testsupport::MakeTempDir();
};

TEST_F(LyricParserTest, LoadsZwlHeaderLinesAndWords) {
  // The input mixes upper- and lower-case keys, a title that holds brackets, a total with trailing
  // letters, an unknown key, a blank line, a line without a line tag, a line tag with a space, and
  // a last line ending in an invalid UTF-8 byte and a bare LF.
  const std::wstring path = WriteZwl("song.zwl",
                                     "\xEF\xBB\xBF[id:$00001234]\r\n"
                                     "[AR:Name]\r\n"
                                     "[ti:Song [live]]\r\n"
                                     "[offset:-500]\r\n"
                                     "[total:12abc]\r\n"
                                     "[album:X]\r\n"
                                     "[al:Album]\r\n"
                                     "[language:xyz]\r\n"
                                     "\r\n"
                                     "[1000,1000]<0,500,0>a<300,500,0>b\r\n"
                                     "[3000,800]<100,-20,0>la<200,--20,0>lo<300,900,7>cut\r\n"
                                     "[5000,2000][9000,2000]<0,400,0>twice\r\n"
                                     "no tag <0,1,0>x\r\n"
                                     "[7000, 300]<0,300,0>\xE4\xB8\xAD\xFF\n");
  LyricParser lyric;
  ASSERT_TRUE(lyric.LoadZWLFile(path));
  EXPECT_EQ(lyric.GetFileName(), path);
  const LyricHeader h = lyric.GetHeader();
  EXPECT_EQ(h.id, L"$00001234");
  EXPECT_EQ(h.ar, L"Name");
  EXPECT_EQ(h.ti, L"Song [live]");
  // The offset keeps its sign, and total keeps only the leading digits 12 of 12abc.
  EXPECT_EQ(h.offset, -500);
  EXPECT_EQ(h.total, 12);
  EXPECT_EQ(h.al, L"Album");

  struct Want {
    int start, duration;
    std::vector<Unit> units;
  };
  // The blank line and the line without a line tag yield nothing. The space in [7000, 300] is
  // accepted, and the stray trailing byte decodes to U+FFFD.
  const Want want[] = {
      // An overlapping word moves to the end of the one before and loses its length.
      {1000, 1000, {{0, 500, 0, L"a"}, {500, 0, 0, L"b"}}},
      // Negative or unreadable lengths become 0; a word ending after its line is cut to 0.
      {3000, 800, {{100, 0, 0, L"la"}, {200, 0, 0, L"lo"}, {300, 0, 7, L"cut"}}},
      // Two line tags: two lines with the same words.
      {5000, 2000, {{0, 400, 0, L"twice"}}},
      {9000, 2000, {{0, 400, 0, L"twice"}}},
      {7000, 300, {{0, 300, 0, L"\u4E2D\uFFFD"}}},
  };
  ASSERT_EQ(lyric.GetLineCount(), static_cast<int>(std::size(want)));
  for (int i = 0; i < lyric.GetLineCount(); ++i) {
    SCOPED_TRACE(i);
    LyricLine line = lyric.GetLine(i);
    EXPECT_EQ(line.GetStartTime(), want[i].start);
    EXPECT_EQ(line.GetDuration(), want[i].duration);
    EXPECT_EQ(Units(line), want[i].units);
  }
  // The content is the line as it was read, except where one text line made several.
  EXPECT_EQ(lyric.GetLineContent(1), L"[3000,800]<100,-20,0>la<200,--20,0>lo<300,900,7>cut");
  EXPECT_EQ(lyric.GetLineContent(2), L"[5000,2000]<0,400,0>twice");
  EXPECT_EQ(lyric.GetLineContent(3), L"[9000,2000]<0,400,0>twice");
  // A line's text is its words joined with no separator.
  EXPECT_EQ(lyric.GetLine(1).GetText(), L"lalocut");

  // Saved and loaded again, the same lines come back.
  ASSERT_TRUE(lyric.SaveAs(Path("again.zwl")));
  // Loading the saved file must give the same starts and units, so the corrections made on the
  // first load survive a save.
  LyricParser again;
  ASSERT_TRUE(again.LoadZWLFile(Path("again.zwl")));
  ASSERT_EQ(again.GetLineCount(), lyric.GetLineCount());
  for (int i = 0; i < lyric.GetLineCount(); ++i) {
    EXPECT_EQ(again.GetLine(i).GetStartTime(), want[i].start);
    EXPECT_EQ(Units(again.GetLine(i)), want[i].units);
  }
}

TEST_F(LyricParserTest, LoadsLrcInFileOrder) {
  // The time tags are out of order, one line carries two tags, and two lines have no valid time
  // tag and must be dropped.
  const std::wstring path = WriteText("song.lrc",
                                      "[ti:\xD6\xD0]\r\n"  // code page 936
                                      "[00:10.00]first\r\n"
                                      "[00:05.00]second\r\n"
                                      "[00:12.30][01:05.00]repeat\r\n"
                                      "not a line\r\n"
                                      "[xx:01.00]bad\r\n"
                                      "[00:01.5]short\r\n");
  LyricParser lyric;
  ASSERT_TRUE(lyric.LoadLRCFile(path));
  EXPECT_EQ(lyric.GetHeader().ti, L"\u4E2D");
  // Only the last time tag counts; lengths run to the next line, negative when out of order.
  const std::tuple<int, int, std::wstring> want[] = {{10000, -5000, L"first"},
                                                     {5000, 60000, L"second"},
                                                     {65000, -63950, L"repeat"},
                                                     {1050, 10000, L"short"}};
  ASSERT_EQ(lyric.GetLineCount(), 4);
  for (int i = 0; i < 4; ++i) {
    LyricLine line = lyric.GetLine(i);
    const auto& [start, duration, text] = want[i];
    EXPECT_EQ(line.GetStartTime(), start) << i;
    EXPECT_EQ(line.GetDuration(), duration) << i;
    // Each LRC line becomes one unit that covers the whole text, with offset 0 and the line's
    // duration.
    EXPECT_EQ(Units(line), (std::vector<Unit>{{0, duration, 0, text}})) << i;
  }
  // An LRC document is not saved over its own file as a container.
  EXPECT_FALSE(lyric.SaveFile());
}

TEST_F(LyricParserTest, Utf8LrcWithoutMarkLoadsLikeItsGbkTwin) {
  // Both files hold the same lyrics, one in code page 936 and one in UTF-8 with no byte-order
  // mark. The parser must tell them apart from the bytes alone and produce equal documents.
  const std::wstring gbkPath = WriteText("gbk.lrc",
                                         "[ti:\xB5\xC8\xB4\xFD]\r\n"
                                         "[00:01.00]\xB5\xC8\xB4\xFD\xD7\xC5\xC4\xE3\r\n"
                                         "[00:04.20]la la\r\n"
                                         "[00:07.35]\xC4\xE3\r\n");
  const std::wstring utf8Path = WriteText("utf8.lrc",
                                          "[ti:\xE7\xAD\x89\xE5\xBE\x85]\r\n"
                                          "[00:01.00]\xE7\xAD\x89\xE5\xBE\x85\xE7\x9D\x80"
                                          "\xE4\xBD\xA0\r\n"
                                          "[00:04.20]la la\r\n"
                                          "[00:07.35]\xE4\xBD\xA0\r\n");
  LyricParser gbk;
  LyricParser utf8;
  ASSERT_TRUE(gbk.LoadLRCFile(gbkPath));
  ASSERT_TRUE(utf8.LoadLRCFile(utf8Path));
  EXPECT_EQ(utf8.GetHeader().ti, L"\u7B49\u5F85");
  EXPECT_EQ(utf8.GetHeader().ti, gbk.GetHeader().ti);
  ASSERT_EQ(utf8.GetLineCount(), 3);
  ASSERT_EQ(gbk.GetLineCount(), 3);
  EXPECT_EQ(utf8.GetLine(0).GetText(), L"\u7B49\u5F85\u7740\u4F60");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(utf8.GetLine(i).GetStartTime(), gbk.GetLine(i).GetStartTime()) << i;
    EXPECT_EQ(utf8.GetLine(i).GetDuration(), gbk.GetLine(i).GetDuration()) << i;
    EXPECT_EQ(Units(utf8.GetLine(i)), Units(gbk.GetLine(i))) << i;
  }
}

TEST_F(LyricParserTest, LoadFileChoosesByExtension) {
  const std::string zwl = "[ti:z]\n[0,100]<0,50,0>z\n";
  const std::string lrc = "[ti:l]\n[00:00.10]l\n";
  // Extension matching ignores case. An empty expected title marks a load that must fail: an
  // unknown extension, or a .zwl file that holds plain text rather than a container.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {WriteZwl("a.ZWL", zwl), L"z"},  {WriteZwl("b.zwl", zwl), L"z"},
      {WriteText("c.Lrc", lrc), L"l"}, {WriteText("d.txt", lrc), L""},
      {WriteText("e.zwl", lrc), L""},  // LRC text is not a container
  };
  for (const auto& [path, title] : cases) {
    LyricParser lyric;
    EXPECT_EQ(lyric.LoadFile(path), !title.empty()) << testing::PrintToString(path);
    EXPECT_EQ(lyric.GetHeader().ti, title);
  }
  // The directory's name ends in .lrc, but the file beneath it has no extension. The load must
  // fail, so the extension is taken from the last path component only.
  fs::create_directories(dir_ / "x.lrc");
  EXPECT_FALSE(LyricParser().LoadFile(win32::FromPath(dir_ / "x.lrc" / "noext")));
}

TEST_F(LyricParserTest, FailedLoadLeavesTheDocument) {
  LyricParser lyric;
  const std::wstring good = WriteZwl("good.zwl", "[ti:kept]\n[0,100]<0,50,0>w\n");
  ASSERT_TRUE(lyric.LoadZWLFile(good));
  // ZWL failures cover a missing file, bytes that are not a valid container, an empty container,
  // and plain text with no container at all.
  const std::wstring badZwl[] = {Path("missing.zwl"), WriteText("bad.zwl", "zwl1garbage"),
                                 WriteZwl("empty.zwl", ""), WriteText("plain.zwl", "[ti:x]\n")};
  // LRC failures cover a missing file, an empty file, one too short for any tag, and one a single
  // byte over kLrcMaxFileSize.
  const std::wstring badLrc[] = {
      Path("missing.lrc"), WriteText("empty.lrc", ""), WriteText("tiny.lrc", "abc"),
      WriteText("huge.lrc", LrcOfSize(kLrcMaxFileSize + 1, "", "[00:01.00]line\n", " "))};
  // After every failed load, the title, line count and file name still come from good.zwl, so a
  // load must not replace any state until it has succeeded.
  const auto expectKept = [&] {
    EXPECT_EQ(lyric.GetHeader().ti, L"kept");
    EXPECT_EQ(lyric.GetLineCount(), 1);
    EXPECT_EQ(lyric.GetFileName(), good);
  };
  for (const auto& path : badZwl) {
    EXPECT_FALSE(lyric.LoadZWLFile(path)) << testing::PrintToString(path);
    expectKept();
  }
  for (const auto& path : badLrc) {
    EXPECT_FALSE(lyric.LoadLRCFile(path)) << testing::PrintToString(path);
    expectKept();
  }
}

// Real lyrics are a few kilobytes; a text file beyond the cap is refused before it is read, in
// every encoding, and one at the cap loads whole.
TEST_F(LyricParserTest, LrcFilesLoadUpToTheirCap) {
  const struct {
    const char* name;
    std::string mark, line, blank;
  } encodings[] = {
      {"utf8.lrc", "\xEF\xBB\xBF", "[00:01.00]\xE7\xAD\x89\xE5\xBE\x85 la\r\n", " "},
      {"utf16.lrc", "\xFF\xFE", Utf16Le(u"[00:01.00]\u7B49\u5F85 la\r\n"), Utf16Le(u" ")},
      {"gbk.lrc", "", "[00:01.00]\xB5\xC8\xB4\xFD la\r\n", " "},
  };
  for (const auto& e : encodings) {
    LyricParser lyric;
    ASSERT_TRUE(
        lyric.LoadLRCFile(WriteText(e.name, LrcOfSize(kLrcMaxFileSize, e.mark, e.line, e.blank))))
        << e.name;
    // Only whole lines after the mark count; blanks add none. Example: a cap of 1000, a 3-byte
    // mark and a 25-byte line give (1000-3)/25 = 39 lines.
    const int lines = static_cast<int>((kLrcMaxFileSize - e.mark.size()) / e.line.size());
    ASSERT_EQ(lyric.GetLineCount(), lines) << e.name;
    EXPECT_EQ(lyric.GetLine(lines - 1).GetText(), L"\u7B49\u5F85 la") << e.name;
    // The same file is rewritten one byte longer, and it must be refused.
    EXPECT_FALSE(lyric.LoadLRCFile(
        WriteText(e.name, LrcOfSize(kLrcMaxFileSize + 1, e.mark, e.line, e.blank))))
        << e.name;
    EXPECT_EQ(lyric.GetLineCount(), lines) << "a refused file leaves the document";
  }
}

TEST_F(LyricParserTest, SavedDocumentLoadsBackTheSame) {
  LyricParser lyric;
  // The document is built through the editing API alone, then saved and reloaded.
  lyric.SetSinger(L"\u6B4C\u624B");
  lyric.SetSong(L"Song");
  lyric.SetNickname(L"me");
  // Each CRLF, lone CR and lone LF becomes one space in the sign field, so the header stays on one
  // line.
  lyric.SetPersonalData(L"a\r\nb\rc\nd");
  lyric.SetDuration(180000);
  lyric.SetTotalOffset(-20);
  // The ID 255 is written as $ followed by eight upper-case hex digits. The digest bytes 0, 17,
  // ..., 255 become 32 lower-case hex digits.
  lyric.SetZWLID(255);
  base::MD5Digest digest;
  for (int i = 0; i < 16; ++i) digest.a[i] = static_cast<unsigned char>(i * 17);
  lyric.SetHash(digest);
  lyric.AddLine(L"Hello \u4E16\u754C");
  lyric.SetLineInfo(0, 1000, 2000);
  // The arguments are line, character position and length, then offset, duration and extra. The
  // first unit covers the six characters of Hello plus its space, and the second the two remaining
  // characters.
  lyric.CreateUnit(0, 0, 6, 0, 600, 0);
  lyric.CreateUnit(0, 6, 2, 600, 900, 3);
  lyric.AddLine(L"x");
  lyric.SetLineInfo(1, 4000, 500);
  lyric.CreateUnit(1, 0, 1, 0, 500, 0);

  const LyricHeader h = lyric.GetHeader();
  EXPECT_EQ(h.sign, L"a b c d");
  EXPECT_EQ(h.id, L"$000000FF");
  EXPECT_EQ(h.hash, L"00112233445566778899aabbccddeeff");
  EXPECT_EQ(lyric.GetLineContent(0), L"[1000,2000]<0,600,0>Hello <600,900,3>\u4E16\u754C");

  const std::wstring path = Path("saved.zwl");
  ASSERT_TRUE(lyric.SaveAs(path));
  EXPECT_EQ(lyric.GetFileName(), path);
  const std::string text = ReadZwlFile(path);
  // The file starts with a UTF-8 byte-order mark, then the id line, then ar with the singer in
  // UTF-8, each field ending in CRLF.
  EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF[id:$000000FF]\r\n[ar:\xE6\xAD\x8C\xE6\x89\x8B]\r\n"))
      << text;

  LyricParser loaded;
  ASSERT_TRUE(loaded.LoadZWLFile(path));
  const LyricHeader l = loaded.GetHeader();
  // All header fields are compared as one tuple, so a mismatch prints both sides in full.
  EXPECT_EQ(std::tie(l.id, l.ar, l.ti, l.by, l.hash, l.al, l.sign, l.total, l.offset),
            std::tie(h.id, h.ar, h.ti, h.by, h.hash, h.al, h.sign, h.total, h.offset));
  ASSERT_EQ(loaded.GetLineCount(), 2);
  for (int i = 0; i < 2; ++i) {
    LyricLine a = lyric.GetLine(i);
    LyricLine b = loaded.GetLine(i);
    EXPECT_EQ(b.GetStartTime(), a.GetStartTime());
    EXPECT_EQ(b.GetDuration(), a.GetDuration());
    EXPECT_EQ(Units(b), Units(a));
    EXPECT_EQ(b.GetContent(), a.GetContent());
  }

  // SaveFile writes the edits back to the same file.
  loaded.DelLine(0);
  // The loaded parser remembers the path it read from, and SaveFile writes back to that path.
  ASSERT_TRUE(loaded.SaveFile());
  LyricParser again;
  // The .zwl extension sends LoadFile to the ZWL loader.
  ASSERT_TRUE(again.LoadFile(path));
  EXPECT_EQ(again.GetLineCount(), 1);
  EXPECT_EQ(again.GetLine(0).GetText(), L"x");
}

TEST_F(LyricParserTest, FailedWritesAreReported) {
  LyricParser lyric;
  lyric.AddLine(L"x");
  // /dev/full opens and takes the bytes, and fails once they reach it.
  for (const std::wstring& path : {std::wstring(L"/dev/full"), Path("no/such/dir/a.zwl")}) {
    EXPECT_FALSE(lyric.SaveAs(path)) << testing::PrintToString(path);
    EXPECT_FALSE(lyric.SaveLrcFile(path, false)) << testing::PrintToString(path);
  }
  // An empty path must fail without writing anything.
  EXPECT_FALSE(lyric.SaveAs(L""));
  EXPECT_FALSE(LyricParser().SaveFile());  // nothing loaded or saved yet
}

TEST_F(LyricParserTest, WritesLrcInCodePage936) {
  LyricParser lyric;
  // An empty document fails to save and leaves no file behind.
  EXPECT_FALSE(lyric.SaveLrcFile(Path("none.lrc"), false));
  EXPECT_FALSE(fs::exists(dir_ / "none.lrc"));

  lyric.SetSong(L"\u4E2D");
  lyric.SetZWLID(1);
  lyric.SetTotalOffset(-5);
  lyric.AddLine(L"\u4E2D\u6587");
  // 65430 ms is written [01:05.43] (1 minute, 5 seconds, 43 hundredths). 6000000 ms becomes
  // [100:00.00], so minutes may run past two digits.
  lyric.SetLineInfo(0, 65430, 1000);
  lyric.CreateUnit(0, 0, 1, 0, 500, 0);
  lyric.CreateUnit(0, 1, 1, 500, 500, 0);
  lyric.AddLine(L"late");
  lyric.SetLineInfo(1, 6000000, 0);

  ASSERT_TRUE(lyric.SaveLrcFile(Path("out.lrc"), false));
  // The LRC header has no id line and ends each field with LF, while lyric lines end with CRLF;
  // the text is encoded in code page 936.
  const std::string header =
      "[ar:]\n[ti:\xD6\xD0]\n[by:]\n[al:]\n[sign:]\n[total:0]\n[offset:-5]\n";
  EXPECT_EQ(testsupport::ReadFile(dir_ / "out.lrc"),
            header + "[01:05.43]\xD6\xD0\xCE\xC4\r\n[100:00.00]late\r\n");

  // With word tags on, each unit's tag is the line start plus its offset: 65430+500 = 65930 gives
  // <01:05.93>. A line without units writes no text.
  ASSERT_TRUE(lyric.SaveLrcFile(Path("words.lrc"), true));
  EXPECT_EQ(testsupport::ReadFile(dir_ / "words.lrc"),
            header + "[01:05.43]<01:05.43>\xD6\xD0<01:05.93>\xCE\xC4\r\n[100:00.00]\r\n");

  // The written file reads back as LRC.
  LyricParser loaded;
  ASSERT_TRUE(loaded.LoadLRCFile(Path("out.lrc")));
  EXPECT_EQ(loaded.GetLine(0).GetText(), L"\u4E2D\u6587");
  EXPECT_EQ(loaded.GetLine(1).GetStartTime(), 6000000);
}

TEST_F(LyricParserTest, EditsOutsideTheirRangeDoNothing) {
  LyricParser lyric;
  lyric.AddLine(L"b");
  lyric.InsertLine(0, L"a");
  lyric.InsertLine(2, L"c");  // the count: appends
  // Positions past the count or below zero are ignored.
  lyric.InsertLine(4, L"x");
  lyric.InsertLine(-1, L"x");
  ASSERT_EQ(lyric.GetLineCount(), 3);
  EXPECT_EQ(lyric.GetLine(0).GetText() + lyric.GetLine(1).GetText() + lyric.GetLine(2).GetText(),
            L"abc");
  // A new line has start 0, duration 0 and no units, so its content is just the line tag.
  EXPECT_EQ(lyric.GetLineContent(2), L"[0,0]");

  lyric.CreateUnit(0, 0, 1, 10, 20, 30);
  // Each of these edits names a line or unit that does not exist, and none may change the
  // document.
  lyric.DelLine(3);
  lyric.SetLineInfo(-1, 5, 5);
  lyric.UpdateUnit(0, 1, 1, 1, 1);
  lyric.UpdateUnit(3, 0, 1, 1, 1);
  lyric.DelUnit(0, -1);
  lyric.DelUnit(0, 1);
  EXPECT_EQ(lyric.GetLineCount(), 3);
  EXPECT_EQ(lyric.GetLineContent(0), L"[0,0]<10,20,30>a");
  // Reads out of range give empty content, a line with no units, and a zeroed unit.
  EXPECT_EQ(lyric.GetLineContent(5), L"");
  EXPECT_EQ(lyric.GetLine(7).GetUnitCount(), 0);
  EXPECT_EQ(Units(lyric.GetLine(0)), (std::vector<Unit>{{10, 20, 30, L"a"}}));
  const LyricUnit none = lyric.GetLine(0).GetUnit(1);
  EXPECT_EQ(std::tie(none.offset, none.duration, none.extra, none.text),
            std::make_tuple(0, 0, 0, std::wstring()));

  lyric.UpdateUnit(0, 0, 1, 2, 3);
  EXPECT_EQ(lyric.GetLineContent(0), L"[0,0]<1,2,3>a");
  lyric.DelUnit(0, 0);
  EXPECT_EQ(lyric.GetLineContent(0), L"[0,0]");
  lyric.DelLine(0);
  EXPECT_EQ(lyric.GetLine(0).GetText(), L"b");

  lyric.SetSong(L"t");
  // ClearLyric empties the header as well as the lines.
  lyric.ClearLyric();
  EXPECT_EQ(lyric.GetLineCount(), 0);
  EXPECT_EQ(lyric.GetHeader().ti, L"");
}

TEST_F(LyricParserTest, CreateUnitTakesOnlyCharactersOfTheLine) {
  // pos, len -> the word made, or nothing.
  const std::tuple<int, int, const wchar_t*> cases[] = {
      {0, 4, L"abcd"},       {3, 1, L"d"},         {2, 0, L""},      {-1, 1, nullptr},
      {4, 0, nullptr},       {2, 3, nullptr},      {1, -1, nullptr}, {1, -3, nullptr},
      {1, INT_MAX, nullptr}, {INT_MAX, 1, nullptr}};
  for (const auto& [pos, len, word] : cases) {
    SCOPED_TRACE(testing::Message() << pos << "," << len);
    LyricParser lyric;
    lyric.AddLine(L"abcd");
    lyric.CreateUnit(0, pos, len, 0, 0, 0);
    LyricLine line = lyric.GetLine(0);
    if (word == nullptr) {
      EXPECT_EQ(line.GetUnitCount(), 0);
    } else {
      ASSERT_EQ(line.GetUnitCount(), 1);
      EXPECT_EQ(line.GetUnit(0).text, word);
    }
  }
  // A loaded line's text is its words.
  LyricParser lyric;
  ASSERT_TRUE(lyric.LoadZWLFile(WriteZwl("w.zwl", "[0,100]<0,50,0>ab<50,50,0>cd\n")));
  // The loaded text is ab+cd = abcd, so position 1, length 2 gives bc, which is appended as the
  // third unit.
  lyric.CreateUnit(0, 1, 2, 0, 0, 0);
  EXPECT_EQ(lyric.GetLine(0).GetUnit(2).text, L"bc");
}

TEST_F(LyricParserTest, CopiesAreDeep) {
  LyricParser lyric;
  ASSERT_TRUE(lyric.LoadZWLFile(WriteZwl("w.zwl", "[ti:t]\n[0,100]<0,50,0>ab\n")));
  // Copying and assigning must duplicate the lines and header, so edits to a copy never reach the
  // original; self-assignment must leave assigned intact.
  LyricParser copy(lyric);
  copy.UpdateUnit(0, 0, 7, 7, 7);
  copy.SetSong(L"other");
  LyricParser assigned;
  assigned = lyric;
  assigned.DelUnit(0, 0);
  assigned = assigned;
  EXPECT_EQ(Units(lyric.GetLine(0)), (std::vector<Unit>{{0, 50, 0, L"ab"}}));
  EXPECT_EQ(lyric.GetHeader().ti, L"t");
  EXPECT_EQ(Units(copy.GetLine(0)), (std::vector<Unit>{{7, 7, 7, L"ab"}}));
  EXPECT_EQ(assigned.GetLine(0).GetUnitCount(), 0);
  // The file name is carried over by assignment as well.
  EXPECT_EQ(assigned.GetFileName(), lyric.GetFileName());
}

// Downloaded lyrics are outside input: none of these may crash, hang or eat the memory.
TEST_F(LyricParserTest, HostileLinesLoadQuickly) {
  // Two lines that fill a file as large as an LRC may be.
  const std::string half((kLrcMaxFileSize - 17) / 2, 'x');
  LyricParser lrc;
  // The 17 fixed bytes are "[00:01.00]" (10), "[ti:" (4), "]" (1) and two newlines (2), so the
  // file stays within the cap.
  ASSERT_TRUE(
      lrc.LoadLRCFile(WriteText("long.lrc", "[00:01.00]" + half + "\n[ti:" + half + "]\n")));
  // The header line is not a lyric line, and neither long value may be cut.
  ASSERT_EQ(lrc.GetLineCount(), 1);
  EXPECT_EQ(lrc.GetLine(0).GetText().size(), half.size());
  EXPECT_EQ(lrc.GetHeader().ti.size(), half.size());

  // A line as long as a container holds, and one with thousands of line tags and words.
  const std::string word = "<0,1,0>" + std::string(190000, 'y');
  std::string tags;
  // Copying every word under every tag would make 20000 lines of 10000 units. The checks below
  // allow fewer than 1000 lines, while the first line must still keep all 10000 words.
  for (int i = 0; i < 20000; ++i) tags += "[1,1]";
  std::string words;
  for (int i = 0; i < 10000; ++i) words += "<0,1,0>a";
  for (const std::string& line : {"[0,10]" + word, tags + words}) {
    LyricParser zwl;
    ASSERT_TRUE(zwl.LoadZWLFile(WriteZwl("long.zwl", line)));
    ASSERT_GE(zwl.GetLineCount(), 1);
    EXPECT_LT(zwl.GetLineCount(), 1000);
    EXPECT_EQ(zwl.GetLine(0).GetUnitCount(), line == tags + words ? 10000 : 1);
  }
}

TEST(CodePage, WideToGBK) {
  EXPECT_EQ(velnor::WideToGBK(L""), "");
  EXPECT_EQ(velnor::WideToGBK(L"a\u4E2D"), "a\xD6\xD0");
  // A character outside the code page becomes one '?' per code point, even when it takes a
  // surrogate pair in the wide string.
  EXPECT_EQ(velnor::WideToGBK(L"x\U0001F3A4y"), "x?y");
}

}  // namespace
