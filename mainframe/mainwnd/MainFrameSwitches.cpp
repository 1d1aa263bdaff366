// The microphone, vocal-removal and desktop-lyric switches of the play bar.
#include "AudioManager.h"
#include "BoboIni.h"
#include "MainFrameWnd.h"
#include "OptionIni.h"
#include "win32/CrtNumbers.h"
#include "win32/Strings.h"

namespace {

// A button's normal, hot and pushed images plus an optional tooltip; a null tooltip keeps whatever
// tooltip the button already has, so the microphone states never change theirs.
struct ButtonImages {
  const wchar_t* normal;
  const wchar_t* hot;
  const wchar_t* pushed;
  const wchar_t* tooltip;  // null: unchanged
};

constexpr ButtonImages kMicMuted{L"file='mic_mute.png' source='0,0,18,21'",
                                 L"file='mic_mute.png' source='18,0,36,21'",
                                 L"file='mic_mute.png' source='36,0,54,21'", nullptr};
constexpr ButtonImages kMicOn{L"file='mic_normal.png' source='0,0,18,21'",
                              L"file='mic_normal.png' source='18,0,36,21'",
                              L"file='mic_normal.png' source='36,0,54,21'", nullptr};
constexpr ButtonImages kVocalRemoveOn{
    L"file='vocal_remove.png' source='0,48,47,64'", L"file='vocal_remove.png' source='0,80,47,96'",
    L"file='vocal_remove.png' source='0,80,47,96'", L"切换至原唱"};
constexpr ButtonImages kVocalRemoveOff{
    L"file='vocal_remove.png' source='0,16,47,32'", L"file='vocal_remove.png' source='0,32,47,48'",
    L"file='vocal_remove.png' source='0,32,47,48'", L"切换至伴唱"};

// Null when no control has the name or when the control does not expose the Button interface, so
// callers skip a layout without the button.
DuiLib::CButtonUI* FindButton(DuiLib::CPaintManagerUI& pm, const wchar_t* name) {
  DuiLib::CControlUI* control = pm.FindControl(name);
  return control != nullptr ? static_cast<DuiLib::CButtonUI*>(control->GetInterface(L"Button"))
                            : nullptr;
}

void ShowImages(DuiLib::CButtonUI& button, const ButtonImages& images) {
  button.SetNormalImage(images.normal);
  button.SetHotImage(images.hot);
  button.SetPushedImage(images.pushed);
  if (images.tooltip != nullptr) button.SetToolTip(images.tooltip);
}

// The stored flag read as an integer: a missing setting gives the default and any non-numeric text
// reads as zero, both meaning not muted.
bool IsMicMuteStored() { return _wtoi(GetAppSetting(L"ISMICMUTE", L"0").c_str()) != 0; }

}  // namespace

void CMainFrameWnd::ToggleMicMute() {
  // The engine is asked for the opposite of the stored state, and the setting and the button
  // follow what it returns, so a refused change leaves all three in agreement.
  const bool muted = CAudioManager::ClickMicMute(!IsMicMuteStored());
  SetAppSetting(L"ISMICMUTE", muted ? L"1" : L"0");
  RefreshMicButton(muted);
}

// When muted, the slider and the engine both get 0; otherwise the slider's range is reset to
// 0..100 and it takes the stored MICVOLUME, default 100.
void CMainFrameWnd::RefreshMicButton(const bool& muted) {
  DuiLib::CButtonUI* button = FindButton(m_pm, L"btnMusicMicrophone");
  if (button == nullptr) return;
  auto* slider = dynamic_cast<DuiLib::CSliderUI*>(m_pm.FindControl(L"sliderMicrophone"));
  ShowImages(*button, muted ? kMicMuted : kMicOn);
  int volume = 0;
  if (!muted) volume = _wtoi(GetAppSetting(L"MICVOLUME", L"100").c_str());
  if (slider != nullptr) {
    if (!muted) {
      slider->SetMinValue(0);
      slider->SetMaxValue(100);
    }
    slider->SetValue(volume);
    // The engine gets what the slider holds after SetValue rather than the stored text; without
    // the slider the stored value goes straight to the engine.
    volume = slider->GetValue();
  }
  CAudioManager::SetMicVolume(volume);
}

// The member, the engine, the stored option and the button are set in that order from one flipped
// value; pending audio is flushed only after the engine has the new setting.
void CMainFrameWnd::ToggleVocalRemove() {
  m_bVocalRemove = !m_bVocalRemove;
  CAudioManager::EnableVocalRemove(m_bVocalRemove);
  SetEnableVocalRemoveOption(m_bVocalRemove ? 1 : 0);
  ShowVocalRemoveButton(m_bVocalRemove);
  CAudioManager::FlushPendingAudioData();
}

void CMainFrameWnd::ShowVocalRemoveButton(bool on) {
  if (DuiLib::CButtonUI* button = FindButton(m_pm, L"btnVocalRemove"))
    ShowImages(*button, on ? kVocalRemoveOn : kVocalRemoveOff);
}

// Repaints the button from m_bVocalRemove without telling the engine or changing the stored
// option.
void CMainFrameWnd::ShowVocalRemoveState() { ShowVocalRemoveButton(m_bVocalRemove); }

void CMainFrameWnd::ShowDesktopLyric(bool show) {
  // The option is stored first, so the choice holds even when the lyric window does not exist yet.
  SetShowDesktopLyricOption(show ? 1 : 0);
  if (m_pDesktopLyric != nullptr && m_pDesktopLyric->GetSafeHwnd() != nullptr)
    ::ShowWindow(m_pDesktopLyric->GetSafeHwnd(), show ? SW_SHOW : SW_HIDE);
  DuiLib::CControlUI* control = m_pm.FindControl(L"btnDesktopLyric");
  auto* option = control != nullptr
                     ? static_cast<DuiLib::COptionUI*>(control->GetInterface(L"Option"))
                     : nullptr;
  if (!show) {
    if (option != nullptr && option->IsSelected()) option->Selected(false);
    return;
  }
  // A lyric is loaded only while the option is ticked and a list entry plays; without either, the
  // window is only shown.
  if (option == nullptr || !option->IsSelected()) return;
  CSongListItem* playing = m_mgrSongList.GetPlayingSong();
  if (playing == nullptr) return;
  const std::wstring lyric = TakeExistingLyric(playing->GetSongInfo());
  if (!lyric.empty()) {
    // The lyric shown already keeps its place.
    if (m_pDesktopLyric != nullptr && m_pDesktopLyric->GetLyricFile() != CString(lyric.c_str()))
      m_pDesktopLyric->LoadLyricFile(lyric.c_str());
  } else {
    RequestLyricByHash(playing->GetSongInfo());
  }
}

void CMainFrameWnd::ShowLyricBalloon(const wchar_t* text, const wchar_t* title, UINT timeoutMs) {
  m_trayIcon.ShowBalloon(text, title, timeoutMs);
}

// Offsets add up, and StartPlayingEntry resets the sum for each new entry, so -500 then +200 gives
// -300 for the rest of that song.
void CMainFrameWnd::AdjustLyricOffset(int milliseconds) { m_nLyricOffset += milliseconds; }

// Through the tab's option, so that the video tab's own option can bring the video back.
void CMainFrameWnd::ShowSongListTab() { m_mgrMyVideo.SelectSongListTab(); }

DuiLib::CControlUI* CMainFrameWnd::FindMySongList() { return m_pm.FindControl(L"mySongList"); }
