/*
 * Builds the shared fixture for the effect-panel tests. PanelTest opens a headless PanelWindow
 * laid out from kLayout, installs a maker that hands out FakePrismade objects, and gives each test
 * fresh settings and folders. FakePrismade turns most effect-library calls into text lines in
 * Calls, so tests check what the panel asked for by string. MakePanel wires the window's
 * notifications and message hook to a new CMgrEffectPanel over slot_, which points at a
 * TestVideoSource whose camera effects a test can run on a frame. TearDown takes things down in
 * order: the panel first, then the source, then the window.
 */
#pragma once
// A headless window holding the effect controls by their names, a panel on it, a VideoSource
// whose effect library records its calls, and per-test data and program folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BoboIni.h"
#include "CamEffectHolder.h"
#include "EffectInfoIni.h"
#include "MgrEffectPanel.h"
#include "ShellFunctions.h"
#include "VideoSource.h"
#include "prismade/Prismade.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/PostRecord.h"
#include "win32/Strings.h"

namespace paneltest {

namespace fs = std::filesystem;

// The effect library's calls, as text; the writer thread may record too.
class Calls {
 public:
  // Moves the text in under the lock, so a call recorded on another thread cannot race a read on
  // the test thread.
  static void Add(std::string call) {
    std::lock_guard<std::mutex> hold(lock());
    list().push_back(std::move(call));
  }
  static std::vector<std::string> All() {
    std::lock_guard<std::mutex> hold(lock());
    // Returns a copy taken under the lock, so callers can iterate it without holding the lock
    // while other threads keep adding.
    return list();
  }
  static void Clear() {
    std::lock_guard<std::mutex> hold(lock());
    list().clear();
  }
  // Searches a snapshot from All, so the lock is not held during the comparisons; a call recorded
  // several times still just gives true.
  static bool Has(const std::string& call) {
    for (const auto& c : All())
      if (c == call) return true;
    return false;
  }

