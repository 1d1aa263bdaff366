// Operations of the features built on the main window that have not landed yet: each logs its
// name once and does nothing. The feature that lands moves its operations into its own file.
#include "MainFrameWnd.h"

void CMainFrameWnd::OnHttpProgress(WPARAM wParam, LPARAM lParam) { Seam("OnHttpProgress"); }

void CMainFrameWnd::DownloadSongRecord(const SongItemInfo& song) { Seam("DownloadSongRecord"); }

BOOL CMainFrameWnd::OnMenuCommand(const DuiLib::ContextMenuParam& param) {
  Seam("OnMenuCommand");
  return FALSE;
}

void CMainFrameWnd::RefreshVideoPanel() { Seam("RefreshVideoPanel"); }

void CMainFrameWnd::OnRegionStart(const RECT& region) { Seam("OnRegionStart"); }

void CMainFrameWnd::OnRegionStartRecord(const RECT& region) { Seam("OnRegionStartRecord"); }

void CMainFrameWnd::OnRegionMove(const RECT& region) { Seam("OnRegionMove"); }

void CMainFrameWnd::OnRegionClose() { Seam("OnRegionClose"); }

void CMainFrameWnd::OnDeviceChange(WPARAM wParam, LPARAM lParam) { Seam("OnDeviceChange"); }

void CMainFrameWnd::OnDropFiles(WPARAM drop) { Seam("OnDropFiles"); }

void CMainFrameWnd::InitAudioPlayer() { Seam("InitAudioPlayer"); }

void CMainFrameWnd::OnLiveStarted() { Seam("OnLiveStarted"); }

void CMainFrameWnd::OnLiveStopped() { Seam("OnLiveStopped"); }

void CMainFrameWnd::StopFullScreenBroadcast() { Seam("StopFullScreenBroadcast"); }

void CMainFrameWnd::ArmIdentifySongTimer(const int& periodMs) { Seam("ArmIdentifySongTimer"); }

void CMainFrameWnd::IdentifySongNow() { Seam("IdentifySongNow"); }

void CMainFrameWnd::ActivateLyricSearch() { Seam("ActivateLyricSearch"); }

bool CMainFrameWnd::OpenCamera() {
  Seam("OpenCamera");
  return false;
}

void CMainFrameWnd::CloseCamera() { Seam("CloseCamera"); }

void CMainFrameWnd::StopCurrentSong() { Seam("StopCurrentSong"); }

void CMainFrameWnd::ResetPlayPanel() { Seam("ResetPlayPanel"); }

void CMainFrameWnd::ShowVocalRemoveState() { Seam("ShowVocalRemoveState"); }

void CMainFrameWnd::LoadCamColorSliders() { Seam("LoadCamColorSliders"); }

void CMainFrameWnd::ShowCamColorValues() { Seam("ShowCamColorValues"); }

void CMainFrameWnd::RegisterCaptureDeviceNotify() { Seam("RegisterCaptureDeviceNotify"); }

void CMainFrameWnd::PlaySongItem(const SongItemInfo& song) { Seam("PlaySongItem"); }

void CMainFrameWnd::AdjustLyricOffset(int milliseconds) { Seam("AdjustLyricOffset"); }

void CMainFrameWnd::ClearAccompanyTime() { Seam("ClearAccompanyTime"); }

void CMainFrameWnd::DownloadNextQueued() { Seam("DownloadNextQueued"); }

CString CMainFrameWnd::GetLyricFilePath(const CString& fileName) {
  Seam("GetLyricFilePath");
  return CString();
}

CSongListItem* CMainFrameWnd::GetNextSongByPlayMode(CSongListItem* entry) {
  Seam("GetNextSongByPlayMode");
  return nullptr;
}

bool CMainFrameWnd::IsQueuedForDownload(const CString& dataKey) {
  Seam("IsQueuedForDownload");
  return false;
}

void CMainFrameWnd::OnBroadcastButton(DuiLib::CControlUI* button) { Seam("OnBroadcastButton"); }

void CMainFrameWnd::OnPlayPositionForLyric(int milliseconds) { Seam("OnPlayPositionForLyric"); }

void CMainFrameWnd::OnVersionResult(int result) { Seam("OnVersionResult"); }

void CMainFrameWnd::RefreshMicButton(const bool& muted) { Seam("RefreshMicButton"); }

