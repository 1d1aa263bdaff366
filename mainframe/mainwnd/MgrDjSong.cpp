/*
 * Turns DJ play, pause and stop commands into actions on the host player and a dedicated song
 * list, and reports each outcome back as a notice. A play request with a new hash empties or
 * creates the DJ list, adds and starts the song, and records the hash as pending. OnPlayStarted
 * then makes it current, while NotifyPlayFailed drops it. Only a current hash lets pause, resume,
 * stop and end notices through, and OnSongEnd clears it.
 */
#include "MgrDjSong.h"

#include "MainframeApp.h"
#include "MgrSongList.h"
#include "SongItemInfo.h"
#include "tools/Tools.h"
#include "win32/Strings.h"

namespace {

// Every DJ notice is of this kind.
constexpr int kDjNotice = 11;

// The live room reads notices in the ANSI code page; hashes go as they came.
std::string Ansi(const wchar_t* text) { return win32::ToCodePage(CP_ACP, text); }

void SendNotice(int status, const std::string& text) {
  // Without the notice target the notice is dropped silently.
  if (g_fis == nullptr) return;
  g_fis->NoticyDJInfoToFlash(kDjNotice, status, text);
}

void SendHashNotice(int status, const wchar_t* before, const std::string& hash,
                    const wchar_t* after) {
  SendNotice(status, Ansi(before) + hash + Ansi(after));
}

}  // namespace

void CMgrDjSong::OnDjCommand(WPARAM command, const DjSongRequest* request, CMgrSongList& songList) {
  switch (command) {
    case 0:
      DjSongPlay(request, songList);
      break;
    case 1:
      DjSongPause();
      break;
    case 2:
      DjSongStop();
      break;
    // Commands other than 0, 1 and 2 are ignored.
    default:
      break;
  }
}

void CMgrDjSong::DjSongPlay(const DjSongRequest* request, CMgrSongList& songList) {
  if (request == nullptr) return;
  Log(LOG_INFO, "CMgrDjSong::DjSongPlay songname=%s, hash=%s", win32::ToUtf8(request->name).c_str(),
      request->hash.c_str());
  const std::wstring hash = win32::FromUtf8(request->hash);
  // The hash becomes part of data keys, cache names and service addresses: only hexadecimal
  // text is taken.
  if (!IsHexText(hash)) {
    Log(LOG_WARNING, "DJ request dropped: not a song hash");
    return;
  }
  // A hash already pending or current is not loaded again; it goes to the resume path below.
  if (request->hash != m_pendingHash && request->hash != m_currentHash) {
    CSongGroup* list = songList.FindGroupByName(kListName);
    if (list != nullptr) {
      CSongListItem* playing = songList.GetPlayingSong();
      // The playing song is stopped first when it belongs to this list, since the list is about to
      // be emptied.
      if (playing != nullptr && playing->GetGroup() == list) m_host.StopPlaying();
      // A list the file could not empty takes no song either: the singer was told once.
      if (!songList.ClearGroup(list)) return;
    } else {
      list = songList.GetOrCreateGroup(kListName);
    }
    if (list == nullptr) {
      Log(LOG_ERROR, "DJ list cannot be made");
      return;
    }
    SongItemInfo song(request->name, hash);
    song.GroupKey = list->GetKey();
    song.SetDerivedNames(m_host.GetSongBufferFolder());
    // Having no address yet, the entry first asks the tracker for one.
    if (CSongListItem* entry = songList.AddSong(song)) songList.PlaySong(entry, true);
    m_pendingHash = request->hash;
    return;
  }
  // A repeated hash only resumes: in state 2 the player is toggled, in state 1 a notice is sent
  // and nothing else changes, and other states do nothing.
  switch (m_host.GetPlayState()) {
    case 2:
      m_host.TogglePlayPause();
      break;
    case 1:
      SendNotice(0, Ansi(L"继续播放当前歌曲成功，本来就处于播放状态 （") +
                        Ansi(request->name.c_str()) + Ansi(L"，") + request->hash + Ansi(L"）"));
      break;
    default:
      break;
  }
}

void CMgrDjSong::DjSongPause() {
  Log(LOG_INFO, "CMgrDjSong::DjSongPause");
  // Pausing needs state 1 and a current DJ song; anything else gets a status 3 notice instead.
  if (m_host.GetPlayState() == 1 && !m_currentHash.empty())
    m_host.TogglePlayPause();
  else
    SendNotice(3, Ansi(L"暂停歌曲失败 （当前并非DJ点播进行中的状态）"));
}

void CMgrDjSong::DjSongStop() {
  Log(LOG_INFO, "CMgrDjSong::DjSongStop");
  if (!m_currentHash.empty()) m_host.StopPlaying();
}

void CMgrDjSong::OnPlayStarted() {
  // A start with nothing pending is not a DJ request, so no notice goes out.
  if (m_pendingHash.empty()) return;
  m_currentHash = m_pendingHash;
  m_pendingHash.clear();
  SendHashNotice(0, L"播放歌曲成功 （", m_currentHash, L"）");
}

bool CMgrDjSong::OnSongEnd(bool finished) {
  if (m_currentHash.empty()) return false;
  // Status 4 is sent when the song finished, status 5 when it was ended early.
  if (finished)
    SendHashNotice(4, L"DJ点播歌曲播放完成 （", m_currentHash, L"）");
  else
    SendHashNotice(5, L"主动结束歌曲 （", m_currentHash, L"）");
  m_currentHash.clear();
  return true;
}

void CMgrDjSong::NotifyPaused() {
  if (!m_currentHash.empty()) SendHashNotice(2, L"暂停歌曲成功 （", m_currentHash, L"）");
}

void CMgrDjSong::NotifyResumed() {
  if (!m_currentHash.empty()) SendHashNotice(0, L"继续播放当前歌曲成功 （", m_currentHash, L"）");
}

void CMgrDjSong::NotifyPlayFailed() {
  SendHashNotice(1, L"播放歌曲失败 （", m_pendingHash, L"），无法查找对应的URL");
  // Clearing lets a later request with the same hash load the song again instead of taking the
  // resume path.
  m_pendingHash.clear();
}
