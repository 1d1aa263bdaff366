/*
 * Maps the published frame block through sharedframe::Reader; a nonzero size marks it open.
 */
#include "ShareMemoryClient.h"

#include <cstring>

bool CShareMemoryClient::Open() {
  Close();
  if (!reader_.Open()) return false;
  size_ = sharedframe::kBlockSize;
  return true;
}

void CShareMemoryClient::Close() {
  reader_.Close();
  size_ = 0;
}

bool CShareMemoryClient::Read(BYTE* destination, DWORD length) const {
  // Read bounds: nothing is copied while closed or past the block.
  if (size_ == 0 || destination == nullptr || length > size_ - sharedframe::kFrameOffset)
    return false;
  std::memcpy(destination, reader_.Block() + sharedframe::kFrameOffset, length);
  return true;
}
