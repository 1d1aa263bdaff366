/*
 * Runs the media-file page on top of CSourceListPage. Files arrive by dialog, folder scan or
 * medialist.txt through AddMediaFile, which appends to m_paths and the tile list together, so
 * OptionAt(i) is the tile of m_paths[i]. Playing goes through StartAt, which passes a path and the
 * chosen audio renderer to VideoSource. m_nPlayIndex and m_bPlaying track the playing file, and
 * MarkTile swaps its tile image between idle and playing. Every add or delete saves the list back
 * to medialist.txt.
 */
#include "MediaSourceManagerPage.h"

#include <algorithm>

#include "AudioSettings.h"
#include "BoboIni.h"
#include "DesktopInput.h"
#include "ShellFunctions.h"
#include "SrcOptionUI.h"
#include "UsageReport.h"
#include "VideoSource.h"
#include "tools/Tools.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kListFile[] = L"medialist.txt";
constexpr wchar_t kFilter[] =
    L"视频文件(*.WMV,*.ASF,*.RMVB,*.FLV,*.AVI,*.MKV,*.MOV,*.MP4,*.MPG,*.DAT,*.TS,*.F4V)|*.WMV;*."
    L"ASF;"
    L"*.RMVB;*.FLV;*.AVI;*.MKV;*.MOV;*.MP4;*.MPG;*.DAT;*.TS;*.F4V;||";
constexpr wchar_t kIdleImage[] = L"file='media_play.png' source='0,0,97,67'";
constexpr wchar_t kPlayingImage[] = L"file='media_play.png' source='194,0,291,67'";
constexpr wchar_t kDefaultDevice[] = L"Default DirectSound Device";
constexpr int kStatPlayMedia = 1358;

// The extensions a folder scan accepts, the same ones kFilter offers.
const std::vector<std::wstring>& MediaExtensions() {
  static const std::vector<std::wstring> extensions = {L".WMV", L".ASF", L".RMVB", L".FLV",
                                                       L".AVI", L".MKV", L".MOV",  L".MP4",
                                                       L".MPG", L".DAT", L".TS",   L".F4V"};
  return extensions;
}

void SetOptionImages(COptionUI* option, const wchar_t* background) {
  option->SetBkImage(background);
  option->SetHotImage(L"media_unsel_hot.png");
  option->SetSelectedImage(L"media_sel.png");
  option->SetSelectedHotImage(L"media_over_sel.png");
}

// Builds a 130x150 tile: an option with the file name as tooltip, a caption of the name without
// its extension shortened by ShortTileCaption, and a floating extension label over the option.
CControlUI* BuildMediaTile(const std::wstring& path) {
  const std::wstring fileName = FileNameOfPath(path);
  const size_t dot = fileName.rfind(L'.');
  auto* tile = new CVerticalLayoutUI;
  tile->SetFixedWidth(130);
  tile->SetFixedHeight(150);

  auto* option = new CMediaSrcOptionUI;
  option->SetName(L"optVideoSrcMedia");
  option->SetFixedWidth(97);
  option->SetFixedHeight(67);
  option->SetPadding(RECT{8, 10, 0, 0});
  option->SetToolTip(fileName.c_str());
  SetOptionImages(option, kIdleImage);
  tile->Add(option);

  auto* name = new CTextUI;
  name->SetText(ShortTileCaption(RemoveFileExtension(fileName), 6).c_str());
  name->SetFixedWidth(100);
  name->SetAttribute(L"align", L"center");
  name->SetFont(5);
  name->SetTextColor(0xFF83817B);
  name->SetTextPadding(RECT{4, 4, 4, 4});
  tile->Add(name);

  auto* extension = new CTextUI;
  // Takes the text after the last dot, so "clip.final.mp4" shows "mp4"; a name with no dot shows
  // "wmv".
  extension->SetText(dot == std::wstring::npos ? L"wmv" : fileName.substr(dot + 1).c_str());
  extension->SetFixedWidth(40);
  extension->SetAttribute(L"align", L"center");
  extension->SetFont(4);
  extension->SetTextColor(0xFFFFFFFF);
  extension->SetFloat(true);
  extension->SetAttribute(L"pos", L"64,60,104,74");
  tile->Add(extension);
  return tile;
}

}  // namespace

