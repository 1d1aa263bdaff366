#pragma once
// Helpers for window tests: the off-screen host, a recording window class and a bounded pump.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testsupport/Windows.h"
#include "win32/Window.h"

namespace wintest {

using testsupport::HeadlessTest;
using testsupport::PumpUntil;

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Records every message; a test may hook one message with its own answer.
class Recorder {
 public:
  static Recorder& Instance() {
    static Recorder r;
    return r;
  }
  std::vector<Seen> Take() {
    std::lock_guard lock(m_);
    auto out = seen_;
    seen_.clear();
    return out;
  }
  std::vector<UINT> Messages(HWND hwnd, const std::vector<UINT>& interesting) {
    std::lock_guard lock(m_);
    std::vector<UINT> out;
    for (const auto& s : seen_)
      if ((hwnd == nullptr || s.hwnd == hwnd) &&
          std::find(interesting.begin(), interesting.end(), s.msg) != interesting.end())
        out.push_back(s.msg);
    return out;
  }
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> hook;

  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto& r = Instance();
    {
      std::lock_guard lock(r.m_);
      r.seen_.push_back(Seen{hwnd, msg, wp, lp});
    }
    LRESULT result = 0;
    if (r.hook && r.hook(hwnd, msg, wp, lp, result)) return result;
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

 private:
  std::mutex m_;
  std::vector<Seen> seen_;
};

// The recorder's hook for a scope: a test that ends early leaves no hook behind for the tests
// after it, whose windows would call into its gone captures.
class ScopedHook {
 public:
  explicit ScopedHook(std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> hook) {
    Recorder::Instance().hook = std::move(hook);
  }
  ~ScopedHook() { Recorder::Instance().hook = nullptr; }
  ScopedHook(const ScopedHook&) = delete;
  ScopedHook& operator=(const ScopedHook&) = delete;
};

inline const wchar_t* RecorderClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Recorder::Proc;
    wc.lpszClassName = L"TestRecorder";
    return RegisterClassExW(&wc) != 0;
  }();
  return registered ? L"TestRecorder" : nullptr;
}

}  // namespace wintest
