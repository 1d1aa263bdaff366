/*
 * Runs the settings dialog. It has four tabs whose controls are refilled from storage each time a
 * tab is selected, and only the tab showing is written back on OK or Apply. Folder, download and
 * audio values go to an ini file in the app data folder; lyric colours, font and template go to
 * the effect-info store and straight to the current video source. The lyric handlers share
 * m_dwPlayedColor, m_dwUnplayColor, m_szLyricFont and m_bUseTemplate, and m_bTemplateGuard stops a
 * template's own font pick from clearing it. Mic and speaker tests run through a lazily made
 * CMgrAudioTest whose level reports are posted back to the window.
 */
#include "SettingWnd.h"

#include <mutex>
#include <set>

#include "AudioManager.h"
#include "AudioSettings.h"
#include "BoboIni.h"
#include "CaptureDeviceList.h"
#include "EffectInfoIni.h"
#include "MainFrameWnd.h"
#include "PopupWindow.h"
#include "SettingBounds.h"
#include "ShellFunctions.h"
#include "VideoSource.h"
#include "mfc/App.h"
#include "tools/Tools.h"
#include "utility/Files.h"
#include "win32/CrtNumbers.h"
#include "win32/Folders.h"
#include "win32/Gdi.h"
#include "win32/Ini.h"
#include "win32/Process.h"

using namespace DuiLib;

namespace {

// Level reports reach the bars on the UI thread through these.
constexpr UINT kMsgMicLevel = WM_USER + 0x2A1;
constexpr UINT kMsgOutputLevel = WM_USER + 0x2A2;

constexpr const wchar_t* kLyricSection = L"Inner_Lyric_Info";
// Colours used when the stored lyric colour text parses to 0 or to nothing.
constexpr DWORD kDefaultPlayed = 0xFF7EDD1D;
constexpr DWORD kDefaultUnplayed = 0xFFFFFFFF;
constexpr int kLyricFontSize = 32;

// Each row ties an open button and a choose button to the edit holding the folder; Notify checks
// every row.
struct FolderRow {
  const wchar_t* openButton;
  const wchar_t* setButton;
  const wchar_t* edit;
};
constexpr FolderRow kFolderRows[] = {
    {L"btnOpenDirVideo", L"btnSetDirVideo", L"edtDirVideo"},
    {L"btnOpenDirPic", L"btnSetDirPic", L"edtDirPic"},
    {L"btnOpenDirAudio", L"btnSetDirAudio", L"edtDirAudio"},
    {L"btnOpenDirDownload", L"btnSetDirDownload", L"edtDirDownload"},
    {L"btnOpenDirBuffer", L"btnSetDirBuffer", L"edtDirBuffer"},
    {L"btnOpenDirLyrics", L"btnSetDirLyrics", L"edtDirLyrics"},
};

// An edit, its ini key, and the subfolder of the Documents folder used as the default when the key
// is absent.
struct DirKey {
  const wchar_t* edit;
  const wchar_t* key;
  const wchar_t* folder;
};
constexpr DirKey kBaseDirs[] = {{L"edtDirVideo", L"VIDEODIR", L"Video"},
                                {L"edtDirPic", L"PICDIR", L"Pic"},
                                {L"edtDirAudio", L"AUDIODIR", L"Audio"}};
constexpr DirKey kDownloadDirs[] = {{L"edtDirDownload", L"DOWNLOADDIR", L"Download"},
                                    {L"edtDirBuffer", L"BUFFERDIR", L"Buffer"},
                                    {L"edtDirLyrics", L"LYRICSDIR", L"Lyrics"}};

// The audio page's lists and the keys that store their selected index.
struct ComboKey {
  const wchar_t* combo;
  const wchar_t* key;
};
// Each stores the selected index, not the item's text, so a changed device list can move what an
// index means.
constexpr ComboKey kAudioCombos[] = {{L"cmbAudioInForRec", L"AUDIOINID_REC"},
                                     {L"cmbAudioOut", L"AUDIOOUT"},
                                     {L"cmbReverbMode", L"REVERBMODE"}};

// The order matches the tab indexes 0 to 3 used by SelectTab and SaveCurrentTab.
constexpr const wchar_t* kTabButtons[] = {L"base_setting", L"down_setting", L"audio_setting",
                                          L"inner_lyric_setting"};

// Gives null when no control has the name or it does not expose the interface.
template <typename T>
T* Find(CPaintManagerUI& pm, const wchar_t* name, const wchar_t* iface) {
  CControlUI* c = pm.FindControl(name);
  return c != nullptr ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
}

// Returning nonzero lets the enumeration go on, so every reported face is appended.
int FontEnumProc(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
  reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(font->lfFaceName);
  return 1;
}

}  // namespace

