/*
 * Plays the version service on an HttpPeer: it answers /service.php with act=offvocalService and
 * mtd=Version, serves setup files beside signatures, and reads the requests back from the peer's
 * log. VersionAnswerJson builds the answer from optional fields, and ServeSetup signs each setup
 * with the maker key from MakerSignature. Requests parses the args of each version query into a
 * version and a machine id.
 */
#include "peers/VersionService.h"

#include <json/json.h>

#include <memory>

#include "peers/MakerSignature.h"

namespace peers {

namespace {

const std::vector<std::pair<std::string, std::string>> kVersionQuery = {{"act", "offvocalService"},
                                                                        {"mtd", "Version"}};

}  // namespace

// Writes only fields that are set; absent ones are left out of data altogether.
std::string VersionAnswerJson(const VersionOffer& offer) {
  Json::Value data(Json::objectValue);
  const auto number = [&data](const char* name, const std::optional<long long>& v) {
    if (v) data[name] = static_cast<Json::Int64>(*v);
  };
  const auto text = [&data](const char* name, const std::optional<std::string>& v) {
    if (v) data[name] = *v;
  };
  number("isnew", offer.isnew);
  number("ver", offer.ver);
  number("type", offer.type);
  text("url", offer.url);
  text("describe", offer.describe);
  text("auurl", offer.auurl);
  text("aufilesize", offer.aufilesize);
  text("tpver", offer.tpver);
  text("tpurl", offer.tpurl);
  text("tpfilesize", offer.tpfilesize);
  Json::Value root(Json::objectValue);
  root["data"] = data;
  return Json::writeString(Json::StreamWriterBuilder(), root);
}

// Major fills the top byte, minor the next, build * 4096 + revision the low 16 bits; (1, 2, 3, 4)
// gives 258 * 65536 + 12292 = 16920580.
unsigned PackVersion(unsigned major, unsigned minor, unsigned build, unsigned revision) {
  return ((major & 0xFF) * 256 + (minor & 0xFF)) * 65536 + ((build * 4096 + revision) & 0xFFFF);
}

void VersionService::Answer(const std::string& text) {
  Resource r;
  r.body = text;
  r.contentType = "application/json";
  Answer(std::move(r));
}

void VersionService::Answer(Resource resource) {
  peer_.Serve("/service.php", kVersionQuery, std::move(resource));
}

std::string VersionService::ServeSetup(const std::string& name, Resource resource,
                                       Signature signature) {
  Resource sig;
  // kOtherBytes signs the body with an extra "x", kWrongKey uses the other key; kNone still makes
  // a signature but serves it with status 404.
  sig.body = SignAsMaker(signature == Signature::kOtherBytes ? resource.body + "x" : resource.body,
                         signature == Signature::kWrongKey);
  if (signature == Signature::kNone) sig.status = 404;
  peer_.Serve("/setups/" + name + ".sig", sig);
  peer_.Serve("/setups/" + name, std::move(resource));
  // The full address of the setup, as the peer gives it.
  return peer_.Url("/setups/" + name);
}

std::vector<VersionService::Request> VersionService::Requests() const {
  std::vector<Request> out;
  for (const SeenRequest& seen : peer_.Requests()) {
    if (seen.path != "/service.php" ||
        seen.query.find("act=offvocalService") == std::string::npos ||
        seen.query.find("mtd=Version") == std::string::npos)
      continue;
    Request r;
    const size_t at = seen.query.find("args=");
    if (at != std::string::npos) {
      // The value runs to the next '&' or the end and is parsed as written in the query, without
      // percent-decoding.
      const std::string args = seen.query.substr(at + 5, seen.query.find('&', at) - at - 5);
      Json::Value parsed;
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string errors;
      // Well formed only as a two-item array of an integer and a string.
      if (reader->parse(args.data(), args.data() + args.size(), &parsed, &errors) &&
          parsed.isArray() && parsed.size() == 2 && parsed[0].isIntegral() &&
          parsed[1].isString()) {
        r.wellFormed = true;
        r.version = parsed[0].asInt64();
        r.machineId = parsed[1].asString();
      }
    }
    // Every version request is listed, including ones whose args were missing or malformed.
    out.push_back(r);
  }
  return out;
}

std::vector<std::string> VersionService::SetupRequests() const {
  std::vector<std::string> out;
  for (const SeenRequest& seen : peer_.Requests())
    if (seen.path.rfind("/setups/", 0) == 0) out.push_back(seen.path);
  return out;
}

}  // namespace peers
