// Message retrieval, posting, sending across threads and dispatching.
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>

#include "KernelObject.h"
#include "MessageQueue.h"
#include "win32/Error.h"
#include "win32/Time.h"

namespace win32::detail {
namespace {

// Guards only the map below; each queue's contents are guarded by its own mutex.
std::mutex& QueuesMutex() {
  static std::mutex m;
  return m;
}

// Weak pointers keep the map from keeping a queue alive; each thread's t_queue is what owns it,
// and QueueOf yields nullptr once that has gone.
std::map<DWORD, std::weak_ptr<Queue>>& Queues() {
  static std::map<DWORD, std::weak_ptr<Queue>> queues;
  return queues;
}

// Senders without replyTo wait for nothing. The result is stored under the waiting queue's mutex,
// which SendAndWaitUntil holds while it checks done, so the wake-up cannot slip between that check
// and its wait.
void Reply(const std::shared_ptr<SentMessage>& s, LRESULT result) {
  if (!s->replyTo) return;
  {
    std::lock_guard lock(s->replyTo->m);
    s->result = result;
    s->done = true;
  }
  s->replyTo->cv.notify_all();
}

// Runs at thread exit through the thread_local below and empties the queue before the thread's
// context is released.
struct QueueHolder {
  std::shared_ptr<Queue> q;
  ~QueueHolder() {
    if (!q) return;
    std::deque<std::shared_ptr<SentMessage>> orphans;
    std::deque<MSG> undelivered;
    std::vector<TimerEntry> timers;
    GMainContext* ctx;
    {
      std::lock_guard lock(q->m);
      // Cleared first, under the lock, so later posts, sends and queued calls refuse instead of
      // queuing into a queue no thread will read.
      q->alive = false;
      // Everything is moved out under the lock and handled after it is released, as Reply takes
      // the sender's queue mutex.
      orphans.swap(q->sent);
      undelivered.swap(q->posted);
      timers.swap(q->timers);
      // Other threads still holding the queue see no context from now on.
      ctx = q->ctx;
      q->ctx = nullptr;
    }
    // Every sender still waiting is released with a result of 0.
    for (auto& s : orphans) Reply(s, 0);
    // Each posted message never retrieved goes to FreeUntakenRecord, as DispatchMessageW does
    // after a delivered message.
    for (const MSG& m : undelivered) FreeUntakenRecord(m);
    for (auto& t : timers) {
      g_source_destroy(t.source);
      g_source_unref(t.source);
    }
    {
      std::lock_guard lock(QueuesMutex());
      Queues().erase(q->threadId);
    }
    // Only a context this thread created and pushed in EnsureThreadContext is popped.
    if (q->ownsCtx) {
      g_main_context_pop_thread_default(ctx);
    }
    // Drops the reference EnsureThreadContext took.
    if (ctx != nullptr) g_main_context_unref(ctx);
  }
};

thread_local QueueHolder t_queue;
// Depth of messages from other threads being handled now; InSendMessage reports whether it is
// above 0.
thread_local int t_inSend = 0;
// Stamp of the last posted message retrieved, reported by GetMessageTime.
thread_local DWORD t_lastTime = 0;

// A filter of 0 and 0 accepts every message; otherwise both bounds are inclusive.
bool InRange(UINT m, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (m >= lo && m <= hi); }

// The walk follows parents only while the window is WS_CHILD, so a popup owned by parent is not
// its descendant.
bool IsDescendant(HWND parent, HWND hwnd) {
  std::lock_guard lock(WindowsMutex());
  for (Window* w = FindWindowLocked(hwnd); w != nullptr && (w->style & WS_CHILD);) {
    if (w->parent == parent) return true;
    w = FindWindowLocked(w->parent);
  }
  return false;
}

// A null filter matches everything, -1 matches only thread messages (null hwnd), and any other
// window matches itself and its child windows.
bool MatchesWindow(HWND filter, HWND hwnd) {
  if (filter == nullptr) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) return hwnd == nullptr;
  return hwnd == filter || IsDescendant(filter, hwnd);
}

// Serves messages sent from other threads and queued calls; true when any ran.
bool ServeIncoming(Queue& q) {
  // Sent messages come before queued calls, one item per lock, and the lock is free while a
  // handler runs, so handlers may post or send, and items that arrive meanwhile are served in the
  // same call.
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> s;
    std::function<void()> call;
    {
      std::lock_guard lock(q.m);
      if (!q.sent.empty()) {
        s = q.sent.front();
        q.sent.pop_front();
      } else if (!q.calls.empty()) {
        call = std::move(q.calls.front());
        q.calls.pop_front();
      } else {
        return any;
      }
    }
    any = true;
    if (s) {
      ++t_inSend;
      // call is set by RunOnOwnerThread; other sends go to the window procedure.
      const LRESULT r = s->call ? s->call() : CallProc(s->hwnd, s->msg, s->wParam, s->lParam);
      --t_inSend;
      Reply(s, r);
    } else {
      call();
    }
  }
}

