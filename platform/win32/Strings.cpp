/*
 * Converts between wide strings, which hold one code point per wchar_t, and UTF-8, UTF-16, GBK and
 * GB18030, and builds the code-page calls on those conversions. UTF-8 and UTF-16 are coded by
 * hand. GBK and GB18030 go one character at a time through iconv descriptors shared behind one
 * mutex. WideCharToMultiByte and MultiByteToWideChar check their arguments and convert the whole
 * input into a string first. They then either report its size or copy it out, so a buffer that is
 * too small gets nothing written. Every accepted code page other than UTF-8 and GB18030 takes the
 * GBK path.
 */
#include "win32/Strings.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "win32/Error.h"

namespace win32 {
namespace {

constexpr wchar_t kReplacement = 0xFFFD;

// Encodes one code point in one to four bytes, chosen by its range. Values past U+10FFFF and
// surrogates become U+FFFD, which takes three bytes. For U+00E9: 0xC0|(0xE9>>6) = 0xC3 and
// 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes UTF-8; each malformed sequence becomes one U+FFFD. Sets *bad when any was found.
std::wstring DecodeUtf8(std::string_view in, bool* bad) {
  std::wstring out;
  out.reserve(in.size());
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // The lead byte gives the sequence length, its payload bits and the smallest value that length
    // may carry. A lone continuation byte, or a byte from 0xF8 up, leaves len at 0 and so fails.
    int len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
      len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, c = b & 0x07, min = 0x10000;
    }
    // A sequence cut off by the end of input fails here without reading past it.
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        c = (c << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms fail through min: C0 80 decodes to 0, which is below 0x80. Surrogates and
    // values past U+10FFFF fail as well.
    if (ok && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    // One replacement per broken sequence: E2 82 followed by 'A' fails at the 'A', so the output
    // is U+FFFD, the 82 is skipped, and the 'A' is read again as ASCII.
    if (!ok) {
      if (bad) *bad = true;
      out.push_back(kReplacement);
      ++i;
      // Skip the continuation bytes of the broken sequence.
      while (i < n && (p[i] & 0xC0) == 0x80) ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += len;
  }
  return out;
}

// iconv descriptors are not thread-safe; one pair, guarded, is plenty for display text.
struct GbkCodec {
  std::mutex lock;
  iconv_t toGbk = iconv_open("CP936", "UTF-32LE");
  iconv_t fromGbk = iconv_open("UTF-32LE", "CP936");
  // GB18030: the same bytes as 936 for what 936 holds, four bytes for every other character.
  iconv_t toGb18030 = iconv_open("GB18030", "UTF-32LE");
  iconv_t fromGb18030 = iconv_open("UTF-32LE", "GB18030");
};
// A function-local static, so the four descriptors are opened once, on first use, even when
// threads race to it.
GbkCodec& Codec() {
  static GbkCodec codec;
  return codec;
}

// Feeds each non-ASCII character to iconv on its own, as four little-endian UTF-32 bytes, so an
// unconvertible character costs only itself. It becomes the whole defaultChar string, or "?", and
// sets *usedDefault. ASCII is copied straight through.
std::string EncodeGbk(std::wstring_view in, const char* defaultChar, bool* usedDefault,
                      bool gb18030 = false) {
  std::string out;
  out.reserve(in.size() * 2);
  auto& codec = Codec();
  iconv_t cd = gb18030 ? codec.toGb18030 : codec.toGbk;
  std::lock_guard<std::mutex> guard(codec.lock);
  for (wchar_t wc : in) {
    if (static_cast<std::uint32_t>(wc) < 0x80) {
      out.push_back(static_cast<char>(wc));
      continue;
    }
    char32_t c = static_cast<char32_t>(wc);
    char inBuf[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                     static_cast<char>((c >> 16) & 0xFF), static_cast<char>((c >> 24) & 0xFF)};
    // Eight bytes is room for the longest output, a four-byte GB18030 sequence.
    char outBuf[8];
    char* ip = inBuf;
    char* op = outBuf;
    size_t il = 4, ol = sizeof outBuf;
    // Resets the descriptor's shift state so that a failure on the previous character cannot carry
    // into this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      out += defaultChar ? defaultChar : "?";
      if (usedDefault) *usedDefault = true;
    } else {
      out.append(outBuf, op);
    }
  }
  return out;
}

// Tries each non-ASCII position as a two-byte, then a four-byte, then a one-byte character. It
// takes the first length that iconv consumes whole into exactly one UTF-32 unit. A GB18030
// four-byte sequence fails the two-byte try as incomplete and is taken at the four-byte try.
// Trials longer than what is left are skipped.
std::wstring DecodeGbk(std::string_view in, bool* bad, bool gb18030 = false) {
  std::wstring out;
  out.reserve(in.size());
  auto& codec = Codec();
  iconv_t cd = gb18030 ? codec.fromGb18030 : codec.fromGbk;
  std::lock_guard<std::mutex> guard(codec.lock);
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  size_t i = 0;
  while (i < in.size()) {
    if (p[i] < 0x80) {
      out.push_back(p[i++]);
      continue;
    }
    // Two bytes for GBK, four for the GB18030 extension iconv may also accept.
    bool done = false;
    for (size_t len : {size_t{2}, size_t{4}, size_t{1}}) {
      if (i + len > in.size()) continue;
      char* ip = const_cast<char*>(in.data() + i);
      size_t il = len;
      char outBuf[8];
      char* op = outBuf;
      size_t ol = sizeof outBuf;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 && op - outBuf == 4) {
        const auto* u = reinterpret_cast<const unsigned char*>(outBuf);
        out.push_back(static_cast<wchar_t>(u[0] | (u[1] << 8) | (u[2] << 16) | (u[3] << 24)));
        i += len;
        done = true;
        break;
      }
    }
    // No length fit, so one '?' stands for the lead byte only. The next byte is then tried again
    // as a lead, and *bad lets MultiByteToWideChar refuse the input.
    if (!done) {
      if (bad) *bad = true;
      out.push_back(L'?');
      ++i;
    }
  }
  return out;
}

}  // namespace

