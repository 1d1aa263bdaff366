#pragma once
// The one way to hand data to a window's thread: a posted message whose lParam carries an
// owned heap record. The receiver takes the record into sole ownership with TakeRecord; the
// layer frees it on every other path: when the post fails (on the poster's side), when the
// receiver's procedure returns without taking it, and when the window is destroyed or its
// thread ends with the message still queued.
//
//   PostRecord(window, kMsgDone, 0, std::make_unique<Result>(result));
//   ...
//   case kMsgDone: { auto result = win32::TakeRecord<Result>(lParam); ... }
#include <memory>
#include <typeinfo>

#include "win32/Types.h"

namespace win32 {
namespace detail {
using RecordFree = void (*)(void*);
BOOL PostOwnedRecord(HWND hwnd, UINT msg, WPARAM wParam, void* record, const std::type_info& type,
                     RecordFree free);
void* TakeOwnedRecord(LPARAM lParam, const std::type_info& type);
}  // namespace detail

// FALSE when the message could not be posted; the record is freed then.
template <typename T>
BOOL PostRecord(HWND hwnd, UINT msg, WPARAM wParam, std::unique_ptr<T> record) {
  if (!record) return FALSE;
  return detail::PostOwnedRecord(hwnd, msg, wParam, record.release(), typeid(T),
                                 [](void* p) { delete static_cast<T*>(p); });
}

// The record a PostRecord message carries; null when lParam is no record of type T still
// waiting for its receiver (a record is taken once).
template <typename T>
std::unique_ptr<T> TakeRecord(LPARAM lParam) {
  return std::unique_ptr<T>(static_cast<T*>(detail::TakeOwnedRecord(lParam, typeid(T))));
}

}  // namespace win32
