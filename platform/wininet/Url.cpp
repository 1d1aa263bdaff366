// URL canonicalisation and cracking over libcurl's URL parser.
#include <curl/curl.h>

#include <memory>
#include <string>

#include "wininet/WinInet.h"
#include "win32/Strings.h"

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

Url Parse(const std::wstring& text) {
  Url u(curl_url());
  const std::string utf8 = win32::ToUtf8(text);
  if (curl_url_set(u.get(), CURLUPART_URL, utf8.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) != CURLUE_OK)
    return nullptr;
  return u;
}

// The part as written in the URL (no decoding); empty when absent.
std::string Part(CURLU* u, CURLUPart what, unsigned flags = 0) {
  char* p = nullptr;
  if (curl_url_get(u, what, &p, flags) != CURLUE_OK || !p) return {};
  std::string s = p;
  curl_free(p);
  return s;
}

// Copies into a caller's component buffer; the length becomes the characters copied.
bool Give(const std::string& value, LPWSTR to, DWORD& length) {
  const std::wstring w = win32::FromUtf8(value);
  if (!to) {
    if (length) length = static_cast<DWORD>(w.size());
    return true;
  }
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
  const unsigned encode = (flags & ICU_NO_ENCODE) ? 0u : static_cast<unsigned>(CURLU_URLENCODE);
  const std::wstring text = win32::FromUtf8(Part(u.get(), CURLUPART_URL, encode));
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

BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* c) {
  if (!url || !c) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  (void)flags;
  Url u = Parse(urlLength ? std::wstring(url, urlLength) : std::wstring(url));
  if (!u) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return FALSE;
  }
  const std::string scheme = Part(u.get(), CURLUPART_SCHEME);
  c->nScheme = scheme == "http"    ? INTERNET_SCHEME_HTTP
               : scheme == "https" ? INTERNET_SCHEME_HTTPS
               : scheme == "ftp"   ? INTERNET_SCHEME_FTP
               : scheme == "file"  ? INTERNET_SCHEME_FILE
                                   : INTERNET_SCHEME_UNKNOWN;
  const std::string port = Part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  c->nPort = static_cast<INTERNET_PORT>(port.empty() ? 0 : std::stoi(port));
  std::string path = Part(u.get(), CURLUPART_PATH);
  std::string extra;
  const std::string query = Part(u.get(), CURLUPART_QUERY);
  const std::string fragment = Part(u.get(), CURLUPART_FRAGMENT);
  if (!query.empty()) extra += "?" + query;
  if (!fragment.empty()) extra += "#" + fragment;
  // Without an extra-info component the query stays in the path.
  if (!c->lpszExtraInfo && c->dwExtraInfoLength == 0) path += extra;
  return Give(scheme, c->lpszScheme, c->dwSchemeLength) &&
                 Give(Part(u.get(), CURLUPART_HOST), c->lpszHostName, c->dwHostNameLength) &&
                 Give(Part(u.get(), CURLUPART_USER), c->lpszUserName, c->dwUserNameLength) &&
                 Give(Part(u.get(), CURLUPART_PASSWORD), c->lpszPassword,
                      c->dwPasswordLength) &&
                 Give(path, c->lpszUrlPath, c->dwUrlPathLength) &&
                 Give(extra, c->lpszExtraInfo, c->dwExtraInfoLength)
             ? TRUE
             : FALSE;
}
