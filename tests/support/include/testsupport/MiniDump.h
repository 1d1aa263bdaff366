/*
 * Parses a minidump held in a string into a DumpSummary. It walks the stream directory named in
 * the header, reads the thread, module and exception streams it knows by type, and skips the rest.
 * Every read goes through bounds-checked helpers that return zero past the end, so a short or
 * damaged dump yields zero fields or short names instead of reading out of range.
 */
#pragma once
// Reading back what a test needs of a minidump: the failure, the threads with their stack
// pointers and stacks, and the module names (ASCII; other characters read as '?').
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

struct DumpThread {
  std::uint32_t id = 0;
  std::uint64_t stackStart = 0;
  std::uint32_t stackSize = 0;
  std::uint64_t sp = 0;  // 0 when the thread has no context
};

struct DumpSummary {
  bool valid = false;
  bool hasException = false;
  std::uint32_t failingThread = 0;
  std::uint32_t code = 0;
  std::uint64_t failingIp = 0;
  std::vector<DumpThread> threads;
  std::vector<std::string> modules;

  // Linear search by id. Null when no entry has that id, such as a failing thread the thread list
  // lacks.
  const DumpThread* Thread(std::uint32_t id) const {
    for (const auto& t : threads)
      if (t.id == id) return &t;
    return nullptr;
  }
};

inline DumpSummary ReadMiniDump(const std::string& d) {
  DumpSummary s;
  // Copies raw bytes in host byte order; an offset running past the data gives 0.
  auto u32 = [&d](std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= d.size()) std::memcpy(&v, d.data() + at, 4);
    return v;
  };
  auto u64 = [&d](std::size_t at) {
    std::uint64_t v = 0;
    if (at + 8 <= d.size()) std::memcpy(&v, d.data() + at, 8);
    return v;
  };
  auto text = [&](std::size_t at) {
    std::string out;
    // Reads a string with a 32-bit length prefix that counts bytes, so a prefix of 10 gives 5
    // units. Each unit is built low byte first, and the loop stops once the next unit would pass
    // the end.
    for (std::uint32_t i = 0, n = u32(at) / 2; i < n && at + 6 + 2 * i <= d.size(); ++i) {
      const unsigned unit = static_cast<unsigned char>(d[at + 4 + 2 * i]) |
                            static_cast<unsigned char>(d[at + 5 + 2 * i]) << 8;
      out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return out;
  };
  constexpr std::size_t kSpInContext = 152, kIpInContext = 248;
  // Without this signature the summary stays invalid and empty.
  if (u32(0) != 0x504d444d) return s;
  s.valid = true;
  // The header gives n directory entries of 12 bytes each. An entry holds its type at +0 and its
  // stream's offset at +8.
  for (std::uint32_t i = 0, n = u32(8), dir = u32(12); i < n; ++i) {
    const std::uint32_t type = u32(dir + 12 * i), rva = u32(dir + 12 * i + 8);
    if (type == 3) {
      for (std::uint32_t t = 0; t < u32(rva); ++t) {
        // Thread entries are 48 bytes and follow a 4-byte count. A zero context size at +40 leaves
        // sp at 0.
        const std::size_t at = rva + 4 + 48 * t;
        DumpThread thread{u32(at), u64(at + 24), u32(at + 32), 0};
        if (u32(at + 40) != 0) thread.sp = u64(u32(at + 44) + kSpInContext);
        s.threads.push_back(thread);
      }
    } else if (type == 4) {
      // Module entries are 108 bytes each; the offset of the module's name sits 20 bytes in.
      for (std::uint32_t m = 0; m < u32(rva); ++m)
        s.modules.push_back(text(u32(rva + 4 + 108 * m + 20)));
    } else if (type == 6) {
      s.hasException = true;
      s.failingThread = u32(rva);
      s.code = u32(rva + 8);
      if (u32(rva + 160) != 0) s.failingIp = u64(u32(rva + 164) + kIpInContext);
    }
  }
  return s;
}

}  // namespace testsupport
