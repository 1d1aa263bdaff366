/*
 * Gives the DirectShow tests shared helpers: a hidden popup window whose procedure counts one
 * application message, so a graph's notify-window posts can be tallied after pumping; an event
 * drain that empties a graph's queue; a lookup that binds the "Silent Output" audio renderer; and
 * a QueryInterface wrapper. The counter is a single static shared by every NoticeWindow and reset
 * by each constructor, so counts from two live windows mix.
 */
#pragma once
// Helpers for the DirectShow tests: a window that counts the graph's notices, device lookups
// and the generated audio files.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "com/ComPtr.h"
#include "dshow/Renderer.h"
#include "dshow/Source.h"
#include "testsupport/DeviceLookup.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"
#include "testsupport/Wait.h"
#include "win32/Message.h"
#include "win32/Window.h"

namespace dshowtest {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

using testsupport::WavBytes;
using testsupport::WriteMp3;
using testsupport::WriteWav;

// A window that counts the messages it is posted.
class NoticeWindow {
 public:
  static constexpr UINT kMessage = WM_APP + 2135;
  NoticeWindow() {
    // The class is registered once per process and the lambda's result is cached, so a failed
    // registration also fails every later construction.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &NoticeWindow::Proc;
      wc.lpszClassName = L"DshowNoticeWindow";
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd = CreateWindowExW(0, L"DshowNoticeWindow", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           nullptr, nullptr);
    Count() = 0;
  }
  ~NoticeWindow() { DestroyWindow(hwnd); }
  // Serves the queue for `ms` milliseconds.
  void Pump(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    MSG msg;
    // PeekMessageW only sees messages for windows of the calling thread, so this has to run on the
    // thread that built the window.
    while (Clock::now() < until) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  static int& Count() {
    static int count = 0;
    return count;
  }
  HWND hwnd = nullptr;

 private:
  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kMessage) ++Count();
    return DefWindowProcW(h, m, w, l);
  }
};

// Collects the events a graph queued within the time-out.
inline std::vector<long> DrainEvents(IMediaEventEx* events, long firstWaitMs) {
  std::vector<long> codes;
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // Only the first GetEvent waits; after that the wait is zero, so the loop takes only what is
  // already queued and stops at the first timeout. Each event's parameters are freed as it is
  // taken.
  long wait = firstWaitMs;
  while (events->GetEvent(&code, &p1, &p2, wait) == S_OK) {
    codes.push_back(code);
    events->FreeEventParams(code, p1, p2);
    wait = 0;
  }
  return codes;
}

using testsupport::FindDevice;
using testsupport::PinOf;

inline CComPtr<IBaseFilter> SilentRenderer() {
  CComPtr<IMoniker> m = FindDevice(CLSID_AudioRendererCategory, L"Silent Output");
  CComPtr<IBaseFilter> filter;
  if (m != nullptr)
    m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  return filter;
}

// Returns a null pointer when the object lacks the interface; the HRESULT is dropped.
template <class T>
CComPtr<T> Query(IUnknown* object, REFIID iid) {
  CComPtr<T> out;
  object->QueryInterface(iid, reinterpret_cast<void**>(&out));
  return out;
}

}  // namespace dshowtest