// With an empty list the result is empty, and an index out of range falls back to the first
// device. With directSoundFirst, a DirectSound entry is preferred: {"Speakers", "DirectSound:
// Speakers"} with index 0 gives "DirectSound: Speakers".
std::wstring ResolveTestOutputDevice(const std::vector<std::wstring>& devices, int index,
                                     bool directSoundFirst) {
  if (devices.empty()) return std::wstring();
  if (index < 0 || index >= static_cast<int>(devices.size())) index = 0;
  const std::wstring& entry = devices[static_cast<size_t>(index)];
  if (!directSoundFirst) return entry;
  const auto holds = [&](const std::wstring& name) {
    for (const auto& d : devices)
      if (d == name) return true;
    return false;
  };
  if (entry == L"Default WaveOut Device" && holds(L"Default DirectSound Device"))
    return L"Default DirectSound Device";
  // This entry is a cut-off name whose full DirectSound counterpart differs beyond the cut, so the
  // generic prefix test below would not find it.
  if (entry == L"扬声器 (Realtek High Definition Au" &&
      holds(L"DirectSound: 扬声器 (Realtek High Definition Audio)"))
    return L"DirectSound: 扬声器 (Realtek High Definition Audio)";
  if (holds(L"DirectSound: " + entry)) return L"DirectSound: " + entry;
  return entry;
}

// Exactly one character from 1 to 9, so "", "0" and "10" all fail.
bool IsDownloadCountText(const std::wstring& text) {
  return text.size() == 1 && text[0] >= L'1' && text[0] <= L'9';
}

// Names with '@' are the vertical-text faces and are rejected. Faces whose name starts with a
// Latin letter are rejected too, so "Arial" is dropped and "宋体" kept.
bool IsLyricFontFamily(const std::wstring& name) {
  if (name.empty() || name.find(L'@') != std::wstring::npos) return false;
  if (name == L"System" || name == L"Terminal" || name == L"Fixedsys") return false;
  const wchar_t c = name[0];
  return !((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'));
}

// Written as a signed 32-bit decimal: 0xFFFFFFFF becomes "-1".
std::wstring LyricColorText(DWORD argb) { return std::to_wstring(static_cast<std::int32_t>(argb)); }

// The reverse of LyricColorText: "-1" gives 0xFFFFFFFF. Text that fails to parse (empty, letters,
// beyond 64 bits) and "0" give the default, and the masking also reads "4294967295" as 0xFFFFFFFF.
DWORD ParseLyricColor(const std::wstring& text, DWORD defaultColor) {
  long long value = 0;
  try {
    value = std::stoll(text);
  } catch (...) {
    value = 0;
  }
  const DWORD color = static_cast<DWORD>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
  return color == 0 ? defaultColor : color;
}

// Built once on first use; names here are matched by ApplyLyricTemplate and stored as the template
// name.
const std::vector<LyricTemplate>& LyricTemplates() {
  static const std::vector<LyricTemplate> templates = {
      {L"自然绿", 0xFFFFFFFF, 0xFF3EDD0D}, {L"清爽蓝", 0xFFFFFFFF, 0xFF5DB1F0},
      {L"可爱粉", 0xFFFFFFFF, 0xFFE17DB3}, {L"田野绿", 0xFFFFFFFF, 0xFF9DC401},
      {L"热血红", 0xFFFFFFFF, 0xFFFF2A19}, {L"魅力紫", 0xFFFFFFFF, 0xFF8A00E2},
      {L"欢乐橙", 0xFFFFFFFF, 0xFFE49D01}, {L"柏松绿", 0xFFFFFFFF, 0xFF17D3BE},
  };
  return templates;
}

// Holding a pointer to the pointer lets the dialog reach whichever video source is current when a
// lyric setting is pushed.
CSettingWnd::CSettingWnd(VideoSource** videoSource)
    : CWndPopupBase(&m_pm), m_ppVideoSource(videoSource) {}

LRESULT CSettingWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      OnCreate();
      return 0;
    // Stops any test, then falls through to the usual handling so the window still closes.
    case WM_CLOSE:
      StopTest();
      break;
    // The level arrives in wParam as posted by OnMicLevel or OnOutputLevel.
    case kMsgMicLevel:
      if (m_pMicLevel != nullptr) m_pMicLevel->SetValue(static_cast<int>(wParam));
      return 0;
    case kMsgOutputLevel:
      if (m_pOutLevel != nullptr) m_pOutLevel->SetValue(static_cast<int>(wParam));
      return 0;
    default:
      break;
  }
  return HandlePopupMessage(m_hWnd, m_pm, msg, wParam, lParam);
}

