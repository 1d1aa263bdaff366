#pragma once
// The product's effect-resource service and the site's bad-word filter for tests, on
// 127.0.0.1. The resource list ("service.php", act "effectService", mtd "all") is computed from
// the resource packages a test adds, whose pictures and effect files are served under
// "/effects/<kind>/<file name>"; a test can make the list fail, lie about MD5 texts or lengths,
// hold file answers, or name files with hostile names. The filter ("Services.php", act
// "RoomService.RoomService", mtd "filterBadWord") checks the request's signature and answers
// with the text's bad words starred, or with whatever a test says.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace peers {

struct EffectPackage {
  std::string kind = "widget";  // "widget" (pendant) or "light"
  std::string pictureName;      // file names as they appear in the URLs (UTF-8)
  std::string effectName;
  std::string picture;  // bytes
  std::string effect;
  std::optional<std::string> pictureMd5;  // the text the list gives; unset: the true MD5
  std::optional<std::string> effectMd5;
  int pictureStatus = 200;
  int effectStatus = 200;
};

struct FilterRequest {
  std::vector<std::string> args;  // "args" read as a JSON array of strings
  bool wellFormed = false;        // three strings
  bool signatureValid = false;    // args[2] is the MD5 of args[1] + "," + the signing text
  std::string rawArgs;            // "args" decoded once, exactly as the service reads it
};

class EffectService {
 public:
  explicit EffectService(std::string signKey);
  ~EffectService();
  EffectService(const EffectService&) = delete;
  EffectService& operator=(const EffectService&) = delete;

  // "http://127.0.0.1:<port>", the value of a host setting.
  std::string Host() const;

  void Add(EffectPackage package);
  // The list's HTTP status (200: the computed list).
  void SetListStatus(int status);
  // The list's "length" of that kind is one more than its elements.
  void SetLengthMismatch(const std::string& kind);
  // The list is answered with exactly this text instead (empty: the computed list).
  void SetListText(const std::string& text);
  int ListRequests() const;
  // File paths asked for, decoded, in order.
  std::vector<std::string> FileRequests() const;
  // While held, file answers wait until released or stopped.
  void HoldFiles(bool hold);
  bool WaitForHeldFiles(int count, int boundMs) const;

  void SetBadWords(std::vector<std::string> words);
  // A fixed answer to every filter request, in place of the computed one.
  void SetFilterAnswer(std::optional<std::string> text);
  void SetFilterStatus(int status);
  // While held, filter answers wait until released or stopped.
  void HoldFilter(bool hold);
  bool WaitForHeldFilter(int count, int boundMs) const;
  std::vector<FilterRequest> FilterRequests() const;
  bool WaitForFilterRequests(std::size_t count, int boundMs) const;

  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace peers