// WM_PAINT is made up rather than queued: the first window of the thread with an invalid area that
// is created, visible, not minimised and not being destroyed gets one, again on every call until
// its area is validated.
bool FindPaint(DWORD tid, HWND filter, MSG* out) {
  std::lock_guard lock(WindowsMutex());
  for (HWND h : WindowsOfThreadLocked(tid)) {
    Window* w = FindWindowLocked(h);
    if (w == nullptr || !w->hasInvalid || !w->visible || w->iconic || w->destroying || !w->created)
      continue;
    if (!MatchesWindow(filter, h)) continue;
    *out = MSG{h, WM_PAINT, 0, 0, TickNow(), {0, 0}};
    return true;
  }
  return false;
}

// Order each round: sent messages, the first matching posted message, quit, paint, then timers.
// Without blocking, one non-blocking main-context iteration on the first empty round may produce
// messages and earn a second look; a second empty round returns false. Blocking waits in the
// context until a source fires or Wake is called.
bool Retrieve(Queue& q, LPMSG msg, HWND hwnd, UINT lo, UINT hi, bool remove, bool block) {
  for (bool first = true;; first = false) {
    ServeIncoming(q);
    {
      std::lock_guard lock(q.m);
      for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!InRange(it->message, lo, hi) || !MatchesWindow(hwnd, it->hwnd)) continue;
        *msg = *it;
        // Without remove the message stays first in the queue for a later call.
        if (remove) q.posted.erase(it);
        t_lastTime = msg->time;
        return true;
      }
      if (q.quit && InRange(WM_QUIT, lo, hi)) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, TickNow(), {0, 0}};
        // The quit flag survives a peek that does not remove, so GetMessageW still sees it.
        if (remove) q.quit = false;
        return true;
      }
    }
    if (InRange(WM_PAINT, lo, hi) && FindPaint(q.threadId, hwnd, msg)) return true;
    if (InRange(WM_TIMER, lo, hi) && TakeTimerMessage(q.threadId, hwnd, msg, remove)) return true;
    if (!block) {
      // One look at pending sources (host events, timers) before answering "nothing".
      if (!first || q.ctx == nullptr || !g_main_context_iteration(q.ctx, FALSE)) return false;
      continue;
    }
    // q.ctx is set here because GetMessageW and PeekMessageW call EnsureThreadContext before
    // Retrieve.
    g_main_context_iteration(q.ctx, TRUE);
  }
}

}  // namespace

DWORD TickNow() { return GetTickCount(); }

// The queue is made on first use on each thread and registered under its id; t_queue keeps it
// alive until the thread ends.
std::shared_ptr<Queue> CurrentQueue() {
  if (!t_queue.q) {
    auto q = std::make_shared<Queue>();
    q->threadId = CurrentThreadId();
    {
      std::lock_guard lock(QueuesMutex());
      Queues()[q->threadId] = q;
    }
    t_queue.q = q;
  }
  return t_queue.q;
}

std::shared_ptr<Queue> QueueOf(DWORD threadId) {
  std::lock_guard lock(QueuesMutex());
  auto it = Queues().find(threadId);
  return it == Queues().end() ? nullptr : it->second.lock();
}

// Reaches every way the thread may be waiting: a SendAndWaitUntil on the condition variable, a
// message wait through NotifyWaiters, and a blocked main-context iteration.
void Wake(Queue& q) {
  q.cv.notify_all();
  NotifyWaiters();  // a message wait of the thread looks again
  // Under the queue's lock: its thread may be ending and letting its context go, and the
  // thread's own release of it stays the last one.
  std::lock_guard lock(q.m);
  if (q.ctx != nullptr) g_main_context_wakeup(q.ctx);
}

void WakeThread(DWORD threadId) {
  if (auto q = QueueOf(threadId)) Wake(*q);
}

// Reuses the thread's default context if it has one, takes the global default on the main thread,
// and otherwise makes a new context and pushes it as the thread default, which ownsCtx tells
// QueueHolder to pop.
GMainContext* EnsureThreadContext() {
  auto q = CurrentQueue();
  std::lock_guard lock(q->m);
  if (q->ctx == nullptr) {
    if (GMainContext* own = g_main_context_get_thread_default()) {
      q->ctx = g_main_context_ref(own);
    } else if (IsMainThread()) {
      q->ctx = g_main_context_ref(g_main_context_default());
    } else {
      q->ctx = g_main_context_new();
      g_main_context_push_thread_default(q->ctx);
      q->ownsCtx = true;
    }
  }
  return q->ctx;
}

