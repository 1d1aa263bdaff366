// The tray icon: what reaches the shell, and what its listeners hear for each mouse message.
#include "TrayIcon.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testsupport/Windows.h"
#include "win32/Gdi.h"
#include "win32/Message.h"

namespace {

// Each notification is kept only by its code, in arrival order, so tests can compare the whole
// sequence; the first argument is dropped.
struct Listener : ITrayEvent {
  std::vector<UINT> codes;
  void OnTrayNotify(UINT, UINT code) override { codes.push_back(code); }
};

class TrayTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    testsupport::HeadlessTest::SetUp();
    // Clearing the recorded notify-icon calls makes each test's GetNotifyIconCalls list hold only
    // the calls it caused.
    win32::ClearNotifyIconCalls();
  }
  // A version reader set by one test would otherwise stay set for the tests after it.
  void TearDown() override { SetTrayOsVersionReader(nullptr); }
  // Every message already queued is dispatched without waiting, so posted tray messages and posted
  // timer messages are handled before the test looks.
  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  void Post(CTrayIcon& tray, UINT code) {
    PostMessageW(tray.GetCallbackWindow(), CTrayIcon::kMsgTrayCallback, 0, code);
    Pump();
  }
  // Handled at once, with nothing pumped: no timer can fire before the test looks.
  void Send(CTrayIcon& tray, UINT code) {
    SendMessageW(tray.GetCallbackWindow(), CTrayIcon::kMsgTrayCallback, 0, code);
  }
  // A press whose click only the test's own tick confirms: on a slow machine the real timer
  // would fire between the test's messages.
  void Press(CTrayIcon& tray) {
    Send(tray, WM_LBUTTONDOWN);
    // The press started the real click timer; killing it leaves FireClickTimer as the only way the
    // click gets confirmed.
    KillTimer(tray.GetCallbackWindow(), CTrayIcon::kTrayClickTimer);
  }
  void FireClickTimer(CTrayIcon& tray) {
    // The WM_TIMER message the real click timer would send, with its id, delivered through the
    // queue.
    PostMessageW(tray.GetCallbackWindow(), WM_TIMER, CTrayIcon::kTrayClickTimer, 0);
    Pump();
  }
};

TEST_F(TrayTest, AClickIsConfirmedByTheTimerAndADoubleClickCancelsIt) {
  CTrayIcon tray;
  Listener listener;
  tray.AddListener(&listener);
  // The second add of the same listener is not a second entry: one press yields one code, and one
  // RemoveListener call later silences it completely.
  tray.AddListener(&listener);
  ASSERT_TRUE(tray.Create(nullptr, 1, 1));
  ASSERT_NE(tray.GetCallbackWindow(), nullptr);
  EXPECT_FALSE(IsWindowVisible(tray.GetCallbackWindow()));

  Press(tray);
  EXPECT_EQ(listener.codes, std::vector<UINT>{WM_LBUTTONDOWN});
  FireClickTimer(tray);
  EXPECT_EQ(listener.codes, (std::vector<UINT>{WM_LBUTTONDOWN, CTrayIcon::kTrayCodeClick}));

  listener.codes.clear();
  Press(tray);
  Post(tray, WM_LBUTTONDBLCLK);
  // After the double click, the fired timer adds no click code, and WM_MOUSEMOVE reaches no
  // listener either, so the list ends with the right-button up.
  FireClickTimer(tray);
  Post(tray, WM_RBUTTONDOWN);
  Post(tray, WM_RBUTTONUP);
  Post(tray, WM_MOUSEMOVE);
  EXPECT_EQ(listener.codes,
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP}));

  // A re-created taskbar is passed on; re-adding is the listener's task.
  listener.codes.clear();
  // The message number comes from the tray itself and equals the registered "TaskbarCreated"
  // message.
  PostMessageW(tray.GetCallbackWindow(), tray.GetTaskbarCreatedMessage(), 0, 0);
  Pump();
  EXPECT_EQ(tray.GetTaskbarCreatedMessage(), RegisterWindowMessageW(L"TaskbarCreated"));
  EXPECT_EQ(listener.codes, std::vector<UINT>{CTrayIcon::kTrayCodeTaskbarCreated});

  tray.RemoveListener(&listener);
  Post(tray, WM_RBUTTONUP);
  // Only the taskbar code from before the removal is left.
  EXPECT_EQ(listener.codes.size(), 1u);
}

TEST_F(TrayTest, TheClickTimerRunsOnItsOwnAndADoubleClickStopsIt) {
  CTrayIcon tray;
  Listener listener;
  tray.AddListener(&listener);
  ASSERT_TRUE(tray.Create(nullptr, 1, 1));
  const auto clicks = [&] {
    return std::count(listener.codes.begin(), listener.codes.end(), CTrayIcon::kTrayCodeClick);
  };
  Send(tray, WM_LBUTTONDOWN);
  EXPECT_EQ(clicks(), 0) << "not before the timer";
  ASSERT_TRUE(testsupport::PumpUntil([&] { return clicks() == 1; }));
  // The timer fires once per press.
  testsupport::PumpUntil([] { return false; }, 700);
  EXPECT_EQ(clicks(), 1);

  listener.codes.clear();
  // The second press comes before anything is pumped, however slow the machine.
  Send(tray, WM_LBUTTONDOWN);
  // Sent straight after the press, the double click reaches the tray before the timer can fire,
  // and no click follows.
  Send(tray, WM_LBUTTONDBLCLK);
  testsupport::PumpUntil([] { return false; }, 700);
  EXPECT_EQ(clicks(), 0);
  tray.RemoveListener(&listener);
}

