/*
 * Wraps a std::basic_string of the given character type behind the CString interface. Most
 * positions and counts pass through Clamp, so a negative value reads as 0 and one past the end
 * reads as the length; null pointers read as empty text. GetAt and SetAt are not clamped. Format
 * and AppendFormat hand their arguments to the win32 formatter for the character width, and
 * GetBuffer with ReleaseBuffer lets C-style code write straight into the storage.
 */
#pragma once
// CString (wide) and CStringA (8-bit) with the members the program uses. Indexes and lengths
// count characters of the string's own kind; Format follows the target platform's rules.
#include <algorithm>
#include <cstdarg>
#include <cwctype>
#include <string>

#include "win32/Format.h"
#include "win32/Strings.h"
#include "win32/Types.h"

template <typename Ch>
class CStringT {
 public:
  using Std = std::basic_string<Ch>;
  using PCXSTR = const Ch*;

  CStringT() = default;
  // A null pointer gives an empty string.
  CStringT(PCXSTR s) : s_(s != nullptr ? s : Std()) {}  // NOLINT: converting, as in the original
  CStringT(PCXSTR s, int length)
      : s_(s != nullptr ? Std(s, static_cast<size_t>(std::max(0, length))) : Std()) {}
  CStringT(Ch c, int repeat = 1) : s_(static_cast<size_t>(std::max(0, repeat)), c) {}
  CStringT(const Std& s) : s_(s) {}  // NOLINT

  // The pointer stays valid only until the string is next changed.
  operator PCXSTR() const { return s_.c_str(); }  // NOLINT
  PCXSTR GetString() const { return s_.c_str(); }
  const Std& Str() const { return s_; }
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  // Not clamped: an index outside the text throws std::out_of_range from at().
  Ch GetAt(int i) const { return s_.at(static_cast<size_t>(i)); }
  Ch operator[](int i) const { return GetAt(i); }
  void SetAt(int i, Ch c) { s_.at(static_cast<size_t>(i)) = c; }

