#pragma once
// The writer of the shared frame block: a memory block under the block's name, mapped for the
// whole process lifetime of the compositor.
#include "win32/Types.h"

class CShareMemoryServer {
 public:
  CShareMemoryServer() = default;
  virtual ~CShareMemoryServer();
  CShareMemoryServer(const CShareMemoryServer&) = delete;
  CShareMemoryServer& operator=(const CShareMemoryServer&) = delete;

  bool Open();
  void Close();
  bool IsOpen() const { return open_; }
  // Bytes the block holds: its full size while open, 0 after a failed open.
  DWORD Capacity() const { return viewSize_; }
  // The 16-bit word 0, then the frame bytes after it. False when nothing was written.
  bool Write(const BYTE* frame, DWORD length);
  // The same frame as this server's last Write: only the word is written again, unless
  // another server of the process wrote the block since. (The program runs once per user, so
  // no other process writes it.)
  bool WriteAgain(const BYTE* frame, DWORD length);

 private:
  HANDLE file_ = nullptr;
  HANDLE mapping_ = nullptr;
  BYTE* view_ = nullptr;
  DWORD viewSize_ = 0;
  bool open_ = false;
  DWORD held_ = 0;  // bytes of this server's frame in the block
};
