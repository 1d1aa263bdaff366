/*
 * Keeps a list of picture paths in m_paths, shows each as a tile, saves the list to a file and
 * hands the paths to the video source for a slide show. Every add goes through AddPicture. It
 * measures the file first and refuses unreadable or oversized pictures, then adds the path, the
 * tile and the source entry in that order. Deletion walks tiles by index in step with m_paths, and
 * an emptied list stops play and shows the no-pictures tip.
 */
#include "MgrVideoSourcePicturePage.h"

#include "BoboIni.h"
#include "DesktopInput.h"
#include "MessageBox.h"
#include "PictureSizeProbe.h"
#include "ShellFunctions.h"
#include "SrcOptionUI.h"
#include "UsageReport.h"
#include "VideoSource.h"
#include "tools/Tools.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kListFile[] = L"piclist.txt";
constexpr wchar_t kFilter[] = L"图片文件(*.JPG;*.BMP;*.GIF;*.PNG)|*.JPG;*.BMP;*.GIF;*.PNG;||";
// Inclusive bound per side: 5120 by 5120 is accepted, while 5121 by 10 is refused. AddBatch's
// message repeats the number.
constexpr int kMaxSide = 5120;
constexpr int kStatPlayPictures = 1357;

CControlUI* BuildPictureTile(const std::wstring& path) {
  const std::wstring fileName = FileNameOfPath(path);
  auto* tile = new CVerticalLayoutUI;
  tile->SetFixedWidth(88);
  tile->SetFixedHeight(123);

  auto* option = new CPictureSrcOptionUI;
  // Every tile's option has this same name, so a tile is told apart by index, not by name.
  option->SetName(L"optVideoSrcPic");
  option->SetFixedWidth(75);
  option->SetFixedHeight(75);
  option->SetPadding(RECT{8, 10, 0, 0});
  option->SetToolTip(fileName.c_str());
  option->SetBkImage(path.c_str());
  option->SetHotImage(L"mask_hot.png");
  option->SetSelectedImage(L"mask_sel.png");
  option->SetSelectedHotImage(L"mask_selhot.png");
  tile->Add(option);

  auto* name = new CTextUI;
  name->SetText(ShortTileCaption(fileName, 10).c_str());
  name->SetFixedWidth(88);
  name->SetAttribute(L"align", L"center");
  name->SetFont(5);
  name->SetTextColor(0xFF83817B);
  name->SetTextPadding(RECT{4, 4, 4, 4});
  tile->Add(name);
  return tile;
}

}  // namespace

CMgrVideoSourcePicturePage::CMgrVideoSourcePicturePage(HWND* ownerWindow, VideoSource** videoSource)
    : CSourceListPage(ownerWindow, videoSource, L"layoutImageList", L"txtNoPicTips") {}

CMgrVideoSourcePicturePage::~CMgrVideoSourcePicturePage() {
  // The window's control tree, tiles included, may already be gone: only the data is cleared.
  m_pPaintManager = nullptr;
  Clear();
}

bool CMgrVideoSourcePicturePage::GetPicSize(const std::wstring& path, int& width, int& height) {
  return GetPictureFileSize(path, width, height);
}

void CMgrVideoSourcePicturePage::AddBatch(const std::vector<std::wstring>& paths) {
  // An unreadable picture is skipped without being counted, so only oversized ones bring the
  // message.
  int refused = 0;
  for (const std::wstring& path : paths) {
    bool tooBig = false;
    AddPicture(path, tooBig);
    if (tooBig) ++refused;
  }
  SavePicList();
  if (refused > 0)
    ShowMessageBox(GetOwnerWindow(), L"抱歉，部分图片由于像素\n大于5120*5120，无法加入", L"提示",
                   64, L"确定");
}

void CMgrVideoSourcePicturePage::AddChosenFiles(const std::wstring& initialFolder) {
  const std::vector<std::wstring> files =
      ChooseSourceFiles(GetOwnerWindow(), initialFolder, kFilter);
  if (!files.empty()) AddBatch(files);
}

void CMgrVideoSourcePicturePage::AddFiles() { AddChosenFiles(L""); }

void CMgrVideoSourcePicturePage::AddMyPictures() {
  AddChosenFiles(GetAppSetting(L"PICDIR", GetDocumentsFolder() + L"/Pic"));
}

