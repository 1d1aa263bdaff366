// The sound pad on a headless main window: its list, the user's list file, playback and Ctrl+Q.
#include <list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "BoboIni.h"
#include "FrameTestFixture.h"
#include "MgrWndSound.h"
#include "WndSound.h"
#include "testsupport/DiskFull.h"
#include "win32/CommDlg.h"
#include "win32/HotKey.h"

using namespace DuiLib;

namespace {

class SoundPadTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    // Writing an empty list means no user sound from an earlier test shows up; tests that need
    // user sounds overwrite the file before calling OpenPad.
    WriteList({});
  }
  void TearDown() override {
    // The responder is cleared before the base teardown because responders such as the one
    // capturing a local `asked` by reference would dangle once the test body returns.
    win32::SetFileDialogResponder({});
    FrameTest::TearDown();
  }

  // Opens the pad with the pad button (the video panel's), which reaches the main window.
  CWndSound& OpenPad() {
    // A frame is made only when none exists, so after `frame.reset()` the next OpenPad starts a
    // fresh main window that reads the list file again.
    if (!frame) CreateFrame();
    // Naming the fixture's button btnSound makes the click notification sent with it look like the
    // pad button's, and the pad opens from that notification.
    padButton.SetName(L"btnSound");
    Send(L"click", &padButton);
    // Draining runs whatever the click posted, so the pad exists before GetSoundWnd is asked for
    // it.
    duitest::Drain();
    CWndSound* pad = frame->m_mgrWndSound.GetSoundWnd();
    // Throwing lets callers take a reference; under gtest an exception escaping a test body fails
    // that test.
    if (pad == nullptr) throw std::runtime_error("no sound pad");
    return *pad;
  }

  // Items returns the children of lstSoundBtn in display order; the pad must have that control. In
  // these tests user items come first, then the 31 built-ins.
  static std::vector<CControlUI*> Items(CWndSound& pad) {
    auto* list = static_cast<CContainerUI*>(
        pad.GetPaintManager().FindControl(L"lstSoundBtn")->GetInterface(L"Container"));
    std::vector<CControlUI*> items;
    for (int i = 0; i < list->GetCount(); ++i) items.push_back(list->GetItemAt(i));
    return items;
  }

  // The play button of a user item.
  static CControlUI* PlayButtonOf(CControlUI* item) {
    // A user item is a container whose child 0 is its play button and child 1 its delete button;
    // built-in items are plain buttons and must not be passed here.
    return static_cast<CContainerUI*>(item->GetInterface(L"Container"))->GetItemAt(0);
  }

  // Clicks a control of the pad as the user would.
  static void Click(CWndSound& pad, CControlUI* control) {
    // Layout is updated first so GetPos gives current rects for items that were just added or
    // removed. For example, a rect of {10, 20, 110, 60} is clicked at (60, 40).
    pad.GetPaintManager().UpdateLayout();
    const RECT rc = control->GetPos();
    // Posting a real click to the pad's window goes through the pad's own hit testing, unlike
    // Send, which hands a notification straight to the receiver.
    duitest::PostClick(pad.GetHWND(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    duitest::Drain();
  }

  static void WriteList(const std::list<std::wstring>& lines) {
    WriteTextLines(CUserSounds::ListPath(), lines);
  }
  // The button is only used as the sender of the pad-opening notification.
  CButtonUI padButton;

  static std::list<std::wstring> ReadList() {
    std::list<std::wstring> lines;
    // A file with no lines gives an empty list, which is what deleting every user sound is
    // expected to leave.
    ReadTextLines(CUserSounds::ListPath(), lines);
    return lines;
  }
};

TEST_F(SoundPadTest, UserSoundsComeFirstThenTheBuiltInsInTheirOrder) {
  // Four lines give two user items: "/SND/掌声.MP3" repeats the first line in other letter case, and
  // "relative/ignored.mp3" has no leading slash. That makes 2 + 31 items.
  WriteList({L"/snd/掌声.mp3", L"relative/ignored.mp3", L"/snd/B.wav", L"/SND/掌声.MP3"});
  CWndSound& pad = OpenPad();
  wchar_t title[32] = {};
  GetWindowTextW(pad.GetHWND(), title, 32);
  EXPECT_STREQ(title, L"音效列表");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(pad.GetHWND(), GWL_EXSTYLE)) & 0x188u, 0x188u);
  EXPECT_TRUE(IsWindowVisible(pad.GetHWND()));

  const auto items = Items(pad);
  ASSERT_EQ(items.size(), 2u + 31u) << "the repeat in other letters and the relative line drop";
  EXPECT_EQ(std::wstring(PlayButtonOf(items[0])->GetText()), L"掌声");
  EXPECT_EQ(std::wstring(PlayButtonOf(items[1])->GetText()), L"B");
  // Built-ins start right after the user items. Each is a plain button named btnPlaySound whose
  // text and tooltip are the same name.
  EXPECT_EQ(std::wstring(items[2]->GetName()), L"btnPlaySound");
  EXPECT_EQ(std::wstring(items[2]->GetText()), L"鼓掌欢呼");
  EXPECT_EQ(std::wstring(items[2]->GetToolTip()), L"鼓掌欢呼");
  EXPECT_EQ(std::wstring(items[5]->GetText()), L"oh no");
  EXPECT_EQ(std::wstring(items.back()->GetText()), L"鼓声");
  EXPECT_TRUE(Find(L"whole") != nullptr);
  // The edit button is enabled only while user sounds exist; the deletion test checks the opposite
  // case.
  EXPECT_TRUE(pad.GetPaintManager().FindControl(L"btnEditSoundLst")->IsEnabled());
}