 private:
  // Function-local statics are built on first use, and that first use is thread-safe since C++11,
  // so the mutex and the list exist before any thread records.
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& list() {
    static std::vector<std::string> l;
    return l;
  }
};

class FakePrismade : public IPrismade {
 public:
  // Read by IsSupport; SetUp sets it back to true before each test, so a test that turns it off
  // does not affect the next one.
  static inline bool supported = true;
  bool StartBeautify(HWND, int preset) override {
    Calls::Add("beauty start " + std::to_string(preset));
    return true;
  }
  void StopBeautify() override { Calls::Add("beauty stop"); }
  // Records the size and the byte at pixels[3], so tests can tell mattes apart; a null picture is
  // recorded as "matte none", as the first-run preset expects.
  void SetBeautifyMatte(unsigned char* pixels, int w, int h, int bits) override {
    Calls::Add(pixels == nullptr ? "matte none"
                                 : "matte " + std::to_string(w) + "x" + std::to_string(h) + "x" +
                                       std::to_string(bits) + " " + std::to_string(pixels[3]));
  }
  void AddBeautify(unsigned char*, int, int, int mode) override {
    Calls::Add("beauty mode " + std::to_string(mode));
  }
  bool StartHazeRemove() override {
    Calls::Add("haze start");
    return true;
  }
  void StopHazeRemove() override { Calls::Add("haze stop"); }
  // The start calls for light, pendant and title succeed without being recorded; tests look for
  // the set and stop calls instead.
  bool StartLight() override { return true; }
  void SetLightPath(const wchar_t* path, int n) override {
    Calls::Add("light " + win32::ToUtf8(path) + " " + std::to_string(n));
  }
  void StopLight() override { Calls::Add("light stop"); }
  bool StartPendant() override { return true; }
  void SetPendantPicPath(const wchar_t* path) override {
    Calls::Add("pendant " + win32::ToUtf8(path));
  }
  void StopPendant() override { Calls::Add("pendant stop"); }
  bool StartTitle() override { return true; }
  void StopTitle() override { Calls::Add("title stop"); }
  void SetTitleText(const wchar_t* text) override { Calls::Add("title " + win32::ToUtf8(text)); }
  void SetTitlePos(int pos) override { Calls::Add("title pos " + std::to_string(pos)); }
  void SetTitleState(int state) override { Calls::Add("title state " + std::to_string(state)); }
  void SetTitleStyle(int style) override { Calls::Add("title style " + std::to_string(style)); }
  void AddTitleEffect(unsigned char*, int, int) override {}
  // Overwritten on every IsSupport call, so it names the thread of the latest check only.
  static inline std::thread::id supportThread;
  bool IsSupport(HWND) override {
    Calls::Add("support check");  // the real library creates a GL context for it
    supportThread = std::this_thread::get_id();
    return supported;
  }
};

// Reaches the camera effects, to run their pass on a frame.
class TestVideoSource : public VideoSource {
 public:
  // Holder exposes the protected camera-effect holder, so a test can run its pass directly with
  // Apply.
  TestVideoSource() : VideoSource(nullptr) {}
  CamEffectHolder& Holder() { return *m_pCamEffect; }
};

// These names are the ones the panel looks up. The five effectmenu options follow the order of the
// five tab pages, and each of the five manager rows pairs a Text with a delete Button. The sliders
// set the ranges the panel sees: 0 to 100 for the degree, 0 to 1000 for the two smoothing sliders
// and 0 to 400 for shin face.
inline constexpr const wchar_t* kLayout =
    LR"(<Window size="800,600"><VerticalLayout>
<Option name="decoration_effect" float="true" pos="0,0,40,20" group="effectmenu"/>
<Option name="light_effect" float="true" pos="40,0,80,20" group="effectmenu"/>
<Option name="beautify_effect" float="true" pos="80,0,120,20" group="effectmenu"/>
<Option name="tensile_effect" float="true" pos="120,0,160,20" group="effectmenu"/>
<Option name="text_effect" float="true" pos="160,0,200,20" group="effectmenu"/>
<Button name="remove_all_effect" float="true" pos="200,0,240,20"/>
<Label name="res_download_tip" float="true" pos="240,0,500,20"/>
<CheckBox name="vertical_revert" float="true" pos="500,0,520,20"/>
<Text name="video_effect_manager_one" float="true" pos="0,500,100,520"/>
<Button name="btn_delete_effect_one" float="true" pos="100,500,120,520"/>
<Text name="video_effect_manager_two" float="true" pos="120,500,220,520"/>
<Button name="btn_delete_effect_two" float="true" pos="220,500,240,520"/>
<Text name="video_effect_manager_three" float="true" pos="240,500,340,520"/>
<Button name="btn_delete_effect_three" float="true" pos="340,500,360,520"/>
<Text name="video_effect_manager_four" float="true" pos="360,500,460,520"/>
<Button name="btn_delete_effect_four" float="true" pos="460,500,480,520"/>
<Text name="video_effect_manager_five" float="true" pos="480,500,580,520"/>
<Button name="btn_delete_effect_five" float="true" pos="580,500,600,520"/>
<TabLayout name="tab_effect" float="true" pos="0,30,800,490">
<VerticalLayout><TileLayout name="layoutPendantEffectList" float="true" pos="0,0,800,400"/></VerticalLayout>
<VerticalLayout><TileLayout name="layoutLightEffectList" float="true" pos="0,0,800,400"/></VerticalLayout>
<VerticalLayout>
<TileLayout name="layoutBeautifyEffectList" float="true" pos="0,0,800,200"/>
<Button name="btnHazeRemove" float="true" pos="0,210,40,230"/>
<Label name="adjust_beatity_degree_text" float="true" pos="50,210,90,230"/>
<Slider name="adjust_beatity_degree_slider" float="true" pos="100,210,300,230" min="0" max="100"/>
<Option name="beautify_priority_quality" float="true" pos="0,240,20,260" group="priority"/>
<Label name="beautify_priority_quality_text" float="true" pos="20,240,100,260"/>
<Label name="beautify_priority_quality_tip" float="true" pos="100,240,200,260"/>
<Option name="beautify_priority_performance" float="true" pos="0,270,20,290" group="priority"/>
<Label name="beautify_priority_performance_text" float="true" pos="20,270,100,290"/>
<Label name="beautify_priority_performance_tip" float="true" pos="100,270,200,290"/>
<Slider name="slider_rough_smooth" float="true" pos="0,300,300,320" min="0" max="1000"/>
<Slider name="slider_feather_clear" float="true" pos="0,330,300,350" min="0" max="1000"/>
<Button name="btn_smoothing_def" float="true" pos="0,360,40,380"/>
</VerticalLayout>
<VerticalLayout>
<CheckBox name="shin_face_checkbox" float="true" pos="10,10,30,30"/>
<Slider name="slider_shin_face" float="true" pos="40,10,300,30" min="0" max="400"/>
<Button name="default_shin_face" float="true" pos="310,10,350,30"/>
</VerticalLayout>
<VerticalLayout>
<CheckBox name="show_text_checkbox" float="true" pos="10,10,30,30"/>
<RichEdit name="text_string" float="true" pos="40,10,400,60"/>
<Button name="btn_set_text_color" float="true" pos="10,70,50,90"/>
<Button name="btn_set_text_background_color" float="true" pos="60,70,100,90"/>
<CheckBox name="background_color_checkbox" float="true" pos="110,70,130,90"/>
<Combo name="text_size_list" float="true" pos="10,100,200,120"><ListLabelElement text="12"/><ListLabelElement text="16"/></Combo>
<Combo name="text_show_pos_list" float="true" pos="10,130,200,150"><ListLabelElement text="顶部"/><ListLabelElement text="中间"/></Combo>
<Combo name="text_move_direction_list" float="true" pos="10,160,200,180"><ListLabelElement text="向左"/><ListLabelElement text="向右"/><ListLabelElement text="静止"/></Combo>
<Combo name="text_style_list" float="true" pos="10,190,200,210"><ListLabelElement text="字幕样式1"/><ListLabelElement text="字幕样式2"/><ListLabelElement text="字幕样式3"/></Combo>
</VerticalLayout>
</TabLayout>
</VerticalLayout></Window>)";