// Posting returns at once; the bar is set when HandleMessage takes the message.
void CSettingWnd::OnMicLevel(const int& level) { PostMessageW(m_hWnd, kMsgMicLevel, level, 0); }

void CSettingWnd::OnOutputLevel(const int& level) {
  PostMessageW(m_hWnd, kMsgOutputLevel, level, 0);
}

void CSettingWnd::OnCreate() {
  // The window's user data holds this object before the dialog is built.
  SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_pm.Init(m_hWnd);
  CDialogBuilder builder;
  if (CControlUI* root = builder.Create(L"SettingWnd.xml", nullptr, nullptr, &m_pm))
    m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  // The fonts are added in a fixed order, so their custom font indexes are 0 to 3 as added here.
  m_pm.AddFont(L"微软雅黑", 14, false, false, false);
  m_pm.AddFont(L"宋体", 16, true, false, false);
  m_pm.AddFont(L"微软雅黑", 15, false, false, false);
  m_pm.AddFont(L"宋体", 12, false, false, false);
  m_pm.SetDefaultFont(L"微软雅黑", 14, false, false, false);
  m_strIniPath = GetAppDataFolder() + L"/CorvaneBobo.ini";
  // Runs before the device and reverb lists below are read from the audio manager.
  if (!IsAudioPlayerInit()) InitAudioPlayer();
  // Clears the combo first; device names also get tooltips so long names can be read in full.
  const auto fill = [this](const wchar_t* name, const std::vector<std::wstring>& items,
                           bool tooltips) {
    auto* combo = Find<CComboUI>(m_pm, name, L"Combo");
    if (combo == nullptr) return;
    combo->RemoveAll();
    for (const auto& item : items) {
      auto* label = new CListLabelElementUI;
      label->SetText(item.c_str());
      if (tooltips) label->SetToolTip(item.c_str());
      combo->Add(label);
    }
  };
  std::vector<std::wstring> names;
  GetCaptureDevices(names);
  fill(L"cmbAudioInForRec", names, true);
  names.clear();
  GetOutputDevices(names);
  fill(L"cmbAudioOut", names, true);
  names.clear();
  GetReverbModes(names);
  fill(L"cmbReverbMode", names, false);
  // Selecting tab 0 also loads its values.
  SelectTab(0);
  m_pMicLevel = Find<CProgressUI>(m_pm, L"pgsAudioInForMix", L"Progress");
  m_pOutLevel = Find<CProgressUI>(m_pm, L"pgsAudioOut", L"Progress");
  InitSkin(L"btnCancelInTitle");
}

// Each selection reloads that tab from storage, so unsaved edits on it are dropped.
void CSettingWnd::SelectTab(int index) {
  auto* tabs = Find<CTabLayoutUI>(m_pm, L"tab_main", L"TabLayout");
  if (tabs == nullptr) return;
  tabs->SelectItem(index);
  switch (index) {
    case 0:
      LoadBaseTab();
      break;
    case 1:
      LoadDownloadTab();
      break;
    case 2:
      LoadAudioTab();
      break;
    case 3:
      LoadInnerLyricTab();
      break;
    default:
      break;
  }
}

void CSettingWnd::Notify(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::wstring name = msg.pSender->GetName();
  if (msg.sType == L"click") {
    if (name == L"btnCancel" || name == L"btnCancelInTitle") {
      ClosePopupWindow(this);
    } else if (name == L"btnOk") {
      // The window stays open when the download tab fails its count check; Apply saves without
      // closing.
      if (SaveCurrentTab()) ClosePopupWindow(this);
    } else if (name == L"btnApply") {
      SaveCurrentTab();
    } else if (name == L"btnPlayTestSound") {
      PlayTestSound();
    } else if (name == L"btn_set_inner_lyric_played_color") {
      ChooseLyricColor(true);
    } else if (name == L"btn_set_inner_lyric_unpaly_color") {
      ChooseLyricColor(false);
    } else {
      // Tab buttons and folder rows share this branch; the name is compared with each in turn.
      for (int i = 0; i < 4; ++i)
        if (name == kTabButtons[i]) SelectTab(i);
      for (const FolderRow& row : kFolderRows) {
        if (name == row.openButton) OpenFolderOfEdit(row.edit);
        if (name == row.setButton) ChooseFolderForEdit(row.edit);
      }
    }
  } else if (msg.sType == L"textchanged" && name == L"edtDownloadCount") {
    FilterDownloadCount();
  } else if (msg.sType == L"itemselect") {
    if (name == L"cmbAudioInForRec") {
      StartMicTestForSelection();
    } else if (name == L"cmbLyricType") {
      OnLyricFontSelected();
    } else if (name == L"cmbLyricTemp") {
      auto* combo = static_cast<CComboUI*>(msg.pSender->GetInterface(L"Combo"));
      // Off while the template picks its font, so OnLyricFontSelected does not clear the template
      // just chosen.
      m_bTemplateGuard = false;
      if (combo != nullptr) ApplyLyricTemplate(std::wstring(combo->GetText()));
      m_bTemplateGuard = true;
      // Set after the font pick, because OnLyricFontSelected resets it to false.
      m_bUseTemplate = true;
    }
  }
}

