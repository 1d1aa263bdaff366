/*
 * Builds and updates the online search result list. ShowFirstPage empties the list and fills it
 * again. AppendPage removes the trailing status row and adds the next page's rows. Either way the
 * list then ends in one new status row, which says whether more results are loading. m_results
 * holds the results in list order, so a result row's list index is also its index into m_results.
 * m_checked holds the row options that are checked; UpdateRowSelection keeps it current from each
 * option's "selectchanged", and GetSelectedResults reads it. When the list control is not found,
 * pages are only stored.
 */
#include "MgrSearchPage.h"

#include <algorithm>

#include "DuiHelpers.h"
#include "MainCommandMessage.h"
#include "ShellFunctions.h"
#include "win32/Format.h"
#include "win32/Strings.h"

using namespace DuiLib;

namespace {

constexpr int kSearchMoreCommand = 20;
constexpr int kRowWidth = 598;
constexpr int kRowHeight = 30;
constexpr int kStatusRowHeight = 37;
// Pixels short of the scroll range's end at which CheckLoadMore asks for the next page.
constexpr int kNearEnd = 30;
// Byte budget of a shown name in code page 936. ShortenName cuts longer names to it and adds
// "...".
constexpr size_t kNameBytes = 38;
// Byte limit passed to TruncateAnsiText for each menu item's quoted singer or song text.
constexpr int kMenuTextBytes = 12;
constexpr DWORD kTextColor = 0xFF5F5E5A;
constexpr DWORD kOddRowColor = 0xFFFCFCFC;
constexpr DWORD kEvenRowColor = 0xFFF5F4F2;
constexpr SIZE kMenuSize{165, 172};

// Child indices in the order AddResultRow adds them to a row. GetSelectedResults and
// UpdateRowSelection look children up by these positions, so changing the add order breaks both.
enum RowChild {
  kChildOption,
  kChildName,
  kChildSize,
  kChildHeat,
  kChildPlay,
  kChildAdd,
  kChildDown
};

// One action button of a result row. left is its x within the row. picture gets a suffix and
// ".png" appended to it.
struct RowButton {
  const wchar_t* name;
  const wchar_t* picture;  // without ".png"
  const wchar_t* toolTip;
  int left;
};
// Must stay in the order of kChildPlay, kChildAdd and kChildDown: UpdateRowSelection pairs those
// indices with these entries by position.
constexpr RowButton kRowButtons[] = {
    {L"btnsrch_play", L"songplay", L"播放", 480},
    {L"btnsrch_add", L"songadd", L"添加", 508},
    {L"btnsrch_down", L"songdown", L"下载", 536},
};

// Each picture is a strip of 14-pixel cells, one per state. State 2 selects x 28 to 42; for
// example, "songplay_sel.png" with source '28,0,42,14'.
std::wstring StateImage(const wchar_t* picture, const wchar_t* suffix, int state) {
  return win32::FormatWide(L"file='%s%s.png' source='%d,0,%d,14'", picture, suffix, state * 14,
                           state * 14 + 14);
}

void SetButtonImages(CButtonUI* button, const wchar_t* picture, const wchar_t* suffix) {
  if (button == nullptr) return;
  button->SetNormalImage(StateImage(picture, suffix, 0).c_str());
  button->SetHotImage(StateImage(picture, suffix, 1).c_str());
  button->SetPushedImage(StateImage(picture, suffix, 2).c_str());
}

// The heat strip is 8 pixels high, with one 14-pixel cell per level. Level 4 takes x 56 to 70.
std::wstring HeatImage(int level, const wchar_t* suffix) {
  return win32::FormatWide(L"file='songheat%s.png' source='%d,0,%d,8'", suffix, level * 14,
                           level * 14 + 14);
}

// Strips spaces and tabs from both ends. Empty or all-blank text gives an empty string. For
// example, " A - " becomes "A -".
std::wstring Trimmed(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

}  // namespace

namespace DuiLib {

// A 20 by 20 box at offset (1, 4) inside the row option. Only a click here reaches the base
// option's toggling.
RECT COptionUISongInfo::GetCheckArea() const {
  const RECT rc = GetPos();
  return RECT{rc.left + 1, rc.top + 4, rc.left + 21, rc.top + 24};
}

// Keys never toggle the row. A release outside the check box asks for single selection instead of
// toggling. A double click is reported and then also passed to the base option.
void COptionUISongInfo::DoEvent(TEventUI& event) {
  const RECT check = GetCheckArea();
  const bool inCheck = PtInRect(&check, event.ptMouse) != FALSE;
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
      if (event.chKey == VK_SPACE || event.chKey == VK_RETURN) return;
      break;
    case UIEVENT_BUTTONUP:
      // Inside the check box the base handler runs, and it toggles the option as usual.
      if (inCheck) break;
      // Notifies only when the press began on this control, i.e. it still holds capture.
      if ((m_uButtonState & UISTATE_CAPTURED) != 0 && m_pManager != nullptr)
        m_pManager->SendNotify(this, L"optsrch_songsel_single");
      // The base handler is skipped here, so the captured and pushed states are cleared by hand.
      // Without this the option would stay drawn as pressed.
      m_uButtonState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
      Invalidate();
      return;
    case UIEVENT_DBLCLICK:
      if (m_pManager != nullptr) m_pManager->SendNotify(this, L"optsrch_dblclick");
      break;
    case UIEVENT_SETCURSOR:
      // The hand cursor marks the check box, the only spot where a click toggles.
      SetCursor(LoadCursorW(nullptr, inCheck ? IDC_HAND : IDC_ARROW));
      return;
    default:
      break;
  }
  COptionUI::DoEvent(event);
}

}  // namespace DuiLib

