#pragma once
// The logic behind the main window's video-effect area: pendant, light, beautify, shin-face and
// subtitle pages, the applied-effect rows, the mirror and haze switches. It owns no window: it
// works on the main window's controls, found by name, and on the main window's VideoSource.
// Every choice is stored at once in Effect_Info.ini and restored at the next start. UI thread
// only; other threads reach it by the main window's posted messages.
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BeautifyPriorityCtrl.h"
#include "EBitmap.h"
#include "EffectSlotList.h"
#include "ResourceDownloadCenter.h"
#include "TextFilterMgr.h"
#include "duilib/UIManager.h"

namespace DuiLib {
class CContainerUI;
}
class CMgrMyVideo;
class VideoSource;

// Effect kinds, shared with the applied-effect rows and the "Video_Effect_Info" sections.
enum EffectKind {
  kEffectBeautify = 0,
  kEffectPendant = 1,
  kEffectShinFace = 2,
  kEffectSubtitle = 3,
  kEffectLight = 4
};

inline constexpr UINT kMsgRichEditChangedNotice = 7365;
// The GL support check of start-up: wParam 0 starts it on a worker, 1 says its answer is in.
inline constexpr UINT kMsgBeautifySupport = 9446;

// The program folder with its final separator.
std::wstring GetProgramFolder();
// Tests put the program's effect pictures elsewhere; empty restores the program folder.
void SetProgramFolderForTests(const std::wstring& folder);
// "<program folder>init/mask/<name>".
std::wstring GetMaskPath(const std::wstring& name);
// A 640 x 480 PNG with alpha into the bitmap (640 x 480, 32 bits, red, green, blue, alpha,
// bottom row first). False, with the bitmap untouched, for anything else.
bool LoadMaskImage(e::Bitmap& bitmap, const std::wstring& path);
// The regular files of a folder whose names end with ".jpg" in any case, sorted ordinally.
std::vector<std::wstring> ListJpgFiles(const std::wstring& folder);

class CMgrEffectPanel {
 public:
  CMgrEffectPanel(DuiLib::CPaintManagerUI* manager, VideoSource** videoSource,
                  CMgrMyVideo* myVideo);
  ~CMgrEffectPanel();
  CMgrEffectPanel(const CMgrEffectPanel&) = delete;
  CMgrEffectPanel& operator=(const CMgrEffectPanel&) = delete;

  // How the video tab is brought forward after an effect change (the main window's left tab).
  void SetLeftTabSelector(std::function<void(int)> select) { m_selectLeftTab = std::move(select); }

  void InitFromSettings();
  void StartResourceDownload();
  void StopResourceDownload();
  // The start-up support check asks the VideoSource: it must end before that goes.
  void WaitForSupportCheck();
  // Every notification of the main window, after the window's own dispatch.
  void Notify(DuiLib::TNotifyUI& msg);
  void OnValueChanged(DuiLib::TNotifyUI& msg);
  // 7365, 9445 and 9446; a text lParam stays the caller's. Returns 1.
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void ReportBeautifyPriority() { m_priority.ReportPriority(); }
  // The colour dialog; r, g, b change only when a colour was chosen.
  void ChooseColor(int& r, int& g, int& b);
  TextFilterMgr& GetTextFilter() { return m_textFilter; }
  ResourceDownloadCenter& GetDownloadCenter() { return m_resCenter; }
  const CEffectSlotList& Slots() const { return m_slots; }
  int GetBeautifyIndex() const { return m_nBeautifyIndex; }
  bool IsBeautifySupportKnown() const { return !m_bSupportAssumed; }
  bool IsFirstRun() const { return m_bFirstRun; }

  void SelectEffectTab(int page);
  // The effect tab shows: while no page was chosen yet, its first page is, as its tab's click
  // chooses it.
  void OnPanelShown();
  void RemoveEffectRow(int row);
  void RemoveAllEffects();
  void SaveEffectSlot(int kind);
  void UpdateResDownloadTip();

  // Shin face.
  void RestoreShinFaceUI();
  void StartShinFace();
  void StopShinFace(bool byKind, int value);

  // Pendant and light.
  void ReloadPendantList();
  void ReloadLightList();
  bool StartPendant(const std::wstring& name);
  bool StartLight(const std::wstring& name);
  void OnPendantTotal(int count);
  void OnLightTotal(int count);
  bool LoadSpecialEffect(const std::wstring& name, bool light);
  bool GetSavedPendant(std::wstring& name);
  bool GetSavedLight(std::wstring& name);
  bool SetEffectOptionSelected(const wchar_t* prefix, const std::wstring& name, bool selected);
  bool FileExists(const std::wstring& path);
  void AddEffectItem(DuiLib::CContainerUI* list, const std::wstring& picture,
                     const wchar_t* prefix);