// The window hands its notifications, slider values and the panel's messages to the panel.
class PanelWindow : public duitest::LayoutWindow {
 public:
  PanelWindow() : LayoutWindow(kLayout) {}
  // Set by MakePanel and cleared by DropPanel; while it is null, the three panel messages fall
  // through to the base window.
  CMgrEffectPanel* panel = nullptr;

 protected:
  // Only the rich-edit change, resource-download and beautify-support messages go to the panel. A
  // download notice with wParam 3 or 4 carries a posted record. TakeRecord puts that wstring into
  // text, and the panel gets a raw pointer to it, which the unique_ptr frees once the panel
  // returns.
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (panel != nullptr && (msg == kMsgRichEditChangedNotice || msg == kMsgResDownloadNotice ||
                             msg == kMsgBeautifySupport)) {
      std::unique_ptr<std::wstring> text;
      if (msg == kMsgResDownloadNotice && (wParam == 3 || wParam == 4))
        text = win32::TakeRecord<std::wstring>(lParam);
      // Uses the same test as the take, so lParam is replaced only in the cases that took a
      // record; every other message passes its lParam unchanged.
      const bool named = msg == kMsgResDownloadNotice && (wParam == 3 || wParam == 4);
      return panel->HandleMessage(msg, wParam,
                                  named ? reinterpret_cast<LPARAM>(text.get()) : lParam);
    }
    return LayoutWindow::HandleMessage(msg, wParam, lParam);
  }
};

