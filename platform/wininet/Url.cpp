// URL canonicalisation and cracking over libcurl's URL parser.
#include <curl/curl.h>

#include <memory>
#include <string>

#include "Internal.h"
#include "win32/Strings.h"

namespace {

struct UrlDeleter {
  // Frees the parsed URL when the Url owning it goes out of scope.
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

Url Parse(const std::wstring& text) {
  Url u(curl_url());
  const std::string utf8 = win32::ToUtf8(text);
  // CURLU_NON_SUPPORT_SCHEME accepts schemes that libcurl cannot transfer, and CURLU_ALLOW_SPACE
  // accepts spaces. On failure the handle is freed as u leaves scope.
  if (curl_url_set(u.get(), CURLUPART_URL, utf8.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK)
    return nullptr;
  return u;
}

// The part as written in the URL (no decoding); empty when absent.
std::string Part(CURLU* u, CURLUPart what, unsigned flags = 0) {
  char* p = nullptr;
  // An absent part or a failed get yields an empty string. libcurl's copy is released with
  // curl_free.
  if (curl_url_get(u, what, &p, flags) != CURLUE_OK || !p) return {};
  std::string s = p;
  curl_free(p);
  return s;
}

// Copies into a caller's component buffer; the length becomes the characters copied.
bool Give(const std::string& value, LPWSTR to, DWORD& length) {
  const std::wstring w = win32::FromUtf8(value);
  // With no buffer, a nonzero length only reports the size in characters, without the terminator.
  if (!to) {
    if (length) length = static_cast<DWORD>(w.size());
    return true;
  }
  // The buffer needs room for the terminator: "example.com" (11 characters) needs a length of 12,
  // and a smaller length is set to 12 with an error.
  if (w.size() + 1 > length) {
    length = static_cast<DWORD>(w.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  w.copy(to, w.size());
  to[w.size()] = L'\0';
  length = static_cast<DWORD>(w.size());
  return true;
}

}  // namespace

BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, LPDWORD bufferLength, DWORD flags) {
  if (!url || !bufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Url u = Parse(url);
  if (!u) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return FALSE;
  }
  // Unless ICU_NO_ENCODE is set, libcurl percent-encodes the rebuilt URL.
  const unsigned encode = (flags & ICU_NO_ENCODE) ? 0u : static_cast<unsigned>(CURLU_URLENCODE);
  const std::wstring text = win32::FromUtf8(Part(u.get(), CURLUPART_URL, encode));
  // The size is counted in characters including the terminator, and the success length excludes
  // it.
  if (!buffer || *bufferLength < text.size() + 1) {
    *bufferLength = static_cast<DWORD>(text.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = L'\0';
  *bufferLength = static_cast<DWORD>(text.size());
  return TRUE;
}

namespace wininet::detail {

bool CrackUrl(const std::wstring& text, UrlParts& parts) {
  Url u = Parse(text);
  if (!u) return false;
  parts.scheme = Part(u.get(), CURLUPART_SCHEME);
  // CURLU_DEFAULT_PORT supplies the scheme's default when the URL has no port, so https gives 443.
  // A port that is still empty becomes 0.
  const std::string port = Part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  parts.port = static_cast<INTERNET_PORT>(port.empty() ? 0 : std::stoi(port));
  parts.host = Part(u.get(), CURLUPART_HOST);
  parts.user = Part(u.get(), CURLUPART_USER);
  parts.password = Part(u.get(), CURLUPART_PASSWORD);
  parts.path = Part(u.get(), CURLUPART_PATH);
  const std::string query = Part(u.get(), CURLUPART_QUERY);
  const std::string fragment = Part(u.get(), CURLUPART_FRAGMENT);
  parts.extra.clear();
  // The query and fragment are rejoined with their separators, so "?a=1#top" stays as written.
  if (!query.empty()) parts.extra += "?" + query;
  if (!fragment.empty()) parts.extra += "#" + fragment;
  return true;
}

}  // namespace wininet::detail

BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* c) {
  if (!url || !c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  (void)flags;
  wininet::detail::UrlParts parts;
  // A urlLength of 0 means the URL is null-terminated.
  if (!wininet::detail::CrackUrl(urlLength ? std::wstring(url, urlLength) : std::wstring(url),
                                 parts)) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return FALSE;
  }
  c->nScheme = parts.scheme == "http"    ? INTERNET_SCHEME_HTTP
               : parts.scheme == "https" ? INTERNET_SCHEME_HTTPS
               : parts.scheme == "ftp"   ? INTERNET_SCHEME_FTP
               : parts.scheme == "file"  ? INTERNET_SCHEME_FILE
                                         : INTERNET_SCHEME_UNKNOWN;
  c->nPort = parts.port;
  // Without an extra-info component the query stays in the path.
  if (!c->lpszExtraInfo && c->dwExtraInfoLength == 0) parts.path += parts.extra;
  // Components are filled in order, and filling stops at the first one whose buffer is too small,
  // leaving the later ones unwritten.
  return Give(parts.scheme, c->lpszScheme, c->dwSchemeLength) &&
                 Give(parts.host, c->lpszHostName, c->dwHostNameLength) &&
                 Give(parts.user, c->lpszUserName, c->dwUserNameLength) &&
                 Give(parts.password, c->lpszPassword, c->dwPasswordLength) &&
                 Give(parts.path, c->lpszUrlPath, c->dwUrlPathLength) &&
                 Give(parts.extra, c->lpszExtraInfo, c->dwExtraInfoLength)
             ? TRUE
             : FALSE;
}
