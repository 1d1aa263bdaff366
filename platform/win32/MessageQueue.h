#pragma once
// The per-thread queue: posted messages, messages sent from other threads, queued calls,
// the quit flag and the thread's timers. One mutex guards it; waking means notifying the
// condition (senders waiting for a reply) and the thread's GLib main context.
#include <glib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "WindowInternal.h"

namespace win32::detail {

struct Queue;

struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<LRESULT()> call;  // internal work instead of a message
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<Queue> replyTo;
};

struct TimerEntry {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  TIMERPROC proc = nullptr;
  UINT period = 0;
  GSource* source = nullptr;
  bool pending = false;
};

struct Queue {
  DWORD threadId = 0;
  std::mutex m;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<std::function<void()>> calls;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  GMainContext* ctx = nullptr;
  bool ownsCtx = false;
  std::vector<TimerEntry> timers;
  UINT_PTR nextThreadTimer = 0x7FF0;
};

std::shared_ptr<Queue> CurrentQueue();
std::shared_ptr<Queue> QueueOf(DWORD threadId);
void Wake(Queue& q);
DWORD TickNow();

// Owned records (PostRecord): freed when their message was dispatched without the receiver
// taking them, and when their window is destroyed with the message still queued.
void FreeUntakenRecord(const MSG& msg);
void FreeWindowRecords(HWND hwnd, DWORD threadId);

}  // namespace win32::detail