TEST_F(SoundPadTest, NamesDropTheExtensionOnlyAfterTheLastSlashAndFitTheirButton) {
  struct Case {
    std::wstring path;
    std::wstring text;
    std::wstring tooltip;
  };
  // The text is the part after the last slash with the extension cut, so the dot in "v1.2" is kept
  // out of the name. A name of 9 bytes in code page 936 such as "欢呼声呀a" keeps whole characters
  // within 6 bytes: "欢呼声" is 6 bytes. For "a欢呼声呀", 1+2+2=5 bytes fit, and adding "声" would make 7.
  // "欢呼声呀" is 8 bytes and is shown whole. The tooltip is always the full name.
  const Case cases[] = {
      {L"/snd/cheer.mp3", L"cheer", L"cheer"},
      {L"/snd/noext", L"noext", L"noext"},
      {L"/snd/v1.2/plain", L"plain", L"plain"},
      // Nine bytes in code page 936: six are kept, and a half character is not.
      {L"/snd/欢呼声呀a.mp3", L"欢呼声...", L"欢呼声呀a"},
      {L"/snd/a欢呼声呀.mp3", L"a欢呼...", L"a欢呼声呀"},
      {L"/snd/欢呼声呀.mp3", L"欢呼声呀", L"欢呼声呀"},
  };
  std::list<std::wstring> lines;
  // The cases are written in order and user sounds come first, so item i belongs to case i.
  for (const Case& c : cases) lines.push_back(c.path);
  WriteList(lines);
  CWndSound& pad = OpenPad();
  const auto items = Items(pad);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(win32::ToUtf8(cases[i].path));
    CControlUI* play = PlayButtonOf(items[i]);
    EXPECT_EQ(std::wstring(play->GetText()), cases[i].text);
    EXPECT_EQ(std::wstring(play->GetToolTip()), cases[i].tooltip);
  }
}

TEST_F(SoundPadTest, AddedSoundsGoFirstInChoiceOrderAndTheFileKeepsItsOtherLines) {
  // Chosen files go before the existing lines in dialog order. "/OLD/A.MP3" repeats "/old/a.mp3"
  // ignoring case and is dropped. The line without a path stays in the file but gets no item, so 4
  // user items show.
  WriteList({L"/old/a.mp3", L"notes without a path"});
  win32::FileDialogRequest asked;
  win32::SetFileDialogResponder([&](const win32::FileDialogRequest& request) {
    asked = request;
    return std::vector<std::wstring>{L"/new/一.mp3", L"/OLD/A.MP3", L"/new/two.wav",
                                     L"/new/three.mp3"};
  });
  CWndSound& pad = OpenPad();
  Click(pad, pad.GetPaintManager().FindControl(L"btnAddSoundLst"));

  // The file is compared byte for byte: it is stored in code page 936 with CRLF line ends, and
  // only the first line holds non-ASCII text.
  const std::string expected = win32::ToCodePage(936, L"/new/一.mp3") +
                               "\r\n/new/two.wav\r\n/new/three.mp3\r\n/old/a.mp3\r\n"
                               "notes without a path\r\n";
  EXPECT_EQ(testsupport::ReadFile(win32::ToUtf8(CUserSounds::ListPath())), expected);
  EXPECT_EQ(Items(pad).size(), 4u + 31u);
  // The pad must ask for an open dialog that allows several files and requires each to exist.
  EXPECT_FALSE(asked.save);
  EXPECT_EQ(asked.flags & (OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST),
            OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].second, L"*.mp3;*.wav;");

  // Cancelled: the file is left alone.
  win32::SetFileDialogResponder(
      [](const win32::FileDialogRequest&) { return std::vector<std::wstring>{}; });
  // An empty answer stands for a cancelled dialog, and the file must keep exactly the bytes
  // written by the earlier add.
  Click(pad, pad.GetPaintManager().FindControl(L"btnAddSoundLst"));
  EXPECT_EQ(testsupport::ReadFile(win32::ToUtf8(CUserSounds::ListPath())), expected);
}