// Falls back to kDefaultDevice when the list failed or index is out of range. With
// directSoundFirst "0" the listed name is used as is. Otherwise "DirectSound: " + name is used
// when that name is also listed, else name itself. The WaveOut default maps to the DirectSound
// default.
std::wstring ChooseAudioDeviceFromList(long listResult, const std::vector<std::wstring>& devices,
                                       int index, const std::wstring& directSoundFirst) {
  if (listResult != 0 || index < 0 || index >= static_cast<int>(devices.size())) {
    Log(LOG_WARNING, "Audio Filter : Don't found audio device, use 'Default DirectSound Device'");
    return kDefaultDevice;
  }
  const auto listed = [&](const std::wstring& name) {
    return std::find(devices.begin(), devices.end(), name) != devices.end();
  };
  const std::wstring& name = devices[static_cast<size_t>(index)];
  std::wstring result = kDefaultDevice;
  if (directSoundFirst == L"0") {
    result = name;
  } else if (name == L"Default WaveOut Device") {
    // The default stays the DirectSound one, listed or not.
  } else if (name == L"扬声器 (Realtek High Definition Au") {
    const std::wstring twin = L"DirectSound: 扬声器 (Realtek High Definition Audio)";
    if (listed(twin)) result = twin;
  } else {
    // For "Speakers" this looks for "DirectSound: Speakers".
    const std::wstring twin = L"DirectSound: " + name;
    result = listed(twin) ? twin : name;
  }
  Log(LOG_INFO, L"Audio Filter : Select audio device [%s]", result.c_str());
  return result;
}

CMediaSourceManagerPage::CMediaSourceManagerPage(HWND* ownerWindow, VideoSource** videoSource)
    : CSourceListPage(ownerWindow, videoSource, L"layoutMediaList", L"txtNoMediaTips") {}

CMediaSourceManagerPage::~CMediaSourceManagerPage() {
  // The window's control tree, tiles included, may already be gone: only the data is cleared.
  m_pPaintManager = nullptr;
  Clear();
}

void CMediaSourceManagerPage::AddChosenFiles(const std::wstring& initialFolder) {
  const std::vector<std::wstring> files =
      ChooseSourceFiles(GetOwnerWindow(), initialFolder, kFilter);
  if (files.empty()) return;
  for (const std::wstring& file : files) AddMediaFile(file);
  SaveMediaList();
}

void CMediaSourceManagerPage::AddFiles() { AddChosenFiles(L""); }

void CMediaSourceManagerPage::AddMyVideos() {
  AddChosenFiles(GetAppSetting(L"VIDEODIR", GetDocumentsFolder() + L"/Video"));
}

void CMediaSourceManagerPage::AddFolder() {
  const std::wstring folder = BrowseForFolder(GetOwnerWindow(), L"请选择目录：");
  if (folder.empty()) return;
  for (const std::wstring& file : ScanSourceFolder(folder, MediaExtensions())) AddMediaFile(file);
  SaveMediaList();
}

void CMediaSourceManagerPage::AddMediaFile(const std::wstring& path) {
  // When TakeNewFile returns false, the path is neither listed nor shown.
  if (!TakeNewFile(path)) return;
  m_paths.push_back(path);
  if (CContainerUI* list = GetTileList()) list->Add(BuildMediaTile(path));
  ShowTip(false);
}

bool CMediaSourceManagerPage::LoadMediaList() {
  std::vector<std::wstring> paths;
  // An unreadable list keeps the current files and still returns true; a read list replaces them
  // all.
  if (!ReadList(kListFile, paths)) return true;
  Clear();
  for (const std::wstring& path : paths) AddMediaFile(path);
  return true;
}

void CMediaSourceManagerPage::SaveMediaList() { SaveList(kListFile); }

// removedPlaying is set only past this check; otherwise the caller's value is left untouched.
void CMediaSourceManagerPage::DeleteSelected(bool& removedPlaying) {
  if (m_pPaintManager == nullptr || m_selection.empty()) return;
  removedPlaying = false;
  // Walks backward so removing index i leaves the indices still to be visited unchanged.
  for (int i = static_cast<int>(m_paths.size()) - 1; i >= 0; --i) {
    COptionUI* option = OptionAt(i);
    if (option == nullptr || !option->IsSelected()) continue;
    if (i == m_nPlayIndex) removedPlaying = true;
    // The play index follows its file when a tile before it goes.
    if (i < m_nPlayIndex) --m_nPlayIndex;
    RemoveAt(i);
  }
  m_selection.clear();
  SaveMediaList();
}

