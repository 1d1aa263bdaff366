#include "ZwlCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testsupport/Fifo.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

std::string Decode(const std::vector<char>& container) {
  return ZwlDecode(reinterpret_cast<const unsigned char*>(container.data()), container.size());
}

std::string Decode(const std::string& container) {
  return ZwlDecode(reinterpret_cast<const unsigned char*>(container.data()), container.size());
}

std::string RandomBytes(size_t n) {
  std::mt19937 rng(7);
  std::string bytes(n, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  return bytes;
}

// A container around a zlib stream made by hand, scrambled with the library's key.
std::string Container(const std::string& zlibStream) {
  std::string bytes = zlibStream;
  ZwlXor(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  return "zwl1" + bytes;
}

std::string Compress(const std::string& text, int level = 9) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(text.data()), text.size(), level),
            Z_OK);
  out.resize(size);
  return out;
}

TEST(ZwlCodec, RoundTripsAnyTextByteForByte) {
  // Short and incompressible texts compress to more bytes than they have: the container must
  // still hold them.
  const std::string texts[] = {"", "a", "\xEF\xBB\xBF[ti:\xE4\xB8\xAD]\r\n[0,10]<0,5,0>x\r\n",
                               RandomBytes(5000), std::string(100000, 'z')};
  for (const auto& text : texts) {
    SCOPED_TRACE(text.size());
    const std::vector<char> container = ZwlEncode(text);
    ASSERT_GE(container.size(), 4u);
    EXPECT_EQ(std::string(container.begin(), container.begin() + 4), "zwl1");
    EXPECT_EQ(Decode(container), text);
  }
}

TEST(ZwlCodec, DecoderIgnoresTheVersionByte) {
  std::vector<char> container = ZwlEncode("hello");
  container[3] = '7';
  EXPECT_EQ(Decode(container), "hello");
}

TEST(ZwlCodec, BadContainersDecodeToNothing) {
  const std::string good(ZwlEncode("some lyric text").data(), ZwlEncode("some lyric text").size());
  std::string otherKey = good;
  for (size_t i = 4; i < otherKey.size(); ++i) otherKey[i] ^= 0x5A;
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x01;  // caught by the checksum at the latest
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"short", "zw"},
      {"magic only", "zwl"},
      {"no payload", "zwl1"},
      {"wrong magic", "zwx" + good.substr(3)},
      {"truncated", good.substr(0, good.size() - 3)},
      {"other key", otherKey},
      {"damaged", flipped},
      {"raw zlib, not scrambled", "zwl1" + Compress("text")},
      {"garbage", "zwl1" + RandomBytes(3000)},
  };
  for (const auto& [name, bytes] : cases) EXPECT_EQ(Decode(bytes), "") << name;
  EXPECT_EQ(ZwlDecode(nullptr, 10), "");
}

TEST(ZwlCodec, InflatedTextIsLimited) {
  EXPECT_EQ(Decode(Container(Compress(std::string(kZwlMaxTextSize, 'a')))).size(), kZwlMaxTextSize);
  EXPECT_EQ(Decode(Container(Compress(std::string(kZwlMaxTextSize + 1, 'a')))), "");
  // A bomb: 64 MiB of zeros in a few kilobytes stops at the limit.
  const std::string bomb = Container(Compress(std::string(64 << 20, '\0')));
  ASSERT_LT(bomb.size(), 200000u);
  EXPECT_EQ(Decode(bomb), "");
}

TEST(ZwlCodec, ReadsContainerFiles) {
  const auto dir = testsupport::MakeTempDir();
  const auto wide = [](const std::filesystem::path& p) { return win32::FromPath(p); };
  const std::vector<char> container = ZwlEncode("\xE4\xB8\xAD text");
  testsupport::WriteFile(dir / "good.zwl", std::string(container.begin(), container.end()));
  testsupport::WriteFile(dir / "empty.zwl", "");
  testsupport::WriteFile(dir / "wrong.zwl",
                         "ZWL1" + std::string(container.begin() + 4, container.end()));
  testsupport::WriteFile(dir / "\xE6\xAD\x8C.zwl", std::string(container.begin(), container.end()));

  EXPECT_EQ(ReadZwlFile(wide(dir / "good.zwl")), "\xE4\xB8\xAD text");
  EXPECT_EQ(ReadZwlFile(win32::FromPath(dir) + L"/\u6B4C.zwl"), "\xE4\xB8\xAD text");
  EXPECT_EQ(ReadZwlFile(wide(dir / "empty.zwl")), "");
  EXPECT_EQ(ReadZwlFile(wide(dir / "wrong.zwl")), "");
  EXPECT_EQ(ReadZwlFile(wide(dir / "missing.zwl")), "");
  EXPECT_EQ(ReadZwlFile(win32::FromPath(dir)), "");  // a folder
}

