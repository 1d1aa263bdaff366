#include "VersionInfoIni.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/Sandbox.h"
#include "win32/Ini.h"
#include "win32/Path.h"

namespace {

TEST(VersionInfoIniTest, StoresThePresentMembersUnderTheirKeys) {
  const auto path = testsupport::MakeTempDir("ver") / "F619B254A8838C72";
  VersionInfoIni ini(win32::FromPath(path));
  ASSERT_TRUE(ini.StoreVersionAnswer(
      R"({"data":{"isnew":1,"ver":33,"type":2,"url":"http://dl.example/setup.exe","describe":"修复<br>问题","aufilesize":"1024"}})"));
  EXPECT_EQ(ini.IsNew(), 1);
  EXPECT_EQ(ini.UpdateType(), 2);
  EXPECT_EQ(ini.UpdateUrl(), L"http://dl.example/setup.exe");
  EXPECT_EQ(ini.Describe(), L"修复<br>问题");
  wchar_t buf[64];
  GetPrivateProfileStringW(L"C29ABA5698384E25", L"81AF1FFF197025DE", L"", buf, 64,
                           win32::FromPath(path).c_str());
  EXPECT_STREQ(buf, L"33");
  GetPrivateProfileStringW(L"C29ABA5698384E25", L"DFB680173BA23B36", L"", buf, 64,
                           win32::FromPath(path).c_str());
  EXPECT_STREQ(buf, L"1024");
  // The file is UTF-8 text, as the updater reads it.
  EXPECT_NE(testsupport::ReadFile(path).find("修复"), std::string::npos);

  // Absent members keep their values; replies without "data" (or not JSON) write nothing.
  ASSERT_TRUE(ini.StoreVersionAnswer(R"({"data":{"isnew":0}})"));
  EXPECT_EQ(ini.IsNew(), 0);
  EXPECT_EQ(ini.UpdateType(), 2);
  // A JSON boolean says the same as the number.
  ASSERT_TRUE(ini.StoreVersionAnswer(R"({"data":{"isnew":true}})"));
  EXPECT_EQ(ini.IsNew(), 1);
  ASSERT_TRUE(ini.StoreVersionAnswer(R"({"data":{"isnew":false}})"));
  EXPECT_EQ(ini.IsNew(), 0);
  EXPECT_FALSE(ini.StoreVersionAnswer(R"({"isnew":1})"));
  EXPECT_FALSE(ini.StoreVersionAnswer("<html>busy</html>"));
  // Nested past the reader's depth: a failed check, not an updater that ends.
  EXPECT_FALSE(ini.StoreVersionAnswer(R"({"data":{"isnew":1,"x":)" + std::string(100000, '[') +
                                      std::string(100000, ']') + "}}"));
  EXPECT_EQ(ini.IsNew(), 0);
}

// A number that does not fit an int leaves its key as it was; the other members are stored.
TEST(VersionInfoIniTest, OutOfRangeNumbersWriteNothing) {
  const auto path = testsupport::MakeTempDir("ver") / "F619B254A8838C72";
  VersionInfoIni ini(win32::FromPath(path));
  struct Case {
    const char* value;
    int stored;  // what both keys hold afterwards; 1 is what they held before
  } cases[] = {
      {"1e10", 1},     {"4294967296", 1},          {"-2147483649", 1}, {R"("99999999999")", 1},
      {"-1e300", 1},   {"2147483647", 2147483647}, {"-5", -5},         {"2.0", 2},
      {R"("12")", 12},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ini.StoreVersionAnswer(R"({"data":{"isnew":1,"type":1,"url":""}})"));
    ASSERT_TRUE(ini.StoreVersionAnswer(std::string(R"({"data":{"isnew":)") + c.value +
                                       R"(,"type":)" + c.value +
                                       R"(,"url":"http://dl.example/ok"}})"))
        << c.value;
    EXPECT_EQ(ini.IsNew(), c.stored) << c.value;
    EXPECT_EQ(ini.UpdateType(), c.stored) << c.value;
    EXPECT_EQ(ini.UpdateUrl(), L"http://dl.example/ok") << c.value;
  }
}

TEST(VersionInfoIniTest, OnlyAWebAddressIsEverOffered) {
  const auto path = testsupport::MakeTempDir("ver") / "F619B254A8838C72";
  VersionInfoIni ini(win32::FromPath(path));
  EXPECT_EQ(ini.UpdateUrl(), L"") << "nothing stored: no address, not \"1\"";
  for (const char* bad : {"1", "", "file:///etc/passwd", "/usr/bin/xterm", "http://",
                          "javascript:alert(1)", "https://host/a b", "--help"}) {
    ini.StoreVersionAnswer(std::string(R"({"data":{"url":")") + bad + R"("}})");
    EXPECT_EQ(ini.UpdateUrl(), L"") << bad;
  }
  ini.StoreVersionAnswer(R"({"data":{"url":"HTTPS://dl.example:8080/a?b=1"}})");
  EXPECT_EQ(ini.UpdateUrl(), L"HTTPS://dl.example:8080/a?b=1");
}

TEST(VersionInfoIniTest, SuggestionTimeAndIgnoreFlag) {
  VersionInfoIni ini(win32::FromPath(testsupport::MakeTempDir("ver") / "F619B254A8838C72"));
  EXPECT_EQ(ini.SuggestedAt(), 0);
  ini.SetSuggestedAt(4102444800LL);  // beyond 32 bits
  EXPECT_EQ(ini.SuggestedAt(), 4102444800LL);
  EXPECT_FALSE(ini.IgnoreTicked());
  ini.SetIgnoreTicked(true);
  EXPECT_TRUE(ini.IgnoreTicked());
}

// A line break would end the value in the file and make the rest lines of their own.
TEST(VersionInfoIniTest, LineBreaksInTextsAreStoredAsBreakTags) {
  const auto path = testsupport::MakeTempDir("ver") / "F619B254A8838C72";
  VersionInfoIni ini(win32::FromPath(path));
  ASSERT_TRUE(ini.StoreVersionAnswer(
      R"({"data":{"describe":"one\r\ntwo\nthree\rfour\n\nDEADBEEF=1","tpurl":"http://a/\r\nx"}})"));
  EXPECT_EQ(ini.Describe(), L"one<br>two<br>three<br>four<br><br>DEADBEEF=1");
  EXPECT_EQ(ini.AddOnUrl(), L"http://a/<br>x");
  wchar_t buf[64];
  EXPECT_EQ(GetPrivateProfileStringW(L"C29ABA5698384E25", L"DEADBEEF", L"none", buf, 64,
                                     win32::FromPath(path).c_str()),
            4u);
}

TEST(VersionInfoIniTest, SetupOffersReadBackAsNumbersAndTexts) {
  const auto path = testsupport::MakeTempDir("ver") / "F619B254A8838C72";
  VersionInfoIni ini(win32::FromPath(path));
  EXPECT_EQ(ini.FullSetupVersion(), 0u);
  EXPECT_EQ(ini.FullSetupUrl(), L"");
  ASSERT_TRUE(ini.StoreVersionAnswer(
      R"({"data":{"ver":33620740,"auurl":"http://h/full","aufilesize":"1024",)"
      R"("tpver":"4278321452","tpurl":"http://h/add","tpfilesize":"12x"}})"));
  EXPECT_EQ(ini.FullSetupVersion(), 33620740u);
  EXPECT_EQ(ini.FullSetupUrl(), L"http://h/full");
  EXPECT_EQ(ini.FullSetupSize(), 1024u);
  EXPECT_EQ(ini.AddOnVersion(), 4278321452u);  // beyond the int range, still a version
  EXPECT_EQ(ini.AddOnUrl(), L"http://h/add");
  EXPECT_EQ(ini.AddOnSize(), 12u);  // leading digits, as the decimal conversion reads them
  ASSERT_TRUE(ini.StoreVersionAnswer(R"({"data":{"aufilesize":"-5","tpfilesize":"99999999999"}})"));
  EXPECT_EQ(ini.FullSetupSize(), 0u);
  EXPECT_EQ(ini.AddOnSize(), 0u);

  // A long address (signed download links run past 259 characters) reads back whole.
  const std::string longUrl = "http://h/" + std::string(400, 'a');
  ASSERT_TRUE(ini.StoreVersionAnswer(R"({"data":{"auurl":")" + longUrl + R"("}})"));
  EXPECT_EQ(ini.FullSetupUrl(), std::wstring(longUrl.begin(), longUrl.end()));

  EXPECT_TRUE(ini.Delete());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(ini.Delete()) << "nothing there is gone too";
}

}  // namespace
