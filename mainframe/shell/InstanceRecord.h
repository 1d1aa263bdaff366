#pragma once
// Which process holds the single-instance mutex: its id and executable, kept in the user's
// private runtime folder, so that a takeover ends that very process and no other.
#include <string>

#include "win32/Types.h"

struct InstanceRecord {
  DWORD processId = 0;
  std::wstring executable;
};

// Records the calling process (called once it holds the mutex).
void WriteInstanceRecord();
// False when there is no readable record.
bool ReadInstanceRecord(InstanceRecord& record);
