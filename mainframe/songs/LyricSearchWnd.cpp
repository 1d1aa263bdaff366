/*
 * Drives the lyric search window. OpenForSong copies the song, shows its name and duration and
 * asks for candidates, and ShowResults rebuilds the rows from the answer. Notify turns clicks into
 * a search by the edited name, a row selection that swaps rating pictures, or the download of the
 * selected candidate. m_song, m_candidates and the two selection indices are the state these
 * share. A row's list index equals its candidate index because rows are added at their index from
 * zero.
 */
#include "LyricSearchWnd.h"

#include <algorithm>

#include "BoboIni.h"
#include "DuiHelpers.h"
#include "PopupWindow.h"
#include "ShellFunctions.h"
#include "utility/HttpDownload.h"
#include "win32/Format.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kLayout[] = L"LyricSearchWnd.xml";
constexpr wchar_t kDurationTip[] = L"您当前播放的歌曲时长是 ";
constexpr int kRowWidth = 565;
constexpr int kRowHeight = 25;
constexpr size_t kMaxTextChars = 40;
constexpr DWORD kTextColor = 0xFF83817B;
constexpr UINT kCentredSingleLine = 37;
constexpr UINT kVCentredSingleLine = 36;
constexpr int kGradeWidth = 52;
// Column rectangles for the number, singer, title and duration texts, in the order of AddRow's
// texts array.
constexpr RECT kColumns[] = {
    {0, 0, 48, 25}, {48, 0, 180, 25}, {180, 0, 345, 25}, {345, 0, 460, 25}};
// Child index of the rating control in a row: AddRow adds the option, then four texts, then the
// rating, so this holds only while that order and count stay.
constexpr int kGradeChild = 5;

// Each level is a 52-pixel slice of one strip, so level 3 takes source 104 to 156. A selected row
// uses the strip with the _sel suffix.
std::wstring GradeImage(int level, bool selected) {
  return win32::FormatWide(L"file='%s%s.png' source='%d,0,%d,15'", L"grade_image",
                           selected ? L"_sel" : L"", (level - 1) * kGradeWidth,
                           level * kGradeWidth);
}

// Text longer than 40 characters becomes its first 40 plus an ellipsis, 43 in all.
std::wstring Clipped(const std::wstring& text) {
  return text.size() > kMaxTextChars ? text.substr(0, kMaxTextChars) + L"..." : text;
}

std::wstring ServiceHost() { return GetAppSetting(kServiceHostKey, kServiceHostDefault); }

}  // namespace

namespace DuiLib {

void CLyricInfoOptionUI::DoEvent(TEventUI& event) {
  // The double click is reported and then still handed to the base option below.
  if (event.Type == UIEVENT_DBLCLICK && m_pManager != nullptr)
    m_pManager->SendNotify(this, L"opt_lyricsel_dblclick");
  // The pointer stays an arrow over rows, and this event skips the base handling.
  if (event.Type == UIEVENT_SETCURSOR) {
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    return;
  }
  COptionUI::DoEvent(event);
}

}  // namespace DuiLib

LyricSearchWnd::LyricSearchWnd(CHttpDownload* downloader) : m_pDownloader(downloader) {}

int LyricSearchWnd::GradeLevel(int grade) {
  // Outside 0 to 50 the sixth picture is used. Within it, 0 to 10 give level 1, then each ten more
  // is a level: 11 and 20 give 2, 21 gives 3, 50 gives 5.
  if (grade < 0 || grade > 50) return 6;
  return grade <= 10 ? 1 : (grade - 1) / 10 + 1;
}

void LyricSearchWnd::OpenForSong(const SongItemInfo& song) {
  if (m_pEditSongName != nullptr)
    m_pEditSongName->SetText(RemoveFileExtension(song.FileName).c_str());
  SetSongDuration(song.Duration);
  m_song = song;
  RequestLyricList(m_song);
}

void LyricSearchWnd::SetSongDuration(int milliseconds) {
  if (m_pSongTimeTip == nullptr) return;
  // Minutes are not wrapped into hours: 225000 reads 03:45 and 3600000 reads 60:00.
  m_pSongTimeTip->SetText(win32::FormatWide(L"%s%02d:%02d", kDurationTip, milliseconds / 60000,
                                            milliseconds / 1000 % 60)
                              .c_str());
}