std::wstring CSettingWnd::ReadSetting(const wchar_t* key, const std::wstring& defaultValue,
                                      DWORD size) {
  // The buffer holds size characters; longer stored text is cut to fit.
  std::vector<wchar_t> buf(size);
  GetPrivateProfileStringW(m_szSection, key, defaultValue.c_str(), buf.data(), size,
                           m_strIniPath.c_str());
  return buf.data();
}

void CSettingWnd::WriteSetting(const wchar_t* key, const std::wstring& value) {
  WritePrivateProfileStringW(m_szSection, key, value.c_str(), m_strIniPath.c_str());
}

void CSettingWnd::LoadBaseTab() {
  const std::wstring media = GetDocumentsFolder();
  for (const DirKey& d : kBaseDirs)
    if (CControlUI* edit = m_pm.FindControl(d.edit))
      edit->SetText(ReadSetting(d.key, media + L"/" + d.folder).c_str());
  // Any nonzero number selects close-to-minimise, and a missing key reads "0", which means exit.
  const bool toMin = _wtoi(ReadSetting(L"CLOSETOMIN", L"0", 16).c_str()) != 0;
  if (auto* option = Find<COptionUI>(m_pm, toMin ? L"optCloseToMin" : L"optCloseToExit", L"Option"))
    option->Selected(true);
}

// Text that is not a number reads as 0 through _wtoi, which is outside 1 to 9 and shows the
// default.
void CSettingWnd::LoadDownloadTab() {
  const std::wstring media = GetDocumentsFolder();
  for (const DirKey& d : kDownloadDirs)
    if (CControlUI* edit = m_pm.FindControl(d.edit))
      edit->SetText(ReadSetting(d.key, media + L"/" + d.folder).c_str());
  // The count the downloads go by: a stored one outside 1 to 9 is the default.
  if (CControlUI* edit = m_pm.FindControl(L"edtDownloadCount"))
    edit->SetText(
        std::to_wstring(SettingWithin(_wtoi(ReadSetting(L"DOWNLOADCOUNT", L"2").c_str()),
                                      kMinDownloadCount, kMaxDownloadCount, kDefaultDownloadCount))
            .c_str());
}

// E.g. a stored "7" with three items shows item 0.
void CSettingWnd::LoadAudioTab() {
  // A stored index of no item (a damaged file) shows the first, as when none is stored.
  for (const auto& c : kAudioCombos)
    if (auto* combo = Find<CComboUI>(m_pm, c.combo, L"Combo"))
      combo->SelectItem(
          SettingWithin(_wtoi(ReadSetting(c.key, L"0", 16).c_str()), 0, combo->GetCount() - 1, 0));
  // Only "1" selects the option, and a missing key reads "1".
  if (auto* option = Find<COptionUI>(m_pm, L"optDirectSoundFirst", L"Option"))
    option->Selected(_wtoi(ReadSetting(L"AUDIOOUT_DIRECTSOUND_DEVICE_FIRST", L"1").c_str()) == 1);
  if (auto* option = Find<COptionUI>(m_pm, L"optEnableSoundCapture", L"Option"))
    option->Selected(_wtoi(ReadSetting(L"SOUND_CAPTURE_ENBALE", L"1").c_str()) == 1);
}