void CMgrVideoSourcePicturePage::AddFolder() {
  const std::wstring folder = BrowseForFolder(GetOwnerWindow(), L"请选择目录：");
  if (folder.empty()) return;
  AddBatch(ScanSourceFolder(folder, {L".PNG", L".JPG", L".BMP", L".GIF"}));
}

void CMgrVideoSourcePicturePage::AddPicture(const std::wstring& path, bool& tooBig) {
  // Reset first, and set only for the size bound. A failed measurement or a refusal by TakeNewFile
  // leaves it false.
  tooBig = false;
  int width = 0, height = 0;
  if (!GetPicSize(path, width, height)) {
    Log(LOG_WARNING, L"GetPicSize false:%s", path.c_str());
    return;
  }
  if (width > kMaxSide || height > kMaxSide) {
    tooBig = true;
    Log(LOG_WARNING, L"GetPicSize too big %d,%d:%s", width, height, path.c_str());
    return;
  }
  if (!TakeNewFile(path)) return;
  m_paths.push_back(path);
  if (CContainerUI* list = GetTileList()) list->Add(BuildPictureTile(path));
  if (VideoSource* source = GetVideoSource()) {
    std::wstring copy = path;
    // A copy is passed because the source takes a non-const pointer.
    source->AddPic(copy.data());
  }
  ShowTip(false);
}

bool CMgrVideoSourcePicturePage::LoadPicList() {
  std::vector<std::wstring> paths;
  // A missing or unreadable list keeps the current pictures and still returns true. Loaded
  // pictures are not saved back, so refused paths stay in the file.
  if (!ReadList(kListFile, paths)) return true;
  Clear();
  for (const std::wstring& path : paths) {
    bool tooBig = false;
    AddPicture(path, tooBig);
  }
  return true;
}

void CMgrVideoSourcePicturePage::SavePicList() { SaveList(kListFile); }

void CMgrVideoSourcePicturePage::DeleteSelected() {
  if (m_pPaintManager == nullptr || m_selection.empty()) return;
  // Walking down from the end keeps lower indices valid after RemoveAt. For example, with tiles 0
  // and 2 selected, 2 goes first and 0 still names the right tile.
  for (int i = static_cast<int>(m_paths.size()) - 1; i >= 0; --i) {
    COptionUI* option = OptionAt(i);
    if (option == nullptr || !option->IsSelected()) continue;
    if (VideoSource* source = GetVideoSource()) {
      std::wstring copy = m_paths[static_cast<size_t>(i)];
      source->DeletePic(copy.data());
    }
    RemoveAt(i);
  }
  SavePicList();
  m_selection.clear();
  // Play stops only when the list empties.
  if (m_paths.empty()) {
    StopPlay();
    ShowTip(true);
  }
}

void CMgrVideoSourcePicturePage::DeleteAll() {
  if (m_paths.empty()) return;
  Clear();
  if (VideoSource* source = GetVideoSource()) source->DeleteAllPic();
  StopPlay();
  SavePicList();
}

void CMgrVideoSourcePicturePage::Clear() { ClearList(); }

void CMgrVideoSourcePicturePage::Play(const int& index) {
  ReportFuncStat(kStatPlayPictures, 0, L"");
  // Cleared first so that a missing source or a refused start leaves the button showing not
  // playing.
  m_bPlaying = false;
  if (VideoSource* source = GetVideoSource()) {
    source->SetSourceType(kVideoPicture);
    for (const std::wstring& path : m_paths) {
      std::wstring copy = path;
      source->AddPic(copy.data());
    }
    // -1 starts from the first picture. SetPlayPicNum's result decides the playing state.
    m_bPlaying = source->SetPlayPicNum(index == -1 ? 0 : index);
  }
  UpdatePlayButton();
}

void CMgrVideoSourcePicturePage::StopPlay() {
  m_bPlaying = false;
  UpdatePlayButton();
}

void CMgrVideoSourcePicturePage::OnItemDblClick(TNotifyUI& msg) {
  const int index = TileIndexOf(msg.pSender);
  if (index >= 0) Play(index);
}

void CMgrVideoSourcePicturePage::UpdatePlayButton() {
  // Does nothing once the destructor has dropped the paint manager.
  if (m_pPaintManager == nullptr) return;
  if (CControlUI* button = m_pPaintManager->FindControl(L"btnPicPlay"))
    button->SetText(m_bPlaying ? L"停止" : L"全部播放");
}
