#include "duilib/UIZipEntry.h"

#include <minizip/unzip.h>

namespace DuiLib {

ZipEntryRead ReadCurrentZipEntry(unzFile zip, std::string& bytes, std::size_t maxBytes) {
  bytes.clear();
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return ZipEntryRead::kNotOpened;
  // The archive library never reads past the declared size, so the claim bounds the read: a
  // claim beyond the cap is refused before anything is inflated.
  if (info.uncompressed_size > maxBytes) return ZipEntryRead::kTooLarge;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return ZipEntryRead::kNotOpened;
  constexpr unsigned kBlock = 4096;
  char block[kBlock];
  int got = 0;
  while (bytes.size() <= maxBytes && (got = unzReadCurrentFile(zip, block, kBlock)) > 0)
    bytes.append(block, static_cast<std::size_t>(got));
  // A damaged entry shows only at its end, by its checksum.
  const int closed = unzCloseCurrentFile(zip);
  if (got < 0 || closed != UNZ_OK || bytes.size() != info.uncompressed_size) {
    bytes.clear();
    return ZipEntryRead::kDamaged;
  }
  return ZipEntryRead::kWhole;
}

}  // namespace DuiLib
