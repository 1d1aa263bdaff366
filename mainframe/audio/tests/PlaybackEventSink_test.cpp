/*
 * Calls every slot of a PlaybackEventSink through its IPlaybackEventSink interface and checks
 * three effects of each call: which IAudioManagerEvent callback the RecordingEvents sees and with
 * what value, what CAudioManager::IsAudioPlaying reports through the static player pointer, and
 * what state the CAudioGather singleton holds. Before each case the recorded events and the
 * gatherer are cleared, so only that call's effects count. The playing flag is never reset, so it
 * carries over from case to case. The static player pointer is set before the first case and
 * cleared after the last.
 */
#include "PlaybackEventSink.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "AudioManager.h"
#include "AudioPlayer.h"
#include "RecordingEvents.h"
#include "utility/AudioGather.h"

namespace {

TEST(PlaybackEventSinkTest, EachSlotReachesItsEventThePlayingFlagAndTheGatherer) {
  RecordingEvents events;
  IAudioManagerEvent* sink = &events;
  CAudioPlayer player(sink);  // holds the playing flag; no engine is started
  // IsAudioPlaying reads the flag through this static pointer, so it must point at the local
  // player while the cases run. It is set back to null at the end so it never points at a
  // destroyed object.
  CAudioManager::s_lpAudioPlayer = &player;
  auto* forwarder = new PlaybackEventSink(&events);
  IPlaybackEventSink* s = forwarder;
  // The reference taken here is the one given back by Release after the loop.
  s->AddRef();

  struct Case {
    std::function<void()> slot;
    std::string event;  // empty: none
    int64_t value;
    std::optional<bool> playing;
    std::optional<int> gatherState;
  } const cases[] = {
      {[&] { s->OnOpened(5); }, "start", 5, std::nullopt, 1},
      {[&] { s->OnResumed(0); }, "playing", 0, true, 1},
      {[&] { s->OnPaused(0); }, "", 0, false, 0},
      {[&] { s->OnSoundAgain(0); }, "playing", 0, false, std::nullopt},
      {[&] { s->OnBufferingDone(0); }, "buffered", 0, std::nullopt, std::nullopt},
      {[&] { s->OnBufferingProgress(0, 42); }, "buffering", 42, std::nullopt, std::nullopt},
      {[&] { s->OnPosition(0, 1234567); }, "position", 1234567, std::nullopt, std::nullopt},
      {[&] { s->OnMediaInfo(0, 99); }, "info", 99, std::nullopt, std::nullopt},
      {[&] { s->OnStopped(6); }, "stop", 6, std::nullopt, 0},
      {[&] { s->OnResumed(0); }, "playing", 0, true, 1},
      {[&] { s->OnEnded(7); }, "end", 7, false, std::nullopt},
      {[&] { s->OnUnrecognizedMedia(77); }, "unrecognized", 77, std::nullopt, std::nullopt},
      {[&] {
         s->Reserved9(1);
         s->Reserved15(1, 2);
         s->Reserved16();
         s->Reserved22(1, 2);
       },
       "", 0, std::nullopt, std::nullopt},
  };
  // The cases run in table order and depend on it. OnSoundAgain reports "playing" while the flag
  // still reads false, because the OnPaused case just before it cleared the flag and nothing else
  // has set it.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    events.Clear();
    // Resetting the singleton is what makes an empty Snapshot mean that this slot recorded no
    // state.
    CAudioGather::GetInstance()->Reset();
    c.slot();
    const auto calls = events.Calls();
    if (c.event.empty()) {
      EXPECT_TRUE(calls.empty()) << i;
    } else {
      ASSERT_EQ(1u, calls.size()) << i;
      EXPECT_EQ(c.event, calls[0].name) << i;
      EXPECT_EQ(c.value, calls[0].value) << i;
    }
    if (c.playing) {
      EXPECT_EQ(*c.playing, CAudioManager::IsAudioPlaying()) << i;
    }
    const auto states = CAudioGather::GetInstance()->Snapshot().states;
    if (c.gatherState) {
      // A recorded state is exactly one pair: its first element is 1 and its second is the case's
      // value. For example, OnOpened leaves {1, 1} and OnStopped leaves {1, 0}.
      EXPECT_EQ((std::vector<std::pair<int, int>>{{1, *c.gatherState}}), states) << i;
    } else {
      EXPECT_TRUE(states.empty()) << i;
    }
  }
  s->Release();
  CAudioManager::s_lpAudioPlayer = nullptr;
}

}  // namespace
