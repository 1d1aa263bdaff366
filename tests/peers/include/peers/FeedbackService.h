#pragma once
// The product site's feedback service on a local peer: "Services.php" with
// "act=Question.QuestionService" and "mtd=add" takes a suggestion, its "args" a JSON array of
// three texts (the suggestion with the program's prefix, QQ and telephone). What it answers
// (status, a stall, a dropped connection) is the test's choice; it answers 200 by default.
#include <string>
#include <vector>

#include "peers/HttpPeer.h"

namespace peers {

class FeedbackService {
 public:
  explicit FeedbackService(HttpPeer& peer);

  // The address the program is given as the site's host, without a trailing "/".
  std::string Host() const { return peer_.Url(""); }
  void Answer(Resource resource);

  struct Request {
    bool wellFormed = false;  // "args" was a JSON array of three texts
    std::string suggestion;   // the first text: prefix, version and suggestion
    std::string qq;
    std::string phone;
  };
  // Every feedback request the service saw, in order.
  std::vector<Request> Requests() const;

 private:
  HttpPeer& peer_;
};

}  // namespace peers
