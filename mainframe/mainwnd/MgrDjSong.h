#pragma once
// DJ song requests from the live room. Until they land every command is dropped.
#include "tonwell/Tonwell.h"
#include "win32/Types.h"

class CMgrSongList;

class CMgrDjSong {
 public:
  // request: the song a command 0 asks for, else null; it stays the caller's.
  void HandleDjCommand(WPARAM command, const DjSongRequest* request, CMgrSongList& songList) {}
  // A pending DJ song becomes current and the live room learns it plays.
  void OnPlayStarted() {}
  // A current DJ song is reported as ended (not played through) and cleared.
  void OnPlayStopped() {}
  // Ends the current DJ song, if any; false when none was current.
  bool EndCurrentDjSong(bool playedThrough) { return false; }
  // The live room learns that the pending DJ song cannot be played.
  void NotifyPlayFailed() {}
};