TEST_F(TrayTest, AddingAShownIconModifiesItAndDeletingLetsTheNextAddAddAgain) {
  CTrayIcon tray;
  tray.Create(nullptr, 1, 1);
  const std::wstring longTip(200, L'x');
  // The tip is cut to its first 127 characters, and -1 gives the callback message 2025.
  EXPECT_EQ(tray.AddIcon(nullptr, longTip.c_str(), -1), 0);
  // On an icon that is already shown, AddIcon sends NIM_MODIFY and still returns 0.
  EXPECT_EQ(tray.AddIcon(nullptr, L"second", 3000), 0);
  EXPECT_EQ(tray.Modify(nullptr, nullptr, -1), 0);
  // Deleting returns 1 and clears the shown state, so the next AddIcon is an NIM_ADD again, with
  // the callback message back at 2025.
  EXPECT_EQ(tray.DeleteIcon(), 1);
  EXPECT_FALSE(tray.IsShown());
  EXPECT_EQ(tray.AddIcon(nullptr, L"third", -1), 0);

  const auto calls = win32::GetNotifyIconCalls();
  ASSERT_EQ(calls.size(), 5u);
  const DWORD messages[] = {NIM_ADD, NIM_MODIFY, NIM_MODIFY, NIM_DELETE, NIM_ADD};
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].message, messages[i]) << i;
    EXPECT_EQ(calls[i].hwnd, tray.GetCallbackWindow()) << i;
    EXPECT_EQ(calls[i].id, 0u) << i;
  }
  EXPECT_EQ(calls[0].cbSize, 956u);
  EXPECT_EQ(calls[0].flags, NIF_TIP | NIF_ICON | NIF_MESSAGE);
  EXPECT_EQ(calls[0].tip, longTip.substr(0, 127));
  EXPECT_EQ(calls[0].callbackMessage, 2025u);
  EXPECT_EQ(calls[1].tip, L"second");
  EXPECT_EQ(calls[1].callbackMessage, 3000u);
  // Nothing given: everything stays.
  EXPECT_EQ(calls[2].tip, L"second");
  EXPECT_EQ(calls[2].callbackMessage, 3000u);
  EXPECT_EQ(calls[4].tip, L"third");
  EXPECT_EQ(calls[4].callbackMessage, 2025u);
}

// Readers for SetTrayOsVersionReader: the balloon test expects cbSize 952 with OldSystem and 956
// with NewSystem.
WORD OldSystem() { return 0x0501; }
WORD NewSystem() { return 0x0502; }

TEST_F(TrayTest, BalloonsCarryTheirTextsCutToTheFieldsAndTheSizeTheSystemKnows) {
  CTrayIcon tray;
  tray.Create(nullptr, 1, 1);
  tray.AddIcon(nullptr, L"tip", -1);
  const std::wstring text(300, L't'), title(100, L'T');
  struct Case {
    WORD (*system)();
    DWORD size;
  } cases[] = {{OldSystem, 952}, {NewSystem, 956}};
  for (const Case& c : cases) {
    SetTrayOsVersionReader(c.system);
    win32::ClearNotifyIconCalls();
    // The text is cut to its first 255 characters and the title to its first 63; the timeout and
    // the NIIF_INFO flag pass through unchanged.
    EXPECT_TRUE(tray.ShowBalloon(text.c_str(), title.c_str(), 500));
    const auto calls = win32::GetNotifyIconCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].message, NIM_MODIFY);
    EXPECT_EQ(calls[0].cbSize, c.size);
    EXPECT_EQ(calls[0].flags, NIF_INFO | NIF_ICON | NIF_MESSAGE);
    EXPECT_EQ(calls[0].balloonText, text.substr(0, 255));
    EXPECT_EQ(calls[0].balloonTitle, title.substr(0, 63));
    EXPECT_EQ(calls[0].balloonTimeout, 500u);
    EXPECT_EQ(calls[0].balloonFlags, NIIF_INFO);
  }
  // A later change of the tip shows no balloon again, and the tip does change.
  win32::ClearNotifyIconCalls();
  tray.Modify(nullptr, L"live", -1);
  const auto after = win32::GetNotifyIconCalls().at(0);
  EXPECT_EQ(after.flags & NIF_INFO, 0u);
  EXPECT_EQ(after.flags & NIF_TIP, NIF_TIP);
  EXPECT_EQ(after.tip, L"live");
}

TEST_F(TrayTest, WithoutItsOwnWindowTheOwnerGetsTheCallbacksAndDestructionRemovesTheIcon) {
  HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                               nullptr);
  {
    CTrayIcon tray;
    // With 0 as the second argument the tray makes no window of its own, so the owner receives the
    // callbacks.
    tray.Create(owner, 0, 1);
    EXPECT_EQ(tray.GetCallbackWindow(), owner);
    tray.AddIcon(nullptr, L"tip", -1);
  }
  const auto calls = win32::GetNotifyIconCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].message, NIM_DELETE);
  EXPECT_EQ(calls[1].hwnd, owner);
  // The owner is destroyed only after the tray, so the delete call names a window that still
  // exists.
  DestroyWindow(owner);
}

}  // namespace
