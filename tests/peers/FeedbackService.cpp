/*
 * Answers feedback submissions on a shared HttpPeer and turns the recorded submissions back into
 * fields. The constructor installs a default success answer, which Answer can later replace.
 */
#include "peers/FeedbackService.h"

#include <json/json.h>

#include <memory>

namespace peers {

namespace {

const std::vector<std::pair<std::string, std::string>> kAddQuery = {
    {"act", "Question.QuestionService"}, {"mtd", "add"}};

}  // namespace

FeedbackService::FeedbackService(HttpPeer& peer) : peer_(peer) {
  Resource ok;
  ok.body = R"({"code":0})";
  ok.contentType = "application/json";
  Answer(std::move(ok));
}

void FeedbackService::Answer(Resource resource) {
  // Only requests carrying act and mtd with these values get this resource; serving the same path
  // and query again replaces it.
  peer_.Serve("/Services.php", kAddQuery, std::move(resource));
}

std::vector<FeedbackService::Request> FeedbackService::Requests() const {
  std::vector<Request> out;
  for (const SeenRequest& seen : peer_.Requests()) {
    if (seen.path != "/Services.php") continue;
    // Every /Services.php request yields one entry, and it stays not well-formed unless an args
    // value is a JSON array of exactly three strings.
    Request r;
    for (const auto& [key, value] : seen.params) {
      if (key != "args") continue;
      // The query is decoded once by the server; each text is then JSON.
      Json::Value parsed;
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string errors;
      if (reader->parse(value.data(), value.data() + value.size(), &parsed, &errors) &&
          parsed.isArray() && parsed.size() == 3 && parsed[0].isString() && parsed[1].isString() &&
          parsed[2].isString()) {
        r.wellFormed = true;
        r.suggestion = parsed[0].asString();
        r.qq = parsed[1].asString();
        r.phone = parsed[2].asString();
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace peers
