#pragma once
// The product's statistics service for tests, on 127.0.0.1: it answers every GET report
// ("service.php", "link.aspx") and the signed POST report with a small JSON text and keeps
// what arrived, decoded as the service reads it. Answers can be held back to play a slow
// service.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace peers {

struct StatReport {
  std::string method;
  std::string path;                           // without the query
  std::string target;                         // path and query exactly as sent
  std::map<std::string, std::string> params;  // the query, percent-decoded
  // "args" read as a JSON array of strings; argsValid is false when it is not one.
  std::vector<std::string> args;
  bool argsValid = false;
  std::string contentType;
  std::string body;
  // A POST whose "checksum" is the MD5 of {"actionId","velnorId","mid",<sign member>} built from
  // its own members and the service's signing key.
  bool signatureValid = false;
};

class StatService {
 public:
  // signMember is the name of the signing member, signKey its value.
  StatService(std::string signMember, std::string signKey);
  ~StatService();
  StatService(const StatService&) = delete;
  StatService& operator=(const StatService&) = delete;

  // "http://127.0.0.1:<port>", the value of a host setting.
  std::string Host() const;
  int Port() const;

  std::vector<StatReport> Reports() const;
  // Waits until at least `count` reports have arrived; false after the bound.
  bool WaitForReports(std::size_t count, int boundMs) const;

  // While held, answers wait (a report still counts as arrived) until released or stopped.
  void HoldAnswers(bool hold);
  // Answers waiting now.
  int HeldNow() const;
  // Waits until at least `count` answers are held; false after the bound.
  bool WaitForHeld(int count, int boundMs) const;

  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace peers