// Each wchar_t is taken as a whole code point, so nothing pairs surrogates here; a surrogate value
// is replaced inside AppendUtf8.
std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) AppendUtf8(out, static_cast<char32_t>(c));
  return out;
}

std::wstring FromUtf8(std::string_view bytes) { return DecodeUtf8(bytes, nullptr); }

// Only UTF-8 is told apart. Any other code page, even one that SupportedCodePage refuses, is
// encoded as GBK (or as GB18030 for CP_GB18030), with "?" for what it cannot hold.
std::string ToCodePage(UINT codePage, std::wstring_view text) {
  if (codePage == CP_UTF8) return ToUtf8(text);
  return EncodeGbk(text, nullptr, nullptr, codePage == CP_GB18030);
}

std::wstring FromCodePage(UINT codePage, std::string_view bytes) {
  if (codePage == CP_UTF8) return FromUtf8(bytes);
  return DecodeGbk(bytes, nullptr, codePage == CP_GB18030);
}

// Code points from U+10000 up split into a surrogate pair. For U+1F600, subtracting 0x10000 gives
// 0xF600, which yields 0xD800+0x3D = D83D and 0xDC00+0x200 = DE00. Surrogate values already in the
// input are copied as they are.
std::u16string ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    char32_t c = static_cast<char32_t>(wc);
    if (c > 0x10FFFF) c = kReplacement;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// A high surrogate joins only with a low one directly after it. Any other surrogate unit becomes
// one U+FFFD, and the following unit is read on its own.
std::wstring FromUtf16(std::u16string_view units) {
  std::wstring out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    out.push_back(static_cast<wchar_t>(c));
  }
  return out;
}

}  // namespace win32

