#include "MgrSkinSwitch.h"

#include <iterator>
#include <utility>

#include "BoboIni.h"
#include "UsageReport.h"
#include "WndPopupBase.h"
#include "skin/SkinColours.h"
#include "win32/Format.h"
#include "win32/Window.h"

namespace {

// Each top button or option is found by its tag and its name. Its cut takes left and right as the
// x range, and the height comes from bottom minus top.
struct StripCut {
  const wchar_t* tag;
  const wchar_t* name;
  RECT rect;  // x range and height in the menu strip
};

// The top buttons and options, each with its place in the menu strip.
constexpr StripCut kTopCuts[] = {
    {L"Button", L"btnBack", {30, 51, 50, 75}},
    {L"Button", L"btnRefresh", {74, 51, 96, 75}},
    {L"Option", L"opMelody", {161, 51, 197, 88}},
    {L"Option", L"opMusicLib", {267, 51, 303, 88}},
    {L"Option", L"opVideoFeature", {374, 51, 441, 88}},
    {L"Option", L"opVideoSource", {508, 51, 580, 88}},
};

// The strip's picture cut at row y, as an image attribute.
std::wstring CutAtRow(const std::wstring& strip, const RECT& rect, int y) {
  // Example: btnBack's rect {30, 51, 50, 75} at row 37 gives source='30,37,50,61', since the
  // height is 75 - 51 = 24.
  return win32::FormatWide(L"file='%s' source='%d,%d,%d,%d'", strip.c_str(), rect.left, y,
                           rect.right, y + (rect.bottom - rect.top));
}

// This gives one state attribute and the y of the strip row its picture is cut from.
struct StateRow {
  const wchar_t* attribute;
  int y;
};

// Which row of the strip each state picture comes from.
constexpr StateRow kButtonRows[] = {{L"normalimage", 37}, {L"hotimage", 0}, {L"pushedimage", 74}};
// Options read their hot picture from row 74, the row buttons use for pushed. Both selected states
// share row 0.
constexpr StateRow kOptionRows[] = {
    {L"normalimage", 37}, {L"hotimage", 74}, {L"selectedimage", 0}, {L"selectedhotimage", 0}};

// Hands each state picture of the cut to set(attribute, picture).
template <std::size_t N, typename Set>
void ForEachStateCut(const StateRow (&rows)[N], const std::wstring& strip, const RECT& rect,
                     Set set) {
  // Each state gets the same x range and height; only the row differs.
  for (const StateRow& row : rows) set(row.attribute, CutAtRow(strip, rect, row.y));
}

// The function returns false when no element of this tag and name exists at the current level. On
// a match that element is current, so SetAttrib writes to it.
bool WriteTopCut(CXmlDocument& doc, const std::wstring& strip, const StripCut& cut) {
  if (!FindElemByName(doc, cut.tag, cut.name)) return false;
  const auto write = [&doc](const wchar_t* attribute, const std::wstring& picture) {
    doc.SetAttrib(attribute, picture);
  };
  // The set of states depends on the tag: buttons get normal, hot and pushed, while options get
  // normal, hot, selected and selected-hot.
  if (std::wstring(cut.tag) == L"Button")
    ForEachStateCut(kButtonRows, strip, cut.rect, write);
  else
    ForEachStateCut(kOptionRows, strip, cut.rect, write);
  return true;
}

constexpr int kSkinCount = skin::kSkinCount;

// Colours the shipped layouts and the program paint besides the accent's own shades, each
// standing for a shade: a colour skin paints that shade of its own accent in their place. The
// blues stand for the accent in the shipped skin too.
struct AccentStandIn {
  // The colour as the layouts or the program write it.
  DWORD colour;
  skin::Shade shade;
  bool inShippedSkin;
};
constexpr AccentStandIn kAccentStandIns[] = {
    {0xFF5CAB1B, skin::Shade::kAccent, false},  // the playing song's row
    {0xFFE3F1D6, skin::Shade::kPale, false},    // a hot effect or video-source tab
    {0xFFEAF4E2, skin::Shade::kPale, false},    // a hot page of the settings
    {0xFFD9F0B9, skin::Shade::kPale, false},    // the search box's suggestions, hot and chosen
    {0xFF98D361, skin::Shade::kLight, false},   // the banner's chosen dot
    {0xFFA9DB81, skin::Shade::kLight, false},   // the frame of the region following the pointer
    {0xFF3A8EE6, skin::Shade::kAccent, true},   // the button over the video that opens the camera
    {0xFF2F7BD0, skin::Shade::kDark, true},     // the same, hot
};
// This is the id handed to ReportFuncStat with the chosen skin's name.
constexpr int kFuncStatSkin = 1359;
constexpr DWORD kChooserStyle = 0x80000000;    // WS_POPUP
constexpr DWORD kChooserExStyle = 0x00080088;  // layered, tool window, topmost
// The offset is added to the anchor after it is converted to screen coordinates: 126 pixels left
// and 19 pixels down.
constexpr POINT kChooserOffset{-126, 19};

}  // namespace

