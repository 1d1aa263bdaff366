/*
 * Turns numbers into text, percent-encodes bytes for URLs, computes MD5 digests with GLib's
 * checksum functions (all at once, or piece by piece through Md5Stream), and formats the local
 * time with strftime. The wide-text time overload converts the format to UTF-8 and converts the
 * result back.
 */
#include "utility/Text.h"

#include <glib.h>

#include <ctime>

#include "win32/Strings.h"

std::string Number2String(long long value) { return std::to_string(value); }
std::wstring Number2StringW(long long value) { return std::to_wstring(value); }

std::string CURLEncode::URLEncode(const std::string& utf8) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      // Every other byte becomes % and the hex digits of its high and low nibble, so a space
      // (0x20) becomes %20.
      out += {'%', hex[c >> 4], hex[c & 15]};
    }
  }
  return out;
}

std::string md5(const void* data, size_t size) {
  gchar* digest =
      g_compute_checksum_for_data(G_CHECKSUM_MD5, static_cast<const guchar*>(data), size);
  // GLib allocates the digest text, so it is copied into the string before g_free releases it.
  std::string out = digest;
  g_free(digest);
  return out;
}

std::string md5(const std::string& bytes) { return md5(bytes.data(), bytes.size()); }

Md5Stream::Md5Stream() : checksum_(g_checksum_new(G_CHECKSUM_MD5)) {}

Md5Stream::~Md5Stream() { g_checksum_free(static_cast<GChecksum*>(checksum_)); }

void Md5Stream::Add(const void* data, size_t size) {
  g_checksum_update(static_cast<GChecksum*>(checksum_), static_cast<const guchar*>(data),
                    static_cast<gssize>(size));
}

std::string Md5Stream::Digest() const {
  // Once GLib returns the string, the checksum is closed and takes no more Add calls.
  return g_checksum_get_string(static_cast<GChecksum*>(checksum_));
}

std::string GetCurTime(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[256];
  // A null format gives an empty result, and so does a result longer than 256 bytes, because
  // strftime then returns 0.
  const size_t n = format ? std::strftime(buf, sizeof buf, format, &local) : 0;
  return std::string(buf, n);
}

std::wstring GetCurTime(const wchar_t* format) {
  return format ? win32::FromUtf8(GetCurTime(win32::ToUtf8(format).c_str())) : L"";
}