// Needs the paint manager set first, through SetTabsPaintManager. If "righttabs" is absent,
// m_pTabs stays null and SelectItem only records the index.
void CMgrRightTabs::Init() {
  if (m_pPaintManager != nullptr)
    m_pTabs = dynamic_cast<CTabLayoutUI*>(m_pPaintManager->FindControl(L"righttabs"));
}

void CMgrRightTabs::SelectItem(int index) {
  if (m_pTabs != nullptr) m_pTabs->SelectItem(index);
  // Recorded even without a tab control, because CheckLoadMore gates on it.
  m_bSearchTab = index == CMgrSearchPage::kSearchTab;
}

// m_pList stays null when "lstSongInfo" is missing. The page methods then keep results without
// building rows.
void CMgrSearchPage::Init() {
  if (m_pPaintManager != nullptr)
    m_pList = dynamic_cast<CListUI*>(m_pPaintManager->FindControl(L"lstSongInfo"));
  m_mgrRightTabs.Init();
}

void CMgrSearchPage::SelectRightTab(const int& index) {
  // The search list paints over where child windows (the browsers) would clip it.
  if (HWND owner = GetOwnerWindow()) {
    auto style = static_cast<DWORD>(GetWindowLongW(owner, GWL_STYLE));
    // Child clipping is off only on the search tab; every other tab turns it back on.
    style = index == kSearchTab ? (style & ~WS_CLIPCHILDREN) : (style | WS_CLIPCHILDREN);
    SetWindowLongW(owner, GWL_STYLE, static_cast<LONG>(style));
  }
  m_mgrRightTabs.SelectItem(index);
}

// Unselects the checked "topmenu" options among rightOptions' children. An option is matched only
// when its class is exactly "OptionUI", so subclasses are skipped. The method then switches to the
// search tab and replaces every row.
void CMgrSearchPage::ShowFirstPage(const std::vector<SearchResultInfo>& rows, bool hasMore) {
  if (m_pPaintManager != nullptr) {
    if (auto* options =
            dynamic_cast<CContainerUI*>(m_pPaintManager->FindControl(L"rightOptions"))) {
      for (int i = 0; i < options->GetCount(); ++i) {
        auto* option = dynamic_cast<COptionUI*>(options->GetItemAt(i));
        if (option != nullptr && std::wstring(option->GetClass()) == L"OptionUI" &&
            std::wstring(option->GetGroup()) == L"topmenu" && option->IsSelected())
          option->Selected(false);
      }
    }
  }
  m_mgrRightTabs.SelectItem(kSearchTab);
  if (m_pList == nullptr) {
    m_results = rows;
    m_bHasMore = hasMore;
    return;
  }
  // Runs before the assignment. It clears m_checked, whose option pointers die when the list
  // removes its rows.
  ForgetRows();
  m_results = rows;
  AppendRows(0, rows, hasMore);
  // A new search always starts at the top of the list.
  m_pList->SetScrollPos(SIZE{0, 0});
}

