// Built once per incomplete engine beside it: FAKE_CASE names the case, FAKE_EXPECTED is the
// code its start gives.
#include <gtest/gtest.h>

#include "AudioManager.h"
#include "RecordingEvents.h"
#include "com/Com.h"
#include "win32/Module.h"

namespace {

// The start gives the missing part's code and leaves nothing loaded.
TEST(IncompleteEngineTest, FAKE_CASE) {
  RecordingEvents events;
  IAudioManagerEvent* sink = &events;
  for (int attempt = 0; attempt < 2; ++attempt) {  // a later try meets the same engine
    EXPECT_EQ(FAKE_EXPECTED, CAudioManager::InitAudioPlayerDelay(sink));
    EXPECT_EQ(nullptr, CAudioManager::s_lpAudioPlayer);
    EXPECT_FALSE(CAudioManager::IsAudioPlayerInit());
    EXPECT_EQ(nullptr, GetModuleHandleW(L"VLPlayer.dll"));
    int playId = -1;
    EXPECT_EQ(kAudioErrNoPlayer, CAudioManager::PlayFileMusicStart(L"/x.wav", playId));
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));  // COM was left
    CoUninitialize();
  }
}

}  // namespace
