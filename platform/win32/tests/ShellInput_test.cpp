// Dropped files, hot keys and device notifications on headless windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WindowTestSupport.h"
#include "win32/DeviceNotify.h"
#include "win32/DragDrop.h"
#include "win32/Error.h"
#include "win32/HotKey.h"

using wintest::Recorder;
using wintest::RecorderClass;

namespace {

class ShellInputTest : public wintest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    hwnd = CreateWindowExW(0, RecorderClass(), L"input", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // Discards what the recorder saw while the window was created, so Drain sees only this test's
    // messages.
    Recorder::Instance().Take();
  }
  void TearDown() override { DestroyWindow(hwnd); }

  // Dispatches every message queued for this thread, then keeps only the records for this window
  // and the given message.
  std::vector<wintest::Seen> Drain(UINT message) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::vector<wintest::Seen> out;
    for (const auto& seen : Recorder::Instance().Take())
      if (seen.hwnd == hwnd && seen.msg == message) out.push_back(seen);
    return out;
  }

  HWND hwnd = nullptr;
};

TEST_F(ShellInputTest, ADropHandleGivesCountLengthsAndCutsOnlyWhereTheBufferEnds) {
  const std::wstring longName = L"/music/" + std::wstring(300, L'x') + L".mp3";
  HDROP drop = win32::MakeDropHandle({L"/a/歌.mp3", longName});
  // Index 0xFFFFFFFF asks for the count; a null buffer asks for a name's length in characters
  // without its NUL.
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), longName.size());
  std::wstring whole(longName.size() + 1, L'?');
  // A buffer one longer than the name holds it whole with its NUL.
  EXPECT_EQ(DragQueryFileW(drop, 1, whole.data(), static_cast<UINT>(whole.size())),
            longName.size());
  EXPECT_EQ(whole.c_str(), longName);
  wchar_t small[5];
  // A buffer of 5 gets 4 characters and a NUL, and the call returns the 4 it copied.
  EXPECT_EQ(DragQueryFileW(drop, 0, small, 5), 4u);
  EXPECT_STREQ(small, L"/a/歌");
  // An index past the last file gives 0.
  EXPECT_EQ(DragQueryFileW(drop, 2, small, 5), 0u);
  DragFinish(drop);
}

TEST_F(ShellInputTest, OnlyAWindowThatAcceptsFilesGetsTheDrop) {
  // Without WS_EX_ACCEPTFILES the post fails and nothing reaches the queue.
  EXPECT_FALSE(win32::PostDroppedFiles(hwnd, {L"/a.mp3"}));
  EXPECT_TRUE(Drain(WM_DROPFILES).empty());

  DragAcceptFiles(hwnd, TRUE);
  EXPECT_NE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
  EXPECT_TRUE(win32::PostDroppedFiles(hwnd, {L"/a.mp3", L"/b.wav"}));
  const auto drops = Drain(WM_DROPFILES);
  ASSERT_EQ(drops.size(), 1u);
  // The drop handle comes in wParam, and the receiver must free it with DragFinish.
  HDROP drop = reinterpret_cast<HDROP>(drops[0].wParam);
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  DragFinish(drop);

  DragAcceptFiles(hwnd, FALSE);
  EXPECT_FALSE(win32::PostDroppedFiles(hwnd, {L"/a.mp3"}));
}

TEST_F(ShellInputTest, AHotKeyIsHeldOnceUntilItIsReleased) {
  ASSERT_TRUE(RegisterHotKey(hwnd, 0, MOD_CONTROL, 'Q'));
  // The same modifier and key cannot be taken twice, even under another id.
  EXPECT_FALSE(RegisterHotKey(hwnd, 1, MOD_CONTROL, 'Q'));
  EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
  EXPECT_FALSE(RegisterHotKey(hwnd, 0, MOD_ALT, 'W'));  // the id is taken
  EXPECT_TRUE(UnregisterHotKey(hwnd, 0));
  // A second unregistration of the same id fails.
  EXPECT_FALSE(UnregisterHotKey(hwnd, 0));
  ASSERT_TRUE(RegisterHotKey(hwnd, 1, MOD_CONTROL, 'Q'));
  EXPECT_TRUE(UnregisterHotKey(hwnd, 1));

  // A window that is gone holds its key no more.
  HWND other = CreateWindowExW(0, RecorderClass(), L"other", WS_POPUP, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(RegisterHotKey(other, 0, MOD_CONTROL, 'W'));
  DestroyWindow(other);
  // Once the other window is destroyed, its key can be registered again.
  EXPECT_TRUE(RegisterHotKey(hwnd, 2, MOD_CONTROL, 'W'));
  EXPECT_TRUE(UnregisterHotKey(hwnd, 2));
}

TEST_F(ShellInputTest, ARegisteredWindowHearsItsClassComeAndGoWithAHeaderThatStays) {
  constexpr GUID kCapture = {
      0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
  constexpr GUID kOther = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = 32;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = kCapture;

  DEV_BROADCAST_DEVICEINTERFACE_W wrongType = filter;
  // A filter for any other device type is refused.
  wrongType.dbcc_devicetype = 2;
  EXPECT_EQ(RegisterDeviceNotificationW(hwnd, &wrongType, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);

  HDEVNOTIFY handle = RegisterDeviceNotificationW(hwnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(handle, nullptr);
  // A change for a class the filter does not name is not delivered; the two changes for its class
  // arrive in order.
  win32::NotifyDeviceInterfaceChange(kOther, true);
  win32::NotifyDeviceInterfaceChange(kCapture, true);
  win32::NotifyDeviceInterfaceChange(kCapture, false);
  const auto changes = Drain(WM_DEVICECHANGE);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].wParam, DBT_DEVICEARRIVAL);
  EXPECT_EQ(changes[1].wParam, DBT_DEVICEREMOVECOMPLETE);
  // The header in lParam is still readable after Drain has dispatched the message.
  const auto* header = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(changes[1].lParam);
  EXPECT_EQ(header->dbcc_devicetype, DBT_DEVTYP_DEVICEINTERFACE);
  EXPECT_TRUE(header->dbcc_classguid == kCapture);

  EXPECT_TRUE(UnregisterDeviceNotification(handle));
  win32::NotifyDeviceInterfaceChange(kCapture, true);
  // Once unregistered, the window hears nothing more, and a second unregistration fails.
  EXPECT_TRUE(Drain(WM_DEVICECHANGE).empty());
  EXPECT_FALSE(UnregisterDeviceNotification(handle));
}

}  // namespace