  CStringT& operator=(PCXSTR s) {
    s_ = s != nullptr ? s : Std();
    return *this;
  }
  CStringT& operator+=(const CStringT& o) {
    s_ += o.s_;
    return *this;
  }
  CStringT& operator+=(PCXSTR s) {
    if (s != nullptr) s_ += s;
    return *this;
  }
  CStringT& operator+=(Ch c) {
    s_ += c;
    return *this;
  }
  friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.s_ + b.s_); }
  friend CStringT operator+(const CStringT& a, PCXSTR b) {
    return CStringT(a.s_ + (b ? b : Std()));
  }
  friend CStringT operator+(PCXSTR a, const CStringT& b) {
    return CStringT((a ? Std(a) : Std()) + b.s_);
  }
  friend CStringT operator+(const CStringT& a, Ch c) { return CStringT(a.s_ + c); }
  friend bool operator==(const CStringT& a, const CStringT& b) { return a.s_ == b.s_; }
  friend bool operator==(const CStringT& a, PCXSTR b) { return a.s_ == (b ? b : Std()); }
  friend bool operator!=(const CStringT& a, const CStringT& b) { return a.s_ != b.s_; }
  friend bool operator<(const CStringT& a, const CStringT& b) { return a.s_ < b.s_; }

  // Replaces the whole text; AppendFormat below adds to it instead.
  void Format(PCXSTR format, ...) {
    va_list ap;
    va_start(ap, format);
    s_ = FormatV(format, ap);
    va_end(ap);
  }
  void AppendFormat(PCXSTR format, ...) {
    va_list ap;
    va_start(ap, format);
    s_ += FormatV(format, ap);
    va_end(ap);
  }

  int Compare(PCXSTR s) const { return s_.compare(s != nullptr ? s : Std()); }
  // Lowers both sides by MakeLower's rules and answers only -1, 0 or 1. For example, L"伴奏 SONG"
  // against L"伴奏 tong" becomes "song" against "tong", which gives -1.
  int CompareNoCase(PCXSTR s) const {
    const Std a = Lowered(s_), b = Lowered(s != nullptr ? Std(s) : Std());
    return a < b ? -1 : (a == b ? 0 : 1);
  }

  // -1 when absent.
  int Find(PCXSTR sub, int start = 0) const { return Pos(s_.find(sub, Clamp(start))); }
  // The start is clamped to the length, so Find(L"zip", 99) on a 13-character text searches from
  // 13 and gives -1.
  int Find(Ch c, int start = 0) const { return Pos(s_.find(c, Clamp(start))); }
  int ReverseFind(Ch c) const { return Pos(s_.rfind(c)); }
  int FindOneOf(PCXSTR set) const { return Pos(s_.find_first_of(set)); }

  // Left(-1) is empty and Left(99) is the whole text.
  CStringT Left(int n) const { return CStringT(s_.substr(0, Clamp(n))); }
  CStringT Right(int n) const {
    // Clamping k keeps size - k from wrapping: Right(3) of "skin/skin.zip" takes substr(10), which
    // is "zip".
    const size_t k = Clamp(n);
    return CStringT(s_.substr(s_.size() - k));
  }
  CStringT Mid(int first) const { return CStringT(s_.substr(Clamp(first))); }
  CStringT Mid(int first, int count) const {
    return CStringT(s_.substr(Clamp(first), Clamp(count)));
  }

  // Narrow text changes only ASCII letters; wide text goes through towlower under the current C
  // locale.
  CStringT& MakeLower() {
    s_ = Lowered(s_);
    return *this;
  }
  CStringT& MakeUpper() {
    for (auto& c : s_) c = Upper(c);
    return *this;
  }
  CStringT& Trim() { return TrimRight().TrimLeft(); }
  CStringT& TrimLeft() {
    size_t i = 0;
    while (i < s_.size() && IsSpace(s_[i])) ++i;
    s_.erase(0, i);
    return *this;
  }
  CStringT& TrimRight() {
    size_t n = s_.size();
    while (n > 0 && IsSpace(s_[n - 1])) --n;
    s_.resize(n);
    return *this;
  }
  // For "--a-b--" and '-', b is 2 and the last other character is at 4, giving substr(2, 3) =
  // "a-b". Text made only of c becomes empty.
  CStringT& Trim(Ch c) {
    const size_t b = s_.find_first_not_of(c);
    if (b == Std::npos) {
      s_.clear();
      return *this;
    }
    s_ = s_.substr(b, s_.find_last_not_of(c) - b + 1);
    return *this;
  }
  // Number of replacements made.
  int Replace(PCXSTR from, PCXSTR to) {
    // An empty from would match at every position and never end the loop. The search resumes after
    // the inserted text, so "aa" with "a"→"aa" makes 2 replacements and gives "aaaa".
    const Std f = from != nullptr ? from : Std(), t = to != nullptr ? to : Std();
    if (f.empty()) return 0;
    int n = 0;
    for (size_t pos = 0; (pos = s_.find(f, pos)) != Std::npos; pos += t.size(), ++n)
      s_.replace(pos, f.size(), t);
    return n;
  }
  int Replace(Ch from, Ch to) {
    int n = 0;
    for (auto& c : s_)
      if (c == from) {
        c = to;
        ++n;
      }
    return n;
  }
  // An index outside the text changes nothing, and erase trims count to what follows index.
  int Delete(int index, int count = 1) {
    if (index >= 0 && static_cast<size_t>(index) < s_.size())
      s_.erase(static_cast<size_t>(index), Clamp(count));
    return GetLength();
  }
  int Insert(int index, PCXSTR s) {
    s_.insert(std::min(Clamp(index), s_.size()), s != nullptr ? s : Std());
    return GetLength();
  }

  // A writable buffer of at least minLength characters; ReleaseBuffer cuts at the terminator.
  Ch* GetBuffer(int minLength = 0) {
    // Only grows the text; the new room is filled with null characters.
    if (static_cast<int>(s_.size()) < minLength) s_.resize(static_cast<size_t>(minLength));
    return s_.data();
  }
  Ch* GetBufferSetLength(int length) {
    s_.resize(static_cast<size_t>(std::max(0, length)));
    return s_.data();
  }
  void ReleaseBuffer(int newLength = -1) {
    // With no length given, the text is cut at the first null character.
    if (newLength < 0) newLength = static_cast<int>(std::char_traits<Ch>::length(s_.c_str()));
    s_.resize(static_cast<size_t>(newLength));
  }

 private:
  static bool IsSpace(Ch c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  }
  static Ch Upper(Ch c) {
    if constexpr (sizeof(Ch) == 1)
      return (c >= 'a' && c <= 'z') ? static_cast<Ch>(c - 32) : c;
    else
      return static_cast<Ch>(std::towupper(static_cast<wint_t>(c)));
  }
  static Ch Lower(Ch c) {
    if constexpr (sizeof(Ch) == 1)
      return (c >= 'A' && c <= 'Z') ? static_cast<Ch>(c + 32) : c;
    else
      return static_cast<Ch>(std::towlower(static_cast<wint_t>(c)));
  }
  static Std Lowered(Std s) {
    for (auto& c : s) c = Lower(c);
    return s;
  }
  static Std FormatV(PCXSTR format, va_list ap) {
    if constexpr (sizeof(Ch) == 1)
      return win32::FormatNarrowV(format, ap);
    else
      return win32::FormatWideV(format, ap);
  }
  // Negative values become 0 and values past the end become the length; for example, Clamp(99) on
  // 13 characters gives 13.
  size_t Clamp(int n) const { return n < 0 ? 0 : std::min(static_cast<size_t>(n), s_.size()); }
  static int Pos(size_t p) { return p == Std::npos ? -1 : static_cast<int>(p); }

  Std s_;
};

using CString = CStringT<wchar_t>;
using CStringW = CStringT<wchar_t>;
using CStringA = CStringT<char>;