// An out-of-range choice falls back to skin 0: for example, -1 gives index 0, the shipped skin.
void UseColourSkin(int chosen) {
  const int index = chosen >= 0 && chosen < kSkinCount ? chosen : 0;
  DuiLib::CPaintManagerUI::SetImageOverlay(win32::FormatWide(L"replace_skin\\%d\\", index).c_str());
  // The layouts and the program write the shipped skin's (skin 0's) accent.
  std::map<DWORD, DWORD> colours;
  // For skin 0 the accent maps to itself, so no shade entries are needed.
  if (index != 0) {
    for (skin::Shade shade : skin::kShades)
      colours[skin::AccentShade(0, shade)] = skin::AccentShade(index, shade);
  }
  for (const AccentStandIn& standIn : kAccentStandIns)
    if (index != 0 || standIn.inShippedSkin)
      colours[standIn.colour] = skin::AccentShade(index, standIn.shade);
  DuiLib::CPaintManagerUI::SetColorOverlay(colours);
}

// The index is used as given, with no range check, unlike UseColourSkin.
void GetReplaceSkinImagePaths(std::wstring& background, std::wstring& videoPanel,
                              std::wstring& menuStrip, std::wstring& songList, int skin) {
  background = win32::FormatWide(L"replace_skin\\%d\\bg.png", skin);
  videoPanel = win32::FormatWide(L"replace_skin\\%d\\bk_videopanel.png", skin);
  menuStrip = win32::FormatWide(L"replace_skin\\%d\\menu_top.png", skin);
  songList = win32::FormatWide(L"replace_skin\\%d\\bk_songlist.png", skin);
}

// The search starts over from the first element of the current level on each call and stops at the
// first one whose name matches. Deeper levels are never searched.
bool FindElemByName(CXmlDocument& doc, const std::wstring& tag, const std::wstring& name) {
  doc.ResetMainPos();
  while (doc.FindElem(tag)) {
    if (doc.GetAttrib(L"name") == name) return true;
  }
  return false;
}

