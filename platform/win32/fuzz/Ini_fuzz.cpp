// Arbitrary bytes as a settings file, read through every kind of GetPrivateProfileStringW call
// with a buffer size taken from the input, then one write read back. The first byte is the
// buffer size; the rest is the file. Crashes, sanitizer reports and broken invariants all stop
// the run.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "win32/Ini.h"
#include "win32/Strings.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const std::wstring& FilePath() {
  static const std::wstring path = [] {
    const char* dir = std::getenv("TMPDIR");
    return win32::FromUtf8(std::string(dir ? dir : "/tmp") + "/ini_fuzz_" +
                           std::to_string(getpid()) + ".ini");
  }();
  return path;
}

// One read into a buffer of exactly `size` characters, so any write past it is caught.
std::wstring Read(LPCWSTR section, LPCWSTR key, DWORD size) {
  std::vector<wchar_t> buf(size);
  const DWORD n =
      GetPrivateProfileStringW(section, key, L"dflt", buf.data(), size, FilePath().c_str());
  Check(n < size);
  Check(buf[n] == 0);
  return std::wstring(buf.data(), n);
}

// The names of a list read with a roomy buffer.
std::vector<std::wstring> Names(LPCWSTR section) {
  std::vector<wchar_t> buf(1 << 16);
  const DWORD n =
      GetPrivateProfileStringW(section, nullptr, L"", buf.data(), 1 << 16, FilePath().c_str());
  std::vector<std::wstring> names;
  for (size_t at = 0; at < n;) {
    names.emplace_back(buf.data() + at);
    at += names.back().size() + 1;
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const DWORD bufferSize = static_cast<DWORD>(data[0] % 64) + 1;
  {
    std::ofstream out(win32::ToUtf8(FilePath()), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  Read(nullptr, nullptr, bufferSize);
  const std::vector<std::wstring> sections = Names(nullptr);
  for (size_t i = 0; i < sections.size() && i < 4; ++i) {
    Read(sections[i].c_str(), nullptr, bufferSize);
    for (const std::wstring& key : Names(sections[i].c_str())) {
      Read(sections[i].c_str(), key.c_str(), bufferSize);
      GetPrivateProfileIntW(sections[i].c_str(), key.c_str(), 0, FilePath().c_str());
    }
  }
  // A written value reads back as written, whatever the file held before. (A writer drops
  // line breaks from names, so a name holding one is not written as read.)
  std::wstring section = sections.empty() ? L"s" : sections.front();
  if (section.find_first_of(L"\r\n") != std::wstring::npos) section = L"s";
  Check(WritePrivateProfileStringW(section.c_str(), L"fuzzkey", L"\u6B4C v", FilePath().c_str()));
  Check(Read(section.c_str(), L"fuzzkey", 64) == L"\u6B4C v");
  return 0;
}
