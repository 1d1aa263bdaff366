#pragma once
// Reading a service's JSON answer: a parse error is logged with errorFormat (one "%s" for the
// parser's messages), a root that is no object as "Not Object pBuf=%s"; both return false.
#include <json/json.h>

#include <string>

bool ReadJsonObject(const std::string* reply, Json::Value& root, const char* errorFormat);
