// The settings window headless, on real settings files, with fake devices and recording
// stand-ins for the audio tests, the colour dialog and the video source's lyric.
#include "SettingWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "BoboIni.h"
#include "EffectInfoIni.h"
#include "ShellFunctions.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Folders.h"
#include "win32/Ini.h"
#include "win32/Path.h"
#include "win32/Process.h"
#include "win32/Strings.h"

using namespace DuiLib;
namespace fs = std::filesystem;

namespace {

// Stands in for the audio engine, the font list, the colour dialog and the message box, so the
// settings window can be driven headless. The device and font lists are public vectors a test may
// change before opening, and each engine call is logged as text in calls for the test to compare.
class FakeSettingWnd : public CSettingWnd {
 public:
  FakeSettingWnd() : CSettingWnd(nullptr) {}
  using CSettingWnd::FilterDownloadCount;

  // Index 0 is the primary driver entry, so the stored recording index 2 names Line In.
  std::vector<std::wstring> capture{L"Primary Sound Capture Driver", L"Microphone A", L"Line In"};
  // Each device is listed in both its WaveOut and its DirectSound form, so the speaker test can be
  // seen choosing between them.
  std::vector<std::wstring> outputs{L"Default WaveOut Device", L"Speakers",
                                    L"Default DirectSound Device", L"DirectSound: Speakers"};
  std::vector<std::wstring> reverbs{L"关闭", L"KTV", L"大厅"};
  // Mixes a Latin name, a name starting with @ and a system family with three CJK families, to
  // exercise the filter on the lyric font list.
  std::vector<std::wstring> fonts{L"Arial", L"@微软雅黑", L"System", L"微软雅黑", L"黑体", L"宋体"};
  // Log of engine calls in the order made, such as "mic:Line In" or "stop"; tests clear it before
  // the step they check.
  std::vector<std::wstring> calls;
  // Red, green and blue handed back by ChooseColor; the window is expected to show them as
  // 0xFF102030.
  BYTE pick[3] = {0x10, 0x20, 0x30};
  // When set, ChooseColor returns false as a cancelled dialog would, and leaves the bytes
  // untouched.
  bool pickCancels = false;
  // Holds the last text given to ShowCountMessage, so a refused save can be checked without a
  // dialog.
  std::wstring message;