// The path walked is Window, then whole (which takes the background), then topPane and
// rightOptions (which take the strip cuts), then mainArea down to verSongList1 (which takes the
// song-list picture). A missing "whole" returns false before anything is written.
bool ApplySkinToMainWindowXml(CXmlDocument& doc, int skin) {
  std::wstring background, videoPanel, strip, songList;
  GetReplaceSkinImagePaths(background, videoPanel, strip, songList, skin);

  doc.ResetPos();
  if (!doc.FindElem(L"Window") || !doc.IntoElem()) return false;
  if (!FindElemByName(doc, L"WholeVerticalLayout", L"whole")) return false;
  doc.SetAttrib(L"bkimage", background);
  doc.IntoElem();

  // topDone stays false unless every cut is written. Cuts written before a missing element are
  // kept.
  bool topDone = false;
  if (FindElemByName(doc, L"VerticalLayout", L"topPane") && doc.IntoElem()) {
    if (FindElemByName(doc, L"HorizontalLayout", L"rightOptions") && doc.IntoElem()) {
      topDone = true;
      for (const StripCut& cut : kTopCuts) {
        if (!WriteTopCut(doc, strip, cut)) {
          topDone = false;
          break;
        }
      }
    }
  }
  // Two levels out, back to the children of "whole", whichever of them were entered: a layout
  // without the top bar leaves the song list's background as it was too.
  doc.OutOfElem();
  doc.OutOfElem();

  // Each entry is looked up among the children of the one before it, starting from the children of
  // "whole".
  static const std::pair<const wchar_t*, const wchar_t*> kListPath[] = {
      {L"HorizontalLayout", L"mainArea"},
      {L"VerticalLayout", L"leftPane"},
      {L"TabLayout", L"tabs"},
      {L"VerticalLayout", L"verSongList"},
      {L"VerticalLayout", L"verSongList1"},
  };
  bool listDone = true;
  for (std::size_t i = 0; i < std::size(kListPath); ++i) {
    if (!FindElemByName(doc, kListPath[i].first, kListPath[i].second)) {
      listDone = false;
      break;
    }
    // The path is entered at every step but the last, so the attribute is set on verSongList1
    // itself.
    if (i + 1 < std::size(kListPath)) doc.IntoElem();
  }
  if (listDone) doc.SetAttrib(L"bkimage", songList);
  // The result is true only when both the top bar and the song list were found. The background of
  // "whole" is written either way.
  return topDone && listDone;
}

namespace DuiLib {

// The enter and leave notifications go out before the base class handles the event.
void COptionUIReplaceSkin::DoEvent(TEventUI& event) {
  if (GetManager() != nullptr) {
    if (event.Type == UIEVENT_MOUSELEAVE)
      GetManager()->SendNotify(this, L"opt_rplcskn_mouseleave");
    else if (event.Type == UIEVENT_MOUSEENTER)
      GetManager()->SendNotify(this, L"opt_rplcskn_mouseenter");
  }
  COptionUI::DoEvent(event);
}

}  // namespace DuiLib

// A found control is cached. A failed lookup is not cached, so the next call looks again.
DuiLib::CControlUI* CWndReplaceSkinCtrlMgr::Find() {
  if (m_pControl == nullptr && m_pManager != nullptr)
    m_pControl = m_pManager->FindControl(m_name.c_str());
  return m_pControl;
}

void CWndReplaceSkinVerMgr::Apply(const std::wstring& picture) {
  if (DuiLib::CControlUI* control = Find()) control->SetBkImage(picture.c_str());
}

void CWndReplaceSkinOptionMgr::Apply(const std::wstring& strip) {
  DuiLib::CControlUI* control = Find();
  if (control == nullptr) return;
  // An option gets the four option states cut from the strip at its own rect.
  ForEachStateCut(kOptionRows, strip, m_rcCut,
                  [control](const wchar_t* attribute, const std::wstring& picture) {
                    control->SetAttribute(attribute, picture.c_str());
                  });
}

void CWndReplaceSkinButtonMgr::Apply(const std::wstring& strip) {
  DuiLib::CControlUI* control = Find();
  if (control == nullptr) return;
  ForEachStateCut(kButtonRows, strip, m_rcCut,
                  [control](const wchar_t* attribute, const std::wstring& picture) {
                    control->SetAttribute(attribute, picture.c_str());
                  });
}

// The options take kTopCuts entries 2 to 5 and the buttons take entries 0 and 1, so these indices
// must follow the order of kTopCuts.
CMgrReplaceSkinExe::CMgrReplaceSkinExe(HWND* ownerWindow, DuiLib::CPaintManagerUI* manager,
                                       VideoSource** videoSource, VideoBackgroundHandOff handOff)
    : CMgrPageBase(ownerWindow, videoSource),
      m_whole(manager, L"whole"),
      m_songList(manager, L"listSongList"),
      m_options{{manager, kTopCuts[2].name, kTopCuts[2].rect},
                {manager, kTopCuts[3].name, kTopCuts[3].rect},
                {manager, kTopCuts[4].name, kTopCuts[4].rect},
                {manager, kTopCuts[5].name, kTopCuts[5].rect}},
      m_buttons{{manager, kTopCuts[0].name, kTopCuts[0].rect},
                {manager, kTopCuts[1].name, kTopCuts[1].rect}},
      m_handOff(std::move(handOff)) {
  SetPaintManager(manager);
}

