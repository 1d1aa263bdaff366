#include "win32/Ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/Error.h"
#include "win32/FileReplace.h"
#include "win32/RegularFile.h"
#include "win32/Strings.h"

namespace {

using Lines = std::vector<std::wstring>;

std::wstring Trim(std::wstring_view s) {
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::wstring(s.substr(b, e - b));
}

wchar_t Fold(wchar_t c) {
  return c < 128 ? static_cast<wchar_t>(std::tolower(c)) : std::towlower(c);
}

bool SameName(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

std::string Path(LPCWSTR file) { return win32::ToUtf8(file); }

// Far above any settings file the program writes (a few kilobytes): a larger file is no
// settings file, and holding it decoded would cost the start minutes and much memory.
constexpr size_t kMostIniBytes = 1 << 20;

Lines SplitLines(const std::wstring& text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The file's lines, without their line ends.
Lines DecodeLines(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    // Every leading mark, as below.
    units.erase(0, units.find_first_not_of(u'\uFEFF'));
    return SplitLines(win32::FromUtf16(units));
  }
  std::string_view text(bytes);
  // Every leading mark: one left in the text would turn into the file's mark when written.
  while (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Line by line: one stray byte makes only its own line a legacy code-page-936 line, and
  // every other line keeps its UTF-8 text through the next write.
  Lines lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    // UTF-8 never takes more characters than bytes.
    std::wstring wide(line.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(),
                                      static_cast<int>(line.size()), wide.data(),
                                      static_cast<int>(wide.size()));
    if (n > 0 || line.empty())
      wide.resize(static_cast<size_t>(n));
    else
      wide = win32::FromCodePage(CP_ACP, line);
    if (!wide.empty() && wide.back() == L'\r') wide.pop_back();
    lines.push_back(std::move(wide));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// One parsed line.
struct Entry {
  enum Kind { kOther, kSection, kKey } kind = kOther;
  std::wstring name;   // section or key name, trimmed
  std::wstring value;  // trimmed
};

Entry Parse(const std::wstring& line) {
  Entry e;
  const std::wstring t = Trim(line);
  if (t.empty() || t[0] == L';') return e;
  if (t[0] == L'[') {
    const size_t close = t.find(L']');
    e.kind = Entry::kSection;
    e.name = Trim(std::wstring_view(t).substr(
        1, close == std::wstring::npos ? std::wstring::npos : close - 1));
    return e;
  }
  e.kind = Entry::kKey;
  const size_t eq = t.find(L'=');
  e.name = Trim(std::wstring_view(t).substr(0, eq));
  if (eq != std::wstring::npos) e.value = Trim(std::wstring_view(t).substr(eq + 1));
  return e;
}

// Lines [begin, end) of the first section with that name: begin is its header.
bool FindSection(const Lines& lines, std::wstring_view name, size_t* begin, size_t* end) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const Entry e = Parse(lines[i]);
    if (e.kind != Entry::kSection || !SameName(e.name, name)) continue;
    size_t j = i + 1;
    while (j < lines.size() && Parse(lines[j]).kind != Entry::kSection) ++j;
    *begin = i;
    *end = j;
    return true;
  }
  return false;
}

std::wstring StripQuotes(std::wstring v) {
  if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::wstring Folded(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded) c = Fold(c);
  return folded;
}

// A file's sections and keys as the readers look them up.
struct Parsed {
  struct Section {
    std::vector<std::wstring> keyNames;  // every key line, in order
    // By folded name: the value of the first line with that name.
    std::unordered_map<std::wstring, std::wstring> values;
  };
  std::string bytes;                       // what was parsed
  std::vector<std::wstring> sectionNames;  // every header, in order
  std::vector<Section> sections;           // the first section of each name
  std::unordered_map<std::wstring, size_t> byName;

  const Section* Find(std::wstring_view name) const {
    const auto it = byName.find(Folded(name));
    return it == byName.end() ? nullptr : &sections[it->second];
  }
};

std::shared_ptr<const Parsed> ParseFile(std::string bytes) {
  auto parsed = std::make_shared<Parsed>();
  Parsed::Section* current = nullptr;
  for (const std::wstring& line : DecodeLines(bytes)) {
    const Entry e = Parse(line);
    if (e.kind == Entry::kSection) {
      parsed->sectionNames.push_back(e.name);
      // A later section of the same name is not read, up to the next header.
      const bool first = parsed->byName.try_emplace(Folded(e.name), parsed->sections.size()).second;
      current = first ? &parsed->sections.emplace_back() : nullptr;
    } else if (e.kind == Entry::kKey && current != nullptr) {
      current->keyNames.push_back(e.name);
      current->values.try_emplace(Folded(e.name), StripQuotes(e.value));
    }
  }
  parsed->bytes = std::move(bytes);
  return parsed;
}

std::int64_t RealTimeNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Parses of the files read last, each kept with the state of the file it was read from. The
// system stamps a change time at a coarse step (up to seconds on some file systems), and a write
// through a shared mapping stamps only the first write to a page until the page goes to disk, so
// a change made soon after a read may leave that state as it was: until the change time lies
// this far before the read, the bytes are read again and compared.
constexpr std::int64_t kSettledNs = 3'000'000'000;
constexpr size_t kCachedFiles = 8;

class ParseCache {
 public:
  // Null when the file reads as absent.
  std::shared_ptr<const Parsed> Get(const std::string& path) {
    win32::FileIdentity now;
    if (win32::CheckRegularFile(path, kMostIniBytes, now) != win32::ReadOutcome::kRead)
      return nullptr;
    std::shared_ptr<const Parsed> known;
    {
      std::lock_guard lock(m_);
      for (auto it = slots_.begin(); it != slots_.end(); ++it) {
        if (it->path != path) continue;
        if (it->id == now) {
          if (now.changedNs < it->readAtNs - kSettledNs) {
            slots_.splice(slots_.begin(), slots_, it);
            return it->parsed;
          }
          known = it->parsed;
        }
        break;
      }
    }
    const std::int64_t readAt = RealTimeNs();
    std::string bytes;
    win32::FileIdentity id;
    if (win32::ReadRegularFile(path, kMostIniBytes, bytes, &id) != win32::ReadOutcome::kRead)
      return nullptr;
    std::shared_ptr<const Parsed> parsed =
        known && known->bytes == bytes ? known : ParseFile(std::move(bytes));
    std::lock_guard lock(m_);
    Drop(path);
    slots_.push_front(Slot{path, id, readAt, parsed});
    if (slots_.size() > kCachedFiles) slots_.pop_back();
    return parsed;
  }

  void Forget(const std::string& path) {
    std::lock_guard lock(m_);
    Drop(path);
  }

 private:
  struct Slot {
    std::string path;
    win32::FileIdentity id;
    std::int64_t readAtNs;
    std::shared_ptr<const Parsed> parsed;
  };
  void Drop(const std::string& path) {
    slots_.remove_if([&](const Slot& slot) { return slot.path == path; });
  }

  std::mutex m_;
  std::list<Slot> slots_;  // the file read last first
};

ParseCache& Cache() {
  static ParseCache* cache = new ParseCache;  // never destroyed: readers may run at exit
  return *cache;
}

// Copies text cut to size - 1 characters; returns the count copied.
DWORD CopyOut(const std::wstring& text, LPWSTR out, DWORD size) {
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::wmemcpy(out, text.data(), n);
  out[n] = 0;
  SetLastError(n < text.size() ? ERROR_MORE_DATA : ERROR_SUCCESS);
  return static_cast<DWORD>(n);
}

// Copies zero-separated names with a final extra zero; a cut list still ends with two zeros.
DWORD CopyList(const std::vector<std::wstring>& names, LPWSTR out, DWORD size) {
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  size_t pos = 0;
  for (const auto& name : names) {
    if (pos + name.size() + 1 > size - 1) {
      // The previous name may already reach the last two places.
      const size_t room = pos < size - 2 ? size - 2 - pos : 0;
      std::wmemcpy(out + pos, name.data(), room);
      out[size - 2] = 0;
      out[size - 1] = 0;
      SetLastError(ERROR_MORE_DATA);
      return size - 2;
    }
    std::wmemcpy(out + pos, name.data(), name.size());
    pos += name.size();
    out[pos++] = 0;
  }
  out[pos] = 0;
  if (pos == 0) out[1 < size ? 1 : 0] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(pos);
}

std::wstring NoLineBreaks(LPCWSTR text) {
  std::wstring out;
  for (const wchar_t* p = text; *p; ++p)
    if (*p != L'\r' && *p != L'\n') out.push_back(*p);
  return out;
}

// Runs an edit of the file's lines under an exclusive lock on its folder and replaces the file
// when the edit changed something.
template <class Edit>
BOOL Rewrite(LPCWSTR file, Edit edit) {
  const std::string path = Path(file);
  const size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  flock(dirFd, LOCK_EX);
  BOOL ok = FALSE;
  std::string bytes;
  const win32::ReadOutcome read = win32::ReadRegularFile(path, kMostIniBytes, bytes);
  // What reads as absent but is there all the same goes aside, never under the new file.
  const bool odd = read == win32::ReadOutcome::kNotRegular || read == win32::ReadOutcome::kTooLarge;
  if (read == win32::ReadOutcome::kFailed) {
    SetLastError(ERROR_ACCESS_DENIED);
  } else {
    Lines lines = DecodeLines(bytes);
    if (!edit(lines)) {
      ok = TRUE;
    } else if (!odd || !win32::SetFileAside(path).empty()) {
      std::string text;
      for (const auto& line : lines) text += win32::ToUtf8(line) + "\r\n";
      ok = win32::ReplaceFileAtomically(path, text) ? TRUE : FALSE;
    }
  }
  Cache().Forget(path);
  flock(dirFd, LOCK_UN);
  close(dirFd);
  return ok;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out,
                               DWORD size, LPCWSTR file) {
  if (out == nullptr || size == 0) return 0;
  // The default loses its trailing blanks, as on Windows.
  std::wstring def = defaultValue ? defaultValue : L"";
  while (!def.empty() && (def.back() == L' ' || def.back() == L'\t')) def.pop_back();
  const std::shared_ptr<const Parsed> parsed = file ? Cache().Get(Path(file)) : nullptr;

  if (section == nullptr) return CopyList(parsed ? parsed->sectionNames : Lines{}, out, size);
  const Parsed::Section* found = parsed ? parsed->Find(Trim(section)) : nullptr;
  if (key == nullptr) {
    if (found == nullptr || found->keyNames.empty()) return CopyOut(def, out, size);
    return CopyList(found->keyNames, out, size);
  }
  if (found != nullptr)
    if (const auto it = found->values.find(Folded(Trim(key))); it != found->values.end())
      return CopyOut(it->second, out, size);
  const DWORD n = CopyOut(def, out, size);
  if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_FILE_NOT_FOUND);
  return n;
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file) {
  wchar_t buf[64];
  if (GetPrivateProfileStringW(section, key, L"", buf, 64, file) == 0)
    return static_cast<UINT>(defaultValue);
  const wchar_t* p = buf;
  while (*p == L' ' || *p == L'\t') ++p;
  bool negative = false;
  if (*p == L'-' || *p == L'+') negative = *p++ == L'-';
  unsigned base = 10;
  if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) base = 16, p += 2;
  std::uint64_t value = 0;
  for (;; ++p) {
    unsigned digit;
    if (*p >= L'0' && *p <= L'9')
      digit = static_cast<unsigned>(*p - L'0');
    else if (base == 16 && *p >= L'a' && *p <= L'f')
      digit = static_cast<unsigned>(*p - L'a' + 10);
    else if (base == 16 && *p >= L'A' && *p <= L'F')
      digit = static_cast<unsigned>(*p - L'A' + 10);
    else
      break;
    value = (value * base + digit) & 0xFFFFFFFFull;
  }
  const auto result = static_cast<UINT>(value);
  return negative ? 0u - result : result;
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (section == nullptr || file == nullptr) {
    // (null, null, null, null) only asks to flush the keys written, which every write does.
    if (section == nullptr && key == nullptr && value == nullptr) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring sectionName = Trim(NoLineBreaks(section));
  const std::optional<std::wstring> keyName =
      key ? std::optional<std::wstring>(Trim(NoLineBreaks(key))) : std::nullopt;
  const std::optional<std::wstring> text =
      value ? std::optional<std::wstring>(NoLineBreaks(value)) : std::nullopt;
  return Rewrite(file, [&](Lines& lines) {
    size_t begin = 0, end = 0;
    const bool found = FindSection(lines, sectionName, &begin, &end);
    if (!keyName) {  // delete every section of that name
      if (!found) return false;
      while (FindSection(lines, sectionName, &begin, &end))
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(begin),
                    lines.begin() + static_cast<std::ptrdiff_t>(end));
      return true;
    }
    if (found) {
      size_t lastKey = begin;
      for (size_t i = begin + 1; i < end; ++i) {
        const Entry e = Parse(lines[i]);
        if (e.kind != Entry::kKey) {
          if (!Trim(lines[i]).empty()) lastKey = i;
          continue;
        }
        lastKey = i;
        if (!SameName(e.name, *keyName)) continue;
        if (!text) {
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
          return true;
        }
        const std::wstring line = e.name + L"=" + *text;
        if (lines[i] == line) return false;
        lines[i] = line;
        return true;
      }
      if (!text) return false;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastKey + 1),
                   *keyName + L"=" + *text);
      return true;
    }
    if (!text) return false;
    lines.push_back(L"[" + sectionName + L"]");
    lines.push_back(*keyName + L"=" + *text);
    return true;
  });
}