bool LyricSearchWnd::RequestLyricList(const SongItemInfo& song) {
  // Without a downloader nothing is sent and false comes back. The search context carries no data
  // key or hash, only the search kind.
  if (m_pDownloader == nullptr) return false;
  return StartContextRequest(
      *m_pDownloader, LyricCandidatesUrl(ServiceHost(), song.FileName, song.Duration),
      std::make_unique<HttpRequestContext>(L"", L"", kReqSearchLyric, L"", true));
}

bool LyricSearchWnd::DownloadLyric(const LyricSearchInfo& candidate) {
  if (m_pDownloader == nullptr) return false;
  // The song's own file in the user's own temporary folder: no other song's choice shares it,
  // and a second choice waits until the first has come.
  const std::wstring target = m_song.GetChosenLyricTempPath();
  // An empty temporary path also refuses the download, since there is nowhere to write.
  if (target.empty() ||
      FindLyricRequest(*m_pDownloader, m_song.MusicFileHash, kReqLyricByKid) != nullptr)
    return false;
  return StartContextRequest(
      *m_pDownloader, LyricByKidUrl(ServiceHost(), candidate.kid),
      std::make_unique<HttpRequestContext>(m_song.GetDataKey(), m_song.MusicFileHash,
                                           kReqLyricByKid, target, false));
}

void LyricSearchWnd::ShowResults(const std::vector<LyricSearchInfo>& candidates) {
  if (m_pList != nullptr) {
    m_pList->RemoveAll();
    m_candidates.clear();
    // The old selection goes with the rows it pointed at. -1 in both means nothing is selected,
    // which SetRowGrade ignores.
    m_nSelected = m_nPrevSelected = -1;
    // At most kMaxRows rows are built but every candidate is kept, so only the first seven can be
    // selected and downloaded.
    const size_t shown = std::min(candidates.size(), static_cast<size_t>(kMaxRows));
    for (size_t i = 0; i < shown; ++i) AddRow(static_cast<int>(i), candidates[i]);
    m_candidates = candidates;
  }
  // The window is shown even when the list control was not found, as long as it exists.
  CenterAndShow();
}

void LyricSearchWnd::AddRow(int index, const LyricSearchInfo& candidate) {
  m_pList->EnableScrollBar(false, false);
  auto* row = new CHorizontalLayoutUI;
  row->SetFixedWidth(kRowWidth);
  row->SetFixedHeight(kRowHeight);
  // Rows alternate: even indices get the darker grey, odd ones the lighter.
  row->SetBkColor(index % 2 != 0 ? 0xFFFCFCFC : 0xFFF5F4F2);
  // Inserted at its own index, so list position and candidate index agree; Notify relies on this
  // when it maps a clicked row back to m_candidates.
  m_pList->AddAt(row, index);

  auto* option = new CLyricInfoOptionUI;
  option->SetName(L"opt_lyricsel");
  row->Add(option);
  option->SetGroup(L"lyricgroup");
  PlaceFloating(option, {0, 0, 565, 25});
  option->SetNormalImage(L"file='optsonglstitem.png' source='70,90,599,120'");
  option->SetHotImage(L"file='optsonglstitem.png' source='70,60,599,90'");
  option->SetSelectedImage(L"file='optsonglstitem.png' source='70,30,599,60'");
  option->SetSelectedHotImage(L"file='optsonglstitem.png' source='70,0,599,30'");
  option->SetContextMenuUsed(true);

  // The shown number starts at 1. Each text is clipped and takes no mouse input, so clicks fall
  // through to the option beneath.
  const std::wstring texts[] = {std::to_wstring(index + 1), candidate.singer, candidate.song,
                                candidate.timeText};
  for (size_t i = 0; i < std::size(texts); ++i) {
    CTextUI* text =
        AddFloatText(row, nullptr, kColumns[i], Clipped(texts[i]).c_str(), kTextColor, 2);
    if (text == nullptr) continue;
    text->SetTextStyle(kCentredSingleLine);
    text->SetMouseEnabled(false);
  }

  // The rating picture starts unselected; SetRowGrade swaps it when the row is chosen.
  auto* grade = new CControlUI;
  row->Add(grade);
  PlaceFloating(grade, {486, 5, 538, 20});
  grade->SetBkImage(GradeImage(GradeLevel(candidate.grade), false).c_str());
  grade->SetMouseEnabled(false);
}

