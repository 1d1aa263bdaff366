#pragma once
// option.ini [info] "LastExitTime": when the main window was last destroyed (seconds since
// 1970); absent while an instance runs. The updater reads it too.
#include <cstdint>
#include <string>

std::wstring OptionIniPath();
// The stored text ("" when absent), as read into a 259-character buffer.
std::wstring ReadLastExitTimeText();
// The stored text as a 64-bit decimal number; text that is not a number reads as 0.
std::int64_t ParseLastExitTime(const std::wstring& text);
void WriteLastExitTime(std::int64_t secondsSince1970);
// True when an instance that still holds the single-instance mutex counts as hanging after its
// exit: the stored text is not empty and lies more than 10 s before now.
bool ExitedLongAgo(const std::wstring& stored, std::int64_t now);
// Deletes the key; false (with the last error) when the file could not be written.
bool ClearLastExitTime();
// Puts back a text read before (empty: the key goes); false as above.
bool RestoreLastExitTimeText(const std::wstring& text);
