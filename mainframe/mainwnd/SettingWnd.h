#pragma once
// The settings window: a modal popup with four pages (general, downloads, audio, in-video
// lyric). Each page is loaded from its file when shown and saved only by "Apply" or "OK", and
// then only the page showing. The first three edit CorvaneBobo.ini, the lyric page the
// "Inner_Lyric_Info" section of Effect_Info.ini and the video source's lyric overlay.
#include <memory>
#include <string>
#include <vector>

#include "AudioTestInterfaces.h"
#include "MgrAudioTest.h"
#include "WndPopupBase.h"
#include "duilib/UIlib.h"

class VideoSource;

// The device the speaker test plays on: an index below 0 or past the end is 0; with the
// DirectSound preference the DirectSound form of the entry when the list holds one.
std::wstring ResolveTestOutputDevice(const std::vector<std::wstring>& devices, int index,
                                     bool directSoundFirst);
// True when the download count's text is one character from "1" to "9".
bool IsDownloadCountText(const std::wstring& text);
// A family the lyric font list offers: no "@" (vertical), none of the bitmap system fonts,
// not starting with an ASCII letter.
bool IsLyricFontFamily(const std::wstring& name);
// The colour as the lyric page stores it: a 32-bit signed decimal ("%ld" of a Windows long).
std::wstring LyricColorText(DWORD argb);
// The stored text back to a colour; 0 (absent, not a number) means the given default.
DWORD ParseLyricColor(const std::wstring& text, DWORD defaultColor);

struct LyricTemplate {
  const wchar_t* name;
  DWORD unplayed;
  DWORD played;
};
// The colour templates in list order.
const std::vector<LyricTemplate>& LyricTemplates();

class CSettingWnd : public DuiLib::CWindowWnd,
                    public DuiLib::INotifyUI,
                    public IAudioTestEvent,
                    public CWndPopupBase {
 public:
  explicit CSettingWnd(VideoSource** videoSource);
  ~CSettingWnd() override = default;

  void Notify(DuiLib::TNotifyUI& msg) override;
  // From the tests' streaming threads.
  void OnMicLevel(const int& level) override;
  void OnOutputLevel(const int& level) override;

  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }
  DWORD PlayedColor() const { return m_dwPlayedColor; }
  DWORD UnplayedColor() const { return m_dwUnplayColor; }
  const wchar_t* LyricFont() const { return m_szLyricFont; }
  bool TemplateInUse() const { return m_bUseTemplate; }

  void SelectTab(int index);
  // False when the page was refused (an invalid download count): the window stays open.
  bool SaveCurrentTab();

 protected:
  const wchar_t* GetWindowClassName() const override { return L"CSettingWnd"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // What the window needs from outside; tests stand in for them.
  virtual bool IsAudioPlayerInit();
  virtual void InitAudioPlayer();
  virtual void GetCaptureDevices(std::vector<std::wstring>& names);
  virtual void GetOutputDevices(std::vector<std::wstring>& names);
  virtual void GetReverbModes(std::vector<std::wstring>& names);
  virtual std::wstring CaptureDeviceName(int index);
  virtual void GetFontFamilies(std::vector<std::wstring>& names);
  virtual void StartMicTest(const std::wstring& device);
  virtual void StartSpeakerTest(const std::wstring& device);
  virtual void StopTest();
  virtual void SetLyricTextColor(DWORD unplayed, DWORD played);
  virtual void SetLyricTextType(const std::wstring& font);
  // The colour dialog (the effect panel's); false when no other colour was chosen.
  virtual bool ChooseColor(BYTE& red, BYTE& green, BYTE& blue);
  virtual void ShowCountMessage(const std::wstring& text);

  void OnCreate();
  void LoadBaseTab();
  void LoadDownloadTab();
  void LoadAudioTab();
  void LoadInnerLyricTab();
  void SaveBaseTab();
  bool SaveDownloadTab();
  void SaveAudioTab();
  void SaveInnerLyricTab();
  bool ValidateDownloadCount();
  void FilterDownloadCount();
  void OpenFolderOfEdit(const wchar_t* edit);
  void ChooseFolderForEdit(const wchar_t* edit);
  void PlayTestSound();
  std::wstring ResolveTestOutputDevice(int index);
  void StartMicTestForSelection();
  void ApplyLyricTemplate(const std::wstring& name);
  void OnLyricFontSelected();
  void ChooseLyricColor(bool played);

 private:
  std::wstring ReadSetting(const wchar_t* key, const std::wstring& defaultValue, DWORD size = 260);
  void WriteSetting(const wchar_t* key, const std::wstring& value);
  void ShowLyricColors();
  void ClearTemplateSelection();
  bool SelectComboText(const wchar_t* combo, const std::wstring& text);
  int FindFontIndex(const std::wstring& name, int size);

  DuiLib::CPaintManagerUI m_pm;
  const wchar_t* m_szSection = L"CorvaneBobo";
  std::wstring m_strIniPath;
  DuiLib::CProgressUI* m_pMicLevel = nullptr;
  DuiLib::CProgressUI* m_pOutLevel = nullptr;
  std::unique_ptr<CMgrAudioTest> m_pAudioTest;  // made by the first test
  VideoSource** m_ppVideoSource;
  DWORD m_dwPlayedColor = 0xFF7EDD1D;
  DWORD m_dwUnplayColor = 0xFFFFFFFF;
  wchar_t m_szLyricFont[64] = {};
  bool m_bUseTemplate = false;
  bool m_bTemplateGuard = true;
};

// Creates the window owned by the owner, titled "设置", centres it, runs it modally and
// deletes it.
void ShowSettingsWindow(HWND owner, VideoSource** videoSource);