void CMgrSearchPage::AppendPage(const std::vector<SearchResultInfo>& rows, bool hasMore) {
  if (m_pList == nullptr) {
    m_results.insert(m_results.end(), rows.begin(), rows.end());
    m_bHasMore = hasMore;
    return;
  }
  // More items than results means the list ends in a status row, which is removed. For example, 20
  // results and 21 items removes item 20, so the new rows start at index 20.
  if (m_pList->GetCount() > static_cast<int>(m_results.size()))
    m_pList->RemoveAt(m_pList->GetCount() - 1);
  // Rows are added before m_results grows, because firstIndex must be the old count. That index
  // also decides each row's colour.
  AppendRows(static_cast<int>(m_results.size()), rows, hasMore);
  m_results.insert(m_results.end(), rows.begin(), rows.end());
}

void CMgrSearchPage::ForgetRows() {
  m_checked.clear();
  if (m_pList != nullptr) m_pList->RemoveAll();
  m_results.clear();
}

// Every page ends in one status row, and its loading flag becomes m_bHasMore.
void CMgrSearchPage::AppendRows(int firstIndex, const std::vector<SearchResultInfo>& rows,
                                bool hasMore) {
  for (size_t i = 0; i < rows.size(); ++i) AddResultRow(firstIndex + static_cast<int>(i), rows[i]);
  AddStatusRow(hasMore);
}

// The option added first covers the whole row, so a click anywhere on the row reaches it. The
// name, size and heat children ignore the mouse; the three buttons still take clicks.
void CMgrSearchPage::AddResultRow(int index, const SearchResultInfo& result) {
  auto* row = new CHorizontalLayoutUI;
  row->SetFixedWidth(kRowWidth);
  row->SetFixedHeight(kRowHeight);
  // Rows alternate colour by result index: odd rows get kOddRowColor, even rows kEvenRowColor.
  row->SetBkColor(index % 2 != 0 ? kOddRowColor : kEvenRowColor);
  m_pList->Add(row);

  auto* option = new COptionUISongInfo;
  option->SetName(L"optsrch_songsel");
  row->Add(option);
  PlaceFloating(option, {0, 0, 599, 30});
  option->SetNormalImage(L"file='optsonglstitem.png' source='0,90,599,120'");
  option->SetHotImage(L"file='optsonglstitem.png' source='0,60,599,90'");
  option->SetSelectedImage(L"file='optsonglstitem.png' source='0,30,599,60'");
  option->SetSelectedHotImage(L"file='optsonglstitem.png' source='0,0,599,30'");
  option->SetContextMenuUsed(true);

  // The name is shortened once. The same shortened text also positions the quality mark below.
  const std::wstring name = ShortenName(result.fileName);
  CTextUI* nameText = AddFloatText(row, nullptr, {27, 8, 297, 24}, name.c_str(), kTextColor, 1);
  if (nameText != nullptr) nameText->SetMouseEnabled(false);
  CTextUI* sizeText =
      AddFloatText(row, nullptr, {307, 9, 347, 25}, SizeText(result).c_str(), kTextColor, 1);
  if (sizeText != nullptr) sizeText->SetMouseEnabled(false);

  auto* heat = new CControlUI;
  row->Add(heat);
  heat->SetBkImage(HeatImage(HeatBarLevel(result.heat), L"").c_str());
  PlaceFloating(heat, {401, 11, 415, 19});
  heat->SetMouseEnabled(false);

  for (const RowButton& spec : kRowButtons) {
    CButtonUI* button = AddFloatButton(row, spec.name, {spec.left, 8, spec.left + 14, 22}, L"", L"",
                                       L"", nullptr, spec.toolTip);
    SetButtonImages(button, spec.picture, L"");
  }

  // Quality 1 shows the sq mark and quality 2 the hq mark. Any other value shows none.
  if (result.quality == 1 || result.quality == 2) {
    auto* mark = new CButtonUI;
    row->Add(mark);
    mark->SetBkImage(result.quality == 1 ? L"innerskin\\mark_sq.png" : L"innerskin\\mark_hq.png");
    // The mark sits after the name, at 6 pixels per byte plus 36, capped at 290. For example, 10
    // bytes gives x 96, and 41 bytes (38 plus "...") gives 282.
    const int nameBytes = static_cast<int>(win32::ToCodePage(CP_GBK, name).size());
    const int x = std::min(6 * nameBytes + 36, 290);
    PlaceFloating(mark, {x, 10, x + 16, 19});
    mark->SetToolTip(L"高品音质 320kbps");
  }
}

