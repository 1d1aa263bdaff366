/*
 * Checks three things: deep, broken or empty text gives false with a reason and never throws, the
 * object check and the comment option apply, and JsonInt64In takes only whole numbers in [0,
 * INT_MAX].
 */
#include "jsontext/JsonText.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Nested(3) gives "[[[]]]", three arrays deep.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Text nested deeper than the limit, or broken, is a failed reply, never an exception.
TEST(JsonText, DeepOrBrokenTextIsUnreadableWithoutThrowing) {
  // One level below the limit still reads, while 1001 levels fail, and so do 5000 inside an
  // object. An unclosed object and empty text are unreadable.
  struct Case {
    std::string text;
    bool readable;
  } cases[] = {
      {R"j({"data":[{"songname":"晴天 (live)","info":{"a":[1,2]}}]})j", true},
      {Nested(kJsonDepthLimit - 1), true},
      {Nested(1001), false},
      {Nested(100000), false},
      {"{\"data\":" + Nested(5000) + "}", false},
      {"{\"status\":1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    Json::Value root;
    std::string errors;
    bool readable = false;
    // Only the first 40 characters are printed, because the nested cases run to 100000 characters.
    EXPECT_NO_THROW(readable = ParseJsonText(c.text, root, &errors)) << c.text.substr(0, 40);
    EXPECT_EQ(readable, c.readable) << c.text.substr(0, 40);
    if (!readable) {
      // Every unreadable text must come with a reason.
      EXPECT_FALSE(errors.empty());
    }
  }
  Json::Value root;
  EXPECT_FALSE(ParseJsonObject("[1]", root));
  EXPECT_TRUE(ParseJsonObject(R"({"a":1})", root));
  // By default a leading // comment makes the text unreadable; with allowComments true it is
  // accepted.
  EXPECT_FALSE(ParseJsonText("// c\n{}", root));
  EXPECT_TRUE(ParseJsonText("// c\n{}", root, nullptr, true));
}

TEST(JsonText, NumbersAreTakenOnlyWithinTheirRange) {
  // 9223372036854775807 fits a signed integer but is above INT_MAX, and 18446744073709551615 fits
  // only an unsigned one. 240.0 is taken as the whole number 240.
  struct Case {
    const char* text;
    bool taken;
    long long value;
  } cases[] = {
      {"[240]", true, 240},
      {"[240.0]", true, 240},
      {"[-1]", false, 0},
      {"[9223372036854775807]", false, 0},
      {"[18446744073709551615]", false, 0},
      {"[1e300]", false, 0},
      {"[2.5]", false, 0},
      {"[\"240\"]", false, 0},
      {"[null]", false, 0},
  };
  for (const Case& c : cases) {
    Json::Value root;
    ASSERT_TRUE(ParseJsonText(c.text, root)) << c.text;
    // Preset to a value the call must overwrite whenever it takes the number.
    long long out = -7;
    // The range [0, INT_MAX] is why -1 is refused.
    EXPECT_EQ(JsonInt64In(root[0], 0, INT_MAX, out), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(out, c.value) << c.text;
    }
  }
}

}  // namespace
