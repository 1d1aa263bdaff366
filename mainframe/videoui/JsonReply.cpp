/*
 * Parses reply into root with ParseJsonText and accepts it only when the root is an object; a null
 * reply returns false without logging.
 */
#include "JsonReply.h"

#include <memory>

#include "jsontext/JsonText.h"
#include "tools/Tools.h"

bool ReadJsonObject(const std::string* reply, Json::Value& root, const char* errorFormat) {
  if (reply == nullptr) return false;
  std::string errors;
  if (!ParseJsonText(*reply, root, &errors)) {
    Log(LOG_ERROR, errorFormat, errors.c_str());
    return false;
  }
  if (!root.isObject()) {
    Log(LOG_WARNING, "Not Object pBuf=%s", reply->c_str());
    return false;
  }
  return true;
}