void CSettingWnd::LoadInnerLyricTab() {
  auto* templates = Find<CComboUI>(m_pm, L"cmbLyricTemp", L"Combo");
  if (templates != nullptr) {
    // Shown again, the page must not list every template twice.
    templates->RemoveAll();
    // The list is rebuilt from LyricTemplates each time the tab is shown.
    for (const LyricTemplate& t : LyricTemplates()) {
      auto* label = new CListLabelElementUI;
      label->SetText(t.name);
      templates->Add(label);
    }
  }
  if (auto* fonts = Find<CComboUI>(m_pm, L"cmbLyricType", L"Combo")) {
    fonts->RemoveAll();
    std::vector<std::wstring> families;
    GetFontFamilies(families);
    for (const std::wstring& family : families) {
      if (!IsLyricFontFamily(family)) continue;
      auto* label = new CListLabelElementUI;
      label->SetText(family.c_str());
      fonts->Add(label);
      // Each listed family is also added at kLyricFontSize, so FindFontIndex can find it when it
      // is chosen.
      m_pm.AddFont(family.c_str(), kLyricFontSize, false, false, false);
    }
  }
  // Sixteen characters fit any signed 32-bit decimal (at most 11).
  wchar_t text[16] = {};
  ReadEffectInfoString(kLyricSection, L"Inner_Lyric_Played_Color", text, 16);
  m_dwPlayedColor = ParseLyricColor(text, kDefaultPlayed);
  // Cleared so a failed second read cannot reuse the played colour's text.
  text[0] = 0;
  ReadEffectInfoString(kLyricSection, L"Inner_Lyric_Unplay_Color", text, 16);
  m_dwUnplayColor = ParseLyricColor(text, kDefaultUnplayed);
  ShowLyricColors();
  SetLyricTextColor(m_dwUnplayColor, m_dwPlayedColor);
  wchar_t font[64] = {};
  ReadEffectInfoString(kLyricSection, L"Inner_Lyric_Text_Type", font, 64);
  // An unset font falls back to 微软雅黑.
  std::wstring face = font[0] != 0 ? font : L"微软雅黑";
  SetLyricTextType(face);
  SelectComboText(L"cmbLyricType", face);
  if (ReadEffectInfoInt(kLyricSection, L"Inner_Lyric_Use_Template", 0) != 0) {
    // Eight characters fit the three-character template names.
    wchar_t name[8] = {};
    ReadEffectInfoString(kLyricSection, L"Inner_Lyric_Template_Name", name, 8);
    // A name the list does not know selects nothing: the stored colours stay.
    SelectComboText(L"cmbLyricTemp", name);
  }
}

// Selects the first item whose text is equal; it returns false and leaves the selection alone when
// the combo is missing or nothing matches.
bool CSettingWnd::SelectComboText(const wchar_t* comboName, const std::wstring& text) {
  auto* combo = Find<CComboUI>(m_pm, comboName, L"Combo");
  if (combo == nullptr) return false;
  for (int i = 0; i < combo->GetCount(); ++i)
    if (CControlUI* item = combo->GetItemAt(i); item != nullptr && text == item->GetText()) {
      combo->SelectItem(i);
      return true;
    }
  return false;
}

// Looks only for a plain face (not bold, underlined or italic) at that size; -1 when none was
// added.
int CSettingWnd::FindFontIndex(const std::wstring& name, int size) {
  for (int i = 0; i < m_pm.GetCustomFontCount(); ++i) {
    const TFontInfo* info = m_pm.GetFontInfo(i);
    if (info != nullptr && name == info->sFontName && info->iSize == size && !info->bBold &&
        !info->bUnderline && !info->bItalic)
      return i;
  }
  return -1;
}

void CSettingWnd::ShowLyricColors() {
  if (auto* label = Find<CLabelUI>(m_pm, L"inner_luric_played_color", L"Label"))
    label->SetTextColor(m_dwPlayedColor);
  if (auto* label = Find<CLabelUI>(m_pm, L"inner_luric_unplay_color", L"Label"))
    label->SetTextColor(m_dwUnplayColor);
  if (CControlUI* button = m_pm.FindControl(L"btn_set_inner_lyric_played_color"))
    button->SetBkColor(m_dwPlayedColor);
  if (CControlUI* button = m_pm.FindControl(L"btn_set_inner_lyric_unpaly_color"))
    button->SetBkColor(m_dwUnplayColor);
}

// Index -1 selects no item; Invalidate repaints the emptied combo.
void CSettingWnd::ClearTemplateSelection() {
  if (auto* templates = Find<CComboUI>(m_pm, L"cmbLyricTemp", L"Combo")) {
    templates->SelectItem(-1);
    templates->Invalidate();
  }
}

