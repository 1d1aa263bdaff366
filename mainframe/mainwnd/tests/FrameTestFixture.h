/*
 * Builds a headless main window for the feature tests. SetUp loads the skin zip, installs an audio
 * double that records each call it is given, and answers each message box at once. CreateFrame
 * then builds the window and drops whatever its start-up recorded. FrameProbe lifts the window's
 * protected members into reach, Send pushes a notification through the window's own dispatcher,
 * and CallsNamed and CallNames read the record back. The double answers from musicPlaying and
 * playResult when each call arrives, so a test sets those before the action it checks.
 */
#pragma once
// A headless main window built from the packed skin, with the audio facade answered by a
// recording double, for the tests of the window's small features.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AudioManager.h"
#include "MainFrameWnd.h"
#include "MainWindowSetup.h"
#include "MessageBox.h"
#include "ShellFunctions.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"

// Reaches the members the features keep.
class FrameProbe : public CMainFrameWnd {
 public:
  using CMainFrameWnd::DispatchNotify;
  using CMainFrameWnd::m_bCameraOpen;
  using CMainFrameWnd::m_bRefillingCameraCombos;
  using CMainFrameWnd::m_bRegionRecording;
  using CMainFrameWnd::m_cameraFormat;
  using CMainFrameWnd::m_mgrMediaPage;
  using CMainFrameWnd::m_mgrMyVideo;
  using CMainFrameWnd::m_mgrPicturePage;
  using CMainFrameWnd::m_mgrPlaySlider;
  using CMainFrameWnd::m_mgrSkinSwitch;
  using CMainFrameWnd::m_mgrWndSound;
  using CMainFrameWnd::m_nBroadcastState;
  using CMainFrameWnd::m_nCameraIndex;
  using CMainFrameWnd::m_nCamRed;
  using CMainFrameWnd::m_nLyricOffset;
  using CMainFrameWnd::m_nPlayState;
  using CMainFrameWnd::m_nRecordState;
  using CMainFrameWnd::m_pDesktopLyric;
  using CMainFrameWnd::m_pitchCtrl;
  using CMainFrameWnd::m_pScreenSpy;
  using CMainFrameWnd::m_strCameraName;
  using CMainFrameWnd::m_volumeCtrl;
  // Returns the window's own delayed play report by reference, so a test reads or drives that
  // instance.
  CDelayedPlayReport& DelayedReport() { return m_delayedReport; }
};

// One audio call as the double received it; data keeps only the pointer value, not what it points
// to.
struct RecordedCall {
  std::string name;
  std::vector<double> args;
  std::wstring text;
  const void* data;
};

class FrameTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    FreshProgramFolders();
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    // This is set before any window exists, because the window's controls are built from this
    // skin.
    DuiLib::CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    // Each call is recorded first and then answered through result.
    CAudioManager::SetCallDouble([this](const AudioCall& call, long& result) {
      calls.push_back({call.name, call.args, call.text, call.data});
      const std::string name = call.name;
      // IsAudioPlaying reflects musicPlaying, and ClickSpeakerMute echoes whether its first
      // argument is nonzero (args {0} gives 0, {2.5} gives 1). PlaySoundByFilter gets playResult
      // and every other name gets 0.
      if (name == "IsAudioPlaying")
        result = musicPlaying ? 1 : 0;
      else if (name == "ClickSpeakerMute")
        result = call.args[0] != 0 ? 1 : 0;
      else if (name == "PlaySoundByFilter")
        result = playResult;
      else
        result = 0;
      return true;
    });
    // The audio player has no engine here; starting it says so in a box, answered at once.
    SetMessageBoxResponder(
        [this](HWND, const std::wstring& text, const std::wstring&, int, const std::wstring&) {
          // Each box's text is kept for the tests to compare, and every box is answered with 1.
          boxes.push_back(text);
          return 1;
        });
  }

  void TearDown() override {
    if (frame) {
      // The native window is destroyed and its queued messages drained while the object still
      // exists, so no late message reaches a freed window object.
      if (IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
      duitest::Drain();
      frame.reset();
    }
    // The doubles are cleared only after the window is gone, since its destruction can still call
    // them.
    CAudioManager::SetCallDouble({});
    SetMessageBoxResponder({});
  }

  FrameProbe& CreateFrame() {
    frame = std::make_unique<FrameProbe>();
    // A 1000x700 popup at 0,0. This is EXPECT rather than ASSERT because gtest's fatal assertions
    // cannot be used in a function that returns a value.
    EXPECT_NE(
        frame->Create(nullptr, L"Velnor Corvane Tembra", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1000, 700),
        nullptr);
    // Drain lets start-up finish; its calls are then cleared so a test sees only those its own
    // actions cause.
    duitest::Drain();
    calls.clear();
    return *frame;
  }

  DuiLib::CControlUI* Find(const wchar_t* name) {
    return frame->GetPaintManager().FindControl(name);
  }

  // Builds a notification with only its type and sender set, and returns whatever the window's
  // dispatcher returns.
  bool Send(const wchar_t* type, DuiLib::CControlUI* sender) {
    DuiLib::TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    return frame->DispatchNotify(msg);
  }

  // The calls of that name, in order.
  std::vector<RecordedCall> CallsNamed(const std::string& name) const {
    std::vector<RecordedCall> out;
    for (const RecordedCall& call : calls)
      if (call.name == name) out.push_back(call);
    return out;
  }
  // Every recorded name in arrival order, repeats included.
  std::vector<std::string> CallNames() const {
    std::vector<std::string> out;
    for (const RecordedCall& call : calls) out.push_back(call.name);
    return out;
  }

  std::unique_ptr<FrameProbe> frame;
  std::vector<RecordedCall> calls;
  std::vector<std::wstring> boxes;
  // Both are read by the double at call time, so changing them mid-test changes the very next
  // answers.
  bool musicPlaying = false;
  long playResult = 0;
};