TEST_F(SoundPadTest, DeletingRemovesEveryCopyAndTheLastSoundEndsEditMode) {
  // "/S/X.mp3" repeats "/s/x.mp3" ignoring case and "/s/y.mp3" repeats exactly, so two items show.
  // Deleting x drops both of its lines. The rewritten file holds one line per remaining item, so y
  // appears once.
  WriteList({L"/s/x.mp3", L"/S/X.mp3", L"/s/y.mp3", L"/s/y.mp3"});
  CWndSound& pad = OpenPad();
  CControlUI* edit = pad.GetPaintManager().FindControl(L"btnEditSoundLst");
  Click(pad, edit);
  EXPECT_EQ(std::wstring(edit->GetText()), L"完成");
  auto items = Items(pad);
  ASSERT_EQ(items.size(), 2u + 31u);
  CControlUI* remove =
      static_cast<CContainerUI*>(items[0]->GetInterface(L"Container"))->GetItemAt(1);
  EXPECT_TRUE(remove->IsVisible());
  Click(pad, remove);
  EXPECT_EQ(ReadList(), (std::list<std::wstring>{L"/s/y.mp3"})) << "of repeats the last stays";
  EXPECT_TRUE(pad.GetUserSounds().IsEditMode()) << "edit mode survives while sounds remain";

  // Both the items and the delete button are fetched again because the list changed with the
  // deletion.
  items = Items(pad);
  remove = static_cast<CContainerUI*>(items[0]->GetInterface(L"Container"))->GetItemAt(1);
  EXPECT_TRUE(remove->IsVisible());
  Click(pad, remove);
  EXPECT_TRUE(ReadList().empty());
  EXPECT_EQ(Items(pad).size(), 31u);
  // Removing the last user sound disables the edit button, leaves edit mode and restores its
  // label.
  EXPECT_FALSE(edit->IsEnabled());
  EXPECT_FALSE(pad.GetUserSounds().IsEditMode());
  EXPECT_EQ(std::wstring(edit->GetText()), L"编辑音效");
}

TEST_F(SoundPadTest, AListThatCannotBeSavedKeepsWhatThePadShowsAndThePadSaysSo) {
  WriteList({L"/old/a.mp3"});
  std::vector<std::pair<HWND, std::wstring>> told;
  SetMessageBoxResponder(
      [&](HWND owner, const std::wstring& text, const std::wstring&, int, const std::wstring&) {
        told.emplace_back(owner, text);
        return 1;
      });
  win32::SetFileDialogResponder([](const win32::FileDialogRequest&) {
    return std::vector<std::wstring>{L"/新的 音效/掌声.mp3", L"/新的 音效/two.wav"};
  });
  CWndSound& pad = OpenPad();
  // Boxes shown while opening the pad are cleared so only the failed save is counted.
  told.clear();
  const std::string before = testsupport::ReadFile(win32::ToUtf8(CUserSounds::ListPath()));
  {
    // DiskFull makes writes fail only inside this block; once it is destroyed, later saves have
    // room again.
    testsupport::DiskFull full;
    Click(pad, pad.GetPaintManager().FindControl(L"btnAddSoundLst"));
  }
  ASSERT_EQ(told.size(), 1u) << "the user is told once";
  EXPECT_EQ(told[0].first, pad.GetHWND()) << "in the pad, where they added the sounds";
  EXPECT_EQ(told[0].second, L"列表保存失败：磁盘空间不足");
  EXPECT_EQ(testsupport::ReadFile(win32::ToUtf8(CUserSounds::ListPath())), before)
      << "the old list is kept";
  auto items = Items(pad);
  // The two added sounds plus the one old sound give 3 user items, even though the file still
  // holds only the old line.
  ASSERT_EQ(items.size(), 3u + 31u) << "what was added stays on screen";
  EXPECT_EQ(std::wstring(PlayButtonOf(items[0])->GetText()), L"掌声");

  // With room again, the next change saves the list as the pad shows it.
  Click(pad, pad.GetPaintManager().FindControl(L"btnEditSoundLst"));
  // `items` was read before this deletion, so index 2 is the old "/old/a.mp3" behind the two added
  // sounds. Deleting it triggers a save that must succeed without a second box.
  Click(pad, static_cast<CContainerUI*>(items[2]->GetInterface(L"Container"))->GetItemAt(1));
  EXPECT_EQ(ReadList(), (std::list<std::wstring>{L"/新的 音效/掌声.mp3", L"/新的 音效/two.wav"}));
  EXPECT_EQ(Items(pad).size(), 2u + 31u);
  EXPECT_EQ(told.size(), 1u);
}