 protected:
  bool IsAudioPlayerInit() override { return true; }
  void GetCaptureDevices(std::vector<std::wstring>& names) override { names = capture; }
  void GetOutputDevices(std::vector<std::wstring>& names) override { names = outputs; }
  void GetReverbModes(std::vector<std::wstring>& names) override { names = reverbs; }
  std::wstring CaptureDeviceName(int index) override {
    // An index of 0, a negative index or one past the end falls back to capture[1], the first
    // named device.
    return index > 0 && index < static_cast<int>(capture.size()) ? capture[index] : capture[1];
  }
  void GetFontFamilies(std::vector<std::wstring>& names) override { names = fonts; }
  void StartMicTest(const std::wstring& device) override { calls.push_back(L"mic:" + device); }
  void StartSpeakerTest(const std::wstring& device) override {
    calls.push_back(L"speaker:" + device);
  }
  void StopTest() override { calls.push_back(L"stop"); }
  void SetLyricTextColor(DWORD unplayed, DWORD played) override {
    calls.push_back(L"colors:" + std::to_wstring(unplayed) + L"," + std::to_wstring(played));
  }
  void SetLyricTextType(const std::wstring& font) override { calls.push_back(L"font:" + font); }
  bool ChooseColor(BYTE& red, BYTE& green, BYTE& blue) override {
    if (pickCancels) return false;
    red = pick[0];
    green = pick[1];
    blue = pick[2];
    return true;
  }
  void ShowCountMessage(const std::wstring& text) override { message = text; }
};

std::wstring Bobo(const wchar_t* key) {
  wchar_t buf[260] = {};
  GetPrivateProfileStringW(L"CorvaneBobo", key, L"<none>", buf, 260,
                           (GetAppDataFolder() + L"/CorvaneBobo.ini").c_str());
  return buf;
}

std::wstring Lyric(const wchar_t* key) {
  wchar_t buf[64] = {};
  if (ReadEffectInfoString(L"Inner_Lyric_Info", key, buf, 64) == 0) return L"<none>";
  return buf;
}

class SettingWndTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Deletes the app data folder and makes it again, so each test starts with no settings file
    // and sees the built-in defaults.
    fs::remove_all(win32::ToUtf8(GetAppDataFolder()));
    fs::create_directories(win32::ToUtf8(GetAppDataFolder()));
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
  }
  // The window is destroyed and its messages drained while the object still exists, and only then
  // is it released; the shell opener is reset so a later test does not get this test's recorder.
  void TearDown() override {
    if (wnd && IsWindow(wnd->GetHWND())) DestroyWindow(wnd->GetHWND());
    duitest::Drain();
    wnd.reset();
    win32::SetShellOpener({});
  }

  void Open() {
    wnd = std::make_unique<FakeSettingWnd>();
    // The fourth argument is passed unchanged to Create; the drain lets the creation messages run
    // before any control is looked up.
    ASSERT_NE(wnd->Create(nullptr, L"设置", WS_POPUP | WS_VISIBLE, 0x100), nullptr);
    duitest::Drain();
  }
  CControlUI* Find(const wchar_t* name) { return wnd->GetPaintManager().FindControl(name); }
  CComboUI* Combo(const wchar_t* name) { return static_cast<CComboUI*>(Find(name)); }
  COptionUI* Option(const wchar_t* name) { return static_cast<COptionUI*>(Find(name)); }
  // Sends the click notification straight to the window's handler, with no pointer, so headless
  // tests do not depend on layout.
  void Click(const wchar_t* name) {
    ASSERT_NE(Find(name), nullptr) << win32::ToUtf8(name);
    wnd->GetPaintManager().SendNotify(Find(name), L"click");
  }
  void SetText(const wchar_t* name, const wchar_t* text) {
    ASSERT_NE(Find(name), nullptr) << win32::ToUtf8(name);
    Find(name)->SetText(text);
  }
  // Selects the first item whose text matches; a missing item is recorded as a test failure that
  // does not stop the test.
  void SelectFirst(const wchar_t* combo, const std::wstring& text) {
    for (int i = 0; i < Combo(combo)->GetCount(); ++i)
      if (text == Combo(combo)->GetItemAt(i)->GetText()) {
        Combo(combo)->SelectItem(i);
        return;
      }
    ADD_FAILURE() << "no item " << win32::ToUtf8(text);
  }
  std::wstring Text(const wchar_t* name) { return Find(name)->GetText(); }

  std::unique_ptr<FakeSettingWnd> wnd;
};

TEST(SettingRulesTest, TheSpeakerTestPrefersTheDirectSoundForm) {
  const std::vector<std::wstring> list{L"Default WaveOut Device",
                                       L"扬声器 (Realtek High Definition Au",
                                       L"USB Headset",
                                       L"Default DirectSound Device",
                                       L"DirectSound: 扬声器 (Realtek High Definition Audio)",
                                       L"DirectSound: USB Headset"};
  struct Case {
    int index;
    bool directSoundFirst;
    std::wstring device;
  } cases[] = {
      {0, true, L"Default DirectSound Device"},
      {1, true, L"DirectSound: 扬声器 (Realtek High Definition Audio)"},
      {2, true, L"DirectSound: USB Headset"},
      {3, true, L"Default DirectSound Device"},
      {2, false, L"USB Headset"},
      {-1, true, L"Default DirectSound Device"},
      {6, false, L"Default WaveOut Device"},
  };
  // Traced: index 1 is a truncated WaveOut name, and its DirectSound form is the entry whose name
  // starts with the same text; index 3 is already DirectSound and is kept; with directSoundFirst
  // false, index 2 stays "USB Headset"; index -1 goes to the default DirectSound device; the
  // out-of-range index 6 falls back to the WaveOut default.
  for (const Case& c : cases)
    EXPECT_EQ(ResolveTestOutputDevice(list, c.index, c.directSoundFirst), c.device) << c.index;
  EXPECT_EQ(ResolveTestOutputDevice({L"Default WaveOut Device"}, 0, true),
            L"Default WaveOut Device");
  // An empty list gives an empty name for any index.
  EXPECT_EQ(ResolveTestOutputDevice({}, 0, true), L"");
  EXPECT_EQ(ResolveTestOutputDevice({}, -1, false), L"");
}