void CMainFrameWnd::RequestLyricByHash(const SongItemInfo& song) { Seam("RequestLyricByHash"); }

void CMainFrameWnd::RequestSearchTips(const CString& keyword) { Seam("RequestSearchTips"); }

void CMainFrameWnd::SearchMusic(CString keyword, int page) { Seam("SearchMusic"); }

void CMainFrameWnd::SearchMusicNextPage() { Seam("SearchMusicNextPage"); }

void CMainFrameWnd::ShowDesktopLyric(bool show) { Seam("ShowDesktopLyric"); }

void CMainFrameWnd::ShowInnerLyric(bool show) { Seam("ShowInnerLyric"); }

void CMainFrameWnd::ShowLyricOnVideo(const CString& path) { Seam("ShowLyricOnVideo"); }

void CMainFrameWnd::ShowSongListTab() { Seam("ShowSongListTab"); }

void CMainFrameWnd::ShowVocalRemoveButton(bool on) { Seam("ShowVocalRemoveButton"); }

void CMainFrameWnd::StartSongDownload(const SongItemInfo& song) { Seam("StartSongDownload"); }

void CMainFrameWnd::SubmitSearch() { Seam("SubmitSearch"); }

void CMainFrameWnd::ToggleDesktopLyricLock() { Seam("ToggleDesktopLyricLock"); }

void CMainFrameWnd::TrackSongListMenu(UINT menuResource) { Seam("TrackSongListMenu"); }

void CMainFrameWnd::SaveSearchHistory(const CString& query) { Seam("SaveSearchHistory"); }

void CMainFrameWnd::SearchMusicTip(CString text) { Seam("SearchMusicTip"); }

void CMainFrameWnd::SearchMore() { Seam("SearchMore"); }

CSongListItem* CMainFrameWnd::AddAndPlaySearchResult(const SearchResultInfo& result) {
  Seam("AddAndPlaySearchResult");
  return nullptr;
}

CSongListItem* CMainFrameWnd::AddSearchResultToList(const SearchResultInfo& result) {
  Seam("AddSearchResultToList");
  return nullptr;
}

CSongListItem* CMainFrameWnd::DownloadSearchResult(const SearchResultInfo& result) {
  Seam("DownloadSearchResult");
  return nullptr;
}

void CMainFrameWnd::PlaySearchResults() { Seam("PlaySearchResults"); }

void CMainFrameWnd::AddSearchResults() { Seam("AddSearchResults"); }

void CMainFrameWnd::DownloadSearchResults() { Seam("DownloadSearchResults"); }

void CMainFrameWnd::SearchSinger() { Seam("SearchSinger"); }

void CMainFrameWnd::SearchSongName() { Seam("SearchSongName"); }

void CMainFrameWnd::OnSliderChanged(DuiLib::TNotifyUI& msg) {
  Seam("OnSliderChanged");
  m_mgrEffectPanel.OnValueChanged(msg);
}

void CMainFrameWnd::SelectVideoLeftTab(int tab) { Seam("SelectVideoLeftTab"); }

void CMainFrameWnd::ReleaseReplacedSource(int newType) { Seam("ReleaseReplacedSource"); }

void CMainFrameWnd::StopRegionBroadcast() { Seam("StopRegionBroadcast"); }

void CMainFrameWnd::StartFullScreenBroadcast() { Seam("StartFullScreenBroadcast"); }

void CMainFrameWnd::PlayPreviousSong() { Seam("PlayPreviousSong"); }

void CMainFrameWnd::PlayNextSong() { Seam("PlayNextSong"); }

void CMainFrameWnd::TogglePlayPause() { Seam("TogglePlayPause"); }

void CMainFrameWnd::ToggleMicMute() { Seam("ToggleMicMute"); }

void CMainFrameWnd::ToggleVocalRemove() { Seam("ToggleVocalRemove"); }

void CMainFrameWnd::ShowSettingsWnd() { Seam("ShowSettingsWnd"); }

void CMainFrameWnd::ShowAboutWnd() { Seam("ShowAboutWnd"); }

void CMainFrameWnd::ShowFeedbackWnd() { Seam("ShowFeedbackWnd"); }

void CMainFrameWnd::ShowMainWindow() { Seam("ShowMainWindow"); }
