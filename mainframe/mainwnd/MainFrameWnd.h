#pragma once
// The program's one main window: a DuiLib window built from "MainFrameWnd.xml", owner of every
// page manager, the song lists, the tray icon, the downloaders, the desktop lyric and the
// preview's video source. Other threads reach it only by posting messages to its handle; a
// message carrying a heap record hands the record to the window, which frees it on every path.
//
// The code is split by concern into MainFrame<Concern>.cpp files.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AudioManager.h"
#include "BoboIni.h"
#include "ClientCall.h"
#include "CrashHandler.h"
#include "DelayedPlayReport.h"
#include "DesktopLyricWnd.h"
#include "DevInfo.h"
#include "DownloadCenter.h"
#include "IAudioManagerEvent.h"
#include "ImportVLSLTipsWnd.h"
#include "LossTipsHolder.h"
#include "LyricSearchWnd.h"
#include "MainFrameRoutes.h"
#include "MainHotKey.h"
#include "MediaSourceManagerPage.h"
#include "MgrAdvertisement.h"
#include "MgrDjSong.h"
#include "MgrEffectPanel.h"
#include "MgrLoopSongname.h"
#include "MgrMenu.h"
#include "MgrMyVideo.h"
#include "MgrPlayRecBar.h"
#include "MgrPlaySlider.h"
#include "MgrScreenBroadcast.h"
#include "MgrSearchPage.h"
#include "MgrSkinSwitch.h"
#include "MgrSlider.h"
#include "MgrSongList.h"
#include "MgrVersionUpdate.h"
#include "MgrVideoSourcePicturePage.h"
#include "MgrWndRecord.h"
#include "MgrWndSound.h"
#include "MicCaptureGraph.h"
#include "NewGuideWnd.h"
#include "OnlineRequests.h"
#include "RecordingPaths.h"
#include "RegionMessages.h"
#include "ScreenSpyDlg2.h"
#include "SearchBar.h"
#include "SongItemInfo.h"
#include "SongList.h"
#include "SongListHost.h"
#include "TrayIcon.h"
#include "VideoCodecDownloader.h"
#include "duilib/UIBase.h"
#include "duilib/UIDlgBuilder.h"
#include "duilib/UIManager.h"
#include "duilib/UIMenu.h"
#include "mfc/Font.h"
#include "mfc/String.h"
#include "tonwell/Tonwell.h"
#include "utility/HtmlBrowserCtrl.h"
#include "utility/HttpDownload.h"
#include "win32/DragDrop.h"

class VideoSource;
class IAudioRecorder;

// Messages the window receives.
inline constexpr UINT kMsgMediaGraphEvent = 2135;
inline constexpr UINT kMsgVideoTipsShow = 2146;
inline constexpr UINT kMsgVideoTipsHide = 2147;
inline constexpr UINT kMsgClipChildren = 2926;
inline constexpr UINT kMsgRichEditChanged = 7365;
inline constexpr UINT kMsgResDownload = 9445;
inline constexpr UINT kMsgMainCommand = WM_APP + 5221;  // 37989
using tonwell::kMsgDjCommand;
using tonwell::kMsgLiveLossTip;
using tonwell::kMsgLiveState;
using tonwell::kMsgLossTipAudio;

// Timers set on the window.
inline constexpr UINT_PTR kTimerSongNameScroll = 1000;
inline constexpr UINT_PTR kTimerRecordBar = 1001;
// kTimerDelayedReport (1002): DelayedPlayReport.h
inline constexpr UINT_PTR kTimerPlayNotice = 1004;
// kTimerVideoTips (1005): WndVideoPanel.h
inline constexpr UINT_PTR kTimerTrayState = 1006;
inline constexpr UINT_PTR kTimerIdentifySong = 1007;
inline constexpr UINT_PTR kTimerAdvert = 1008;