// A loading row shows its text beside an animated picture at x 222. The end row has no picture, so
// its text moves 10 pixels left.
void CMgrSearchPage::AddStatusRow(bool loading) {
  auto* row = new CHorizontalLayoutUI;
  row->SetFixedWidth(kRowWidth);
  row->SetFixedHeight(kStatusRowHeight);
  row->SetBkColor(kOddRowColor);
  m_pList->Add(row);
  auto* band = new CControlUI;
  row->Add(band);
  band->SetBkColor(0xFFE4E4E4);
  PlaceFloating(band, {0, 10, 599, 37});
  const RECT textPos = loading ? RECT{247, 13, 407, 40} : RECT{237, 13, 397, 40};
  CTextUI* text = AddFloatText(
      row, nullptr, textPos, loading ? L"正在加载，请稍候..." : L"已经没有更多数据", kTextColor, 3);
  if (text != nullptr) text->SetMouseEnabled(false);
  if (loading) {
    auto* picture = new CControlUI;
    row->Add(picture);
    picture->SetBkImage(L"loading_more.gif");
    PlaceFloating(picture, {222, 14, 242, 34});
  }
  // Only the status row sets this flag. So the last page's flag decides whether CheckLoadMore may
  // ask again.
  m_bHasMore = loading;
}

void CMgrSearchPage::CheckLoadMore() {
  if (!m_mgrRightTabs.IsSearchTabCurrent() || !m_bHasMore || m_pList == nullptr) return;
  const SIZE range = m_pList->GetScrollRange();
  const SIZE pos = m_pList->GetScrollPos();
  // Example: range 600 with position 571 gives 601 > 600, so a request is posted; position 570
  // gives exactly 600, so none is. A list too short to scroll has range 0 and never posts.
  if (range.cy > 0 && pos.cy + kNearEnd > range.cy)
    PostMessageW(GetOwnerWindow(), kMsgMainCommandPost, kSearchMoreCommand, 0);
}

// Expects a direct child of a row (its option or a button) and returns that row's list index.
// Returns -1 for anything else.
int CMgrSearchPage::GetRowIndex(CControlUI* control) {
  if (m_pPaintManager == nullptr || m_pList == nullptr || control == nullptr) return -1;
  CControlUI* row = control->GetParent();
  return row != nullptr ? m_pList->GetItemIndex(row) : -1;
}

const SearchResultInfo* CMgrSearchPage::GetResultOfRow(CControlUI* control) {
  const int index = GetRowIndex(control);
  // The status row's index equals m_results.size(), so it is filtered out here. The returned
  // pointer stays valid only until the next page changes m_results.
  if (index < 0 || index >= static_cast<int>(m_results.size())) return nullptr;
  return &m_results[index];
}

std::vector<SearchResultInfo> CMgrSearchPage::GetSelectedResults() const {
  std::vector<SearchResultInfo> selected;
  if (m_pList == nullptr) return selected;
  for (size_t i = 0; i < m_results.size(); ++i) {
    auto* row = dynamic_cast<CContainerUI*>(m_pList->GetItemAt(static_cast<int>(i)));
    auto* option =
        row != nullptr ? dynamic_cast<COptionUISongInfo*>(row->GetItemAt(kChildOption)) : nullptr;
    // A row counts as selected when its option (child kChildOption) is in m_checked.
    if (option != nullptr && m_checked.count(option) != 0) selected.push_back(m_results[i]);
  }
  return selected;
}

