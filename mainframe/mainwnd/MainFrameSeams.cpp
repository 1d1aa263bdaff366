// Operations of the features built on the main window that have not landed yet: each logs its
// name once and does nothing. The feature that lands moves its operations into its own file.
#include "MainFrameWnd.h"

void CMainFrameWnd::OnHttpProgress(WPARAM wParam, LPARAM lParam) { Seam("OnHttpProgress"); }

void CMainFrameWnd::OnDocumentClick() { Seam("OnDocumentClick"); }

void CMainFrameWnd::OnDocumentComplete() { Seam("OnDocumentComplete"); }

void CMainFrameWnd::OnRegionStart(const RECT& region) { Seam("OnRegionStart"); }

void CMainFrameWnd::OnRegionStartRecord(const RECT& region) { Seam("OnRegionStartRecord"); }

void CMainFrameWnd::OnRegionMove(const RECT& region) { Seam("OnRegionMove"); }

void CMainFrameWnd::OnRegionClose() { Seam("OnRegionClose"); }

void CMainFrameWnd::StopFullScreenBroadcast() { Seam("StopFullScreenBroadcast"); }

void CMainFrameWnd::ArmIdentifySongTimer(const int& periodMs) { Seam("ArmIdentifySongTimer"); }

void CMainFrameWnd::IdentifySongNow() { Seam("IdentifySongNow"); }

bool CMainFrameWnd::OpenCamera() {
  Seam("OpenCamera");
  return false;
}

void CMainFrameWnd::CloseCamera() { Seam("CloseCamera"); }

void CMainFrameWnd::CreateBrowsers() {
  Seam("CreateBrowsers");
  UpdateDevInfo();
}

void CMainFrameWnd::DownloadNextQueued() { Seam("DownloadNextQueued"); }

bool CMainFrameWnd::IsQueuedForDownload(const CString& dataKey) {
  Seam("IsQueuedForDownload");
  return false;
}

void CMainFrameWnd::OnBroadcastButton(DuiLib::CControlUI* button) { Seam("OnBroadcastButton"); }

void CMainFrameWnd::RequestSearchTips(const CString& keyword) { Seam("RequestSearchTips"); }

void CMainFrameWnd::SearchMusic(CString keyword, int page) { Seam("SearchMusic"); }

void CMainFrameWnd::SearchMusicNextPage() { Seam("SearchMusicNextPage"); }

void CMainFrameWnd::StartSongDownload(const SongItemInfo& song) { Seam("StartSongDownload"); }

void CMainFrameWnd::SubmitSearch() { Seam("SubmitSearch"); }

void CMainFrameWnd::HtmlBrowserRefresh(CHtmlBrowserCtrl* browser) { Seam("HtmlBrowserRefresh"); }

void CMainFrameWnd::HtmlBrowserGoBack(CHtmlBrowserCtrl* browser) { Seam("HtmlBrowserGoBack"); }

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

void CMainFrameWnd::ReleaseReplacedSource(int newType) { Seam("ReleaseReplacedSource"); }

void CMainFrameWnd::StopRegionBroadcast() { Seam("StopRegionBroadcast"); }

void CMainFrameWnd::StartFullScreenBroadcast() { Seam("StartFullScreenBroadcast"); }

void CMainFrameWnd::SendDjPauseNotice(bool paused) { Seam("SendDjPauseNotice"); }

void CMainFrameWnd::ReapplySliderValues() { Seam("ReapplySliderValues"); }