void CMgrReplaceSkinExe::Apply(const int& skin) {
  std::wstring background, videoPanel, strip, songList;
  GetReplaceSkinImagePaths(background, videoPanel, strip, songList, skin);
  // Find runs before the && with all, so every control is looked up, and cached, even after one
  // lookup has failed.
  bool all = m_whole.Find() != nullptr && m_songList.Find() != nullptr;
  for (auto& option : m_options) all = option.Find() != nullptr && all;
  for (auto& button : m_buttons) all = button.Find() != nullptr && all;
  // Pictures change only when every control exists, so a partial layout keeps the old skin's
  // pictures throughout.
  if (all) {
    m_whole.Apply(background);
    m_songList.Apply(songList);
    for (auto& option : m_options) option.Apply(strip);
    for (auto& button : m_buttons) button.Apply(strip);
  }
  // The colours, the hand-off and the current-skin setting happen whether or not the pictures
  // changed.
  UseColourSkin(skin);
  if (m_handOff) m_handOff(background, videoPanel);
  // The title colour table is indexed with the clamped value, but SetCurrentSkin receives skin as
  // passed in.
  const int index = skin >= 0 && skin < kSkinCount ? skin : 0;
  SetCurrentSkin(skin::kTitleColours[index], skin);
}

int CWndReplaceSkin::IndexOf(DuiLib::CControlUI* option) const {
  auto it = m_options.find(option);
  // A control that is not one of the chooser's options reads as skin 0.
  return it == m_options.end() ? 0 : it->second;
}

void CWndReplaceSkin::OnCreate() {
  m_pm.Init(m_hWnd);
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(L"wnd_replaceskin.xml", nullptr, nullptr, &m_pm);
  if (root != nullptr) m_pm.AttachDialog(root);
  // The notifier is added after the dialog is attached, so it receives this window's
  // notifications, including the options' enter and leave notifications.
  if (m_pNotifier != nullptr) m_pm.AddNotifier(m_pNotifier);
  auto* whole = static_cast<DuiLib::CContainerUI*>(m_pm.FindControl(L"whole"));
  if (whole == nullptr) return;
  const RECT& area = whole->GetPos();
  // The grid has three columns with cells 72 by 42 and options 70 by 40. Example: i = 4 is column
  // 1 and row 1, so its left is 75, its top is 53, and it spans area.left+75 to +145 and
  // area.top+53 to +93.
  for (int i = 0; i < kSkinCount; ++i) {
    auto* option = new DuiLib::COptionUIReplaceSkin();
    option->SetName(L"btnReplaceSkinExec");
    option->SetGroup(L"group_skin");
    whole->Add(option);
    option->SetFloat(true);
    const int left = (i % 3) * 72 + 3, top = (i / 3) * 42 + 11;
    option->SetPos(
        RECT{area.left + left, area.top + top, area.left + left + 70, area.top + top + 40});
    const std::wstring normal = win32::FormatWide(L"replace_skin\\%d\\opt.jpg", i);
    const std::wstring selected = win32::FormatWide(L"replace_skin\\%d\\opt_sel.jpg", i);
    option->SetNormalImage(normal.c_str());
    option->SetHotImage(selected.c_str());
    option->SetPushedImage(selected.c_str());
    option->SetSelectedImage(selected.c_str());
    option->SetSelectedHotImage(selected.c_str());
    option->SetToolTip(GetSkinName(i).c_str());
    if (i == m_nSelected) option->Selected(true);
    // All options share one name, so the map identifies each option's skin; it does not go by
    // name.
    m_options[option] = i;
  }
}

LRESULT CWndReplaceSkin::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) {
    OnCreate();
    return 0;
  }
  // The popup hides when it loses focus, and the message is still handed on to HandlePopupMessage.
  if (msg == WM_KILLFOCUS) ::ShowWindow(m_hWnd, SW_HIDE);
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

