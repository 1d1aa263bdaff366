#include "ZwlCodec.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <new>

#include "win32/RegularFile.h"
#include "win32/Strings.h"

namespace {

// A format constant: files written with one key are only readable with the same key. It
// scrambles, it does not protect anything.
constexpr unsigned char kZwlKey[] = {0x6B, 0x1F, 0xA2, 0x57, 0xC9, 0x3E, 0x84, 0x2D, 0xF1,
                                     0x66, 0x0B, 0x95, 0x48, 0xE3, 0x7A, 0x12, 0x00};

// The encoder takes the key as a zero-terminated byte string and the decoder indexes it by
// i & 15; the two agree only while the key holds no zero byte among its 16.
constexpr size_t KeyLength() {
  size_t n = 0;
  while (kZwlKey[n] != 0) ++n;
  return n;
}
constexpr size_t kZwlKeyLength = KeyLength();
static_assert(kZwlKeyLength == 16, "the container key must be 16 non-zero bytes");

constexpr char kZwlMagic[] = {'z', 'w', 'l'};
constexpr size_t kZwlHeaderSize = 4;

std::string PathBytes(const std::wstring& path) { return win32::ToUtf8(path); }

// Lyric files from other sources are mostly UTF-8 without a mark, while legacy ones are GBK;
// GBK text is almost never valid UTF-8, so validity decides. Pure ASCII reads the same either
// way and stays with the ANSI path.
bool IsUtf8WithNonAscii(std::string_view bytes) {
  if (bytes.size() > INT_MAX) return false;
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; })) {
    return false;
  }
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(),
                             static_cast<int>(bytes.size()), nullptr, 0) > 0;
}

}  // namespace

void ZwlXor(unsigned char* buffer, size_t length) {
  for (size_t i = 0; i < length; ++i) buffer[i] ^= kZwlKey[i % kZwlKeyLength];
}

std::string ZwlDecode(const unsigned char* bytes, size_t length) {
  if (bytes == nullptr || length <= 3 || length > kZwlMaxFileSize ||
      std::memcmp(bytes, kZwlMagic, 3) != 0)
    return {};
  const size_t payloadSize = length - kZwlHeaderSize;
  std::string payload;
  std::string text;
  try {
    payload.assign(reinterpret_cast<const char*>(bytes) + kZwlHeaderSize, payloadSize);
    text.resize(kZwlMaxTextSize);
  } catch (const std::bad_alloc&) {
    return {};
  }
  for (size_t i = 0; i < payloadSize; ++i) payload[i] ^= static_cast<char>(kZwlKey[i & 15]);
  uLongf textSize = kZwlMaxTextSize;
  // uncompress stops when the buffer is full, so a bomb costs at most the buffer.
  if (uncompress(reinterpret_cast<Bytef*>(text.data()), &textSize,
                 reinterpret_cast<const Bytef*>(payload.data()), payloadSize) != Z_OK) {
    return {};
  }
  text.resize(textSize);
  return text;
}

std::vector<char> ZwlEncode(const std::string& text) {
  // Room for the worst case: short or incompressible texts grow when compressed.
  uLongf packedSize = compressBound(text.size());
  std::vector<char> out(kZwlHeaderSize + packedSize);
  std::memcpy(out.data(), "zwl1", kZwlHeaderSize);
  auto* packed = reinterpret_cast<Bytef*>(out.data() + kZwlHeaderSize);
  if (compress2(packed, &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size(),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  ZwlXor(packed, packedSize);
  out.resize(kZwlHeaderSize + packedSize);
  return out;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes, size_t maxBytes) {
  // A folder, a FIFO or a device has no lyric to read, and must never hold the UI thread.
  return win32::ReadRegularFile(PathBytes(path), maxBytes, bytes) == win32::ReadOutcome::kRead;
}

bool WriteWholeFile(const std::wstring& path, const char* bytes, size_t length) {
  std::ofstream out(PathBytes(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes, static_cast<std::streamsize>(length));
  out.flush();
  out.close();
  // A full disk shows only when the buffered bytes reach the file.
  return !out.fail();
}

std::string ReadZwlFile(const std::wstring& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kZwlMaxFileSize) || bytes.size() < 3 ||
      std::memcmp(bytes.data(), kZwlMagic, 3) != 0)
    return {};
  return ZwlDecode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::wstring ReadLyricTextFile(const std::wstring& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kLrcMaxFileSize) || bytes.empty()) return {};
  return DecodeLyricText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::wstring DecodeLyricText(const unsigned char* bytes, size_t length) {
  if (bytes == nullptr || length <= 3) return {};
  const char* chars = reinterpret_cast<const char*>(bytes);
  if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    return win32::FromUtf8(std::string_view(chars + 3, length - 3));
  }
  if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
    std::u16string units((length - 2) / 2, u'\0');  // an odd last byte is dropped
    for (size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<char16_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
    }
    return win32::FromUtf16(units);
  }
  const std::string_view text(chars, length);
  if (IsUtf8WithNonAscii(text)) return win32::FromUtf8(text);
  return win32::FromCodePage(CP_ACP, text);
}
