#pragma once
// Numbers, URL encoding, MD5 and time as text.
#include <string>

#include "win32/Types.h"

std::string Number2String(long long value);
std::wstring Number2StringW(long long value);

class CURLEncode {
 public:
  // UTF-8 in; letters, digits and "-_.~" stay, every other byte becomes %XX.
  static std::string URLEncode(const std::string& utf8);
};

// Lower-case hexadecimal MD5 digest.
std::string md5(const void* data, size_t size);
std::string md5(const std::string& bytes);

// An MD5 digest over data that comes in pieces.
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;
  void Add(const void* data, size_t size);
  // Lower-case hexadecimal, as md5().
  std::string Digest() const;

 private:
  void* checksum_;
};

// The local time formatted by strftime rules.
std::string GetCurTime(const char* format);
std::wstring GetCurTime(const wchar_t* format);