// False when the thread has no queue or has not made a context yet, so the source is never
// attached.
bool AttachToThread(DWORD threadId, GSource* source) {
  auto q = QueueOf(threadId);
  if (!q) return false;
  // Under the queue's lock: the thread lets its context go under it when it ends.
  std::lock_guard lock(q->m);
  if (q->ctx == nullptr) return false;
  g_source_attach(source, q->ctx);
  return true;
}

// Null when the thread has no queue or no context.
GMainContext* ThreadContext(DWORD threadId) {
  auto q = QueueOf(threadId);
  if (!q) return nullptr;
  std::lock_guard lock(q->m);
  return q->ctx;
}

namespace {

// Queues s on the target thread and waits for its reply, serving what other threads send to
// this one meanwhile (two threads sending to each other must not block each other). False when
// the target has no queue, or no reply came before the deadline.
bool SendAndWaitUntil(DWORD tid, const std::shared_ptr<SentMessage>& s,
                      std::optional<std::chrono::steady_clock::time_point> deadline) {
  auto target = QueueOf(tid);
  if (!target) return false;
  auto me = CurrentQueue();
  // The reply comes back to this thread's queue: Reply writes under its mutex and wakes its
  // condition variable.
  s->replyTo = me;
  {
    std::lock_guard lock(target->m);
    if (!target->alive) return false;
    target->sent.push_back(s);
  }
  // Woken only after the push, outside the target's lock, since Wake takes that lock itself.
  Wake(*target);
  std::unique_lock lock(me->m);
  // While waiting, sends and calls aimed at this thread are served, so when two threads send to
  // each other each still answers the other.
  while (!s->done) {
    if (!me->sent.empty() || !me->calls.empty()) {
      lock.unlock();
      ServeIncoming(*me);
      lock.lock();
      continue;
    }
    // On timeout, s stays queued on the target, and the shared pointer keeps it alive for a late
    // Reply.
    if (!deadline)
      me->cv.wait(lock);
    else if (me->cv.wait_until(lock, *deadline) == std::cv_status::timeout && !s->done)
      return false;
  }
  return true;
}

}  // namespace

// A failed send and a reply of 0 both return 0.
LRESULT SendAndWait(DWORD tid, const std::shared_ptr<SentMessage>& s) {
  return SendAndWaitUntil(tid, s, std::nullopt) ? s->result : 0;
}

// On the owner's own thread fn runs at once; otherwise it runs in the owner's ServeIncoming while
// this thread waits.
LRESULT RunOnOwnerThread(HWND hwnd, const std::function<LRESULT()>& fn) {
  DWORD tid;
  if (!OwnerThread(hwnd, tid)) return 0;
  if (tid == CurrentThreadId()) return fn();
  auto s = std::make_shared<SentMessage>();
  s->call = fn;
  return SendAndWait(tid, s);
}

// False when the thread has no queue or is ending; nothing waits for the call to run.
bool PostCall(DWORD threadId, std::function<void()> fn) {
  auto q = QueueOf(threadId);
  if (!q) return false;
  {
    std::lock_guard lock(q->m);
    if (!q->alive) return false;
    q->calls.push_back(std::move(fn));
  }
  Wake(*q);
  return true;
}

}  // namespace win32::detail

using namespace win32::detail;

// Blocks until a message arrives; -1 for a null msg or a window that does not exist (-1 is
// accepted as the thread-message filter), FALSE only for WM_QUIT.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)) &&
      !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  EnsureThreadContext();
  auto q = CurrentQueue();
  Retrieve(*q, msg, hwnd, filterMin, filterMax, true, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Never blocks and does not check the window filter.
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (msg == nullptr) return FALSE;
  EnsureThreadContext();
  auto q = CurrentQueue();
  return Retrieve(*q, msg, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0, false) ? TRUE
                                                                                            : FALSE;
}

// TRUE for key-down messages, yet nothing is posted.
BOOL TranslateMessage(const MSG* msg) {
  // Characters come from the host's input method as WM_CHAR of their own; nothing to add here.
  return msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE
                                                                                         : FALSE;
}

// A WM_TIMER with a procedure in lParam calls it directly with no window check; thread messages
// are not delivered; any other window must exist, be local and belong to the calling thread.
LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER,
                                             static_cast<UINT_PTR>(msg->wParam), TickNow());
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(msg->hwnd);
    if (w == nullptr || w->remote || w->threadId != CurrentThreadId()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
  }
  // The message is passed to FreeUntakenRecord only after the window procedure returns.
  const MSG delivered = *msg;
  const LRESULT result =
      CallProc(delivered.hwnd, delivered.message, delivered.wParam, delivered.lParam);
  FreeUntakenRecord(delivered);
  return result;
}

