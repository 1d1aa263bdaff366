#include "utility/Timer.h"

#include <map>
#include <mutex>
#include <utility>

#include "utility/ITimerEvent.h"
#include "win32/Message.h"
#include "win32/Thread.h"

struct CTimer::Impl {
  DWORD thread = 0;  // the thread whose loop runs the timers; 0 until the first one starts
  ITimerEvent* handler = nullptr;
  std::map<UINT_PTR, UINT_PTR> running;  // the caller's id -> the thread timer's id
};

namespace {

struct Owner {
  ITimerEvent* const* handler;  // the timer's handler slot
  UINT_PTR id;
};

// Thread timers carry no context, so their procedure finds its timer here by thread and id.
std::mutex g_lock;
std::map<std::pair<DWORD, UINT_PTR>, Owner>& Registry() {
  static auto* registry = new std::map<std::pair<DWORD, UINT_PTR>, Owner>;
  return *registry;
}

void OnThreadTimer(HWND, UINT, UINT_PTR threadTimer, DWORD) {
  ITimerEvent* handler = nullptr;
  UINT_PTR id = 0;
  {
    std::lock_guard hold(g_lock);
    auto it = Registry().find({GetCurrentThreadId(), threadTimer});
    if (it == Registry().end()) return;
    handler = *it->second.handler;
    id = it->second.id;
  }
  // The handler may stop this timer or delete its owner: nothing of it is touched afterwards.
  if (handler != nullptr) handler->OnTimer(id);
}

}  // namespace

CTimer::CTimer() : impl_(std::make_unique<Impl>()) {}

CTimer::~CTimer() {
  const bool owner = impl_->thread == GetCurrentThreadId();
  std::lock_guard hold(g_lock);
  for (const auto& [id, threadTimer] : impl_->running) {
    // Elsewhere the thread timer cannot be stopped; without its entry it calls nobody.
    if (owner) ::KillTimer(nullptr, threadTimer);
    Registry().erase({impl_->thread, threadTimer});
  }
}

void CTimer::SetTimerEventHandler(ITimerEvent* handler) {
  std::lock_guard hold(g_lock);
  impl_->handler = handler;
}

bool CTimer::SetTimer(UINT_PTR id, UINT elapseMs) {
  const DWORD self = GetCurrentThreadId();
  if (impl_->thread != 0 && impl_->thread != self) return false;
  auto it = impl_->running.find(id);
  const UINT_PTR previous = it != impl_->running.end() ? it->second : 0;
  // Starting a running thread timer again replaces its period and keeps its id.
  const UINT_PTR threadTimer = ::SetTimer(nullptr, previous, elapseMs, OnThreadTimer);
  if (threadTimer == 0) return false;
  impl_->thread = self;
  impl_->running[id] = threadTimer;
  std::lock_guard hold(g_lock);
  Registry()[{self, threadTimer}] = Owner{&impl_->handler, id};
  return true;
}

bool CTimer::KillTimer(UINT_PTR id) {
  auto it = impl_->running.find(id);
  if (it == impl_->running.end() || impl_->thread != GetCurrentThreadId()) return false;
  const UINT_PTR threadTimer = it->second;
  impl_->running.erase(it);
  ::KillTimer(nullptr, threadTimer);
  std::lock_guard hold(g_lock);
  Registry().erase({impl_->thread, threadTimer});
  return true;
}
