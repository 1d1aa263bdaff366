#include "ZwlCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "testsupport/Sandbox.h"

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

std::string Compress(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(text.data()), text.size(), 9),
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
  const auto wide = [](const std::filesystem::path& p) { return p.wstring(); };
  const std::vector<char> container = ZwlEncode("\xE4\xB8\xAD text");
  testsupport::WriteFile(dir / "good.zwl", std::string(container.begin(), container.end()));
  testsupport::WriteFile(dir / "empty.zwl", "");
  testsupport::WriteFile(dir / "wrong.zwl",
                         "ZWL1" + std::string(container.begin() + 4, container.end()));
  testsupport::WriteFile(dir / "\xE6\xAD\x8C.zwl", std::string(container.begin(), container.end()));

  EXPECT_EQ(ReadZwlFile(wide(dir / "good.zwl")), "\xE4\xB8\xAD text");
  EXPECT_EQ(ReadZwlFile(dir.wstring() + L"/\u6B4C.zwl"), "\xE4\xB8\xAD text");
  EXPECT_EQ(ReadZwlFile(wide(dir / "empty.zwl")), "");
  EXPECT_EQ(ReadZwlFile(wide(dir / "wrong.zwl")), "");
  EXPECT_EQ(ReadZwlFile(wide(dir / "missing.zwl")), "");
  EXPECT_EQ(ReadZwlFile(dir.wstring()), "");  // a folder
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
  EXPECT_EQ(ReadLyricTextFile((dir / "a.lrc").wstring()), L"x\u4E2D");
  EXPECT_EQ(ReadLyricTextFile((dir / "missing.lrc").wstring()), L"");
}

}  // namespace
