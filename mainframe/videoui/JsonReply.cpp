#include "JsonReply.h"

#include <memory>

#include "tools/Tools.h"

bool ReadJsonObject(const std::string* reply, Json::Value& root, const char* errorFormat) {
  if (reply == nullptr) return false;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(reply->data(), reply->data() + reply->size(), &root, &errors)) {
    Log(LOG_ERROR, errorFormat, errors.c_str());
    return false;
  }
  if (!root.isObject()) {
    Log(LOG_WARNING, "Not Object pBuf=%s", reply->c_str());
    return false;
  }
  return true;
}