TEST(SettingRulesTest, ColoursGoOutAsThirtyTwoBitSignedDecimal) {
  // 0xFF7EDD1D is 4286504221 unsigned; read as signed 32-bit it is 4286504221 − 4294967296 =
  // −8463075.
  EXPECT_EQ(LyricColorText(0xFF7EDD1D), L"-8463075");
  EXPECT_EQ(LyricColorText(0x0000FF00), L"65280");
  EXPECT_EQ(ParseLyricColor(L"-8463075", 0xFFFFFFFF), 0xFF7EDD1Du);
  // The unsigned decimal form is read back as the same colour as the signed form.
  EXPECT_EQ(ParseLyricColor(L"4286504221", 0xFFFFFFFF), 0xFF7EDD1Du);
  // Zero, empty and non-numeric text all give the fallback colour, so zero cannot be stored as a
  // colour.
  for (const wchar_t* empty : {L"0", L"", L"red"})
    EXPECT_EQ(ParseLyricColor(empty, 0xFF7EDD1D), 0xFF7EDD1Du) << win32::ToUtf8(empty);
}

TEST_F(SettingWndTest, TheDownloadCountTakesOneDigitFromOneToNine) {
  Open();
  Click(L"down_setting");
  duitest::Drain();
  auto* edit = static_cast<CEditUI*>(Find(L"edtDownloadCount"));
  const RECT at = edit->GetPos();
  // The click gives the edit the focus, so the posted WM_CHAR below goes to it.
  duitest::PostClick(wnd->GetHWND(), (at.left + at.right) / 2, (at.top + at.bottom) / 2);
  duitest::Drain();
  struct Case {
    const wchar_t* typed;
    const wchar_t* shown;
  } cases[] = {{L"0", L"2"}, {L"10", L"2"}, {L"a", L"2"}, {L"", L"2"}, {L"7", L"7"}};
  for (const Case& c : cases) {
    edit->SetText(c.typed);
    wnd->GetPaintManager().SendNotify(edit, L"textchanged");
    EXPECT_EQ(Text(L"edtDownloadCount"), std::wstring(c.shown)) << win32::ToUtf8(c.typed);
    // The whole text is selected: typing replaces it.
    PostMessageW(wnd->GetHWND(), WM_CHAR, L'5', 1);
    duitest::Drain();
    EXPECT_EQ(Text(L"edtDownloadCount"), L"5");
  }
  // An empty field is refused on save with the message, and nothing on the page is stored.
  SetText(L"edtDirDownload", L"/srv/dl");
  SetText(L"edtDownloadCount", L"");
  Click(L"btnOk");
  duitest::Drain();
  EXPECT_EQ(wnd->message, L"最多同时下载的文件数范围是1-9。");
  // The count is refused, so the valid folder typed on the same page is not stored either.
  EXPECT_EQ(Bobo(L"DOWNLOADDIR"), L"<none>");
  ASSERT_TRUE(IsWindow(wnd->GetHWND())) << "the refused page stays open";
  SetText(L"edtDownloadCount", L"3");
  Click(L"btnOk");
  EXPECT_EQ(Bobo(L"DOWNLOADDIR"), L"/srv/dl");
  EXPECT_EQ(Bobo(L"DOWNLOADCOUNT"), L"3");
}

// Starts with CLOSETOMIN stored as 1 to check that a stored value is read and then overwritten.
TEST_F(SettingWndTest, ApplySavesOnlyThePageShowingAndAShownPageRereadsTheFile) {
  SetAppSetting(L"CLOSETOMIN", L"1");
  Open();
  EXPECT_TRUE(Option(L"optCloseToMin")->IsSelected());
  EXPECT_EQ(Text(L"edtDirVideo"), GetDocumentsFolder() + L"/Video");
  Click(L"down_setting");
  SetText(L"edtDirDownload", L"/srv/changed");
  Click(L"base_setting");
  SetText(L"edtDirVideo", L"/srv/录像");
  // Choosing close-to-exit stores CLOSETOMIN as "0" on apply.
  Option(L"optCloseToExit")->Selected(true);
  Click(L"btnApply");
  EXPECT_EQ(Bobo(L"VIDEODIR"), L"/srv/录像");
  EXPECT_EQ(Bobo(L"CLOSETOMIN"), L"0");
  EXPECT_EQ(Bobo(L"DOWNLOADDIR"), L"<none>");
  Click(L"down_setting");
  // The download page is shown again and reads the file, which has no DOWNLOADDIR yet, so the
  // typed value is gone and the default folder appears.
  EXPECT_EQ(Text(L"edtDirDownload"), GetDocumentsFolder() + L"/Download");
  // Cancel saves nothing.
  SetText(L"edtDirDownload", L"/srv/other");
  Click(L"btnCancel");
  duitest::Drain();
  EXPECT_EQ(Bobo(L"DOWNLOADDIR"), L"<none>");
}

