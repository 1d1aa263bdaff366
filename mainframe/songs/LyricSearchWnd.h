#pragma once
// The lyric search window: candidates for a song's lyric by name and duration, at most seven
// rows with singer, title, duration and rating, a search with another name, and the download of
// the chosen lyric. Its requests run on the main window's downloader, whose dispatcher hands
// the answers back (ShowResults) and replaces the song's lyric with the chosen file. Made once,
// hidden when closed, destroyed with its owner. UI thread only.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "OnlineRequests.h"
#include "SongItemInfo.h"
#include "duilib/UIlib.h"

class CHttpDownload;

namespace DuiLib {

// A candidate row's background: a double click reports "opt_lyricsel_dblclick".
class CLyricInfoOptionUI : public COptionUI {
 public:
  const wchar_t* GetClass() const override { return L"LyricInfoOptionUI"; }
  void DoEvent(TEventUI& event) override;
};

}  // namespace DuiLib

class LyricSearchWnd : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  static constexpr int kMaxRows = 7;

  explicit LyricSearchWnd(CHttpDownload* downloader);

  // The song's name and duration, a copy of its record, and a request for its candidates.
  void OpenForSong(const SongItemInfo& song);
  void SetSongDuration(int milliseconds);
  bool RequestLyricList(const SongItemInfo& song);
  bool DownloadLyric(const LyricSearchInfo& candidate);
  void ShowResults(const std::vector<LyricSearchInfo>& candidates);
  void CenterAndShow();
  void SearchByName();
  // Runs when the window is gone (its object deleted right after).
  void SetOnGone(std::function<void()> onGone) { m_onGone = std::move(onGone); }

  void Notify(DuiLib::TNotifyUI& msg) override;

  // The grade picture's level, 1 to 6.
  static int GradeLevel(int grade);

  const std::vector<LyricSearchInfo>& GetCandidates() const { return m_candidates; }
  int GetSelectedIndex() const { return m_nSelected; }
  const SongItemInfo& GetSong() const { return m_song; }
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"LyricSearch"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  std::function<void()> m_onGone;
  void InitWindow();
  void AddRow(int index, const LyricSearchInfo& candidate);
  void UpdateSelectionGrade();
  void SetRowGrade(int index, bool selected);
  void CenterOnScreen();

  std::vector<LyricSearchInfo> m_candidates;
  int m_nSelected = -1;
  int m_nPrevSelected = -1;
  SongItemInfo m_song;
  CHttpDownload* m_pDownloader;
  DuiLib::CEditUI* m_pEditSongName = nullptr;
  DuiLib::CControlUI* m_pSongTimeTip = nullptr;
  DuiLib::CListUI* m_pList = nullptr;
  DuiLib::CPaintManagerUI m_pm;
};
