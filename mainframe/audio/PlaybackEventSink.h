#pragma once
// What the player engine reports, forwarded (on the engine's threads) to the user interface's
// event interface, to the facade's playing flag and to the audio gatherer.
#include "IAudioManagerEvent.h"
#include "VelnorUnknown.h"
#include "vlplayer/VLPlayer.h"

class PlaybackEventSink final : public velnor::UnknownWith<IPlaybackEventSink> {
 public:
  explicit PlaybackEventSink(IAudioManagerEvent* event);

  void OnOpened(int playId) override;
  void OnBufferingDone(int word) override;
  void OnPaused(int word) override;
  void OnResumed(int word) override;
  void OnStopped(int playId) override;
  void OnEnded(int playId) override;
  void Reserved9(int) override {}
  void Reserved10(int) override {}
  void OnBufferingProgress(int playId, int64_t percent) override;
  void OnSoundAgain(int word) override;
  void OnPosition(int playId, int64_t position) override;
  void OnMediaInfo(int playId, int64_t value) override;
  void Reserved15(int, int64_t) override {}
  void Reserved16() override {}
  void OnUnrecognizedMedia(int word) override;
  void Reserved18(int, int64_t) override {}
  void Reserved19(int, int64_t) override {}
  void Reserved20(int) override {}
  void Reserved21(int) override {}
  void Reserved22(int, int) override {}

 private:
  int m_nReserved = 0;
  IAudioManagerEvent* m_pEvent;  // not owned
};
