/*
 * Builds the wide names of the shared mapping and notify event from byte strings. Reader opens
 * both read-side and waits on or resets the event. Open needs both objects, so a Reader is either
 * wholly open or holds nothing.
 */
#include "SharedFrameBlock.h"

#include "win32/NamedObjects.h"
#include "win32/Sync.h"

namespace sharedframe {

std::wstring NameFromBytePairs(std::string_view bytes) {
  std::wstring name;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const unsigned lo = static_cast<unsigned char>(bytes[i]);
    // An odd final byte becomes a unit with a zero high byte. The bytes "ab" give the single unit
    // 0x6261.
    const unsigned hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
    const unsigned unit = lo | (hi << 8);
    if (unit == 0) break;
    name.push_back(static_cast<wchar_t>(unit));
  }
  return name;
}

std::wstring MappingName() { return NameFromBytePairs("Local//corvanememory"); }

std::wstring EventName() { return NameFromBytePairs("Global\\corvane_data_notify"); }

Reader::~Reader() { Close(); }

bool Reader::Open() {
  Close();
  mapping_ = OpenFileMappingW(FILE_MAP_READ, FALSE, MappingName().c_str());
  if (mapping_ != nullptr)
    view_ = static_cast<const BYTE*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBlockSize));
  event_ = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, EventName().c_str());
  // Either one missing closes whatever did open, so a half-open Reader never remains.
  if (view_ == nullptr || event_ == nullptr) {
    Close();
    return false;
  }
  return true;
}

void Reader::Close() {
  if (view_ != nullptr) UnmapViewOfFile(view_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
  if (event_ != nullptr) CloseHandle(event_);
  view_ = nullptr;
  mapping_ = nullptr;
  event_ = nullptr;
}

// False with no event, on a timeout or on a failed wait. The event stays set until
// ResetFrameEvent, so one frame can wake several waits.
bool Reader::WaitFrame(DWORD milliseconds) {
  return event_ != nullptr && WaitForSingleObject(event_, milliseconds) == WAIT_OBJECT_0;
}

void Reader::ResetFrameEvent() {
  if (event_ != nullptr) ResetEvent(event_);
}

}  // namespace sharedframe