TEST_F(SettingWndTest, TheAudioPageShowsStoredDevicesAndTestsThem) {
  SetAppSetting(L"AUDIOINID_REC", L"2");
  SetAppSetting(L"AUDIOOUT", L"0");
  SetAppSetting(L"REVERBMODE", L"1");
  // "2" is not "1", so the DirectSound option starts cleared.
  SetAppSetting(L"AUDIOOUT_DIRECTSOUND_DEVICE_FIRST", L"2");
  Open();
  Click(L"audio_setting");
  EXPECT_EQ(Combo(L"cmbAudioInForRec")->GetCurSel(), 2);
  EXPECT_EQ(Combo(L"cmbReverbMode")->GetCurSel(), 1);
  EXPECT_FALSE(Option(L"optDirectSoundFirst")->IsSelected()) << "only \"1\" is set";
  EXPECT_TRUE(Option(L"optEnableSoundCapture")->IsSelected());
  // Showing the audio page starts the microphone test on the stored recording device: index 2 is
  // Line In.
  EXPECT_EQ(wnd->calls, std::vector<std::wstring>{L"mic:Line In"});
  wnd->calls.clear();
  Click(L"btnTestSound");
  EXPECT_TRUE(wnd->calls.empty());
  // The option is still cleared, yet the next play picks the DirectSound form; so the speaker test
  // follows the stored setting, not the checkbox.
  SetAppSetting(L"AUDIOOUT_DIRECTSOUND_DEVICE_FIRST", L"1");
  Click(L"btnPlayTestSound");
  // Speakers is output index 1; its DirectSound form is "DirectSound: Speakers".
  SelectFirst(L"cmbAudioOut", L"Speakers");
  Click(L"btnPlayTestSound");
  EXPECT_EQ(wnd->calls, (std::vector<std::wstring>{L"speaker:Default DirectSound Device",
                                                   L"speaker:DirectSound: Speakers"}));
  Option(L"optDirectSoundFirst")->Selected(true);
  Click(L"btnApply");
  EXPECT_EQ(Bobo(L"AUDIOINID_REC"), L"2");
  // The output is stored both by index and by name, so a reordered device list can still be
  // matched.
  EXPECT_EQ(Bobo(L"AUDIOOUT"), L"1");
  EXPECT_EQ(Bobo(L"AUDIOOUT_NAME"), L"Speakers") << "the device is kept by its name too";
  EXPECT_EQ(Bobo(L"REVERBMODE"), L"1");
  EXPECT_EQ(Bobo(L"AUDIOOUT_DIRECTSOUND_DEVICE_FIRST"), L"1");
  EXPECT_EQ(Bobo(L"SOUND_CAPTURE_ENBALE"), L"1");
  // Closing stops the tests.
  wnd->calls.clear();
  Click(L"btnCancelInTitle");
  duitest::Drain();
  EXPECT_EQ(wnd->calls, std::vector<std::wstring>{L"stop"});
}