// A lyric path that is no regular file is no lyric: both readers answer "nothing" at once, for a
// FIFO without a writer (which would hold an opening reader until someone writes), a device and
// a folder. A link to a lyric file still reads.
TEST(ZwlCodec, OnlyRegularFilesAreRead) {
  const auto dir = testsupport::MakeTempDir();
  const std::vector<char> container = ZwlEncode("[ti:x]");
  testsupport::WriteFile(dir / "real.zwl", std::string(container.begin(), container.end()));
  std::filesystem::create_symlink(dir / "real.zwl", dir / "link.zwl");
  ASSERT_TRUE(testsupport::MakeFifo(dir / "\xE6\xAD\x8C fifo.zwl"));
  std::filesystem::create_directories(dir / "folder.lrc");
  const struct {
    const char* what;
    std::filesystem::path path;
    bool reads;
  } cases[] = {
      {"a FIFO", dir / "\xE6\xAD\x8C fifo.zwl", false},
      {"a device", "/dev/zero", false},
      {"a folder", dir / "folder.lrc", false},
      {"a link to a lyric file", dir / "link.zwl", true},
  };
  testsupport::FifoReleaser release(dir / "\xE6\xAD\x8C fifo.zwl");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadZwlFile(win32::FromPath(c.path)), c.reads ? "[ti:x]" : "");
    EXPECT_EQ(ReadLyricTextFile(win32::FromPath(c.path)).empty(), !c.reads);
  }
  release.Done();
  EXPECT_FALSE(release.Released()) << "a reader waited for a writer of the FIFO";
}

// The largest containers a readable text makes still read, padded to the bound and all; a file
// one byte larger is refused before it is read, whatever it holds.
TEST(ZwlCodec, ContainerFilesAreBoundByTheLargestReadableContainer) {
  const std::string text = RandomBytes(kZwlMaxTextSize);  // incompressible: it grows
  const std::vector<char> encoded = ZwlEncode(text);
  const std::string largest[] = {std::string(encoded.begin(), encoded.end()),
                                 Container(Compress(text, Z_NO_COMPRESSION))};
  for (const std::string& container : largest) ASSERT_LE(container.size(), kZwlMaxFileSize);
  // zlib reads no further than the stream's end: padding only makes a file larger.
  const auto padded = [&](size_t size) {
    return largest[0] + std::string(size - largest[0].size(), 'p');
  };
  const struct {
    const char* name;
    std::string bytes;
    std::uintmax_t sparseSize;  // 0: the bytes alone
    bool reads;
  } cases[] = {
      {"made by the encoder", largest[0], 0, true},
      {"stored uncompressed", largest[1], 0, true},
      {"padded to the bound", padded(kZwlMaxFileSize), 0, true},
      {"one byte over", padded(kZwlMaxFileSize + 1), 0, false},
      {"2 GiB less one byte", largest[0], (std::uintmax_t{2} << 30) - 1, false},
  };
  const auto dir = testsupport::MakeTempDir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / "big.zwl";
    testsupport::WriteFile(file, c.bytes);
    if (c.sparseSize != 0) std::filesystem::resize_file(file, c.sparseSize);
    // Compared whole, not printed: the text is 200 KiB.
    const std::string wanted = c.reads ? text : "";
    EXPECT_TRUE(ReadZwlFile(win32::FromPath(file)) == wanted);
    if (c.sparseSize == 0) {
      EXPECT_TRUE(Decode(c.bytes) == wanted);
    }
  }
}