// The codes of kMsgMainCommand (wParam).
enum MainCommand : WPARAM {
  kCmdPlayProgress = 1,
  kCmdPlayStarted = 2,
  kCmdPlayStopped = 3,
  kCmdPlayFinished = 4,
  kCmdStreamTotalSize = 5,
  kCmdStreamDownloaded = 6,
  kCmdOpenFaq = 7,
  kCmdShowSettings = 8,
  kCmdShowAbout = 9,
  kCmdShowFeedback = 10,
  kCmdAddPictures = 11,
  kCmdAddPictureFolder = 12,
  kCmdAddMyPictures = 13,
  kCmdToggleLyricLock = 14,
  kCmdShowMainWindow = 15,
  kCmdStartAudioRecording = 16,
  kCmdStartVideoRecording = 17,
  kCmdBroadcastFullScreen = 18,
  kCmdBroadcastScreenArea = 19,
  kCmdSearchMore = 20,
  kCmdSearchResultPlay = 21,
  kCmdSearchResultAdd = 22,
  kCmdSearchResultDownload = 23,
  kCmdSearchSinger = 24,
  kCmdSearchSongName = 25,
  kCmdAddMediaFiles = 26,
  kCmdAddMediaFolder = 27,
  kCmdAddMyMedia = 28,
  kCmdVersionResult = 29,
  // 30 has no use.
  kCmdOpenCamera = 31,
  kCmdCodecDownloaded = 32,  // lParam: a DownloadResult record
  kCmdCodecMissing = 33,
  kCmdPlayModeSingle = 34,
  kCmdPlayModeSingleLoop = 35,
  kCmdPlayModeSequence = 36,
  kCmdPlayModeRandom = 37,
  kCmdToggleAutoSwitchList = 38,
  // The engine's hops to the UI thread.
  kCmdBuffering = 40,    // lParam: the percentage
  kCmdNameAgain = 41,    // the song-name label shows the name again
  kCmdUndecodable = 42,  // the playing song cannot be decoded; lParam: its play id or -1
  // The window's own hop: after a song that cannot be played, the next one by the play order.
  kCmdSkipUnplayable = 43,
  kCmdDecodedDuration = 44,  // the decoder knows a song's length; lParam: a DecodedLength record
};

// The decoder's length of the song with the play id.
struct DecodedLength {
  int playId = 0;
  int64_t duration = 0;  // 100-ns units
};

// What a message may carry on the heap. The window takes it before dispatching, so it is
// freed whoever handles the message, also when nobody does.
struct MessageRecord {
  std::unique_ptr<DownloadResult> result;  // kMsgHttpDone, kCmdCodecDownloaded
  std::unique_ptr<DecodedLength> length;   // kCmdDecodedDuration
  std::unique_ptr<DownloadTask> task;      // kMsgHttpSpeed .. kMsgHttpReceived
  std::unique_ptr<char[]> bytes;           // kMsgLiveLossTip: a zero-terminated 8-bit text
  std::unique_ptr<DjSongRequest> dj;       // kMsgDjCommand
  std::unique_ptr<std::wstring> text;      // kMsgResDownload 3 and 4
};
MessageRecord TakeMessageRecord(UINT message, WPARAM wParam, LPARAM lParam);

// True for a regular file (not a link) that resolves inside bufferDir.
bool IsDeletableCacheFile(const std::wstring& path, const std::wstring& bufferDir);
// The adapters under a DRM class folder ("card0card1..."); empty when none.
CString ListDisplayAdapters(const std::wstring& drmFolder);
// The setting "BUFFERDIR": the play-while-download cache folder.
std::wstring GetBufferFolder();
// The setting "LYRICSDIR": where the songs' lyric files are kept.
std::wstring GetLyricsFolder();
// The setting "DOWNLOADDIR": where downloaded songs are kept.
std::wstring GetDownloadFolder();
// What the singer is told when the disk of the song folders is too full: at start, or when a
// downloaded song does not fit into the download folder.
inline constexpr const wchar_t* kDownloadDiskFullText =
    L"您的磁盘空间不足，将无\n法缓冲或下载歌曲，请清\n理磁盘或更改下载路径。";
// The dropped files the song lists take, in drop order (the handle stays the caller's).
std::vector<std::wstring> CollectDroppedSongs(HDROP drop);

// The song service's pages: CorvaneBobo.ini hosts of the music library and the accompaniment.
inline constexpr const wchar_t* kMusicLibHostKey = L"MusicLibHost";
inline constexpr const wchar_t* kAccompanyHostKey = L"AccompanyHost";
inline constexpr const wchar_t* kLocalServiceHost = L"http://127.0.0.1:18088";
// An address on the music library's host.
std::wstring MusicLibUrl(const wchar_t* path);

class CMainFrameWnd;
// The one main window, set by its constructor.
extern CMainFrameWnd* g_pMainFrame;
// The main window's handle, set by its creation.
extern HWND g_hMainWnd;

