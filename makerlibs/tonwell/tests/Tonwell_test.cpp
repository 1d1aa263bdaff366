/*
 * Tests for the tonwell layer. The first test checks that the room's calls are recorded by name,
 * with their arguments joined by commas, and that the living flag is false until it is set. The
 * second test gives the room a main window and checks that each Post call queues one user message.
 * Text and song requests travel as heap records in lParam, and the receiver frees them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "tonwell/Tonwell.h"
#include "win32/Window.h"

namespace {

// Every message at or above WM_USER that Keep receives, in arrival order. The second test reads it
// after draining the queue.
std::vector<MSG> g_got;

LRESULT Keep(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Only user messages are kept, so creation and other system messages sent to the window do not
  // count toward the four expected.
  if (msg >= WM_USER) g_got.push_back(MSG{hwnd, msg, wp, lp, 0, {0, 0}});
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(TonwellTest, RecordsWhatItIsToldAndIsNeverLiveByItself) {
  EXPECT_FALSE(IsLiving());
  EXPECT_GT(GetFps(), 0);
  auto* fis = new FlashIntfServerManager();
  fis->Run();
  IZindleObj* room = GetZindleObj();
  // GetZindleObj returns one object on every call, and the second test relies on this when it sets
  // the main window.
  ASSERT_EQ(room, GetZindleObj());
  EXPECT_EQ(room->GetUserId(), "");
  tonwell::SetUserId("10086");
  EXPECT_EQ(room->GetUserId(), "10086");
  SongStatInfo info;
  info.Hash = L"abc";
  info.Duration = 1000;
  room->IdentifySong(L"歌.mp3", info);
  room->NotifyDjInfo(11, 2, win32::ToCodePage(CP_ACP, L"点播成功"));
  delete fis;
  std::vector<std::string> names;
  for (const auto& c : tonwell::RecordedCalls()) names.push_back(c.name);
  // Only the manager's life, Run, IdentifySong and NotifyDjInfo are recorded; GetUserId and the
  // tonwell setters leave no record.
  EXPECT_EQ(names, (std::vector<std::string>{"FlashIntfServerManager", "Run", "IdentifySong",
                                             "NotifyDjInfo", "~FlashIntfServerManager"}));
  // The IdentifySong record holds the file name, the hash and the duration, followed by three more
  // fields that stay 0 here.
  EXPECT_EQ(tonwell::RecordedCalls()[2].args, "歌.mp3,abc,1000,0,0,0");
  EXPECT_EQ(tonwell::RecordedCalls()[3].args, "11,2,点播成功");
  tonwell::SetLiving(true);
  EXPECT_TRUE(IsLiving());
}

TEST(TonwellTest, PostsLiveRoomEventsToTheMainWindowWithHeapRecords) {
  unsetenv("DISPLAY");
  EXPECT_FALSE(tonwell::PostLiveState(1, 0));  // no main window yet
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Keep;
  wc.lpszClassName = L"TonwellTarget";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, L"TonwellTarget", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                           nullptr, nullptr);
  GetZindleObj()->SetMainWindow(w);
  ASSERT_TRUE(tonwell::PostLiveState(1, 0));
  ASSERT_TRUE(tonwell::PostLossTip(2, "isp"));
  ASSERT_TRUE(tonwell::PostDjCommand(0, L"小幸运", "0123abcd"));
  ASSERT_TRUE(tonwell::PostAudioLossTip());
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  ASSERT_EQ(g_got.size(), 4u);
  EXPECT_EQ(g_got[0].message, tonwell::kMsgLiveState);
  EXPECT_EQ(g_got[1].message, tonwell::kMsgLiveLossTip);
  // The loss tip's text arrives as a heap char array, which the receiver owns and frees with
  // delete[].
  char* text = reinterpret_cast<char*>(g_got[1].lParam);
  EXPECT_STREQ(text, "isp");
  delete[] text;
  // The song request is a heap DjSongRequest owned by the receiver, so the test deletes it after
  // reading it.
  auto* request = reinterpret_cast<DjSongRequest*>(g_got[2].lParam);
  EXPECT_EQ(request->name, L"小幸运");
  EXPECT_EQ(request->hash, "0123abcd");
  delete request;
  EXPECT_EQ(g_got[3].message, tonwell::kMsgLossTipAudio);
  DestroyWindow(w);
}

}  // namespace
