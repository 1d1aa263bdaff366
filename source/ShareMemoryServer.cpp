/*
 * The writing side of the shared frame block maps the named block at its full size. Write puts the
 * zero word and a frame into it, and WriteAgain rewrites only the word when the bytes already
 * there are this server's. A process-wide pointer records which server wrote the frame now held.
 */
#include "ShareMemoryServer.h"

#include <atomic>
#include <cstring>

#include "SharedFrameBlock.h"
#include "win32/NamedObjects.h"

namespace {

// The server whose frame the block holds.
std::atomic<const CShareMemoryServer*> g_lastWriter{nullptr};

}  // namespace

CShareMemoryServer::~CShareMemoryServer() { Close(); }

bool CShareMemoryServer::Open() {
  // A second Open drops the current mapping first.
  if (open_) Close();
  viewSize_ = sharedframe::kBlockSize;
  file_ = INVALID_HANDLE_VALUE;  // backed by memory, not by a file
  // With INVALID_HANDLE_VALUE the mapping is backed by the paging file. If a mapping of that name
  // already exists, it is opened instead.
  mapping_ = CreateFileMappingW(file_, nullptr, PAGE_READWRITE, 0, viewSize_,
                                sharedframe::MappingName().c_str());
  if (mapping_ != nullptr)
    view_ = static_cast<BYTE*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, viewSize_));
  if (view_ == nullptr) {
    Close();
    return false;
  }
  open_ = true;
  return true;
}

void CShareMemoryServer::Close() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
  if (file_ != nullptr && file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = nullptr;
  mapping_ = nullptr;
  view_ = nullptr;
  viewSize_ = 0;
  open_ = false;
  held_ = 0;
  const CShareMemoryServer* self = this;
  // The claim is cleared only if it is still this server's, so a frame written by another server
  // keeps its claim.
  g_lastWriter.compare_exchange_strong(self, nullptr);
}

bool CShareMemoryServer::Write(const BYTE* frame, DWORD length) {
  // With kBlockSize 921612 and offset 2, a frame may be at most 921610 bytes.
  if (view_ == nullptr || frame == nullptr || length > viewSize_ - sharedframe::kFrameOffset)
    return false;
  const WORD word = 0;
  std::memcpy(view_, &word, sizeof word);
  std::memcpy(view_ + sharedframe::kFrameOffset, frame, length);
  held_ = length;
  g_lastWriter = this;
  return true;
}

bool CShareMemoryServer::WriteAgain(const BYTE* frame, DWORD length) {
  // Anything uncertain falls back to a full Write, so the block never keeps another server's frame
  // under this one's word.
  if (view_ == nullptr || frame == nullptr || held_ != length || g_lastWriter != this)
    return Write(frame, length);
  const WORD word = 0;
  std::memcpy(view_, &word, sizeof word);
  return true;
}
