#pragma once
// Reading one entry of a ZIP archive into memory, for the toolkit's resources and the program's
// own reader of the same skin archive. An entry's header may claim any size: nothing is set
// aside for the claim, and an entry larger than the reader's cap is refused unread.
#include <cstddef>
#include <string>

using unzFile = void*;

namespace DuiLib {

// The largest skin entry read into memory: the shipped skin's largest picture is 60 KB.
constexpr std::size_t kMaxSkinEntryBytes = 32u << 20;

enum class ZipEntryRead {
  kWhole,      // the entry's bytes, as many as its header declares
  kNotOpened,  // its header or its data cannot be opened
  kTooLarge,   // larger than the cap
  kDamaged,    // fewer bytes than declared, or a bad checksum
};

// Reads the current entry of an open archive into bytes (empty unless whole), at most maxBytes.
ZipEntryRead ReadCurrentZipEntry(unzFile zip, std::string& bytes,
                                 std::size_t maxBytes = kMaxSkinEntryBytes);

}  // namespace DuiLib
