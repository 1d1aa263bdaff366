// Records in flight, keyed by address: whoever removes a record's entry frees it or owns it,
// so a record is freed exactly once whichever path ends its journey.
#include "win32/PostRecord.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "MessageQueue.h"
#include "win32/Error.h"
#include "win32/Message.h"

namespace win32::detail {
namespace {

struct Record {
  HWND hwnd = nullptr;
  UINT msg = 0;
  const std::type_info* type = nullptr;
  RecordFree free = nullptr;
};

std::mutex& RecordsMutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<void*, Record>& Records() {
  static auto* records = new std::unordered_map<void*, Record>;
  return *records;
}

// Removes the entry when it matches; true when the caller now owns the record.
bool Claim(void* p, HWND hwnd, UINT msg, Record* out) {
  std::lock_guard lock(RecordsMutex());
  auto it = Records().find(p);
  if (it == Records().end() || it->second.hwnd != hwnd || it->second.msg != msg) return false;
  *out = it->second;
  Records().erase(it);
  return true;
}

}  // namespace

BOOL PostOwnedRecord(HWND hwnd, UINT msg, WPARAM wParam, void* record, const std::type_info& type,
                     RecordFree free) {
  if (hwnd == nullptr) {
    free(record);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard lock(RecordsMutex());
    Records()[record] = Record{hwnd, msg, &type, free};
  }
  if (PostMessageW(hwnd, msg, wParam, reinterpret_cast<LPARAM>(record))) return TRUE;
  const DWORD error = GetLastError();
  Record r;
  // The window's teardown may have freed it already.
  if (Claim(record, hwnd, msg, &r)) r.free(record);
  SetLastError(error != ERROR_SUCCESS ? error : ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

void* TakeOwnedRecord(LPARAM lParam, const std::type_info& type) {
  void* p = reinterpret_cast<void*>(lParam);
  std::lock_guard lock(RecordsMutex());
  auto it = Records().find(p);
  if (it == Records().end() || *it->second.type != type) return nullptr;
  Records().erase(it);
  return p;
}

void FreeUntakenRecord(const MSG& msg) {
  void* p = reinterpret_cast<void*>(msg.lParam);
  Record r;
  if (p != nullptr && Claim(p, msg.hwnd, msg.message, &r)) r.free(p);
}

void FreeWindowRecords(HWND hwnd, DWORD threadId) {
  std::vector<std::pair<void*, Record>> mine;
  {
    std::lock_guard lock(RecordsMutex());
    for (auto it = Records().begin(); it != Records().end();) {
      if (it->second.hwnd == hwnd) {
        mine.emplace_back(it->first, it->second);
        it = Records().erase(it);
      } else {
        ++it;
      }
    }
  }
  if (mine.empty()) return;
  // Their messages leave the queue too, so no dangling lParam is ever retrieved.
  if (auto q = QueueOf(threadId)) {
    std::lock_guard lock(q->m);
    std::erase_if(q->posted, [&](const MSG& m) {
      return m.hwnd == hwnd && std::any_of(mine.begin(), mine.end(), [&](const auto& e) {
               return reinterpret_cast<LPARAM>(e.first) == m.lParam;
             });
    });
  }
  for (auto& [p, r] : mine) r.free(p);
}

}  // namespace win32::detail
