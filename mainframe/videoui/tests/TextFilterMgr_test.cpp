// The bad-word filter's request and its reading of the answers.
#include "TextFilterMgr.h"

#include <gtest/gtest.h>

#include <string>

#include "BoboIni.h"
#include "ShellFunctions.h"
#include "VideoUiTestSupport.h"
#include "utility/Text.h"
#include "win32/Strings.h"

namespace {

// Builds the URL from the set host and key, then compares it with a URL assembled by hand from a
// URL-encoded JSON array.
TEST(TextFilterMgr, TheRequestCarriesTextNonceAndSignatureInOrder) {
  MakeAppDataFolder();
  SetAppSetting(L"SiteHost", L"http://site.test/");
  SetAppSetting(L"TextFilterSignKey", L"k");
  const std::wstring url = TextFilterMgr::BuildRequestUrl(L"好 a\"", "0123456789abcdef");
  // The signature is the MD5 of the nonce, a comma and the key.
  const std::string signature = md5("0123456789abcdef,k");
  // The compact writer escapes what is not ASCII and ends with a line feed.
  const std::string args = "[\"\\u597d a\\\"\",\"0123456789abcdef\",\"" + signature + "\"]\n";
  EXPECT_EQ(win32::ToUtf8(url),
            "http://site.test/Services.php?act=RoomService.RoomService&mtd=filterBadWord&args=" +
                CURLEncode::URLEncode(args));
  // The line feed that ends the arguments ends the URL as %0A.
  EXPECT_EQ(url.substr(url.size() - 3), L"%0A");
  videouitest::ForgetAppSetting(L"SiteHost");
  videouitest::ForgetAppSetting(L"TextFilterSignKey");
}

TEST(TextFilterMgr, NoncesAreSixteenLowerCaseHexDigits) {
  const std::string a = TextFilterMgr::MakeNonce();
  const std::string b = TextFilterMgr::MakeNonce();
  ASSERT_EQ(a.size(), 16u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The two nonces differ, which shows that each call draws a new value.
  EXPECT_NE(a, b);
}

// Only a JSON object whose status is the number 1 is taken; 1.0 counts and the string "1" does
// not. A taken empty data string yields empty text.
TEST(TextFilterMgr, OnlyAnObjectWithStatusTheNumberOneIsTaken) {
  struct Case {
    const char* reply;  // null: no reply
    bool taken;
    const wchar_t* text;
  };
  const Case cases[] = {
      {R"({"status":1,"data":"\u597d**"})", true, L"好**"},
      {R"({"status":1.0,"data":"x"})", true, L"x"},
      {R"({"status":1,"data":""})", true, L""},
      {R"({"status":"1","data":"x"})", false, L""},
      {R"({"status":0,"data":"x"})", false, L""},
      {R"({"data":"x"})", false, L""},
      {R"(["status",1])", false, L""},
      {R"({"status":1,"data":)", false, L""},
      {"", false, L""},
      {nullptr, false, L""},
  };
  for (const Case& c : cases) {
    // A null case passes a null pointer, and an empty case passes a pointer to an empty string.
    std::string reply = c.reply != nullptr ? c.reply : "";
    std::wstring out;
    EXPECT_EQ(TextFilterMgr::ParseFilterReply(c.reply != nullptr ? &reply : nullptr, out), c.taken)
        << (c.reply != nullptr ? c.reply : "null");
    // A refused reply leaves the output untouched, which here means empty.
    EXPECT_EQ(out, c.text);
  }
}

}  // namespace
