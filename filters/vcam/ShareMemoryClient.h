#pragma once
// The camera's side of the shared frame block: mapped read-only, with the frame event opened
// only to wait for it and reset it.
#include "SharedFrameBlock.h"

class CShareMemoryClient {
 public:
  // Closes what is held, then opens the block and its event; false while no writer runs.
  bool Open();
  void Close();
  bool IsOpen() const { return size_ != 0; }
  DWORD Size() const { return size_; }
  // Copies `length` bytes that follow the block's 16-bit word; false (nothing copied) when
  // they would run past the block.
  bool Read(BYTE* destination, DWORD length) const;
  bool WaitFrame(DWORD milliseconds) { return reader_.WaitFrame(milliseconds); }
  void ResetFrameEvent() { reader_.ResetFrameEvent(); }

 private:
  sharedframe::Reader reader_;
  DWORD size_ = 0;
};