TEST_F(SoundPadTest, AListThatCouldNotBeSavedIsWrittenWhenTheProgramEnds) {
  WriteList({L"/old/a.mp3"});
  std::vector<std::wstring> told;
  SetMessageBoxResponder(
      [&](HWND, const std::wstring& text, const std::wstring&, int, const std::wstring&) {
        told.push_back(text);
        return 1;
      });
  win32::SetFileDialogResponder([](const win32::FileDialogRequest&) {
    return std::vector<std::wstring>{L"/新的 音效/掌声 长一点.mp3"};
  });
  CWndSound& pad = OpenPad();
  told.clear();
  {
    testsupport::DiskFull full;
    Click(pad, pad.GetPaintManager().FindControl(L"btnAddSoundLst"));
  }
  ASSERT_EQ(told, std::vector<std::wstring>{L"列表保存失败：磁盘空间不足"});
  ASSERT_EQ(ReadList(), std::list<std::wstring>{L"/old/a.mp3"});

  // The disk has room again and the program ends with no further change.
  DestroyWindow(frame->GetHWND());
  duitest::Drain();
  frame.reset();
  EXPECT_EQ(ReadList(), (std::list<std::wstring>{L"/新的 音效/掌声 长一点.mp3", L"/old/a.mp3"}));
  // The frame is null here, so OpenPad builds a new main window that loads the list file written
  // at shutdown.
  const auto items = Items(OpenPad());
  ASSERT_EQ(items.size(), 2u + 31u) << "the next start shows what the pad showed";
  EXPECT_EQ(std::wstring(PlayButtonOf(items[0])->GetToolTip()), L"掌声 长一点");
}

TEST_F(SoundPadTest, BuiltInsMixIntoPlayingMusicDecodedOnceAndCachedForSeven) {
  // With music playing, a built-in sound goes into the mix buffer instead of being played on its
  // own.
  musicPlaying = true;
  CWndSound& pad = OpenPad();
  const auto items = Items(pad);  // no user sounds: the 31 built-ins
  calls.clear();
  Click(pad, items[0]);
  Click(pad, items[0]);
  const auto mixes = CallsNamed("SetSoundMixBuffer");
  ASSERT_EQ(mixes.size(), 2u);
  // Both clicks pass the same buffer data, so the second click reuses the first decode.
  EXPECT_EQ(mixes[0].data, mixes[1].data) << "decoded once";
  EXPECT_GT(mixes[0].args[0], 0);
  EXPECT_EQ(mixes[0].args[1], 2);
  EXPECT_EQ(mixes[0].args[2], 44100);
  EXPECT_EQ(mixes[0].args[3], 16);
  EXPECT_NE(mixes[0].text.find(L"/soundeffect/01_zhangshenghuanhu.mp3"), std::wstring::npos);
  // Each click first checks IsAudioPlaying, then sets the buffer, stops any filter-played sound,
  // enables the mix and flushes.
  EXPECT_EQ(CallNames(),
            (std::vector<std::string>{"IsAudioPlaying", "SetSoundMixBuffer", "StopSoundByFilter",
                                      "EnableSoundMix", "FlushPendingAudioData", "IsAudioPlaying",
                                      "SetSoundMixBuffer", "StopSoundByFilter", "EnableSoundMix",
                                      "FlushPendingAudioData"}));
  EXPECT_EQ(CallsNamed("EnableSoundMix")[0].args[0], 1);
  // A 22050 Hz sound goes to the mix with its own rate; the mix stage decides on the fallback.
  calls.clear();
  Click(pad, items[4]);
  EXPECT_EQ(CallsNamed("SetSoundMixBuffer").at(0).args[2], 22050);

  // Six more distinct sounds: the eighth evicts the first least used in key order.
  for (size_t i = 1; i <= 6; ++i)
    if (i != 4) Click(pad, items[i]);
  Click(pad, items[7]);
  CBuiltinSounds& sounds = pad.GetBuiltinSounds();
  EXPECT_EQ(sounds.CachedCount(), CBuiltinSounds::kMaxCached);
  // Cache keys are the UTF-8 form of each item's sound path.
  const auto key = [&](int i) { return win32::ToUtf8(sounds.GetSoundPath(items[i])); };
  EXPECT_TRUE(sounds.IsCached(key(0))) << "used twice, kept";
  EXPECT_FALSE(sounds.IsCached(key(1))) << "the least used, first in order";
  EXPECT_TRUE(sounds.IsCached(key(7)));
}