class CMainFrameWnd : public DuiLib::CWindowWnd,
                      public DuiLib::INotifyUI,
                      public ITrayEvent,
                      public IBrowserEvent,
                      public IAudioManagerEvent,
                      public DuiLib::IDialogBuilderCallback,
                      public IDownloadEvent,
                      public DuiLib::ContextMenuReceiver,
                      public IZindleObjEvent,
                      public DuiLib::IMessageFilterUI,
                      public ISongListHost,
                      public IDesktopLyricHost,
                      public IClientCallHost,
                      public IDjSongHost {
 public:
  CMainFrameWnd();
  ~CMainFrameWnd() override;

  // CWindowWnd
  const wchar_t* GetWindowClassName() const override { return L"UIMainFrame"; }
  const wchar_t* GetSuperClassName() const override { return nullptr; }
  UINT GetClassStyle() const override { return CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS; }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  virtual void OnHttpNotify() {}
  virtual void OnHttpProgress(WPARAM wParam, LPARAM lParam);

  // INotifyUI
  void Notify(DuiLib::TNotifyUI& msg) override;
  // ITrayEvent
  void OnTrayNotify(UINT iconId, UINT mouseMessage) override;
  // IBrowserEvent
  int OnDocumentClick(IHTMLEventObj* event) override;
  void OnDocumentComplete(const wchar_t* address) override;
  // IClientCallHost (the pages' scripting object)
  std::wstring GetSongBufferFolder() override { return GetBufferFolder(); }
  void DownloadPageSong(const SongItemInfo& song) override;
  // IAudioManagerEvent: engine threads only; each stores what it was given and posts.
  void OnPlayStart(const int& playId) override;
  void OnPlayStop(const int& playId) override;
  void OnPlayEnd(const int& playId) override;
  void OnPlayInfo(const int& playId, int64_t value) override;
  void OnPlayPosition(int64_t position) override;
  void OnBufferingProgress(int64_t percent) override;
  void OnPlaying() override;
  void OnBufferingDone() override;
  void OnDownloadTotal(int64_t bytes) override;
  void OnDownloadProgress(int64_t bytes) override;
  void OnUnrecognizedMedia(int* media) override;
  // IDialogBuilderCallback
  DuiLib::CControlUI* CreateControl(const wchar_t* className) override;
  // IDownloadEvent: the resolved URL is accepted and nothing more is done.
  void OnSongUrl(const std::wstring& dataKey, const std::wstring& url) override {}
  // ContextMenuReceiver
  BOOL Receive(DuiLib::ContextMenuParam param) override { return OnMenuCommand(param); }
  BOOL OnMenuCommand(const DuiLib::ContextMenuParam& param);
  // IZindleObjEvent: nothing to do.
  void OnZindleObjEvent(int event, int value, std::string text) override {}
  // IMessageFilterUI: the mouse-wheel filter.
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  // ISongListHost (MainFrameSongList.cpp)
  HWND GetOwnerWindow() override { return m_hWnd; }
  void EnsureAudioPlayer() override;
  void StopPlaying() override;
  // IDjSongHost and IDesktopLyricHost (also StopPlaying, TogglePlayPause, GetSongBufferFolder)
  int GetPlayState() const override { return m_nPlayState; }
  void StartPlayingEntry(CSongListItem* entry) override;
  void RequestSongUrlForPlay(const SongItemInfo& song) override;
  void SelectSongListTab() override;
  bool IsSongQueuedForDownload(const std::wstring& dataKey) override;
  int64_t GetAudioDuration(const std::wstring& path) override;

  // Creation.
  int PrepareMainLayout(CString& layout);
  void AttachPageManagers();
  void SetPlayMode();
  void ApplyVerticalRevert();
  // The camera list.
  void UpdateDevInfo();
  void FillCameraCombos();
  // Refills them with their selection events ignored.
  void RefillCameraCombos();
  void ToggleCamera();
  // Opens the chosen camera in the first window, else shows the idle picture there.
  void OpenChosenCamera();
  void RefreshVideoPanelState();
  // The play panel.
  void SetDurationDisplay();
  void MinimizeWindow();
  // Teardown.
  void CloseOtherWindows();
  CString GetDisplayInfo();
  CString GetDisplayAdapters();
  // Notifications (MainFrameNotify.cpp).
  void OnOptionSelectChanged(DuiLib::TNotifyUI& msg);
  void OnCameraComboSelect(DuiLib::TNotifyUI& msg);
  void StartOnlineSearch();
  void SelectVideoSourceTab(const int& index);
  // Command codes (MainFrameCommands.cpp).
  void OnPlayProgress();
  void OnPlayFinishedCommand(LPARAM playId);
  void OnStreamTotalSizeCommand();
  void OnStreamDownloadedCommand();
  void ToggleAutoSwitchList();

  // Operations of the features built on the window, each in its concern's file.
  void OnMainCommand(WPARAM code, LPARAM lParam, MessageRecord& record);
  void OnCommand(WPARAM wParam, LPARAM lParam);
  void RefreshVideoPanel();
  void OnRegionStart(const RECT& region);
  void OnRegionStartRecord(const RECT& region);
  void OnRegionMove(const RECT& region);
  void OnRegionClose();
  void OnDeviceChange(WPARAM wParam, LPARAM lParam);
  void OnDropFiles(WPARAM drop);
  void InitAudioPlayer();
  void OnLiveStarted();
  void OnLiveStopped();
  void StopFullScreenBroadcast();
  void RestoreAfterFullScreen();
  void ShowBroadcastState();
  // The region's capture: the rectangle without its outer pixels.
  void ApplyRegionCapture(const RECT& region);
  void OnRecordBarTimer();
  void ArmIdentifySongTimer(const int& periodMs);
  void IdentifySongNow();
  void ActivateLyricSearch() override;
  bool OpenCamera();
  void CloseCamera();
  void StopCurrentSong();
  void ResetPlayPanel();
  void ShowVocalRemoveState();
  void LoadCamColorSliders();
  void ShowCamColorValues();
  void CreateMediaFolders();
  void RegisterCaptureDeviceNotify();
  void CreateBrowsers();
  void StopVideoRecording();
  void StopAudioRecording();
  void StopRecorderForTeardown();
  void PlaySongItem(const SongItemInfo& song);
  void AdjustLyricOffset(int milliseconds) override;
  void ClearAccompanyTime();
  void DownloadNextQueued();
  CString GetLyricFilePath(const CString& fileName, const std::wstring& hash);
  CSongListItem* GetNextSongByPlayMode(CSongListItem* entry) override;
  bool InstallVideoCodec(const CString& package);
  bool IsQueuedForDownload(const CString& dataKey);
  void OnBroadcastButton(DuiLib::CControlUI* button);
  void OnPlayPositionForLyric(int milliseconds);
  void OnRecordButton(DuiLib::CControlUI* button);
  void OnVersionResult(int result);
  void RefreshMicButton(const bool& muted);
  // Asks the service for the song's lyric, unless a request of the same song is on its way:
  // the entry then waits on that one's answer.
  void RequestLyricByHash(const SongItemInfo& song);
  // The song's lyric file when one is on disk: the entry's own, else one an entry of the same
  // song in another list names (which the entry then names too, also in the database). Empty
  // when the song has none yet.
  std::wstring TakeExistingLyric(const SongItemInfo& song);
  void RequestSearchTips(const CString& keyword);
  void SearchMusic(CString keyword, int page);
  void SearchMusicNextPage();
  void ShowDesktopLyric(bool show) override;
  void ShowInnerLyric(bool show);
  void ShowLyricOnVideo(const CString& path);
  void ShowMenuBelowControl(DuiLib::TNotifyUI& msg, const wchar_t* menuXml, const int& x,
                            const int& y, const SIZE& size);
  // A menu under a button of the video panel, shifted as the panel's tips are.
  void ShowPanelButtonMenu(DuiLib::CControlUI* button, const wchar_t* menuXml, const SIZE& size);
  void ShowSongListTab();
  void ShowVocalRemoveButton(bool on);
  bool StartAudioRecorder(const CString& path);
  void StartSongDownload(const SongItemInfo& song) override;
  void ToggleDesktopLyricLock();
  void HtmlBrowserRefresh(CHtmlBrowserCtrl* browser);
  void HtmlBrowserGoBack(CHtmlBrowserCtrl* browser);
  void SearchMusicTip(CString text);
  void SearchMore();
  void SaveSearchHistory(const CString& query);
  CSongListItem* AddAndPlaySearchResult(const SearchResultInfo& result);
  CSongListItem* AddSearchResultToList(const SearchResultInfo& result);
  CSongListItem* DownloadSearchResult(const SearchResultInfo& result);
  void PlaySearchResults();
  void AddSearchResults();
  void DownloadSearchResults();
  void SearchSinger();
  void SearchSongName();
  void OnSliderChanged(DuiLib::TNotifyUI& msg);
  // The volume and pitch popups follow the pointer over the client area too: their buttons lie
  // below the caption band, where the hit test never looks.
  void OnSliderHover(LPARAM lParam);
  void ReleaseReplacedSource(int newType);
  void StopRegionBroadcast();
  void StartFullScreenBroadcast();
  void StartAudioRecording();
  bool StartVideoRecording();
  bool StartRecordVideo();
  void ShowRecordState();
  void PrepareRecordWindows();
  void PlayPreviousSong() override;
  void PlayNextOrPrevious(bool next);
  void ShowPlayButton();
  void ApplySongNameAndVocalRemove(const std::wstring& name);
  void SendDjPauseNotice(bool paused);
  void ReapplySliderValues();
  void PlayNextSong() override;
  void SkipUnplayableSong(CSongListItem* entry) override;
  // Says once per run of unplayable songs that the song cannot be played, and moves on by the
  // play order, at most once through the lists; notice is a format with the song's name.
  void SkipUnplayable(CSongListItem* entry, const wchar_t* notice);
  // The entry cannot be heard (undecodable, or no address to be had): the play bar stops
  // waiting and the song is passed over as above.
  void SkipSongThatCannotPlay(CSongListItem* entry);
  // The play that waited for the address of the entry of this data key gets none: the live
  // room hears it, and the entry, while it is still the one to be heard, is passed over.
  void FailPlayWithoutUrl(const std::wstring& playKey);
  void PlayOnAfterUnplayable();
  // The notice above the play bar: shown until a song is heard (or nothing more is tried),
  // then a few seconds more, so it is read while the next song starts.
  void ShowPlayNotice(const std::wstring& text);
  void ReleasePlayNotice();
  void HidePlayNotice();
  void TogglePlayPause() override;
  // IDesktopLyricHost (also GetPlayState, the play buttons, OpenLyricSearch)
  HWND GetMainWindow() const override { return m_hWnd; }
  void ShowLyricBalloon(const wchar_t* text, const wchar_t* title, UINT timeoutMs) override;
  void ToggleMicMute();
  void ToggleVocalRemove();
  DuiLib::CControlUI* FindMySongList();
  bool IsDesktopLyricLocked();
  bool IsVideoCodecInstalled();
  void DownloadVideoCodec();
  void ShowSettingsWnd();
  void ShowAboutWnd();
  void ShowFeedbackWnd();
  void ShowMainWindow();

  // Online requests (MainFrameDownload.cpp, MainFrameSearch.cpp). Each request carries a
  // context that comes back with its result; the dispatcher frees it after its handler.
  void HandleRequestResult(const DownloadResult& result);
  // False (the context freed) when the downloader refuses the request.
  bool StartRequest(const std::wstring& url, std::unique_ptr<HttpRequestContext> context);
  // playKey: an entry whose play waits on this answer too.
  bool RequestSongUrl(const std::wstring& hash, const std::wstring& dataKey, int type, bool cdn,
                      const std::wstring& playKey = L"");
  std::wstring TrackerUrl(const std::wstring& hash, bool cdn);
  bool IsCdnTrackerUrl(const std::wstring& hash, const std::wstring& url);
  // Lets the song URL request already made for `hash` play the entry `playKey` when answered;
  // false when none is on its way.
  bool PlayOnRunningSongUrl(const std::wstring& hash, const std::wstring& playKey);
  void ReportSongRequestFailed(const SongItemInfo& song);
  void DownloadSong(const SongItemInfo& song);
  CSongListItem* DownloadSongRecord(const SongItemInfo& song);
  const std::vector<std::wstring>& GetDownloadQueue() const { return m_downloadQueue; }
  const std::vector<std::wstring>& GetSearchHistory() const { return m_searchHistory; }
  CMgrSearchPage& GetSearchPage() { return m_mgrSearchPage; }
  CSearchBar& GetSearchBar() { return m_searchBar; }
  // The lyric search window (MainFrameLyricSearch.cpp): made on the first open, then kept; the
  // desktop lyric's toolbar opens it for the song now playing.
  void OpenLyricSearch() override;
  LyricSearchWnd* GetLyricSearchWnd() const { return m_pLyricSearchWnd; }

  // An undecodable online song's cache file is deleted when the next song plays.
  void QueueUndecodableCache(SongItemInfo song);

  // Read by the tests and by the features that land later.
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }
  CMgrSongList& GetSongListManager() override { return m_mgrSongList; }
  VideoSource* GetVideoSource() const { return m_pVideoSource; }
  CMgrEffectPanel& GetEffectPanel() { return m_mgrEffectPanel; }
  const std::vector<DevInfo>& GetCameraList() const { return m_vecCameras; }
  int GetCameraIndex() const { return m_nCameraIndex; }
  const std::wstring& GetCameraName() const { return m_strCameraName; }
  const DevInfo::Param& GetCameraFormat() const { return m_cameraFormat; }
  int GetSkinIndex() const { return m_nSkinIndex; }
  int GetPlayMode() const { return m_nPlayMode; }
  int64_t GetPosition() const { return m_llPosition.load(); }
  int64_t GetStreamLength() const { return m_llStreamLength.load(); }
  int64_t GetStreamReceived() const { return m_llStreamReceived.load(); }
  bool IsAcceptingDroppedFiles() const { return m_bAcceptDropFiles; }

 protected:
  // Stage 1 of the window procedure: messages handled before the common ones.
  void HandlePrivateMessage(UINT message, WPARAM wParam, LPARAM lParam, MessageRecord& record);
  // Stage 2; true when the result is final (no default handling).
  bool HandleCommonMessage(UINT message, WPARAM wParam, LPARAM lParam, MessageRecord& record,
                           LRESULT& result);
  // Stage 3: the paint manager, else the default procedure.
  LRESULT DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnNcHitTest(LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void OnTrayTimer();
  void OnFirstPaint();
  void OnMediaGraphEvent();
  void OnLiveState(WPARAM state, LPARAM detail);
  void OnLiveLossTip(WPARAM kind, const char* text);
  void ApplyRoundCorner();
  // Takes the listed devices as the camera list and chooses the camera and its format.
  void ApplyCameraList(std::vector<DevInfo> devices);
  void OnCreate();
  bool CheckLayoutFailure(const DuiLib::CDialogBuilder& builder, const CString& layout);
  void OnClose();
  void OnDestroy();
  // The window's own dispatch of a notification; false when it was refused, so the effect
  // panel does not see it.
  bool DispatchNotify(DuiLib::TNotifyUI& msg);
  bool OnClick(DuiLib::TNotifyUI& msg);
  bool OnNamedClick(ClickRow row, DuiLib::TNotifyUI& msg);
  DuiLib::CSongList* FindSongList();
  // The node of a row of the song list; null for any other control.
  std::optional<DuiLib::CSongList::Node> SongRowNode(DuiLib::CControlUI* row);
  static void SetSongRowHeight(DuiLib::CControlUI* row, int height);
  // The enlarged row, while still in the list, goes back to its own height.
  void ShrinkEnlargedSongRow();
  void OnSongListMenu();
  void OnSongRowActivate(DuiLib::CControlUI* row);
  void OnSongRowEnter(DuiLib::CControlUI* row);
  // Whether the hot-song panel may lie over the row: a shown row of the song list, whole in its
  // pane.
  bool CanCoverSongRow(DuiLib::CControlUI* row);
  // The hot-song panel goes once the row it covers is no longer under it.
  void KeepFloatPanelOnItsRow();
  void OnListItemClick(DuiLib::CControlUI* row);
  void OnTopTab(OptionRow row);
  void OnInnerLyricOption(bool selected);
  void ShowBrowsers(bool musicLib, bool accompany);
  void ShowBrowser(CHtmlBrowserCtrl* browser, bool show);
  void DestroyBrowsers();
  void NavigateMusicLib(const wchar_t* path);
  void ImportVLList();
  DuiLib::CMenuWnd* ShowPlayModeMenu();
  bool OnCloseButton();
  // Refuses with a box while recording; otherwise closes the other windows, then this one.
  bool CloseUnlessRecording();
  // The settings, about and feedback windows, one modal window at a time (MainFrameMenus.cpp).
  enum class ModalWindow { kSettings, kAbout, kFeedback };
  void ShowModalWindow(ModalWindow kind);
  // The window object, not yet created; null when it cannot be made.
  virtual DuiLib::CWindowWnd* MakeModalWindow(ModalWindow kind);
  DuiLib::CWindowWnd* MakeAboutWnd();
  DuiLib::CWindowWnd* MakeFeedbackWnd();
  void ShowFeedbackInputTips(DuiLib::CWindowWnd* window);
  void OnPicPlay(DuiLib::CControlUI* button);
  void OnPicDelete(bool all);
  void OnMediaPlay();
  void OnMediaDelete(bool all);
  void ShowNewGuide();
  void OnAdjustVideo();
  bool TakePhoto();
  void SwitchTwoVideo();
  void ResetCamColor();
  void OnSearchResultClick(ClickRow row, DuiLib::CControlUI* sender);
  bool IsOptionSelected(const wchar_t* name);
  // Request results.
  // The tracker's answers for a play (type 1), a download (type 3) and a list entry (type 10).
  void OnSongUrlForPlay(const HttpRequestContext& context);
  void OnSongUrlForDownload(std::unique_ptr<HttpRequestContext>& context);
  void OnSongUrlForList(const HttpRequestContext& context);
  // The song a URL request was made for (null when gone; logged), with its answer read.
  SongItemInfo* ReadSongUrlAnswer(const HttpRequestContext& context, TrackerAnswer& answer,
                                  bool& readable);
  SongItemInfo* StoreForWaitingPlay(const std::wstring& playKey, const TrackerAnswer& answer);
  void ShowSongUrls(const SongItemInfo& song, const SongItemInfo* waiting, bool play);
  // Plays the song's entry when asked to and it is still the playing one; repaints and stores it.
  void ShowSongUrl(const SongItemInfo& song, bool play);
  void OnSongDownloaded(const DownloadResult& result, HttpRequestContext& context);
  void OnRequestFailed(const DownloadResult& result, std::unique_ptr<HttpRequestContext>& context);
  void OnSearchMusicResult(const HttpRequestContext& context);
  void OnSearchTipsResult(const HttpRequestContext& context);
  void OnLyricByHashDownloaded(const DownloadResult& result, const HttpRequestContext& context);
  void OnSearchLyricResult(const HttpRequestContext& context);
  void OnLyricByKidDownloaded(const DownloadResult& result, const HttpRequestContext& context);
  // The song's new lyric file goes to the desktop lyric and the video when the song plays.
  void ShowLyricOfPlayingSong(const SongItemInfo& song);
  // Copies a lyric that arrived in the temporary folder to the destination and makes it the
  // song's lyric; false (logged) when it could not be written there.
  bool PutLyricInPlace(SongItemInfo& song, const std::wstring& arrived,
                       const std::wstring& destination);
  // The desktop lyric's tip and the log line of a lyric that did not come.
  void TellNoLyric(DWORD received);
  // A download that has failed for good: no progress, no mark, no file left behind, the next
  // queued one starts.
  void EndFailedDownload(SongItemInfo& song);
  // Tells the singer a downloaded song could not be put into the download folder (error: why);
  // one notice at a time.
  void TellDownloadNotSaved(DWORD error);
  // The path pathOf gives for a file of the song with the hash: the plain one, or the one with
  // the song's mark when the plain one is not the song's own file (IsFileOfOtherSong).
  std::wstring OwnSongFilePath(const std::wstring& hash,
                               const std::function<std::wstring(bool marked)>& pathOf);
  // Whether the path is not the file of the song with the hash (SongFileClaims::IsOthers): a
  // row or a request on its way of another song names it, or it is on disk and no row or
  // request of this song names it.
  bool IsFileOfOtherSong(const std::wstring& path, const std::wstring& hash);
  // Removes a song download's temporary file and its unfinished part, unless a download on its
  // way writes them.
  void RemoveDownloadTempFiles(const std::wstring& target);
  // What downloads of an earlier run left in the temporary folder; before any download starts.
  void RemoveLeftDownloadFiles();
  // The files of the song downloads that were stopped unfinished; once they have stopped.
  void RemoveStoppedDownloadFiles();
  std::wstring KeywordAsSent(const std::wstring& keyword);
  void StartSearchPage(const std::wstring& keyword, int page);
  SongItemInfo SongOfSearchResult(const SearchResultInfo& result);
  void ApplyToSelectedResults(bool download);
  // Commands.
  void OnCodecDownloaded(const DownloadResult* result);
  void OnCodecMissing();
  void OpenWebPage(const std::wstring& url);
  // The engine's hops, on the UI thread; false for other codes.
  bool HandleEngineHop(WPARAM code, LPARAM lParam, MessageRecord& record);
  void OnUndecodableMedia(LPARAM playId);
  void OnDecodedDuration(const DecodedLength& length);
  void PostCommand(WPARAM code, LPARAM lParam);
  int ReadLayoutSkinIndex(CXmlDocument& doc);
  int GetStoredSkinIndex();

  // Members, in construction order.
  int m_nPlayState = 0;  // 0 stopped, 1 playing, 2 paused
  CMgrSongList m_mgrSongList;
  VideoCodecDownloader m_codecDownloader;
  bool m_bRefillingCameraCombos = false;
  int m_nCameraIndex = 0;
  std::wstring m_strCameraName;
  std::vector<DevInfo> m_vecCameras;
  DevInfo::Param m_cameraFormat;
  int m_nCamBright = 0;
  int m_nCamContrast = 0;
  int m_nCamRed = 0;
  int m_nCamGreen = 0;
  int m_nCamBlue = 0;
  CMgrScreenBroadcast m_mgrScreenBroadcast;
  DuiLib::CControlUI* m_pEnlargedSongRow = nullptr;
  int m_nEnlargedRowOwnHeight = 0;
  CMgrDjSong m_mgrDjSong;
  CMgrAdvertisement m_mgrAdvertisement;
  DuiLib::CPaintManagerUI m_pm;
  CTrayIcon m_trayIcon;
  CHtmlBrowserCtrl* m_pMusicLibBrowser = nullptr;
  CHtmlBrowserCtrl* m_pAccompanyBrowser = nullptr;
  // The browsers CreateBrowsers made, and the scripting object both pages share.
  std::unique_ptr<CHtmlBrowserCtrl> m_ownedMusicLibBrowser, m_ownedAccompanyBrowser;
  ClientCall* m_pClientCall = nullptr;
  VideoSource* m_pVideoSource = nullptr;
  CMgrEffectPanel m_mgrEffectPanel;
  CDesktopLyricWnd* m_pDesktopLyric = nullptr;
  LyricSearchWnd* m_pLyricSearchWnd = nullptr;
  int m_nLyricOffset = 0;  // ms added to every position the lyric displays get
  DuiLib::CDialogBuilder m_dlgBuilder;
  CScreenSpyDlg2* m_pScreenSpy = nullptr;
  int64_t m_llDuration = 0;  // 100-ns units
  // Written by engine threads before they post, read on the UI thread.
  std::atomic<int64_t> m_llPosition{0};        // 100-ns units
  std::atomic<int64_t> m_llStreamLength{0};    // bytes
  std::atomic<int64_t> m_llStreamReceived{0};  // bytes
  bool m_bDurationKnown = false;
  bool m_bCameraOpen = false;
  CDownloadCenter m_downloadCenter;
  CHttpDownload m_httpDownload;
  CMgrMyVideo m_mgrMyVideo;
  CMgrWndSound m_mgrWndSound;
  CLossTipsHolder m_lossTips;
  CMgrPlaySlider m_mgrPlaySlider;
  CMgrVideoSourcePicturePage m_mgrPicturePage;
  CMgrLoopSongname m_mgrLoopSongname;
  CMgrSearchPage m_mgrSearchPage;
  CMgrWndRecord m_mgrWndRecord;
  CMgrPlayRecBar m_mgrPlayRecBar;
  int m_nRecordState = 0;           // 0 idle, 1 video, 2 audio
  bool m_bRegionRecording = false;  // the video recording started with a region broadcast
  IAudioRecorder* m_pAudioRecorder = nullptr;
  int m_nBroadcastState = 0;  // 0 none, 1 full screen, 2 screen region
  CFont m_font;
  int m_nPlayMode = 2;  // 0 single, 1 single loop, 2 sequence, 3 random
  bool m_bAutoSwitchList = true;
  bool m_bOnlyMelody = true;
  CMediaSourceManagerPage m_mgrMediaPage;
  int m_nCurPlayId = 0;
  // A run of songs skipped one after another because they cannot be played: how many, the
  // entry the run chose to play last, its notice, and whether the run is choosing now.
  int m_nSkipped = 0;
  const CSongListItem* m_pSkipNext = nullptr;
  std::wstring m_strSkipNotice;
  bool m_bSkipping = false;
  bool m_bPlayNoticeHeld = false;  // the notice waits for a song to be heard
  bool m_bFirstPaint = true;
  bool m_bModalOpen = false;
  CMgrMenu m_mgrMenu;
  CMgrSkinSwitch m_mgrSkinSwitch;
  CDelayedPlayReport m_delayedReport;
  CSearchBar m_searchBar;
  CMicCaptureGraph m_micGraph;
  NewGuideWnd* m_pNewGuide = nullptr;
  CImportVLSLTipsWnd* m_pImportWnd = nullptr;
  CMgrVersionUpdate m_mgrVersionUpdate;
  CMgrVolumeCtrller m_volumeCtrl;
  CMgrPitchCtrller m_pitchCtrl;
  bool m_bVocalRemove = false;
  int m_nSkinIndex = 0;
  // Fields of the features built on this window.
  CMainHotKey m_hotKey;
  std::vector<std::wstring> m_searchHistory;
  std::vector<std::wstring> m_downloadQueue;  // data keys, oldest first
  bool m_bTellingDownloadNotSaved = false;
  std::wstring m_lastKeyword;
  // Per keyword: n, page n is on its way; -n, pages up to n are shown.
  std::map<std::wstring, int> m_keywordPages;
  bool m_bAcceptDropFiles = false;
};
