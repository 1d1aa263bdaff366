// Global memory: fixed blocks are plain allocations with their size in front; movable blocks
// are small records holding such an allocation, so their data may move on reallocation.
#include "win32/Memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "win32/Error.h"

namespace {

// The record behind a movable handle: data is a fixed block from AllocFixed, size is the requested
// size, and locks counts GlobalLock calls not yet undone.
struct Movable {
  void* data = nullptr;
  SIZE_T size = 0;
  int locks = 0;
};

std::mutex g_mutex;
// A handle counts as movable only while its pointer is in this set; any other non-null handle is
// taken as a fixed block's address.
std::set<Movable*> g_movable;

// Fixed blocks carry their size just before the address handed out.
constexpr SIZE_T kHeader = 16;

// GlobalAlloc(0, 10) allocates 26 bytes, writes 10 at the start and hands out the address 16 bytes
// in.
void* AllocFixed(SIZE_T bytes, bool zero) {
  auto* raw =
      static_cast<char*>(zero ? std::calloc(1, bytes + kHeader) : std::malloc(bytes + kHeader));
  if (raw == nullptr) return nullptr;
  std::memcpy(raw, &bytes, sizeof(bytes));
  return raw + kHeader;
}

SIZE_T FixedSize(const void* p) {
  SIZE_T n;
  std::memcpy(&n, static_cast<const char*>(p) - kHeader, sizeof(n));
  return n;
}

void FreeFixed(void* p) { std::free(static_cast<char*>(p) - kHeader); }

// Looked up under g_mutex; a pointer not in the set gives null.
Movable* AsMovable(HGLOBAL h) {
  std::lock_guard lock(g_mutex);
  auto* m = static_cast<Movable*>(h);
  return g_movable.count(m) ? m : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  void* data = AllocFixed(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (data == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!(flags & GMEM_MOVEABLE)) return data;
  auto* m = new Movable{data, bytes, 0};
  std::lock_guard lock(g_mutex);
  g_movable.insert(m);
  return m;
}

// Always allocates a fresh block and copies min(old, new) bytes; a movable handle keeps its value,
// while a fixed block can only stay the same size or shrink.
HGLOBAL GlobalReAlloc(HGLOBAL block, SIZE_T bytes, UINT flags) {
  Movable* m = AsMovable(block);
  void* old = m != nullptr ? m->data : block;
  if (old == nullptr) return nullptr;
  const SIZE_T oldSize = FixedSize(old);
  if (m == nullptr && bytes > oldSize) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a fixed block cannot move
    return nullptr;
  }
  void* data = AllocFixed(bytes, (flags & GMEM_ZEROINIT) != 0);
  if (data == nullptr) return nullptr;
  std::memcpy(data, old, oldSize < bytes ? oldSize : bytes);
  FreeFixed(old);
  if (m == nullptr) return data;
  m->data = data;
  m->size = bytes;
  return m;
}

LPVOID GlobalLock(HGLOBAL block) {
  if (Movable* m = AsMovable(block)) {
    ++m->locks;
    return m->data;
  }
  return block;
}

BOOL GlobalUnlock(HGLOBAL block) {
  Movable* m = AsMovable(block);
  // Returns TRUE while locks remain after the decrement; FALSE when the count reaches zero, was
  // already zero, or the handle is not movable.
  if (m == nullptr || m->locks == 0) return FALSE;
  return --m->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL block) {
  if (Movable* m = AsMovable(block)) return m->size;
  return block != nullptr ? FixedSize(block) : 0;
}

// Returns null whether or not the block was movable.
HGLOBAL GlobalFree(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  if (Movable* m = AsMovable(block)) {
    {
      std::lock_guard lock(g_mutex);
      g_movable.erase(m);
    }
    FreeFixed(m->data);
    delete m;
    return nullptr;
  }
  FreeFixed(block);
  return nullptr;
}
