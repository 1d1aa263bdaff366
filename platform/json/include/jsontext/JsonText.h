#pragma once
// The one way JSON text from outside is read. Nesting deeper than any reply of the services has
// (kJsonDepthLimit) and any other fault of the reader make the text unreadable: the caller sees
// false, never an exception, and treats it as a failed request.
#include <json/json.h>

#include <string>
#include <string_view>

inline constexpr int kJsonDepthLimit = 64;

// True when text is JSON; root then holds it. errors, when given, says why not.
bool ParseJsonText(std::string_view text, Json::Value& root, std::string* errors = nullptr,
                   bool allowComments = false);
// As above, and root must be an object.
bool ParseJsonObject(std::string_view text, Json::Value& root, std::string* errors = nullptr);

// A whole number of the value within [low, high]; false for anything else (a string, a
// fraction, a number out of range).
bool JsonInt64In(const Json::Value& value, long long low, long long high, long long& out);