// A null window posts a thread message to the calling thread; a remote window takes only
// WM_SYSCOMMAND, handed to DirectoryPost. The window lock is released before the queue lock is
// taken.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == nullptr) return PostThreadMessageW(CurrentThreadId(), msg, wParam, lParam);
  DWORD tid;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = FindWindowLocked(hwnd);
    if (w == nullptr) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->remote) {
      if (msg != WM_SYSCOMMAND) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
      }
      return DirectoryPost(*w, msg, wParam, lParam) ? TRUE : FALSE;
    }
    tid = w->threadId;
  }
  auto q = QueueOf(tid);
  if (!q) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard lock(q->m);
    if (!q->alive) return FALSE;
    q->posted.push_back(MSG{hwnd, msg, wParam, lParam, TickNow(), {0, 0}});
  }
  Wake(*q);
  return TRUE;
}

// A thread with no queue, or one that is ending, fails with ERROR_INVALID_THREAD_ID.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto q = QueueOf(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  {
    std::lock_guard lock(q->m);
    if (!q->alive) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    q->posted.push_back(MSG{nullptr, msg, wParam, lParam, TickNow(), {0, 0}});
  }
  Wake(*q);
  return TRUE;
}

// On the owner thread this is a direct call; otherwise it waits for the reply with no time limit,
// and an unknown window gives 0.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD tid;
  if (!OwnerThread(hwnd, tid)) return 0;
  if (tid == CurrentThreadId()) return CallProc(hwnd, msg, wParam, lParam);
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  return SendAndWait(tid, s);
}

// The deadline is set on entry, so the lookup counts against the timeout, and a send on the
// owner's own thread ignores it. A remote window answers only WM_NULL, and only if a process of
// ours is behind it; the flags parameter is unused.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  DWORD tid = 0;
  bool remote = false;
  int remotePid = 0;
  unsigned long long remoteId = 0;
  {
    std::lock_guard lock(WindowsMutex());
    Window* w = LookupWindowLocked(hwnd);
    if (w == nullptr) return 0;
    tid = w->threadId;
    remote = w->remote;
    remotePid = w->remotePid;
    remoteId = w->remoteId;
  }
  if (remote) {
    // Another X client's window (no process of ours behind it) takes nothing.
    if (msg != WM_NULL || remotePid == 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    if (!DirectoryAnswers(remotePid, remoteId, deadline)) {
      SetLastError(ERROR_TIMEOUT);
      return 0;
    }
    if (result != nullptr) *result = 0;
    return 1;
  }
  LRESULT r = 0;
  if (tid == CurrentThreadId()) {
    r = CallProc(hwnd, msg, wParam, lParam);
  } else {
    auto s = std::make_shared<SentMessage>();
    s->hwnd = hwnd;
    s->msg = msg;
    s->wParam = wParam;
    s->lParam = lParam;
    if (!SendAndWaitUntil(tid, s, deadline)) {
      // A window gone meanwhile is told apart from a slow one.
      SetLastError(IsWindow(hwnd) ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    r = s->result;
  }
  if (result != nullptr) *result = static_cast<DWORD_PTR>(r);
  return 1;
}

// Sets a flag, not a queued message: later calls overwrite the code, and Retrieve hands WM_QUIT
// out only when no posted message matches.
void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  {
    std::lock_guard lock(q->m);
    q->quit = true;
    q->quitCode = exitCode;
  }
  Wake(*q);
}

// Queued calls wake the wait whatever the mask says; the other kinds wake it only when their QS
// bits are set.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                DWORD milliseconds, DWORD wakeMask) {
  auto q = CurrentQueue();
  const DWORD tid = q->threadId;
  const std::function<bool()> ready = [q, tid, wakeMask] {
    {
      std::lock_guard lock(q->m);
      if (!q->calls.empty()) return true;
      if ((wakeMask & QS_SENDMESSAGE) && !q->sent.empty()) return true;
      if ((wakeMask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_INPUT)) &&
          (!q->posted.empty() || q->quit))
        return true;
      if (wakeMask & QS_TIMER)
        for (const auto& t : q->timers)
          if (t.pending) return true;
    }
    // Paint is checked after the queue lock is released, since FindPaint takes the windows lock.
    MSG paint;
    return (wakeMask & QS_PAINT) && FindPaint(tid, nullptr, &paint);
  };
  return WaitForObjects(count, handles, waitAll != FALSE, milliseconds, &ready);
}

BOOL InSendMessage() { return t_inSend > 0 ? TRUE : FALSE; }

DWORD GetMessageTime() { return t_lastTime; }
