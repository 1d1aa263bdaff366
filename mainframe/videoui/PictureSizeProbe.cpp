#include "PictureSizeProbe.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <filesystem>
#include <fstream>

#include "tools/Tools.h"
#include "win32/Strings.h"

namespace {

constexpr size_t kHeaderBytes = 30;
constexpr size_t kScanBytes = 32u << 20;  // far beyond where any picture's size is written
constexpr size_t kReadPiece = 64u << 10;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

bool ProbeHeader(const std::vector<uint8_t>& d, int& width, int& height) {
  if (d.size() < kHeaderBytes) return false;
  if (d[0] == 'G' && d[1] == 'I' && d[2] == 'F') {
    width = d[7] * 256 + d[6];
    height = d[9] * 256 + d[8];
    return true;
  }
  if (d[0] == 'B' && d[1] == 'M') {
    const auto w = static_cast<int32_t>(Le32(&d[18]));
    const auto h = static_cast<int32_t>(Le32(&d[22]));
    // The magnitude of INT_MIN does not exist: such a header is broken.
    if (h == INT32_MIN || w == INT32_MIN) return false;
    width = w;
    height = h < 0 ? -h : h;
    return true;
  }
  return false;
}

bool ProbePng(const std::vector<uint8_t>& d, int& width, int& height) {
  static const uint8_t kTag[] = {'I', 'H', 'D', 'R'};
  const size_t n = d.size();
  for (size_t k = 4; k + 4 <= n; ++k) {
    if (d[k] != kTag[0] || d[k + 1] != kTag[1] || d[k + 2] != kTag[2] || d[k + 3] != kTag[3])
      continue;
    // The size follows the tag: eight bytes that must lie inside the data.
    if (k + 12 > n) return false;
    width = static_cast<int>(Be32(&d[k + 4]) & 0x7FFFFFFFu);
    height = static_cast<int>(Be32(&d[k + 8]) & 0x7FFFFFFFu);
    return true;
  }
  return false;
}

bool ProbeJpeg(const std::vector<uint8_t>& d, int& width, int& height) {
  const size_t n = d.size();
  size_t i = 1;
  while (i + 1 < n) {
    if (d[i] != 0xFF) {
      ++i;
      continue;
    }
    const uint8_t m = d[i + 1];
    if (m == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (m == 0xD8 || m == 0x00 || (m >= 0xD0 && m <= 0xD7)) {
      i += 2;
      continue;
    }
    if (m == 0xDA || m == 0xD9) return false;
    if (m >= 0xC0 && m <= 0xC2) {
      if (i + 9 > n) return false;
      height = d[i + 5] * 256 + d[i + 6];
      width = d[i + 7] * 256 + d[i + 8];
      return true;
    }
    if (i + 4 > n) return false;
    const size_t length = d[i + 2] * 256u + d[i + 3];
    // A segment shorter than its own length field would not move the walk forward.
    if (length < 2) return false;
    i += 2 + length;
  }
  return false;
}

}  // namespace

bool ProbePictureSize(const std::wstring& kind, const std::vector<uint8_t>& data, int& width,
                      int& height) {
  width = height = 0;
  if (kind == L"BMP" || kind == L"GIF") return ProbeHeader(data, width, height);
  if (kind != L"PNG" && kind != L"JPG") return false;
  if (data.size() >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
    return ProbePng(data, width, height);
  if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) return ProbeJpeg(data, width, height);
  return false;
}

bool GetPictureFileSize(const std::wstring& path, int& width, int& height) {
  width = height = 0;
  // Only a regular file: a folder has no length to read, and opening a FIFO named like a
  // picture would block the UI thread until someone writes to it.
  std::error_code ec;
  const std::filesystem::path file = win32::ToUtf8(path);
  if (!std::filesystem::is_regular_file(file, ec)) {
    Log(LOG_WARNING, L"File is not Exist:%s", path.c_str());
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Log(LOG_WARNING, L"File is not Exist:%s", path.c_str());
    return false;
  }
  const size_t dot = path.rfind(L'.');
  std::wstring kind = dot == std::wstring::npos ? L"" : path.substr(dot + 1);
  for (wchar_t& c : kind) c = static_cast<wchar_t>(std::towupper(c));
  size_t want = 0;
  if (kind == L"BMP" || kind == L"GIF") {
    want = kHeaderBytes;
  } else if (kind == L"PNG" || kind == L"JPG") {
    const uintmax_t length = std::filesystem::file_size(file, ec);
    if (ec || length == 0) return false;
    // The size sits in the first headers; a bigger file is read only up to the bound.
    want = static_cast<size_t>(std::min<uintmax_t>(length, kScanBytes));
  } else {
    return false;
  }
  std::vector<uint8_t> data;
  while (data.size() < want && in) {
    const size_t at = data.size();
    data.resize(std::min(want, at + kReadPiece));
    in.read(reinterpret_cast<char*>(data.data() + at),
            static_cast<std::streamsize>(data.size() - at));
    data.resize(at + static_cast<size_t>(in.gcount()));
  }
  if (kind != L"BMP" && kind != L"GIF" && data.size() < want) return false;  // cut short
  return ProbePictureSize(kind, data, width, height);
}
