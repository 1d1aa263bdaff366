// Registered message numbers: one per name for the life of the process.
#include <map>
#include <mutex>

#include "WindowInternal.h"
#include "win32/Error.h"

// A name seen before, in any case, returns its stored number; a new name gets 0xC000 plus the
// count stored so far, so the first is 0xC000.
UINT RegisterWindowMessageW(LPCWSTR name) {
  if (name == nullptr || *name == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static std::mutex lock;
  static std::map<std::wstring, UINT> numbers;
  std::lock_guard hold(lock);
  const std::wstring key = win32::detail::LowerName(name);
  auto it = numbers.find(key);
  if (it != numbers.end()) return it->second;
  const UINT next = 0xC000u + static_cast<UINT>(numbers.size());
  // Reached after 0x4000 distinct names.
  if (next > 0xFFFFu) return 0;
  numbers.emplace(key, next);
  return next;
}