TEST_F(SoundPadTest, WithoutMusicAndForUserSoundsTheEffectDevicePlays) {
  // The AUDIOOUT setting of "2" is what arrives as the device argument of PlaySoundByFilter.
  SetAppSetting(L"AUDIOOUT", L"2");
  WriteList({L"/s/mine.wav"});
  musicPlaying = true;
  CWndSound& pad = OpenPad();
  const auto items = Items(pad);
  calls.clear();
  Click(pad, PlayButtonOf(items[0]));
  // A user sound is never mixed, even while music plays: mixing is disabled (argument 0), pending
  // data is flushed, and the file plays on the effect device.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"EnableSoundMix", "FlushPendingAudioData",
                                                   "PlaySoundByFilter"}));
  EXPECT_EQ(calls[0].args[0], 0);
  EXPECT_EQ(calls[2].args[0], 2);
  EXPECT_EQ(calls[2].text, L"/s/mine.wav");

  musicPlaying = false;
  // With no music, a built-in sound plays on the device too. A failing result of -36 still leads
  // to exactly one play call and no mix buffer.
  playResult = -36;
  calls.clear();
  Click(pad, items[1]);
  ASSERT_EQ(CallsNamed("PlaySoundByFilter").size(), 1u);
  EXPECT_EQ(CallsNamed("PlaySoundByFilter")[0].args[0], 2);
  EXPECT_NE(CallsNamed("PlaySoundByFilter")[0].text.find(L"01_zhangshenghuanhu.mp3"),
            std::wstring::npos);
  EXPECT_TRUE(CallsNamed("SetSoundMixBuffer").empty());
  // The mix stage's fallback plays the same way.
  calls.clear();
  // The fallback is called directly and must use the same device from the setting.
  PlaySoundMixFallback(L"/x/y.mp3");
  ASSERT_EQ(CallsNamed("PlaySoundByFilter").size(), 1u);
  EXPECT_EQ(CallsNamed("PlaySoundByFilter")[0].args[0], 2);
}

TEST_F(SoundPadTest, CtrlQOpensHidesAndShowsTheSameWindowAndTheCloseButtonHides) {
  CreateFrame();
  const HWND hwnd = frame->GetHWND();
  // The low word of lParam carries the modifier and the high word the key, as WM_HOTKEY delivers
  // them.
  PostMessageW(hwnd, WM_HOTKEY, 0, MAKELPARAM(MOD_CONTROL, 'Q'));
  duitest::Drain();
  CWndSound* pad = frame->m_mgrWndSound.GetSoundWnd();
  ASSERT_NE(pad, nullptr);
  const HWND padWindow = pad->GetHWND();
  EXPECT_TRUE(IsWindowVisible(padWindow));
  PostMessageW(hwnd, WM_HOTKEY, 0, MAKELPARAM(MOD_CONTROL, 'Q'));
  duitest::Drain();
  EXPECT_FALSE(IsWindowVisible(padWindow));
  PostMessageW(hwnd, WM_HOTKEY, 0, MAKELPARAM(MOD_CONTROL, 'Q'));
  duitest::Drain();
  // The third press shows the same pad object again instead of creating a new one.
  EXPECT_EQ(frame->m_mgrWndSound.GetSoundWnd(), pad);
  EXPECT_TRUE(IsWindowVisible(padWindow));

  // The close button reaches the main window, which only hides the pad.
  Click(*pad, pad->GetPaintManager().FindControl(L"btnCancelInSoundWnd"));
  // The close button hides the pad; the window still exists afterwards.
  EXPECT_FALSE(IsWindowVisible(padWindow));
  EXPECT_TRUE(IsWindow(padWindow));
  // The main window holds Ctrl+Q until it closes.
  EXPECT_FALSE(RegisterHotKey(padWindow, 7, MOD_CONTROL, 'Q'));
}

}  // namespace
