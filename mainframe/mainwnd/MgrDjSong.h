#pragma once
// Songs viewers of the live room ask for ("DJ点播"): each is played through the song list
// "DJ点播列表", and every outcome is told back to the live room. UI thread only.
#include <string>

#include "tonwell/Tonwell.h"
#include "win32/Types.h"

class CMgrSongList;

// What the DJ songs need of the main window.
class IDjSongHost {
 public:
  // 0 stopped, 1 playing, 2 paused.
  virtual int GetPlayState() const = 0;
  virtual void StopPlaying() = 0;
  virtual void TogglePlayPause() = 0;
  virtual std::wstring GetSongBufferFolder() = 0;

 protected:
  ~IDjSongHost() = default;
};

class CMgrDjSong {
 public:
  static constexpr const wchar_t* kListName = L"DJ点播列表";

  explicit CMgrDjSong(IDjSongHost& host) : m_host(host) {}

  // command 0 play (request: the song asked for, else null; it stays the caller's), 1 pause,
  // 2 stop; other commands do nothing.
  void OnDjCommand(WPARAM command, const DjSongRequest* request, CMgrSongList& songList);
  void DjSongPlay(const DjSongRequest* request, CMgrSongList& songList);
  void DjSongPause();
  void DjSongStop();
  // The engine started a song: a pending DJ song becomes current.
  void OnPlayStarted();
  // The engine's end (finished) or stop; true when a DJ song was current.
  bool OnSongEnd(bool finished);
  void NotifyPaused();
  void NotifyResumed();
  // The pending DJ song got no URL.
  void NotifyPlayFailed();

  const std::string& GetPendingHash() const { return m_pendingHash; }
  const std::string& GetCurrentHash() const { return m_currentHash; }

 private:
  IDjSongHost& m_host;
  std::string m_pendingHash;
  std::string m_currentHash;
};