void CSettingWnd::OnLyricFontSelected() {
  auto* fonts = Find<CComboUI>(m_pm, L"cmbLyricType", L"Combo");
  if (fonts == nullptr) return;
  const std::wstring face = fonts->GetText();
  // Copies at most 63 characters and ends the string, so a longer face name is cut.
  wcsncpy(m_szLyricFont, face.c_str(), 63);
  m_szLyricFont[63] = 0;
  const int index = FindFontIndex(m_szLyricFont, kLyricFontSize);
  for (const wchar_t* name : {L"inner_luric_played_color", L"inner_luric_unplay_color"})
    if (auto* label = Find<CLabelUI>(m_pm, name, L"Label")) label->SetFont(index);
  // Picking a font by hand drops the template, except while a template is choosing its own font.
  if (m_bTemplateGuard) ClearTemplateSelection();
  m_bUseTemplate = false;
}

// Splits 0xAARRGGBB into bytes for the picker: 0x805DB1F0 gives 0x5D, 0xB1, 0xF0, and with no
// change comes back as 0xFF5DB1F0, since alpha is always set.
void CSettingWnd::ChooseLyricColor(bool played) {
  DWORD& color = played ? m_dwPlayedColor : m_dwUnplayColor;
  BYTE red = static_cast<BYTE>(color >> 16), green = static_cast<BYTE>(color >> 8),
       blue = static_cast<BYTE>(color);
  ChooseColor(red, green, blue);
  color = 0xFF000000u | (DWORD{red} << 16) | (DWORD{green} << 8) | blue;
  ShowLyricColors();
  // The template is dropped whether or not the colour changed, because the picker's result is not
  // checked.
  ClearTemplateSelection();
  m_bUseTemplate = false;
}

// An unknown name leaves the colours alone. The font is set to 微软雅黑, else 黑体, else the first
// listed family; with an empty list, the name stays 黑体.
void CSettingWnd::ApplyLyricTemplate(const std::wstring& name) {
  for (const LyricTemplate& t : LyricTemplates()) {
    if (name != t.name) continue;
    m_dwUnplayColor = t.unplayed;
    m_dwPlayedColor = t.played;
    ShowLyricColors();
    break;
  }
  wcscpy(m_szLyricFont, L"微软雅黑");
  if (SelectComboText(L"cmbLyricType", m_szLyricFont)) return;
  wcscpy(m_szLyricFont, L"黑体");
  if (SelectComboText(L"cmbLyricType", m_szLyricFont)) return;
  auto* fonts = Find<CComboUI>(m_pm, L"cmbLyricType", L"Combo");
  if (fonts != nullptr && fonts->GetCount() > 0) {
    fonts->SelectItem(0);
    wcsncpy(m_szLyricFont, fonts->GetItemAt(0)->GetText(), 63);
    m_szLyricFont[63] = 0;
  }
}

// Only the visible tab is saved. Only the download tab can fail, and a missing tab layout counts
// as success.
bool CSettingWnd::SaveCurrentTab() {
  auto* tabs = Find<CTabLayoutUI>(m_pm, L"tab_main", L"TabLayout");
  if (tabs == nullptr) return true;
  switch (tabs->GetCurSel()) {
    case 0:
      SaveBaseTab();
      break;
    case 1:
      return SaveDownloadTab();
    case 2:
      SaveAudioTab();
      break;
    case 3:
      SaveInnerLyricTab();
      break;
    default:
      break;
  }
  return true;
}

void CSettingWnd::SaveBaseTab() {
  for (const DirKey& d : kBaseDirs)
    if (CControlUI* edit = m_pm.FindControl(d.edit))
      WriteSetting(d.key, std::wstring(edit->GetText()));
  if (auto* option = Find<COptionUI>(m_pm, L"optCloseToMin", L"Option"))
    WriteSetting(L"CLOSETOMIN", option->IsSelected() ? L"1" : L"0");
}

// A missing edit also fails; "0" or "12" show the range message.
bool CSettingWnd::ValidateDownloadCount() {
  CControlUI* edit = m_pm.FindControl(L"edtDownloadCount");
  if (edit == nullptr) return false;
  const int count = _wtoi(edit->GetText());
  if (count >= kMinDownloadCount && count <= kMaxDownloadCount) return true;
  ShowCountMessage(L"最多同时下载的文件数范围是1-9。");
  return false;
}

bool CSettingWnd::SaveDownloadTab() {
  // Checked before any write, so an invalid count saves nothing from this tab.
  if (!ValidateDownloadCount()) return false;
  for (const DirKey& d : kDownloadDirs)
    if (CControlUI* edit = m_pm.FindControl(d.edit))
      WriteSetting(d.key, std::wstring(edit->GetText()));
  if (CControlUI* edit = m_pm.FindControl(L"edtDownloadCount"))
    WriteSetting(L"DOWNLOADCOUNT", std::wstring(edit->GetText()));
  return true;
}