namespace {

// CP_ACP, CP_THREAD_ACP, CP_OEMCP and 936 pass here and then take the GBK path in the callers
// below.
bool SupportedCodePage(UINT cp) {
  return cp == CP_ACP || cp == CP_THREAD_ACP || cp == CP_OEMCP || cp == 936 || cp == CP_GB18030 ||
         cp == CP_UTF8;
}

}  // namespace

// flags is ignored. A negative wideLen measures up to the terminator and includes it, so the count
// and the output hold its zero byte; otherwise no terminator is added. Unconvertible characters
// become defaultChar, or "?", and *usedDefaultChar reports this; for UTF-8 it is always FALSE.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLen, LPSTR out,
                        int outSize, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!SupportedCodePage(codePage) || wide == nullptr || outSize < 0 ||
      (outSize > 0 && out == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t len = wideLen < 0 ? std::wcslen(wide) + 1 : static_cast<size_t>(wideLen);
  std::string bytes;
  bool used = false;
  if (codePage == CP_UTF8) {
    bytes = win32::ToUtf8(std::wstring_view(wide, len));
  } else {
    bytes =
        win32::EncodeGbk(std::wstring_view(wide, len), defaultChar, &used, codePage == CP_GB18030);
  }
  if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  // outSize 0 is a size query: it returns the full byte count and writes nothing.
  if (outSize == 0) return static_cast<int>(bytes.size());
  if (bytes.size() > static_cast<size_t>(outSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

// Works like WideCharToMultiByte but without a default character. Bad input becomes U+FFFD from
// UTF-8 and '?' from GBK, unless MB_ERR_INVALID_CHARS turns it into an error. That check comes
// before the size query, so a size query on bad input fails too.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteLen, LPWSTR out,
                        int outSize) {
  if (!SupportedCodePage(codePage) || bytes == nullptr || outSize < 0 ||
      (outSize > 0 && out == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t len = byteLen < 0 ? std::strlen(bytes) + 1 : static_cast<size_t>(byteLen);
  bool bad = false;
  std::wstring wide = codePage == CP_UTF8 ? win32::DecodeUtf8(std::string_view(bytes, len), &bad)
                                          : win32::DecodeGbk(std::string_view(bytes, len), &bad,
                                                             codePage == CP_GB18030);
  if (bad && (flags & MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (outSize == 0) return static_cast<int>(wide.size());
  if (wide.size() > static_cast<size_t>(outSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(out, wide.data(), wide.size());
  return static_cast<int>(wide.size());
}

// The same whatever the locale, matching the GBK path that CP_ACP takes in the conversions above.
UINT GetACP() { return CP_GBK; }

BOOL GetCPInfoExW(UINT codePage, DWORD, CPINFOEXW* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The code pages that stand for the ANSI or OEM page are mapped to CP_GBK first. Any page other
  // than CP_GBK and CP_UTF8 then fails.
  if (codePage == CP_ACP || codePage == CP_THREAD_ACP || codePage == CP_OEMCP) codePage = CP_GBK;
  if (codePage != CP_GBK && codePage != CP_UTF8) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = CPINFOEXW{};
  info->CodePage = codePage;
  info->MaxCharSize = codePage == CP_GBK ? 2 : 4;
  info->DefaultChar[0] = '?';
  info->UnicodeDefaultChar = L'?';
  if (codePage == CP_GBK) {
    // One lead-byte range, 0x81 to 0xFE; the zeroed pairs after it end the list.
    info->LeadByte[0] = 0x81;
    info->LeadByte[1] = 0xFE;
  }
  const wchar_t* name =
      codePage == CP_GBK ? L"936  (ANSI/OEM - Simplified Chinese GBK)" : L"65001 (UTF-8)";
  std::wcsncpy(info->CodePageName, name, 259);
  return TRUE;
}