CMgrWndReplaceSkin::CMgrWndReplaceSkin(HWND* ownerWindow, VideoSource** videoSource)
    : CMgrPageBase(ownerWindow, videoSource) {}

// The window is destroyed only while its handle is still valid, and the object is deleted either
// way.
CMgrWndReplaceSkin::~CMgrWndReplaceSkin() {
  if (m_pWnd != nullptr && IsWindow(m_pWnd->GetHWND())) DestroyWindow(m_pWnd->GetHWND());
  delete m_pWnd;
}

void CMgrWndReplaceSkin::ShowSkinWindow(POINT anchor, DuiLib::INotifyUI* notifier,
                                        const int& skin) {
  // The window is made on the first call only, so the notifier and skin of later calls do not
  // reach it.
  if (m_pWnd == nullptr) {
    m_pWnd = new CWndReplaceSkin(notifier, skin);
    m_pWnd->Create(GetOwnerWindow(), L"换肤", kChooserStyle, kChooserExStyle);
    SetLayeredWindowAttributes(m_pWnd->GetHWND(), 0, 0, LWA_COLORKEY);
  }
  // The anchor is given in the owner's client coordinates.
  ClientToScreen(GetOwnerWindow(), &anchor);
  anchor.x += kChooserOffset.x;
  anchor.y += kChooserOffset.y;
  MoveWindow(m_pWnd->GetHWND(), anchor.x, anchor.y, CWndReplaceSkin::kWidth,
             CWndReplaceSkin::kHeight, TRUE);
  m_pWnd->ShowWindow(true, true);
  // This makes the non-client area draw as active.
  SendMessageW(m_pWnd->GetHWND(), WM_NCACTIVATE, 1, 0);
}

void CMgrWndReplaceSkin::HideSkinWindow() {
  if (m_pWnd != nullptr && IsWindow(m_pWnd->GetHWND())) ::ShowWindow(m_pWnd->GetHWND(), SW_HIDE);
}

CMgrSkinSwitch::CMgrSkinSwitch(HWND* ownerWindow, DuiLib::CPaintManagerUI* manager,
                               VideoSource** videoSource, VideoBackgroundHandOff handOff)
    : m_mgrWndReplaceSkin(ownerWindow, videoSource),
      m_mgrReplaceSkinExe(ownerWindow, manager, videoSource, std::move(handOff)) {}

void CMgrSkinSwitch::ShowSkinWindow(POINT anchor, DuiLib::INotifyUI* notifier) {
  m_mgrWndReplaceSkin.ShowSkinWindow(anchor, notifier, m_nSkinIndex);
}

int CMgrSkinSwitch::IndexOf(DuiLib::CControlUI* option) const {
  const CWndReplaceSkin* chooser = m_mgrWndReplaceSkin.GetWindow();
  // Before the chooser exists, every option reads as skin 0.
  return chooser != nullptr ? chooser->IndexOf(option) : 0;
}

// A preview changes the shown skin only. The stored index and the setting stay, so RestoreSkin can
// return to them.
void CMgrSkinSwitch::PreviewSkin(DuiLib::CControlUI* option) {
  const int skin = IndexOf(option);
  m_mgrReplaceSkinExe.Apply(skin);
}

void CMgrSkinSwitch::RestoreSkin() { m_mgrReplaceSkinExe.Apply(m_nSkinIndex); }

// The stat is reported with the chosen skin's name. Then the index is stored, persisted as
// INDEX_SKINID and applied, all before the chooser hides.
void CMgrSkinSwitch::ApplySelectedSkin(DuiLib::CControlUI* option) {
  const int skin = IndexOf(option);
  ReportFuncStat(kFuncStatSkin, 0, GetSkinName(skin));
  m_nSkinIndex = skin;
  SetAppSettingInt(L"INDEX_SKINID", m_nSkinIndex);
  m_mgrReplaceSkinExe.Apply(m_nSkinIndex);
  // The choice is made: the chooser goes, as a drop-down does.
  m_mgrWndReplaceSkin.HideSkinWindow();
}