void CSettingWnd::SaveAudioTab() {
  for (const auto& c : kAudioCombos)
    if (auto* combo = Find<CComboUI>(m_pm, c.combo, L"Combo"))
      WriteSetting(c.key, std::to_wstring(combo->GetCurSel()));
  // The chosen output's name is stored beside its index, or empty text when nothing is selected.
  if (auto* combo = Find<CComboUI>(m_pm, L"cmbAudioOut", L"Combo")) {
    CControlUI* chosen = combo->GetCurSel() >= 0 ? combo->GetItemAt(combo->GetCurSel()) : nullptr;
    WriteSetting(kAudioOutNameKey, chosen != nullptr ? std::wstring(chosen->GetText()) : L"");
  }
  // These run after the indexes and name above are written; the two options are written after
  // them.
  ApplyAudioOutputSetting();
  ApplyReverbModeSetting();
  ApplyMicVolumeSetting();
  if (auto* option = Find<COptionUI>(m_pm, L"optDirectSoundFirst", L"Option"))
    WriteSetting(L"AUDIOOUT_DIRECTSOUND_DEVICE_FIRST", option->IsSelected() ? L"1" : L"0");
  if (auto* option = Find<COptionUI>(m_pm, L"optEnableSoundCapture", L"Option"))
    WriteSetting(L"SOUND_CAPTURE_ENBALE", option->IsSelected() ? L"1" : L"0");
}

// The colours and font go to the video source first, then to the effect-info store.
void CSettingWnd::SaveInnerLyricTab() {
  SetLyricTextColor(m_dwUnplayColor, m_dwPlayedColor);
  SetLyricTextType(m_szLyricFont);
  WriteEffectInfoString(kLyricSection, L"Inner_Lyric_Played_Color",
                        LyricColorText(m_dwPlayedColor).c_str());
  WriteEffectInfoString(kLyricSection, L"Inner_Lyric_Unplay_Color",
                        LyricColorText(m_dwUnplayColor).c_str());
  WriteEffectInfoString(kLyricSection, L"Inner_Lyric_Text_Type", m_szLyricFont);
  WriteEffectInfoInt(kLyricSection, L"Inner_Lyric_Use_Template", m_bUseTemplate ? 1 : 0);
  // Empty unless a template is in use, so a stale name is overwritten.
  std::wstring name;
  if (m_bUseTemplate)
    if (auto* templates = Find<CComboUI>(m_pm, L"cmbLyricTemp", L"Combo"))
      name = templates->GetText();
  WriteEffectInfoString(kLyricSection, L"Inner_Lyric_Template_Name", name.c_str());
}

void CSettingWnd::FilterDownloadCount() {
  auto* edit = Find<CEditUI>(m_pm, L"edtDownloadCount", L"Edit");
  if (edit == nullptr) return;
  // Anything but one digit from 1 to 9 becomes "2". Selecting all lets the next keystroke replace
  // the text, so typing "3" after "2" gives "3", not "23".
  if (!IsDownloadCountText(std::wstring(edit->GetText()))) edit->SetText(L"2");
  edit->SetSelAll();
}

void CSettingWnd::OpenFolderOfEdit(const wchar_t* editName) {
  CControlUI* edit = m_pm.FindControl(editName);
  if (edit == nullptr) return;
  const std::wstring path = edit->GetText();
  if (path.empty()) return;
  // The folder is made when missing, so the shell has something to open.
  if (!PathIsDirectoryW(path.c_str())) NSFileHelper::CreateAllDirectory(path);
  // The folder itself goes to the shell as one argument; no command line is built from it.
  ShellExecuteW(m_hWnd, L"open", path.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED);
}

void CSettingWnd::ChooseFolderForEdit(const wchar_t* editName) {
  CControlUI* edit = m_pm.FindControl(editName);
  if (edit == nullptr) return;
  const std::wstring folder = BrowseForFolder(m_hWnd, L"请选择目录：");
  // An empty result (the dialog was cancelled) leaves the edit as it was.
  if (!folder.empty()) edit->SetText(folder.c_str());
}

void CSettingWnd::PlayTestSound() {
  auto* combo = Find<CComboUI>(m_pm, L"cmbAudioOut", L"Combo");
  // With no combo, index -1 falls back to the first device.
  StartSpeakerTest(ResolveTestOutputDevice(combo != nullptr ? combo->GetCurSel() : -1));
}