class PanelTest : public duitest::HeadlessTest {
 protected:
  // The maker is installed and Calls cleared before the window and source exist, so every library
  // made through cvsource from here on is a FakePrismade recording into an empty list.
  void SetUp() override {
    HeadlessTest::SetUp();
    MakeAppDataFolder();
    // A fresh settings file and effect folders for each test.
    std::error_code ec;
    // Errors go into ec and are ignored, so a file or folder that is not there, as on the first
    // test, does not fail the setup.
    fs::remove(win32::ToPath(GetAppDataFolder()) / "Effect_Info.ini", ec);
    fs::remove_all(DataDir() / "effect", ec);
    SetAppSetting(L"StatHost", L"http://127.0.0.1:9");
    // Each test gets its own program folder, and MakePresets writes its beautify presets there.
    program_ = testsupport::MakeTempDir("program");
    SetProgramFolderForTests(win32::FromPath(program_));
    FakePrismade::supported = true;
    cvsource::SetPrismadeMaker([](HWND) { return new FakePrismade; });
    Calls::Clear();
    window_ = std::make_unique<PanelWindow>();
    // If this assertion fails, the test stops with source_ still null; TearDown then deletes a
    // null pointer, which does nothing.
    ASSERT_NE(window_->Open(800, 600), nullptr);
    source_ = new TestVideoSource;
    // The panel is given the address of slot_, so RestartWithFreshCamera can swap the source
    // behind the same pointer.
    slot_ = source_;
  }
  // The panel goes first, because it was given &slot_ and the window's paint manager. Resetting
  // the maker and the program folder keeps this test's fakes out of later code.
  void TearDown() override {
    panel_.reset();
    delete source_;
    window_.reset();
    cvsource::SetPrismadeMaker(nullptr);
    SetProgramFolderForTests(L"");
  }

  // SetUp cleans this folder, and MakeResource writes under its effect subfolder.
  static fs::path DataDir() { return win32::ToPath(GetAppDataFolder()); }

  // Replaces any earlier panel. make_unique builds the new one before the assignment destroys the
  // old one, so both exist for a moment on the same window. Left-tab requests are only appended to
  // tabForward_. Valuechanged notifications go to OnValueChanged, and all other notifications go
  // to Notify.
  CMgrEffectPanel& MakePanel() {
    panel_ = std::make_unique<CMgrEffectPanel>(&window_->pm, &slot_, nullptr);
    panel_->SetLeftTabSelector([this](int tab) { tabForward_.push_back(tab); });
    window_->panel = panel_.get();
    window_->onNotify = [this](DuiLib::TNotifyUI& msg) {
      // The lambda captures this rather than the panel, so it always forwards to the current
      // panel_ and does nothing while there is none.
      if (!panel_) return;
      if (msg.sType == L"valuechanged")
        panel_->OnValueChanged(msg);
      else
        panel_->Notify(msg);
    };
    return *panel_;
  }
  // Unhooks the window before the reset, so nothing sent while the panel is being destroyed
  // reaches it.
  void DropPanel() {
    window_->onNotify = nullptr;
    window_->panel = nullptr;
    panel_.reset();
  }
  // Another start: a new panel over a fresh camera chain, with no calls recorded yet.
  CMgrEffectPanel& RestartWithFreshCamera() {
    // The panel is dropped before its source is deleted, because it holds the address of slot_ and
    // could still reach the old source.
    DropPanel();
    delete source_;
    source_ = new TestVideoSource;
    slot_ = source_;
    Calls::Clear();
    return MakePanel();
  }