TEST(ZwlCodec, TextFilesDecodeByTheirByteOrderMark) {
  const std::pair<std::string, std::wstring> cases[] = {
      {"\xEF\xBB\xBF[ti:\xE4\xB8\xAD\xE6\x96\x87]", L"[ti:\u4E2D\u6587]"},
      // UTF-16LE with a surrogate pair and an odd trailing byte.
      {std::string("\xFF\xFE"
                   "a\0\x2D\x4E\x3C\xD8\xA4\xDF"
                   "b\0\x7F",
                   13),
       L"a\u4E2D\U0001F3A4b"},
      {"[ti:\xD6\xD0\xCE\xC4]", L"[ti:\u4E2D\u6587]"},  // code page 936
      {"abcd", L"abcd"},
      {"", L""},
      {"abc", L""},  // three bytes or fewer count as empty
      {"\xEF\xBB\xBF", L""},
      {std::string("\xFF\xFE\x41", 3), L""},
      {std::string("\xFF\xFE\x41\x00", 4), L"A"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(DecodeLyricText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
              text);
  }
  const auto dir = testsupport::MakeTempDir();
  testsupport::WriteFile(dir / "a.lrc",
                         "\xEF\xBB\xBF"
                         "x\xE4\xB8\xAD");
  EXPECT_EQ(ReadLyricTextFile(win32::FromPath(dir / "a.lrc")), L"x\u4E2D");
  EXPECT_EQ(ReadLyricTextFile(win32::FromPath(dir / "missing.lrc")), L"");
}

TEST(ZwlCodec, TextWithoutMarkIsUtf8OnlyWhenValidAndNonAscii) {
  // 936 decoding is the reference for every row that must read as today.
  const auto gbk = [](const std::string& bytes) { return win32::FromCodePage(936, bytes); };
  const std::string utf8Chinese = "[00:01.00]\xE7\xAD\x89\xE5\xBE\x85\xE7\x9D\x80\xE4\xBD\xA0";
  const std::pair<std::string, std::wstring> cases[] = {
      {utf8Chinese, L"[00:01.00]\u7B49\u5F85\u7740\u4F60"},
      {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", L"\u3042\u3044\u3046"},  // kana only
      {"[ti:a\xE3\x81\x82"
       "b]\r\n[00:02.50]caf\xC3\xA9",
       L"[ti:a\u3042b]\r\n[00:02.50]caf\u00E9"},
      {"[00:01.00]plain ascii", L"[00:01.00]plain ascii"},
      {"[00:01.00]\xB5\xC8\xB4\xFD\xD7\xC5\xC4\xE3", L"[00:01.00]\u7B49\u5F85\u7740\u4F60"},
      // Validity alone decides: one or two GBK characters whose bytes also form UTF-8 read as
      // UTF-8 ("\u697C" and "\u697C\u964B" in GBK).
      {"[ti:\xC2\xA5]", L"[ti:\u00A5]"},
      {"[ti:\xC2\xA5\xC2\xAA]", L"[ti:\u00A5\u00AA]"},
      // One GBK character that is not UTF-8 stays GBK.
      {"[ti:\xD6\xD0]", L"[ti:\u4E2D]"},
      // A mark still decides, also for bytes that would otherwise read another way.
      {"\xEF\xBB\xBF\xC2\xA5", L"\u00A5"},
      {std::string("\xFF\xFE\xA5\x00", 4), L"\u00A5"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(DecodeLyricText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
              text);
  }
  // One broken sequence anywhere sends the whole file to 936, as before.
  for (const std::string& broken : {utf8Chinese + "\xFF", "\xE7\xAD" + utf8Chinese,
                                    utf8Chinese + "\xE4\xBD", utf8Chinese + "\xC0\x80"}) {
    SCOPED_TRACE(testing::PrintToString(broken));
    const std::wstring text =
        DecodeLyricText(reinterpret_cast<const unsigned char*>(broken.data()), broken.size());
    EXPECT_EQ(text, gbk(broken));
    EXPECT_EQ(text.find(L"\u7B49\u5F85"), std::wstring::npos);
  }
}

}  // namespace
