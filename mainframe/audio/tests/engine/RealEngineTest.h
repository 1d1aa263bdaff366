#pragma once
// The audio facade with the real player engine, on the silent output only, made and released
// around each test; the events it tells are recorded.
#include <gtest/gtest.h>

#include "AudioManager.h"
#include "RecordingEvents.h"
#include "dsound/SoundDevices.h"
#include "testsupport/Wait.h"
#include "utility/AudioGather.h"

class RealEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dsound::SetDeviceScanner([] { return std::vector<dsound::SoundDevice>{}; });
    CAudioGather::GetInstance()->Reset();
    ASSERT_EQ(kAudioOk, CAudioManager::InitSrc(sink_));
    ASSERT_EQ(kAudioOk, CAudioManager::InitAudioPlayerDelay(sink_));
  }
  void TearDown() override {
    CAudioManager::ReleaseSrc();
    dsound::SetDeviceScanner(nullptr);
  }
  RecordingEvents events_;
  IAudioManagerEvent* sink_ = &events_;
};