TEST_F(SettingWndTest, StoredIndexesAndACountOfNoItemShowTheDefaults) {
  // Three capture devices, four outputs, three reverb modes; the count goes 1 to 9.
  const struct {
    const wchar_t* stored;  // under every index key and the count
    int recording, output, reverb;
    const wchar_t* count;
  } cases[] = {
      {L"99", 0, 0, 0, L"2"}, {L"-5", 0, 0, 0, L"2"}, {L"3", 0, 3, 0, L"3"}, {L"2", 2, 2, 2, L"2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(win32::ToUtf8(c.stored));
    for (const wchar_t* key : {L"AUDIOINID_REC", L"AUDIOOUT", L"REVERBMODE", L"DOWNLOADCOUNT"})
      SetAppSetting(key, c.stored);
    Open();
    Click(L"down_setting");
    EXPECT_EQ(Text(L"edtDownloadCount"), std::wstring(c.count));
    Click(L"audio_setting");
    EXPECT_EQ(Combo(L"cmbAudioInForRec")->GetCurSel(), c.recording);
    EXPECT_EQ(Combo(L"cmbAudioOut")->GetCurSel(), c.output);
    EXPECT_EQ(Combo(L"cmbReverbMode")->GetCurSel(), c.reverb);
    DestroyWindow(wnd->GetHWND());
    duitest::Drain();
  }
}

TEST_F(SettingWndTest, LevelsFromAnotherThreadReachTheBarsOnTheWindowThread) {
  Open();
  Click(L"audio_setting");
  // The levels are sent from a thread other than the window's; the bars change only once the
  // window thread runs, so the check below waits by pumping messages.
  std::thread streaming([&] {
    wnd->OnMicLevel(42);
    wnd->OnOutputLevel(77);
  });
  streaming.join();
  auto* mic = static_cast<CProgressUI*>(Find(L"pgsAudioInForMix"));
  auto* out = static_cast<CProgressUI*>(Find(L"pgsAudioOut"));
  EXPECT_TRUE(duitest::PumpUntil([&] { return mic->GetValue() == 42 && out->GetValue() == 77; }));
}

TEST_F(SettingWndTest, AFolderWithQuotesAndAmpersandOpensAsOneArgumentAfterItIsMade) {
  std::vector<std::string> opened;
  win32::SetShellOpener([&](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  Open();
  // The last two path levels do not exist yet, and the name holds quotes, spaces and an ampersand.
  const fs::path folder = testsupport::MakeTempDir("open") / "my \"songs\" & more" / "new";
  SetText(L"edtDirPic", win32::FromPath(folder).c_str());
  Click(L"btnOpenDirPic");
  EXPECT_TRUE(fs::is_directory(folder));
  // The opener gets the whole path as one string, after the folder and its missing parent are
  // made.
  EXPECT_EQ(opened, std::vector<std::string>{folder.string()});
  // The chooser's folder becomes the edit's text; a cancelled choice keeps it.
  win32::SetFolderChooser([](HWND, const std::wstring& title) -> std::optional<std::wstring> {
    EXPECT_EQ(title, L"请选择目录：");
    return L"/srv/chosen";
  });
  Click(L"btnSetDirVideo");
  EXPECT_EQ(Text(L"edtDirVideo"), L"/srv/chosen");
  // A chooser that returns nothing stands for a cancelled choice.
  win32::SetFolderChooser([](HWND, const std::wstring&) { return std::nullopt; });
  Click(L"btnSetDirVideo");
  EXPECT_EQ(Text(L"edtDirVideo"), L"/srv/chosen");
  win32::SetFolderChooser({});
}

TEST_F(SettingWndTest, ATemplateSetsItsColoursAndAFontChoiceClearsIt) {
  Open();
  Click(L"inner_lyric_setting");
  // Families that are vertical, bitmap system fonts or start with a Latin letter are left out.
  std::vector<std::wstring> listed;
  for (int i = 0; i < Combo(L"cmbLyricType")->GetCount(); ++i)
    listed.push_back(Combo(L"cmbLyricType")->GetItemAt(i)->GetText());
  // Arial starts with a Latin letter, @微软雅黑 is a vertical family and System is a bitmap family;
  // the three CJK families remain.
  EXPECT_EQ(listed, (std::vector<std::wstring>{L"微软雅黑", L"黑体", L"宋体"}));
  SelectFirst(L"cmbLyricTemp", L"热血红");
  // Picking the template sets both colours and the font together.
  EXPECT_EQ(wnd->PlayedColor(), 0xFFFF2A19u);
  EXPECT_EQ(wnd->UnplayedColor(), 0xFFFFFFFFu);
  EXPECT_EQ(Combo(L"cmbLyricType")->GetText(), std::wstring(L"微软雅黑"));
  EXPECT_EQ(Combo(L"cmbLyricTemp")->GetText(), std::wstring(L"热血红"));
  EXPECT_TRUE(wnd->TemplateInUse());
  Click(L"btnApply");
  // 0xFFFF2A19 is stored as signed decimal: 4294967296 − 4294912537 = 54759, so −54759.
  EXPECT_EQ(Lyric(L"Inner_Lyric_Played_Color"), L"-54759");
  EXPECT_EQ(Lyric(L"Inner_Lyric_Use_Template"), L"1");
  EXPECT_EQ(Lyric(L"Inner_Lyric_Template_Name"), L"热血红");
  SelectFirst(L"cmbLyricType", L"宋体");
  // Choosing a font leaves the template and clears its selection, while the colours it set are
  // kept.
  EXPECT_FALSE(wnd->TemplateInUse());
  EXPECT_EQ(Combo(L"cmbLyricTemp")->GetCurSel(), -1);
  wnd->calls.clear();
  Click(L"btnOk");
  EXPECT_EQ(Lyric(L"Inner_Lyric_Use_Template"), L"0");
  EXPECT_EQ(Lyric(L"Inner_Lyric_Text_Type"), L"宋体");
  EXPECT_EQ(Lyric(L"Inner_Lyric_Template_Name"), L"<none>");
  // Colours are passed to the engine as unsigned decimals, unlike the signed form in the file; the
  // colour call comes before the font call.
  EXPECT_EQ(wnd->calls, (std::vector<std::wstring>{L"colors:" + std::to_wstring(0xFFFFFFFFu) +
                                                       L"," + std::to_wstring(0xFFFF2A19u),
                                                   L"font:宋体"}));
}

TEST_F(SettingWndTest, StoredLyricValuesAreShownAndAnUnknownTemplateKeepsThem) {
  struct Case {
    const wchar_t* played;
    const wchar_t* templateName;
    DWORD shownPlayed;
  } cases[] = {
      {L"0", nullptr, 0xFF7EDD1D},
      {L"-16776961", nullptr, 0xFF0000FF},
      // A name no item has used to select the last template and overwrite the colours.
      {L"-16776961", L"旧模板", 0xFF0000FF},
      {L"-16776961", L"魅力紫", 0xFF8A00E2},
  };
  for (const Case& c : cases) {
    WriteEffectInfoString(L"Inner_Lyric_Info", L"Inner_Lyric_Played_Color", c.played);
    // The in-use flag is written as 1 only for cases that have a template name.
    WriteEffectInfoInt(L"Inner_Lyric_Info", L"Inner_Lyric_Use_Template", c.templateName ? 1 : 0);
    WriteEffectInfoString(L"Inner_Lyric_Info", L"Inner_Lyric_Template_Name",
                          c.templateName ? c.templateName : L"");
    WriteEffectInfoString(L"Inner_Lyric_Info", L"Inner_Lyric_Text_Type", L"黑体");
    Open();
    Click(L"inner_lyric_setting");
    // Showing the page a second time must not add the templates again; the count stays 8.
    Click(L"inner_lyric_setting");  // shown twice: each template is listed once
    EXPECT_EQ(Combo(L"cmbLyricTemp")->GetCount(), 8);
    EXPECT_EQ(wnd->PlayedColor(), c.shownPlayed) << win32::ToUtf8(c.played);
    EXPECT_EQ(static_cast<CLabelUI*>(Find(L"inner_luric_played_color"))->GetTextColor(),
              c.shownPlayed);
    EXPECT_EQ(Find(L"btn_set_inner_lyric_played_color")->GetBkColor(), c.shownPlayed);
    // Only the known template 魅力紫 is applied on load; an unknown name keeps the stored colour and
    // leaves no template in use.
    EXPECT_EQ(wnd->TemplateInUse(), c.shownPlayed == 0xFF8A00E2);
    // The font is checked only when no template was applied, since applying a template also sets
    // its font.
    if (c.shownPlayed != 0xFF8A00E2) {
      EXPECT_EQ(Combo(L"cmbLyricType")->GetText(), std::wstring(L"黑体"));
    }
    DestroyWindow(wnd->GetHWND());
    duitest::Drain();
  }
}

TEST_F(SettingWndTest, AChosenColourIsShownAndClearsTheTemplate) {
  Open();
  Click(L"inner_lyric_setting");
  SelectFirst(L"cmbLyricTemp", L"清爽蓝");
  Click(L"btn_set_inner_lyric_unpaly_color");
  // The fake dialog's bytes 0x10, 0x20, 0x30 become the colour 0xFF102030.
  EXPECT_EQ(wnd->UnplayedColor(), 0xFF102030u);
  EXPECT_EQ(Find(L"btn_set_inner_lyric_unpaly_color")->GetBkColor(), 0xFF102030u);
  EXPECT_FALSE(wnd->TemplateInUse());
  EXPECT_EQ(Combo(L"cmbLyricTemp")->GetCurSel(), -1);
  // A cancelled dialog keeps the colour.
  wnd->pickCancels = true;
  Click(L"btn_set_inner_lyric_played_color");
  // The played colour keeps the value the 清爽蓝 template set, 0xFF5DB1F0.
  EXPECT_EQ(wnd->PlayedColor(), 0xFF5DB1F0u);
}

}  // namespace
