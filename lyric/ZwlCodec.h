#pragma once
// The byte layer under the lyric model: the ZWL container (magic "zwl", a version byte, then a
// zlib stream scrambled with a fixed key) and plain lyric text files read by their byte-order
// mark. Every reader reports failure as an empty result; nothing here is exported.
#include <cstddef>
#include <string>
#include <vector>

// The decoder inflates into one buffer of this size; a longer text cannot be read.
constexpr size_t kZwlMaxTextSize = 204800;

// No container whose text fits kZwlMaxTextSize is larger than this: the 4-byte header and the
// most zlib makes of such a text (compressBound: stored blocks with their headers and the zlib
// wrapper, 204,875 bytes). A larger file cannot hold a readable lyric and is refused unread.
constexpr size_t kZwlMaxFileSize = 4 + kZwlMaxTextSize + (kZwlMaxTextSize >> 12) +
                                   (kZwlMaxTextSize >> 14) + (kZwlMaxTextSize >> 25) + 13;

// A lyric text file larger than this is unreadable. Real lyrics are a few kilobytes; this is
// four containers' worth of text, and what its lines take once parsed stays near 100 MB.
constexpr size_t kLrcMaxFileSize = 4 * kZwlMaxTextSize;

// XORs the bytes in place with the container key, byte i with key byte (i mod key length).
void ZwlXor(unsigned char* buffer, size_t length);

// The UTF-8 text of a whole container held in memory; empty for a wrong magic, a damaged or
// wrongly keyed payload, a text over kZwlMaxTextSize or a container over kZwlMaxFileSize.
std::string ZwlDecode(const unsigned char* bytes, size_t length);

// The container for a UTF-8 text; empty only when the compressor fails.
std::vector<char> ZwlEncode(const std::string& text);

// Reads and decodes a container file; empty on any failure, a file larger than kZwlMaxFileSize
// or anything but a regular file among them.
std::string ReadZwlFile(const std::wstring& path);

// Reads a lyric text file whole and decodes it with DecodeLyricText; empty on any failure,
// a file larger than kLrcMaxFileSize or anything but a regular file among them.
std::wstring ReadLyricTextFile(const std::wstring& path);

// UTF-8 after EF BB BF, UTF-16LE after FF FE. Without a mark: UTF-8 when the bytes are valid
// UTF-8 and hold a non-ASCII character, else the ANSI code page (936). Validity alone decides,
// at any length: a one- or two-character GBK text whose bytes happen to be valid UTF-8 reads as
// UTF-8. Three bytes or fewer count as an empty file.
std::wstring DecodeLyricText(const unsigned char* bytes, size_t length);

// Files are opened by their UTF-8 path. Whole-file helpers shared with the model's writers; a
// file larger than maxBytes is not read, and only a regular file is: a folder, a FIFO or a
// device fails at once, without waiting for anything.
bool ReadWholeFile(const std::wstring& path, std::string& bytes, size_t maxBytes);
bool WriteWholeFile(const std::wstring& path, const char* bytes, size_t length);
