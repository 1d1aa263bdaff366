#pragma once
// What the song lists ask of the window that owns them (the main window): playing, the play
// order, the tabs, the download queue. The lists call it on the UI thread only, except
// GetAudioDuration, which the local-file import calls from its readers.
#include <cstdint>
#include <string>

#include "SongItemInfo.h"
#include "win32/Types.h"

class CSongListItem;

class ISongListHost {
 public:
  // Owner of message boxes and menus.
  virtual HWND GetOwnerWindow() = 0;
  // Loads the player engine when it is not loaded yet.
  virtual void EnsureAudioPlayer() = 0;
  virtual CSongListItem* GetNextSongByPlayMode(CSongListItem* entry) = 0;
  virtual void PlayNextSong() = 0;
  // The entry cannot be played (its file is gone): say so and go on by the play order.
  virtual void SkipUnplayableSong(CSongListItem* entry) = 0;
  virtual void StopPlaying() = 0;
  // The entry has a URL or a file: clear the lyric, play it, count it.
  virtual void StartPlayingEntry(CSongListItem* entry) = 0;
  // An online entry without URL: ask the tracker, the answer plays it.
  virtual void RequestSongUrlForPlay(const SongItemInfo& song) = 0;
  virtual void SelectSongListTab() = 0;
  virtual bool IsSongQueuedForDownload(const std::wstring& dataKey) = 0;
  virtual void StartSongDownload(const SongItemInfo& song) = 0;
  // The engine's length of a local file in ms; 0 when unknown. Any thread.
  virtual int64_t GetAudioDuration(const std::wstring& path) = 0;

 protected:
  ~ISongListHost() = default;
};