  // Beautify presets "bt<nn>_<name>.jpg" in the program folder.
  void MakePresets(int count) {
    // For a count of 3 this writes bt00_p0.jpg, bt01_p1.jpg and bt02_p2.jpg. The two-digit number
    // is the preset index and p<i> its shown name, as the first-run test's "p0" shows.
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "bt%02d_p%d.jpg", i, i);
      testsupport::WriteFile(program_ / "effect" / "beautify" / name, "jpg");
    }
  }
  // A resource (picture and, unless told, its effect file) in the pendant or light folder.
  static void MakeResource(const std::string& kind, const std::string& title, bool effect = true) {
    // For kind "denpant" and title "12_rose" this writes 12_rose.jpg and 12_rose.cvi under the
    // app-data effect/denpant folder; tests then find the control by the part after the number, as
    // pendant_effect_name_rose.
    const fs::path folder = DataDir() / "effect" / kind;
    testsupport::WriteFile(folder / (title + ".jpg"), "picture " + title);
    if (effect) testsupport::WriteFile(folder / (title + ".cvi"), "effect " + title);
  }

  template <typename T = DuiLib::CControlUI>
  T* Find(const wchar_t* name) {
    return window_->Find<T>(name);
  }
  bool Selected(const wchar_t* name) {
    // The name must exist in the window; GetInterface gives null for a control that is not an
    // option, and such a control counts as not selected.
    auto* option = static_cast<DuiLib::COptionUI*>(Find(name)->GetInterface(L"Option"));
    return option != nullptr && option->IsSelected();
  }
  // A click as the toolkit reports it, from a control with that name.
  void Click(const std::wstring& name) {
    // A name the window does not have still gets a click, sent from an unattached button that
    // carries the name. This lets tests probe how the panel matches names. Because the message
    // goes straight to Notify and not through the toolkit, a check box does not change its own
    // state first.
    DuiLib::CControlUI* control = window_->pm.FindControl(name.c_str());
    // Destroyed when Click returns, so msg.pSender is valid only while Notify runs.
    DuiLib::CButtonUI loose;
    if (control == nullptr) {
      loose.SetName(name.c_str());
      control = &loose;
    }
    DuiLib::TNotifyUI msg;
    msg.sType = L"click";
    msg.pSender = control;
    panel_->Notify(msg);
  }
  // A real mouse click posted at the middle of a visible control.
  void PostClick(const wchar_t* name) {
    // Draining first settles pending layout before GetPos is read. Draining afterwards lets the
    // posted mouse messages reach the control and the panel before the test checks anything.
    duidrain();
    const RECT r = Find(name)->GetPos();
    duitest::PostClick(window_->GetHWND(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    duidrain();
  }
  static void duidrain() { duitest::Drain(); }
  // -99 is returned for an absent key, and tests compare against it to show that nothing was
  // written.
  static int IniInt(const wchar_t* section, const wchar_t* key) {
    return ReadEffectInfoInt(section, key, -99);
  }
  static std::wstring IniText(const wchar_t* section, const wchar_t* key) {
    // The buffer starts zero-filled, so it converts to a terminated wstring even when nothing is
    // read.
    wchar_t buffer[300] = {};
    ReadEffectInfoString(section, key, buffer, 300);
    return buffer;
  }
  // The kinds in rows 0 to 4 (-1 for an empty row).
  std::vector<int> Rows() const {
    std::vector<int> rows;
    // Asks the panel's slot table about rows 0 to 4 in turn, so the vector lists the kinds from
    // top to bottom.
    for (int r = 0; r < 5; ++r) rows.push_back(panel_->Slots().KindAtRow(r));
    return rows;
  }

  fs::path program_;
  std::unique_ptr<PanelWindow> window_;
  // Owned by the fixture and deleted in TearDown or RestartWithFreshCamera; slot_ points at the
  // same object.
  TestVideoSource* source_ = nullptr;
  VideoSource* slot_ = nullptr;
  std::unique_ptr<CMgrEffectPanel> panel_;
  // Holds every left-tab request in order. It is never cleared within a test, so it counts across
  // MakePanel calls.
  std::vector<int> tabForward_;
};

}  // namespace paneltest