void CMediaSourceManagerPage::DeleteAll() {
  if (m_paths.empty()) return;
  Clear();
  SaveMediaList();
}

void CMediaSourceManagerPage::Clear() { ClearList(); }

// index must be within m_paths.
bool CMediaSourceManagerPage::StartAt(int index) {
  VideoSource* source = GetVideoSource();
  if (source == nullptr) return false;
  ReportFuncStat(kStatPlayMedia, 0, L"");
  source->SetSourceType(kVideoMedia);
  std::wstring path = m_paths[static_cast<size_t>(index)];
  return source->StartPlayMedia(path.data(), m_hNotify, ChooseAudioOutputDevice());
}

void CMediaSourceManagerPage::MarkTile(int index, bool playing) {
  if (COptionUI* option = OptionAt(index))
    SetOptionImages(option, playing ? kPlayingImage : kIdleImage);
}

bool CMediaSourceManagerPage::PlaySelectedMedia() {
  if (m_paths.empty()) return false;
  const int previous = m_nPlayIndex;
  // With no tile selected, the first file plays.
  int index = 0;
  for (int i = 0; i < static_cast<int>(m_paths.size()); ++i) {
    COptionUI* option = OptionAt(i);
    if (option != nullptr && option->IsSelected()) {
      index = i;
      break;
    }
  }
  m_nPlayIndex = index;
  m_hNotify = GetOwnerWindow();
  if (!StartAt(index)) return false;
  // A negative previous index means nothing has played, so no other tile shows the playing image.
  if (previous >= 0)
    for (int i = 0; i < static_cast<int>(m_paths.size()); ++i)
      if (i != index) MarkTile(i, false);
  MarkTile(index, true);
  m_bPlaying = true;
  return true;
}

bool CMediaSourceManagerPage::PlayNextMedia() {
  if (m_paths.empty()) return false;
  const int count = static_cast<int>(m_paths.size());
  // Deletions may have left the index at or past the end: it wraps like the last file.
  m_nPlayIndex = m_nPlayIndex + 1 >= count ? 0 : m_nPlayIndex + 1;
  m_hNotify = GetOwnerWindow();
  bool started = false;
  if (VideoSource* source = GetVideoSource()) {
    source->StopPlayMedia();
    started = StartAt(m_nPlayIndex);
    // After a failed start, the source is passed kVideoMedia and kVideoDefault through
    // SetSourceTrans.
    if (!started) source->SetSourceTrans(kVideoMedia, kVideoDefault);
  }
  // Unmarks the tile before the new one, wrapping: index 0 unmarks count - 1.
  MarkTile(m_nPlayIndex == 0 ? count - 1 : m_nPlayIndex - 1, false);
  MarkTile(m_nPlayIndex, true);
  m_bPlaying = true;
  return started;
}

void CMediaSourceManagerPage::StopPlay() {
  if (VideoSource* source = GetVideoSource()) source->StopPlayMedia();
  if (!m_paths.empty()) MarkTile(m_nPlayIndex, false);
  m_bPlaying = false;
}

bool CMediaSourceManagerPage::OnItemDblClick(TNotifyUI& msg) {
  bool started = false;
  // Only a double click on a tile starts playback, and a running playback is stopped first.
  if (TileIndexOf(msg.pSender) >= 0) {
    if (m_bPlaying) StopPlay();
    started = PlaySelectedMedia();
  }
  if (!started)
    if (VideoSource* source = GetVideoSource()) source->SetSourceTrans(kVideoMedia, kVideoDefault);
  return started;
}

std::wstring CMediaSourceManagerPage::ChooseAudioOutputDevice() const {
  // The setting defaults to "1", so the DirectSound twin is preferred unless it is set to "0".
  const OutputDeviceChoice choice = ChooseOutputDevice(L"0");
  return ChooseAudioDeviceFromList(choice.listResult, choice.devices, choice.index,
                                   GetAppSetting(L"AUDIOOUT_DIRECTSOUND_DEVICE_FIRST", L"1"));
}
