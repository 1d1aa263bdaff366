/*
 * Reads JSON text with jsoncpp's CharReader under a nesting limit, and turns every failure,
 * returned or thrown, into false with root reset to null. ParseJsonObject adds an object check on
 * top of ParseJsonText. JsonInt64In takes a whole number within given bounds from a parsed value,
 * whether it is stored as an integer or as a whole double.
 */
#include "jsontext/JsonText.h"

#include <cmath>
#include <exception>
#include <memory>

bool ParseJsonText(std::string_view text, Json::Value& root, std::string* errors,
                   bool allowComments) {
  Json::CharReaderBuilder builder;
  // Text nested deeper than this makes the reader throw instead of returning false, so the try
  // below is needed.
  builder["stackLimit"] = kJsonDepthLimit;
  builder["allowComments"] = allowComments;
  std::string why;
  bool ok = false;
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    ok = reader->parse(text.data(), text.data() + text.size(), &root, &why);
  } catch (const std::exception& e) {
    // The reader throws past its stack limit.
    why = e.what();
    ok = false;
  }
  // Leaves no half-read tree for the caller when parsing fails.
  if (!ok) root = Json::Value();
  // Written on success too, with whatever the reader reported.
  if (errors != nullptr) *errors = why;
  return ok;
}

bool ParseJsonObject(std::string_view text, Json::Value& root, std::string* errors) {
  // Comments are not allowed here, since the default of allowComments is used.
  if (!ParseJsonText(text, root, errors)) return false;
  if (root.isObject()) return true;
  if (errors != nullptr) *errors = "the answer is not an object";
  return false;
}

bool JsonInt64In(const Json::Value& value, long long low, long long high, long long& out) {
  if (value.isInt64()) {
    const long long v = value.asInt64();
    if (v < low || v > high) return false;
    out = v;
    return true;
  }
  // A value that fits a signed 64-bit integer took the branch above. One that only an unsigned
  // 64-bit integer holds is above any bound, and a non-number is refused.
  if (value.isUInt64() || !value.isDouble()) return false;  // above the signed range, or no number
  const double d = value.asDouble();
  // For example, 2.5 fails the floor test and 1e300 is above high.
  if (!std::isfinite(d) || d != std::floor(d) || d < static_cast<double>(low) ||
      d > static_cast<double>(high))
    return false;
  out = static_cast<long long>(d);
  return true;
}
