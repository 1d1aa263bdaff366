// Timers: a GLib timeout on the owner thread's context marks the timer due; the queue turns a
// due timer into one WM_TIMER when nothing posted is waiting, as on Windows (due timers do not
// pile up).
#include <algorithm>

#include "MessageQueue.h"
#include "win32/Error.h"

namespace win32::detail {
namespace {

constexpr UINT kMinimumPeriodMs = 10;

struct TimerRef {
  std::weak_ptr<Queue> queue;
  HWND hwnd;
  UINT_PTR id;
};

gboolean OnTimeout(gpointer data) {
  auto* ref = static_cast<TimerRef*>(data);
  if (auto q = ref->queue.lock()) {
    std::lock_guard lock(q->m);
    for (auto& t : q->timers)
      if (t.hwnd == ref->hwnd && t.id == ref->id) t.pending = true;
  }
  return G_SOURCE_CONTINUE;
}

void DropTimer(TimerEntry& t) {
  g_source_destroy(t.source);
  g_source_unref(t.source);
}

}  // namespace

void KillWindowTimers(HWND hwnd, DWORD threadId) {
  auto q = QueueOf(threadId);
  if (!q) return;
  std::lock_guard lock(q->m);
  auto& ts = q->timers;
  for (auto& t : ts)
    if (t.hwnd == hwnd) DropTimer(t);
  ts.erase(
      std::remove_if(ts.begin(), ts.end(), [hwnd](const TimerEntry& t) { return t.hwnd == hwnd; }),
      ts.end());
}

bool TakeTimerMessage(DWORD threadId, HWND filter, MSG* msg, bool remove) {
  auto q = QueueOf(threadId);
  if (!q) return false;
  std::vector<HWND> candidates;
  {
    std::lock_guard lock(q->m);
    for (auto& t : q->timers)
      if (t.pending) candidates.push_back(t.hwnd);
  }
  for (HWND h : candidates) {
    bool ok = filter == nullptr || h == filter;
    if (!ok && filter != reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
      std::lock_guard lock(WindowsMutex());
      for (Window* w = FindWindowLocked(h); w != nullptr && (w->style & WS_CHILD);
           w = FindWindowLocked(w->parent))
        if (w->parent == filter) ok = true;
    }
    if (!ok) continue;
    std::lock_guard lock(q->m);
    for (auto& t : q->timers) {
      if (!t.pending || t.hwnd != h) continue;
      *msg = MSG{t.hwnd,    WM_TIMER, static_cast<WPARAM>(t.id), reinterpret_cast<LPARAM>(t.proc),
                 TickNow(), {0, 0}};
      if (remove) t.pending = false;
      return true;
    }
  }
  return false;
}

}  // namespace win32::detail

using namespace win32::detail;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  std::shared_ptr<Queue> q;
  if (hwnd != nullptr) {
    DWORD tid;
    if (!OwnerThread(hwnd, tid)) return 0;
    q = QueueOf(tid);
  } else {
    EnsureThreadContext();
    q = CurrentQueue();
  }
  if (!q) return 0;
  const UINT period = std::clamp<UINT>(elapseMs, kMinimumPeriodMs, 0x7FFFFFFFu);
  std::lock_guard lock(q->m);
  if (q->ctx == nullptr) return 0;
  auto& ts = q->timers;
  auto it = std::find_if(ts.begin(), ts.end(),
                         [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
  if (hwnd == nullptr && it == ts.end()) {
    id = ++q->nextThreadTimer;
  }
  if (it != ts.end()) {
    DropTimer(*it);
    ts.erase(it);
  }
  TimerEntry t;
  t.hwnd = hwnd;
  t.id = id;
  t.proc = proc;
  t.period = period;
  t.source = g_timeout_source_new(period);
  // A timer is the last thing a thread gets to, as on Windows: below the toolkit's input and
  // its drawing to the screen, which a timer that is always due (a period shorter than a slow
  // paint) would otherwise never let run.
  g_source_set_priority(t.source, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_callback(t.source, OnTimeout, new TimerRef{q, hwnd, id},
                        [](gpointer p) { delete static_cast<TimerRef*>(p); });
  g_source_attach(t.source, q->ctx);
  ts.push_back(t);
  return id != 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<Queue> q;
  if (hwnd != nullptr) {
    DWORD tid;
    if (!OwnerThread(hwnd, tid)) return FALSE;
    q = QueueOf(tid);
  } else {
    q = CurrentQueue();
  }
  if (!q) return FALSE;
  std::lock_guard lock(q->m);
  auto& ts = q->timers;
  auto it = std::find_if(ts.begin(), ts.end(),
                         [&](const TimerEntry& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == ts.end()) return FALSE;
  DropTimer(*it);
  ts.erase(it);
  return TRUE;
}

std::vector<win32::ArmedTimer> win32::ArmedTimers(HWND hwnd) {
  std::vector<ArmedTimer> out;
  DWORD tid;
  if (hwnd == nullptr || !OwnerThread(hwnd, tid)) return out;
  auto q = QueueOf(tid);
  if (!q) return out;
  std::lock_guard lock(q->m);
  for (const TimerEntry& t : q->timers)
    if (t.hwnd == hwnd) out.push_back({t.id, t.period});
  return out;
}
