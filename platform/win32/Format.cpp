// One formatter for wide and narrow formats: each conversion is rebuilt as a narrow printf
// conversion with explicit sizes, so argument widths follow the target platform, not Linux.
#include "win32/Format.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>

#include "win32/Strings.h"

namespace win32 {
namespace {

// Narrow targets take snprintf's output byte for byte; wide targets widen it through FromUtf8.
// Every caller passes digits, signs, hex letters or float text here.
template <typename Ch>
void Append(std::basic_string<Ch>& out, const std::string& utf8) {
  if constexpr (sizeof(Ch) == 1)
    out += utf8;
  else
    out += FromUtf8(utf8);
}

// Truncation by precision and padding by width both count wide characters, before narrowing, so a
// multibyte code page does not skew the width. For example, "abcdef" with precision 3 and width 5,
// right-aligned, becomes "  abc". Narrow targets then encode the padded text with ToCodePage.
template <typename Ch>
void AppendText(std::basic_string<Ch>& out, std::wstring text, bool left, int width, int precision,
                UINT codePage) {
  // text is taken by value so it can be cut here without touching the caller's string.
  if (precision >= 0 && static_cast<size_t>(precision) < text.size())
    text.resize(static_cast<size_t>(precision));
  // An unset width (-1) or a width no larger than the text adds no padding.
  const size_t pad =
      width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
  std::wstring padded = left ? text + std::wstring(pad, L' ') : std::wstring(pad, L' ') + text;
  if constexpr (sizeof(Ch) == 1)
    out += ToCodePage(codePage, padded);
  else
    out += padded;
}

// Walks the format once and reads one va_list argument per '*' and per conversion, in order.
// Numeric conversions are rebuilt as a narrow spec with an explicit "ll" and handed to snprintf,
// so argument sizes follow the size letters parsed here and not the host's long. Characters and
// strings are padded here in wide text.
template <typename Ch>
std::basic_string<Ch> FormatImpl(const Ch* fmt, va_list ap, UINT codePage) {
  std::basic_string<Ch> out;
  // A null format yields an empty string without reading any argument.
  if (fmt == nullptr) return out;
  constexpr bool wide = sizeof(Ch) != 1;
  for (const Ch* p = fmt; *p != 0; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // "%%" gives one '%'. A '%' at the very end leaves p on the terminator, which the c == 0 check
    // below ends on.
    ++p;
    if (*p == '%') {
      out += '%';
      continue;
    }
    // spec collects flags, width and precision in narrow form for snprintf. '0' is consumed here
    // as a flag, so "%05d" gives flag '0' and width 5.
    std::string spec = "%";
    bool left = false;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') {
      if (*p == '-') left = true;
      spec += static_cast<char>(*p++);
    }
    int width = -1, precision = -1;
    // A '*' width is read from an int argument. A negative value means left-justified: -5 adds '-'
    // and gives width 5.
    if (*p == '*') {
      width = va_arg(ap, int);
      if (width < 0) {
        left = true;
        spec += '-';
        width = -width;
      }
      ++p;
    } else {
      for (width = 0; *p >= '0' && *p <= '9'; ++p) width = width * 10 + (*p - '0');
      // No digits, or a width of 0, leaves the width unset.
      if (width == 0) width = -1;
    }
    if (width > 0) spec += std::to_string(width);
    // '.' with no digits gives precision 0, so "%.s" prints nothing. A negative '*' precision is
    // left out of spec, as if none were given.
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        precision = va_arg(ap, int);
        ++p;
      } else {
        for (precision = 0; *p >= '0' && *p <= '9'; ++p) precision = precision * 10 + (*p - '0');
      }
      if (precision >= 0) spec += "." + std::to_string(precision);
    }
    // "l" and "I32" both give kLong, which is read as a 32-bit int below. "ll" and "I64" give 64
    // bits, and "I", "z" and "t" give pointer width.
    enum { kDefault, kShort, kChar, kLong, kLongLong, kSize } size = kDefault;
    if (*p == 'h') {
      ++p;
      size = kShort;
      if (*p == 'h') {
        ++p;
        size = kChar;
      }
    } else if (*p == 'l') {
      ++p;
      size = kLong;
      if (*p == 'l') {
        ++p;
        size = kLongLong;
      }
    } else if (*p == 'I' && p[1] == '6' && p[2] == '4') {
      p += 3;
      size = kLongLong;
    } else if (*p == 'I' && p[1] == '3' && p[2] == '2') {
      p += 3;
      size = kLong;
    } else if (*p == 'I' || *p == 'z' || *p == 't') {
      ++p;
      size = kSize;
    } else if (*p == 'L') {
      ++p;
    }
    // A format that ends inside a conversion drops that conversion and ends the output.
    const Ch c = *p;
    if (c == 0) break;
    // snprintf cuts longer results to 511 characters.
    char buf[512];
    switch (c) {
      case 'd':
      case 'i': {
        // Every signed value is widened to long long and printed with "lld", so width and flags in
        // spec apply unchanged.
        long long v;
        if (size == kLongLong)
          v = va_arg(ap, long long);
        else if (size == kSize)
          v = static_cast<long long>(va_arg(ap, std::intptr_t));
        else
          v = va_arg(ap, int);  // "%ld" is a 32-bit LONG
        // h and hh narrow the value after it is read as int. For example, %hd of 70000 prints
        // 4464, and %hhd of 200 prints -56.
        if (size == kShort) v = static_cast<short>(v);
        if (size == kChar) v = static_cast<signed char>(v);
        std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), v);
        Append(out, buf);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        // As above for unsigned values: %hx of 0x12345 prints 2345, and %hhu of 300 prints 44.
        unsigned long long v;
        if (size == kLongLong)
          v = va_arg(ap, unsigned long long);
        else if (size == kSize)
          v = static_cast<unsigned long long>(va_arg(ap, std::uintptr_t));
        else
          v = va_arg(ap, unsigned int);
        if (size == kShort) v = static_cast<unsigned short>(v);
        if (size == kChar) v = static_cast<unsigned char>(v);
        std::snprintf(buf, sizeof buf, (spec + "ll" + static_cast<char>(c)).c_str(), v);
        Append(out, buf);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        // Float arguments arrive promoted to double through varargs.
        const double v = va_arg(ap, double);
        std::snprintf(buf, sizeof buf, (spec + static_cast<char>(c)).c_str(), v);
        Append(out, buf);
        break;
      }
      // spec is not used here. The pointer is always 16 uppercase, zero-padded hex digits, so
      // 0x1A2B prints as 0000000000001A2B.
      case 'p': {
        std::snprintf(
            buf, sizeof buf, "%016llX",
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(va_arg(ap, void*))));
        Append(out, buf);
        break;
      }
      // Characters arrive promoted to int.
      case 'c':
      case 'C': {
        const int v = va_arg(ap, int);
        // Which kind of character: the format's own unless h/l or the capital letter say otherwise.
        bool wideArg = wide;
        if (c == 'C') wideArg = !wide;
        if (size == kShort) wideArg = false;
        if (size == kLong) wideArg = true;
        const std::wstring text =
            wideArg ? std::wstring(1, static_cast<wchar_t>(v))
                    : FromCodePage(codePage, std::string(1, static_cast<char>(v)));
        // A narrow character goes through FromCodePage and, for a narrow target, back through
        // ToCodePage in AppendText. Precision never applies to characters.
        AppendText(out, text, left, width, -1, codePage);
        break;
      }
      case 's':
      case 'S': {
        // Same choice as for characters: %s takes the format's own width, %S the other one, %hs
        // always char* and %ls always wchar_t*.
        bool wideArg = wide;
        if (c == 'S') wideArg = !wide;
        if (size == kShort) wideArg = false;
        if (size == kLong) wideArg = true;
        std::wstring text;
        if (wideArg) {
          const wchar_t* s = va_arg(ap, const wchar_t*);
          // A null string prints as "(null)", which precision may then cut.
          text = s != nullptr ? s : L"(null)";
        } else {
          const char* s = va_arg(ap, const char*);
          // Precision and width here count bytes, since the text is never decoded.
          if constexpr (!wide) {
            // Bytes into bytes: kept as they are, whatever their encoding.
            std::string bytes = s != nullptr ? s : "(null)";
            if (precision >= 0 && static_cast<size_t>(precision) < bytes.size())
              bytes.resize(static_cast<size_t>(precision));
            const size_t pad =
                width > 0 && static_cast<size_t>(width) > bytes.size() ? width - bytes.size() : 0;
            out += left ? bytes + std::string(pad, ' ') : std::string(pad, ' ') + bytes;
            break;
          }
          // A narrow string in a wide format is decoded with the given code page.
          text = s != nullptr ? FromCodePage(codePage, s) : L"(null)";
        }
        AppendText(out, text, left, width, precision, codePage);
        break;
      }
      // An unknown conversion letter is printed as itself without its flags or width, and no
      // argument is read for it.
      default:
        out += c;
        break;
    }
  }
  return out;
}

}  // namespace

// Both entry points share FormatImpl. The code page is used only where narrow and wide text meet:
// %s, %S, %c and %C across widths, and narrow output of decoded text.
std::wstring FormatWideV(const wchar_t* format, va_list args, UINT narrowCodePage) {
  return FormatImpl(format, args, narrowCodePage);
}
std::string FormatNarrowV(const char* format, va_list args, UINT narrowCodePage) {
  return FormatImpl(format, args, narrowCodePage);
}

// Calls FormatWideV without a code page argument, so the declaration's default applies.
std::wstring FormatWide(const wchar_t* format, ...) {
  va_list ap;
  // The va_list is started and ended here and read exactly once by FormatImpl.
  va_start(ap, format);
  std::wstring s = FormatWideV(format, ap);
  va_end(ap);
  return s;
}

std::string FormatNarrow(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string s = FormatNarrowV(format, ap);
  va_end(ap);
  return s;
}

}  // namespace win32