  // Subtitle.
  void ToggleSubtitle();
  void RestoreTextUI();

  // Beautify.
  // Without checkSupport, GL support is taken as given until the start-up check on a worker
  // (kMsgBeautifySupport) or the page's visit answers.
  void LoadBeautifyList(bool checkSupport = true);
  void ApplyBeautify(int index, int degree, bool report);
  void SelectBeautify(int index);
  void StartBeautify(int index, int mode);
  void StopBeautify();
  void SetBeautifyOptionSelected(int index, bool selected);
  void SetDegreeControlsEnabled(bool enable);
  void SetRoughAndSmoothValue(int value);
  void SetFeatherAndClearValue(int value);

 private:
  struct ResKind;
  static const ResKind kPendantKind;
  static const ResKind kLightKind;

  VideoSource* Source() const { return m_ppVideoSource != nullptr ? *m_ppVideoSource : nullptr; }
  void BringVideoTabForward();
  void OnClick(DuiLib::TNotifyUI& msg);
  void OnItemSelect(DuiLib::TNotifyUI& msg);
  void OnVerticalRevert();
  void OnHazeRemove();
  void OnShinFaceCheck();
  void OnShinFaceDefault();
  void SetShinFaceDegree(int degree);
  void SetShinFaceSlider(bool enabled);
  void RemoveBeautify();
  void RemoveResource(const ResKind& kind);
  void StopResourceEffect(const ResKind& kind);
  void OnTextChanged();
  void OnTextColor(bool background);
  void OnBackTransparent();
  void OnBeautifyClick(const std::wstring& name);
  void OnPriority(bool quality);
  // The report, stored priority and radios that follow a support answer.
  void SetBeautifySupport(bool supported, bool report);
  void OnBeautifySupport(WPARAM stage);
  void OnSmoothingDefaults();
  std::map<std::wstring, std::wstring>& MapOf(const ResKind& kind);
  bool& FlagOf(const ResKind& kind);
  void ReloadList(const ResKind& kind);
  bool StartResource(const ResKind& kind, const std::wstring& name);
  void OnTotal(const ResKind& kind, int count);
  bool GetSaved(const ResKind& kind, std::wstring& name);
  void OnResourceClick(const ResKind& kind, const std::wstring& senderName);
  std::wstring ReadText(const wchar_t* key, const wchar_t* fallback, DWORD size);
  // A picture option over its caption, appended to the list.
  static void AddPictureItem(DuiLib::CContainerUI* list, const std::wstring& picture,
                             const std::wstring& optionName, const std::wstring& toolTip,
                             const std::wstring& caption);

  DuiLib::CPaintManagerUI* m_pm;
  TextFilterMgr m_textFilter;
  DuiLib::CControlUI* m_pSubtitleBox = nullptr;
  VideoSource** m_ppVideoSource;
  CEffectSlotList m_slots;
  CMgrMyVideo* m_pMyVideo;
  CBeautifyPriorityCtrl m_priority;
  bool m_bSubtitleOn = false;
  bool m_bBackTransparent = false;
  bool m_bPendantOn = false;
  bool m_bBeautifyOn = false;
  bool m_bShinFaceOn = false;
  bool m_bLightOn = false;
  bool m_bRestoringText = false;
  int m_nPage = -1;  // the page chosen last, -1 none yet
  bool m_bFirstRun = false;
  bool m_bSupportAssumed = false;  // since start-up, until the check or the page answers
  std::thread m_supportCheck;
  std::atomic<int> m_supportAnswer{-1};  // the worker's: 1 supported, 0 not, -1 none yet
  std::vector<std::wstring> m_beautifyPaths;
  int m_nBeautifyIndex = -1;
  std::map<std::wstring, std::wstring> m_pendantMap;
  std::map<std::wstring, std::wstring> m_lightMap;
  std::wstring m_strDataFolder;
  int m_nLightTotal = -1;
  int m_nPendantTotal = -1;
  ResourceDownloadCenter m_resCenter;
  bool m_bInitialised = false;
  e::Bitmap m_matte;
  std::function<void(int)> m_selectLeftTab;
};