CMenuWnd* CMgrSearchPage::ShowResultMenu(TNotifyUI& msg) {
  const SearchResultInfo* result = GetResultOfRow(msg.pSender);
  if (result == nullptr) return nullptr;
  // Splits at the first '-'. For example, "A - B" gives singer "A" and song "B". Without a dash,
  // the whole name is the singer and the song is empty.
  const size_t dash = result->fileName.find(L'-');
  const std::wstring singer = Trimmed(result->fileName.substr(0, dash));
  const std::wstring song =
      dash == std::wstring::npos ? std::wstring() : Trimmed(result->fileName.substr(dash + 1));
  CMenuWnd* menu = PopupMenuAtCursor(L"menu_songsearch.xml", 0, 0, kMenuSize);
  // Stored even when the menu fails to open, so GetMenuSinger and GetMenuSongName always describe
  // the last row right-clicked.
  m_menuSinger = singer;
  m_menuSongName = song;
  const std::pair<const wchar_t*, std::wstring> items[] = {
      {L"menuSongInfoSrchSigner", singer},
      {L"menuSongInfoSrchSong", song},
  };
  for (const auto& [item, text] : items) {
    std::wstring shown = text;
    TruncateAnsiText(shown, kMenuTextBytes);
    if (CControlUI* control = menu != nullptr ? menu->FindControl(item) : nullptr)
      control->SetText((L"搜索“" + shown + L"”").c_str());
  }
  // A right click on an unchecked row makes it the only checked one, so the menu acts on that row.
  auto* option = dynamic_cast<COptionUISongInfo*>(msg.pSender);
  if (option != nullptr && !option->IsSelected()) SelectSingleResult(msg);
  return menu;
}

void CMgrSearchPage::SelectSingleResult(TNotifyUI& msg) {
  // Loops over a copy. Unchecking can reach UpdateRowSelection, which erases from m_checked during
  // the loop.
  const std::set<COptionUISongInfo*> checked = m_checked;
  for (COptionUISongInfo* option : checked) option->Selected(false);
  if (auto* option = dynamic_cast<COptionUISongInfo*>(msg.pSender)) option->Selected(true);
}

void CMgrSearchPage::UpdateRowSelection(TNotifyUI& msg) {
  auto* option = dynamic_cast<COptionUISongInfo*>(msg.pSender);
  // Only options that belong to result rows take part.
  if (option == nullptr || GetResultOfRow(option) == nullptr) return;
  auto* row = dynamic_cast<CContainerUI*>(option->GetParent());
  if (row == nullptr) return;
  const bool selected = option->IsSelected();
  const wchar_t* suffix = selected ? L"_sel" : L"";
  const int level = HeatBarLevel(GetResultOfRow(option)->heat);
  if (CControlUI* heat = row->GetItemAt(kChildHeat))
    heat->SetBkImage(HeatImage(level, suffix).c_str());
  // Swaps the heat bar and all three buttons between the plain pictures and the "_sel" pictures,
  // matching the option's state.
  const RowChild buttons[] = {kChildPlay, kChildAdd, kChildDown};
  for (size_t i = 0; i < std::size(buttons); ++i)
    SetButtonImages(dynamic_cast<CButtonUI*>(row->GetItemAt(buttons[i])), kRowButtons[i].picture,
                    suffix);
  if (selected)
    m_checked.insert(option);
  else
    m_checked.erase(option);
}

// Example: a name of 45 bytes is cut to 38. A trailing half of a double-byte character is dropped,
// and "..." is appended.
std::wstring CMgrSearchPage::ShortenName(const std::wstring& name) {
  std::string bytes = win32::ToCodePage(CP_GBK, name);
  if (bytes.size() <= kNameBytes) return name;
  bytes.resize(kNameBytes);
  DropDanglingLeadByte(bytes);
  return win32::FromCodePage(CP_GBK, bytes) + L"...";
}

// 1 to 3 map to themselves; below 1 gives 0; above 3 gives 4. For example, 7 gives 4.
int CMgrSearchPage::HeatBarLevel(int heat) { return heat < 1 ? 0 : (heat > 3 ? 4 : heat); }

std::wstring CMgrSearchPage::SizeText(const SearchResultInfo& result) {
  // A size below 0 says no more than an absent one: it shows as the absent one does.
  const int size320 = std::max(result.size320, 0);
  // Example: size320 of 5242880 shows "5.00M". With size320 0 and size 3145728 it shows "3.00M".
  // With both 0 or below it shows "0.00M".
  const int bytes = size320 != 0 ? size320 : std::max(result.size, 0);
  return win32::FormatWide(L"%.02lfM", bytes / 1048576.0);
}