void LyricSearchWnd::CenterOnScreen() {
  RECT rc{0, 0, 0, 0};
  GetWindowRect(m_hWnd, &rc);
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  // Centred on the primary screen at its current size; size and z-order are kept and the window is
  // not activated.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void LyricSearchWnd::CenterAndShow() {
  if (m_hWnd == nullptr) return;
  CenterOnScreen();
  ShowWindow(true, false);
}

void LyricSearchWnd::SearchByName() {
  // Searches with a copy: m_song keeps its name, so the duration sent and a later download still
  // belong to the opened song.
  SongItemInfo song = m_song;
  song.FileName = m_pEditSongName != nullptr ? std::wstring(m_pEditSongName->GetText()) : L"";
  RequestLyricList(song);
}

void LyricSearchWnd::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName().c_str() : L"";
  // The select button and a double click on a row both download; the index is checked because
  // nothing may be selected yet.
  const bool download =
      (msg.sType == L"click" && name == L"btnSelect") || msg.sType == L"opt_lyricsel_dblclick";
  if (download) {
    if (m_nSelected >= 0 && m_nSelected < static_cast<int>(m_candidates.size()))
      DownloadLyric(m_candidates[m_nSelected]);
    return;
  }
  if (msg.sType != L"click") return;
  if (name == L"xbtn" || name == L"btnCancel") {
    ShowWindow(false, false);
  } else if (name == L"btnSearch") {
    SearchByName();
  } else if (name == L"opt_lyricsel") {
    // A click on an unselected row selects it and reads its index from the row's position in the
    // list. A click on the selected row keeps the index.
    auto* option = dynamic_cast<COptionUI*>(msg.pSender);
    if (option != nullptr && !option->IsSelected()) {
      option->Selected(true);
      m_nSelected = m_pList != nullptr ? m_pList->GetItemIndex(option->GetParent()) : -1;
    }
    UpdateSelectionGrade();
    // The old row loses its selected picture before the current index becomes the previous one.
    m_nPrevSelected = m_nSelected;
  }
}

void LyricSearchWnd::SetRowGrade(int index, bool selected) {
  // Index -1 and indices past the candidates are ignored, which covers the first selection.
  if (m_pList == nullptr || index < 0 || index >= static_cast<int>(m_candidates.size())) return;
  auto* row = dynamic_cast<CContainerUI*>(m_pList->GetItemAt(index));
  CControlUI* grade = row != nullptr ? row->GetItemAt(kGradeChild) : nullptr;
  if (grade != nullptr)
    grade->SetBkImage(GradeImage(GradeLevel(m_candidates[index].grade), selected).c_str());
}

void LyricSearchWnd::UpdateSelectionGrade() {
  SetRowGrade(m_nSelected, true);
  if (m_nPrevSelected != m_nSelected) SetRowGrade(m_nPrevSelected, false);
}

void LyricSearchWnd::InitWindow() {
  // The object is stored on the window so it can be found from the handle.
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  BuildWindowLayout(m_pm, m_hWnd, kLayout, this);
  m_pList = dynamic_cast<CListUI*>(m_pm.FindControl(L"listLyricInfo"));
  m_pEditSongName = dynamic_cast<CEditUI*>(m_pm.FindControl(L"editSongName"));
  m_pSongTimeTip = m_pm.FindControl(L"songTimeTip");
  for (const wchar_t* name : {L"textSongName", L"editSongName", L"songTimeTip"})
    if (auto* label = dynamic_cast<CLabelUI*>(m_pm.FindControl(name)))
      label->SetTextStyle(kVCentredSingleLine);
  // Before any song is opened, the tip shows its prefix with no time.
  if (m_pSongTimeTip != nullptr) m_pSongTimeTip->SetText(kDurationTip);
  CenterOnScreen();
}

LRESULT LyricSearchWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      InitWindow();
      return 0;
    case WM_CLOSE:
      // Only hidden while the program runs, whoever asks it to close; it goes with the main
      // window at the end. It runs no loop of its own, so its end ends none.
      ShowWindow(false, false);
      return 0;
    default:
      break;
  }
  // Until the layout has attached a paint window, messages get the default handling.
  if (m_pm.GetPaintWindow() == nullptr) return CWindowWnd::HandleMessage(msg, wParam, lParam);
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

// The callback runs before the delete, while the object is still whole.
void LyricSearchWnd::OnFinalMessage(HWND) {
  if (m_onGone) m_onGone();
  delete this;
}
