/*
 * Forwards each player-engine callback to the optional event interface given at construction. It
 * also updates the facade's static playing flag and the gatherer's music state, the mix depending
 * on the event. Callbacks with no meaning here are left empty.
 */
#include "PlaybackEventSink.h"

#include "AudioManager.h"
#include "utility/AudioGather.h"

namespace {

// Every call passes 1 as the first argument; state is 1 on open and resume and 0 on pause and
// stop.
void GatherState(int state) { CAudioGather::GetInstance()->OnMusicState(1, state); }

}  // namespace

PlaybackEventSink::PlaybackEventSink(IAudioManagerEvent* event)
    : UnknownWith(nullptr), m_pEvent(event) {}

void PlaybackEventSink::OnOpened(int playId) {
  if (m_pEvent) m_pEvent->OnPlayStart(playId);
  GatherState(1);
}

void PlaybackEventSink::OnBufferingDone(int) {
  if (m_pEvent) m_pEvent->OnBufferingDone();
}

void PlaybackEventSink::OnPaused(int) {
  CAudioManager::SetAudioPlaying(false);
  GatherState(0);
}

void PlaybackEventSink::OnResumed(int) {
  if (m_pEvent) m_pEvent->OnPlaying();
  CAudioManager::SetAudioPlaying(true);
  GatherState(1);
}

void PlaybackEventSink::OnStopped(int playId) {
  if (m_pEvent) m_pEvent->OnPlayStop(playId);
  GatherState(0);
}

void PlaybackEventSink::OnEnded(int playId) {
  if (m_pEvent) m_pEvent->OnPlayEnd(playId);
  CAudioManager::SetAudioPlaying(false);
  CAudioManager::SetSoundMixFinished();
}

void PlaybackEventSink::OnBufferingProgress(int, int64_t percent) {
  if (m_pEvent) m_pEvent->OnBufferingProgress(percent);
}

void PlaybackEventSink::OnSoundAgain(int) {
  if (m_pEvent) m_pEvent->OnPlaying();
}

void PlaybackEventSink::OnPosition(int, int64_t position) {
  if (m_pEvent) m_pEvent->OnPlayPosition(position);
}

void PlaybackEventSink::OnMediaInfo(int playId, int64_t value) {
  if (m_pEvent) m_pEvent->OnPlayInfo(playId, value);
}

void PlaybackEventSink::OnUnrecognizedMedia(int word) {
  // The pointer is to this call's own copy of word, so it stays valid only until
  // OnUnrecognizedMedia returns.
  if (m_pEvent) m_pEvent->OnUnrecognizedMedia(&word);
}
