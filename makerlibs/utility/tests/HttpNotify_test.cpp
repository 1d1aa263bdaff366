/*
 * Checks that a download started with a notify window posts its progress, received-bytes and done
 * messages to that window, to be handled on the test's own thread. The test serves a 40000-byte
 * body from a local peer and pumps messages until the done record arrives or the wait limit
 * passes. It then checks the message order, the first and last percents, the byte count, and the
 * fields that StartDownload echoes back. NotifyProc reaches the test's state only through
 * g_received and g_url, so both must be set before the download starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "peers/HttpPeer.h"
#include "testsupport/Wait.h"
#include "utility/HttpDownload.h"
#include "win32/Message.h"
#include "win32/PostRecord.h"
#include "win32/Strings.h"
#include "win32/Window.h"
#include "wininet/WinInet.h"

namespace {

// What the notify window received; it owns and frees every record, as a receiver must.
struct Received {
  std::vector<UINT> messages;
  std::vector<WPARAM> percents;
  WPARAM lastBytes = 0;
  DownloadResult done;
  bool finished = false;
  bool recordsMatch = true;
};
// Set by the test before the download starts; NotifyProc dereferences it without a null check.
Received* g_received = nullptr;
std::wstring g_url;

LRESULT NotifyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kMsgHttpDone: {
      auto record = win32::TakeRecord<DownloadResult>(lParam);
      g_received->messages.push_back(msg);
      if (!record) {
        g_received->recordsMatch = false;
        return 0;
      }
      g_received->done = *record;
      g_received->finished = true;
      return 0;
    }
    case kMsgHttpSpeed:
    case kMsgHttpProgress:
    case kMsgHttpReceived: {
      auto record = win32::TakeRecord<DownloadTask>(lParam);
      g_received->messages.push_back(msg);
      // A missing record, or one for another URL, marks the run as mismatched; the message is
      // still counted, so the order checks see it.
      if (!record || record->url != g_url) g_received->recordsMatch = false;
      if (!record) return 0;
      if (msg == kMsgHttpProgress) g_received->percents.push_back(wParam);
      if (msg == kMsgHttpReceived) g_received->lastBytes = wParam;
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

TEST(HttpNotify, WorkerMessagesReachTheNotifyWindow) {
  unsetenv("DISPLAY");  // the off-screen host
  // Makes the connected-state check report online, so the download reaches the local peer; the
  // hook is cleared again at the end of the test.
  wininet::SetConnectedStateHook([] { return true; });
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = NotifyProc;
  wc.lpszClassName = L"HttpNotifyTest";
  ASSERT_NE(RegisterClassExW(&wc), 0);
  HWND window = CreateWindowExW(0, L"HttpNotifyTest", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  peers::HttpPeer peer;
  peers::Resource r;
  r.body.assign(40000, 'n');
  peer.Serve("/tips", r);
  Received received;
  g_received = &received;
  g_url = win32::FromUtf8(peer.Url("/tips"));

  std::string reply;
  CHttpDownload dl;
  dl.SetNotifyHwnd(window);
  // 77 and &reply come back unchanged in the done record, as checked below as userValue and
  // memory.
  ASSERT_TRUE(dl.StartDownload(g_url, L"", &reply, 77, 0, 4096, INFINITE));
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kEventLimit;
  MSG msg;
  // Polls with PeekMessage and a 2 ms sleep rather than blocking in GetMessage, so the loop can
  // stop at the deadline even when no message arrives.
  while (!received.finished && std::chrono::steady_clock::now() < deadline) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageW(&msg);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(received.finished);
  EXPECT_EQ(received.done.errorCode, kDownloadOk);
  EXPECT_EQ(received.done.userValue, 77u);
  EXPECT_EQ(received.done.memory, &reply);
  EXPECT_EQ(received.done.received, 40000u);
  EXPECT_EQ(received.lastBytes, 40000u);
  EXPECT_EQ(received.messages.front(), kMsgHttpProgress);  // the first 0 %
  EXPECT_EQ(received.messages.back(), kMsgHttpDone);
  ASSERT_FALSE(received.percents.empty());
  EXPECT_EQ(received.percents.front(), 0u);
  EXPECT_EQ(received.percents.back(), 100u);
  EXPECT_TRUE(received.recordsMatch);
  DestroyWindow(window);
  wininet::SetConnectedStateHook(nullptr);
}

}  // namespace