std::wstring CSettingWnd::ResolveTestOutputDevice(int index) {
  std::vector<std::wstring> devices;
  GetOutputDevices(devices);
  // The preference comes from the saved setting, not the unsaved checkbox; only "0" turns it off.
  return ::ResolveTestOutputDevice(
      devices, index, GetAppSetting(L"AUDIOOUT_DIRECTSOUND_DEVICE_FIRST", L"1") != L"0");
}

void CSettingWnd::StartMicTestForSelection() {
  auto* combo = Find<CComboUI>(m_pm, L"cmbAudioInForRec", L"Combo");
  // With no combo, the first capture device is tested.
  StartMicTest(CaptureDeviceName(combo != nullptr ? combo->GetCurSel() : 0));
}

bool CSettingWnd::IsAudioPlayerInit() { return CAudioManager::IsAudioPlayerInit(); }

void CSettingWnd::InitAudioPlayer() {
  if (g_pMainFrame != nullptr) g_pMainFrame->InitAudioPlayer();
}

void CSettingWnd::GetCaptureDevices(std::vector<std::wstring>& names) {
  CaptureDeviceList::Instance().CopyTo(names);
}

void CSettingWnd::GetOutputDevices(std::vector<std::wstring>& names) {
  CAudioManager::GetAudioOutputDevList(names);
}

std::wstring CSettingWnd::CaptureDeviceName(int index) {
  return CaptureDeviceList::Instance().GetName(index);
}

void CSettingWnd::GetFontFamilies(std::vector<std::wstring>& names) {
  LOGFONTW filter{};
  // Only families with the GB2312 character set are listed; the empty face name asks for every
  // family.
  filter.lfCharSet = GB2312_CHARSET;
  HDC dc = GetDC(m_hWnd);
  EnumFontFamiliesExW(dc, &filter, &FontEnumProc, reinterpret_cast<LPARAM>(&names), 0);
  ReleaseDC(m_hWnd, dc);
}

void CSettingWnd::GetReverbModes(std::vector<std::wstring>& names) {
  CAudioManager::GetReverbModeList(names);
}

// The test object is made on the first mic or speaker test and shared by both; StopTest does
// nothing before it exists.
void CSettingWnd::StartMicTest(const std::wstring& device) {
  if (!m_pAudioTest) m_pAudioTest = std::make_unique<CMgrAudioTest>(this);
  m_pAudioTest->StartMicTest(device);
}

void CSettingWnd::StartSpeakerTest(const std::wstring& device) {
  if (!m_pAudioTest) m_pAudioTest = std::make_unique<CMgrAudioTest>(this);
  m_pAudioTest->StartSpeakerTest(device);
}

void CSettingWnd::StopTest() {
  if (m_pAudioTest) m_pAudioTest->StopTest();
}

// Both the holder and the current source may be null, and then nothing is pushed.
void CSettingWnd::SetLyricTextColor(DWORD unplayed, DWORD played) {
  if (m_ppVideoSource != nullptr && *m_ppVideoSource != nullptr)
    (*m_ppVideoSource)->SetLyricTextColor(unplayed, played);
}

void CSettingWnd::SetLyricTextType(const std::wstring& font) {
  if (m_ppVideoSource == nullptr || *m_ppVideoSource == nullptr) return;
  // The source gets a pointer to this local copy, not to the caller's string.
  std::wstring face = font;
  (*m_ppVideoSource)->SetLyricTextType(face.data());
}

// The bytes are widened for the effect panel's picker. Without a main frame it returns false and
// leaves the bytes as they were.
bool CSettingWnd::ChooseColor(BYTE& red, BYTE& green, BYTE& blue) {
  if (g_pMainFrame == nullptr) return false;
  int r = red, g = green, b = blue;
  g_pMainFrame->GetEffectPanel().ChooseColor(r, g, b);
  // True when any channel differs from the one passed in.
  const bool changed = r != red || g != green || b != blue;
  red = static_cast<BYTE>(r);
  green = static_cast<BYTE>(g);
  blue = static_cast<BYTE>(b);
  return changed;
}

void CSettingWnd::ShowCountMessage(const std::wstring& text) { AfxMessageBox(text.c_str(), MB_OK); }

// The dialog is modal, and its object is freed when this function returns; if Create fails,
// nothing is shown.
void ShowSettingsWindow(HWND owner, VideoSource** videoSource) {
  auto wnd = std::make_unique<CSettingWnd>(videoSource);
  if (wnd->Create(owner, L"设置", 0x10CF0000, 0x100) == nullptr) return;
  wnd->CenterWindow();
  wnd->ShowModal();
}
