#pragma once
// DJ song requests from the live room. Until they land every command is dropped.
#include "tonwell/Tonwell.h"
#include "win32/Types.h"

class CMgrSongList;

class CMgrDjSong {
 public:
  // request: the song a command 0 asks for, else null; it stays the caller's.
  void HandleDjCommand(WPARAM command, const DjSongRequest* request, CMgrSongList& songList) {}
};
