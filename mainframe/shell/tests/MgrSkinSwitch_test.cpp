// The main layout rewritten for a stored skin before the window is built from it.
#include "MgrSkinSwitch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BoboIni.h"
#include "ShellFunctions.h"
#include "WndPopupBase.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "utility/Files.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

// The parts of the main layout the rewrite walks, in their real nesting.
std::wstring Layout(bool withRightOptions = true, bool withSongList1 = true) {
  // Without rightOptions, topPane holds only the decoy btnBack; the four options and two buttons
  // are what the strip rewrite looks for by name.
  std::wstring top = withRightOptions ? LR"(<HorizontalLayout name="rightOptions">
        <Button name="btnBack"/><Button name="btnRefresh"/>
        <Option name="opMelody"/><Option name="opMusicLib"/>
        <Option name="opVideoFeature"/><Option name="opVideoSource"/>
      </HorizontalLayout>)"
                                      : L"";
  // verSongList1 sits inside verSongList, so the rewrite must step through the tab layout to reach
  // it.
  std::wstring list = withSongList1 ? LR"(<VerticalLayout name="verSongList1" bkimage="x"/>)" : L"";
  // The background on "whole" starts at skin 0, so a rewritten value shows as a changed skin
  // number. The decoy btnBack carries a bkimage that must survive, because it lies outside
  // rightOptions.
  return LR"(<?xml version="1.0"?><Window size="1000,700">
  <WholeVerticalLayout name="whole" bkimage="replace_skin\0\bg.png">
    <VerticalLayout name="topPane"><Button name="btnBack" bkimage="decoy"/>)" +
         top +
         LR"(</VerticalLayout>
    <HorizontalLayout name="mainArea"><VerticalLayout name="leftPane"><TabLayout name="tabs">
      <VerticalLayout name="verSongList">)" +
         list +
         LR"(</VerticalLayout>
    </TabLayout></VerticalLayout></HorizontalLayout>
  </WholeVerticalLayout></Window>)";
}

// The attribute of the element named name (the first one with that name below path).
std::wstring AttribOf(CXmlDocument& doc,
                      std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> path,
                      const wchar_t* attrib) {
  // Each lookup starts again from the root Window, so a result never depends on where an earlier
  // lookup left the document's position.
  doc.ResetPos();
  doc.FindElem(L"Window");
  doc.IntoElem();
  std::size_t i = 0;
  // Every step but the last is entered, so the attribute is read from the last element itself; a
  // missing step gives "<missing>", which matches no expected value.
  for (const auto& [tag, name] : path) {
    if (!FindElemByName(doc, tag, name)) return L"<missing>";
    if (++i < path.size()) doc.IntoElem();
  }
  return doc.GetAttrib(attrib);
}

TEST(MgrSkinSwitchTest, SkinPicturesAreNamedBySkinNumber) {
  std::wstring bg, panel, strip, list;
  // Skin number 4 becomes the folder replace_skin\4, and each of the four pictures keeps its own
  // fixed file name inside it.
  GetReplaceSkinImagePaths(bg, panel, strip, list, 4);
  EXPECT_EQ(bg, LR"(replace_skin\4\bg.png)");
  EXPECT_EQ(panel, LR"(replace_skin\4\bk_videopanel.png)");
  EXPECT_EQ(strip, LR"(replace_skin\4\menu_top.png)");
  EXPECT_EQ(list, LR"(replace_skin\4\bk_songlist.png)");
}

// A colour skin paints the shade of its own accent wherever the shipped skin paints that shade
// of its accent, or a colour the layouts or the program use for it; the shipped skin paints its
// own as written and its blues in its accent.
TEST(MgrSkinSwitchTest, AColourSkinPaintsItsAccentForTheShippedOnes) {
  // Each row holds a written colour and what skin 0 and skin 3 paint for it. The alpha byte passes
  // through unchanged, for example 0xCC5CAB1A becomes 0xCC4F6F8F in skin 3.
  const struct {
    DWORD written;
    DWORD inSkin0;
    DWORD inSkin3;  // skin 3's accent is a steel blue
  } colours[] = {
      {0xFF5CAB1A, 0xFF5CAB1A, 0xFF4F6F8F},  // the accent: selected options and tabs
      {0xCC5CAB1A, 0xCC5CAB1A, 0xCC4F6F8F},  // its alpha kept
      {0xFF407812, 0xFF407812, 0xFF374E64},  // darker
      {0xFF5CAB1B, 0xFF5CAB1B, 0xFF4F6F8F},  // the playing song's row
      {0xFFE3F1D6, 0xFFE3F1D6, 0xFFE5E9EE},  // a hot effect tab
      {0xFFD9F0B9, 0xFFD9F0B9, 0xFFE5E9EE},  // the search box's suggestions
      {0xFF98D361, 0xFF98D361, 0xFF8DA1B6},  // the banner's chosen dot
      {0xCC3A8EE6, 0xCC5CAB1A, 0xCC4F6F8F},  // the camera button over the video
      {0xFFE65A3A, 0xFFE65A3A, 0xFFE65A3A},  // the play button's red is no accent
  };
  // UseColourSkin sets both the image overlay folder and the colour mapping on CPaintManagerUI,
  // which are global; the second pass checks that going back to skin 0 undoes the mapping.
  UseColourSkin(3);
  EXPECT_EQ(DuiLib::CPaintManagerUI::GetImageOverlay(), L"replace_skin/3/");
  for (const auto& c : colours)
    EXPECT_EQ(DuiLib::CPaintManagerUI::GetOverlayColor(c.written), c.inSkin3)
        << std::hex << c.written;
  UseColourSkin(0);
  for (const auto& c : colours)
    EXPECT_EQ(DuiLib::CPaintManagerUI::GetOverlayColor(c.written), c.inSkin0)
        << std::hex << c.written;
}

TEST(MgrSkinSwitchTest, RewriteSetsBackgroundsAndStripCutOuts) {
  // Skin 1 is written into a layout that has every branch, so the rewrite must succeed.
  CXmlDocument doc(Layout().c_str());
  ASSERT_TRUE(ApplySkinToMainWindowXml(doc, 1));
  // top reads an attribute of a control inside rightOptions, following the real nesting from
  // "whole" through topPane.
  const auto top = [&](const wchar_t* tag, const wchar_t* name, const wchar_t* attrib) {
    return AttribOf(doc,
                    {{L"WholeVerticalLayout", L"whole"},
                     {L"VerticalLayout", L"topPane"},
                     {L"HorizontalLayout", L"rightOptions"},
                     {tag, name}},
                    attrib);
  };
  // Each source is a cut-out of menu_top.png. It has the control's x range and a row for the
  // state: for opMelody, x 161 to 197, normal at y 37 to 74, hot at 74 to 111, selected at 0 to
  // 37. Selected and selected-hot share row 0, and the 24-high buttons use rows 0, 37 and 74 the
  // same way.
  struct {
    const wchar_t* tag;
    const wchar_t* name;
    const wchar_t* attrib;
    const wchar_t* source;
  } cases[] = {
      {L"Option", L"opMelody", L"normalimage", L"161,37,197,74"},
      {L"Option", L"opMelody", L"hotimage", L"161,74,197,111"},
      {L"Option", L"opMelody", L"selectedimage", L"161,0,197,37"},
      {L"Option", L"opMelody", L"selectedhotimage", L"161,0,197,37"},
      {L"Option", L"opVideoSource", L"normalimage", L"508,37,580,74"},
      {L"Button", L"btnBack", L"normalimage", L"30,37,50,61"},
      {L"Button", L"btnBack", L"hotimage", L"30,0,50,24"},
      {L"Button", L"btnRefresh", L"pushedimage", L"74,74,96,98"},
  };
  // Every state picture gets the same form: the skin's strip file, then the cut-out in single
  // quotes.
  for (const auto& c : cases) {
    EXPECT_EQ(top(c.tag, c.name, c.attrib),
              std::wstring(LR"(file='replace_skin\1\menu_top.png' source=')") + c.source + L"'")
        << c.name << " " << c.attrib;
  }
  // The background of "whole" and the song list background take the skin's folder as plain paths,
  // not in the file= form.
  EXPECT_EQ(AttribOf(doc, {{L"WholeVerticalLayout", L"whole"}}, L"bkimage"),
            LR"(replace_skin\1\bg.png)");
  EXPECT_EQ(AttribOf(doc,
                     {{L"WholeVerticalLayout", L"whole"},
                      {L"HorizontalLayout", L"mainArea"},
                      {L"VerticalLayout", L"leftPane"},
                      {L"TabLayout", L"tabs"},
                      {L"VerticalLayout", L"verSongList"},
                      {L"VerticalLayout", L"verSongList1"}},
                     L"bkimage"),
            LR"(replace_skin\1\bk_songlist.png)");
  // The decoy of the same name outside "rightOptions" is left alone.
  EXPECT_EQ(AttribOf(doc,
                     {{L"WholeVerticalLayout", L"whole"},
                      {L"VerticalLayout", L"topPane"},
                      {L"Button", L"btnBack"}},
                     L"bkimage"),
            L"decoy");
}

// The rewrite gives false at the first branch it cannot find. Changes written before that point
// stay in the document, so a caller cannot treat false as "untouched".
TEST(MgrSkinSwitchTest, AMissingBranchFailsButKeepsWhatWasWritten) {
  {
    // Without "rightOptions" only one level was entered, yet the rewrite steps out of two: it
    // leaves "whole" and no longer finds the song list.
    CXmlDocument doc(Layout(false, true).c_str());
    // The background on "whole" is written before the strip is looked for, so it stays after the
    // failure; the song list, sought later, is never reached.
    EXPECT_FALSE(ApplySkinToMainWindowXml(doc, 2));
    EXPECT_NE(doc.GetDoc().find(LR"(replace_skin\2\bg.png)"), std::wstring::npos);
    EXPECT_EQ(doc.GetDoc().find(LR"(replace_skin\2\bk_songlist.png)"), std::wstring::npos);
  }
  {
    // With rightOptions present but verSongList1 missing, the strip cut-outs are already written
    // when the song list lookup fails.
    CXmlDocument doc(Layout(true, false).c_str());
    EXPECT_FALSE(ApplySkinToMainWindowXml(doc, 2));
    EXPECT_NE(doc.GetDoc().find(LR"(replace_skin\2\menu_top.png)"), std::wstring::npos);
  }
  // A root that is not Window, or a "whole" with a tag other than WholeVerticalLayout, fails
  // before anything is written.
  for (const wchar_t* text : {L"<Other/>", L"<Window><VerticalLayout name=\"whole\"/></Window>"}) {
    CXmlDocument doc(text);
    EXPECT_FALSE(ApplySkinToMainWindowXml(doc, 2)) << text;
  }
}

// FindElemByName searches the whole current level from its start, so it finds an element before
// the current position. It matches the tag as well as the name, so <b name="x"> is not found as an
// "a".
TEST(MgrSkinSwitchTest, FindByNameSearchesTheWholeLevelAgain) {
  CXmlDocument doc(LR"(<r><a name="x"/><a name="y"/><b name="x"/></r>)");
  doc.FindElem(L"r");
  doc.IntoElem();
  EXPECT_TRUE(FindElemByName(doc, L"a", L"y"));
  EXPECT_TRUE(FindElemByName(doc, L"a", L"x")) << "an element before the current one";
  EXPECT_FALSE(FindElemByName(doc, L"a", L"z"));
  EXPECT_TRUE(FindElemByName(doc, L"b", L"x"));
}

// The running main window's controls the skin changes, with the skin button at (900, 8).
std::wstring MainLayout(bool withRefresh = true) {
  return std::wstring(
             LR"(<Window size="1000,700"><Container name="whole">
    <Button name="btnBack" float="true" pos="30,51,50,75"/>)") +
         (withRefresh ? LR"(<Button name="btnRefresh" float="true" pos="74,51,96,75"/>)" : L"") +
         LR"(<Option name="opMelody" float="true" pos="161,51,197,88"/>
    <Option name="opMusicLib" float="true" pos="267,51,303,88"/>
    <Option name="opVideoFeature" float="true" pos="374,51,441,88"/>
    <Option name="opVideoSource" float="true" pos="508,51,580,88"/>
    <Button name="btnReplaceSkin" float="true" pos="900,8,920,28"/>
    <Control name="listSongList" float="true" pos="0,100,300,600"/>
  </Container></Window>)";
}

class SkinChooserTest : public duitest::HeadlessTest {
 protected:
  // The app data folder is cleared, so INDEX_SKINID is unset until a test chooses a skin.
  // SetCurrentSkin then starts every test at skin 0 with the shipped accent.
  void SetUp() override {
    duitest::HeadlessTest::SetUp();
    duitest::UsePackedSkin();
    // No skin stored by an earlier test: only what this one chooses is.
    std::error_code ignored;
    std::filesystem::remove_all(win32::ToPath(GetAppDataFolder()), ignored);
    CreateAllDirectory(GetAppDataFolder());
    SetCurrentSkin(0xFF5CAB1A, 0);
  }

  // A main window with the skin holder wired as the main window wires it.
  struct Main {
    // The window is moved so that its top left is at (100, 50) on screen; the chooser's screen
    // position is worked out from that point.
    explicit Main(bool withRefresh = true) : window(MainLayout(withRefresh)) {
      window.Open(1000, 700);
      MoveWindow(window.GetHWND(), 100, 50, 1000, 700, TRUE);
      hwnd = window.GetHWND();
      // Pending messages are handled before onNotify is set, so start-up notifications do not
      // reach the skin holder.
      duitest::Drain();
      // Mouse enter on a choice previews it, mouse leave restores, and a click on
      // btnReplaceSkinExec applies; this is the path the chooser's own notifications take in these
      // tests.
      window.onNotify = [this](DuiLib::TNotifyUI& msg) {
        const std::wstring type = msg.sType;
        if (type == L"opt_rplcskn_mouseenter") skins.PreviewSkin(msg.pSender);
        if (type == L"opt_rplcskn_mouseleave") skins.RestoreSkin();
        if (type == L"click" && msg.pSender->GetName() == L"btnReplaceSkinExec")
          skins.ApplySelectedSkin(msg.pSender);
      };
    }
    // Gives null until the first Show creates the chooser window.
    HWND Chooser() {
      CWndReplaceSkin* chooser = skins.GetChooser().GetWindow();
      return chooser != nullptr ? chooser->GetHWND() : nullptr;
    }
    DuiLib::CControlUI* Choice(int i) {
      auto* whole = static_cast<DuiLib::CContainerUI*>(
          skins.GetChooser().GetWindow()->GetPaintManager().FindControl(L"whole"));
      // As in the statistics test, the six choices are the last six items of the chooser's
      // "whole".
      return whole->GetItemAt(whole->GetCount() - 6 + i);
    }
    void Show() { skins.ShowSkinWindow(POINT{900, 8}, &window); }
    std::wstring Picture(const wchar_t* name, bool hot = false) {
      auto* button = static_cast<DuiLib::CButtonUI*>(window.pm.FindControl(name));
      return hot ? button->GetHotImage() : button->GetNormalImage();
    }

    duitest::LayoutWindow window;
    HWND hwnd = nullptr;
    std::vector<std::pair<std::wstring, std::wstring>> handedOff;
    // Members are built in declaration order, so window and hwnd already exist when skins takes
    // their addresses. The callback records each background and video panel pair handed off.
    CMgrSkinSwitch skins{&hwnd, &window.pm, nullptr,
                         [this](const std::wstring& bg, const std::wstring& panel) {
                           handedOff.emplace_back(bg, panel);
                         }};
  };
};

TEST_F(SkinChooserTest, TheChooserDropsUnderTheButtonWithSixChoicesInTwoRows) {
  Main main;
  main.skins.SetCurrentSkinIndex(3);
  main.Show();
  const HWND chooser = main.Chooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(IsWindowVisible(chooser));
  RECT at{};
  GetWindowRect(chooser, &at);
  // The chooser drops 126 pixels left of the button and 19 below its top: left 100 + 900 - 126 =
  // 874, top 50 + 8 + 19 = 77, size 220 by 119.
  EXPECT_EQ(at.left, 100 + 900 - 126);
  EXPECT_EQ(at.top, 50 + 8 + 19);
  EXPECT_EQ(at.right - at.left, 220);
  EXPECT_EQ(at.bottom - at.top, 119);
  wchar_t text[32] = {};
  GetWindowTextW(chooser, text, 32);
  EXPECT_STREQ(text, L"换肤");
  GetClassNameW(chooser, text, 32);
  EXPECT_STREQ(text, L"CWndReplaceSkin");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(chooser, GWL_EXSTYLE)) & 0x00080088u, 0x00080088u);
  EXPECT_EQ(GetWindow(chooser, GW_OWNER), main.hwnd);
  duitest::Drain();
  for (int i = 0; i < 6; ++i) {
    auto* choice = static_cast<DuiLib::COptionUI*>(main.Choice(i));
    const RECT& pos = choice->GetPos();
    // The choices form a grid of three per row, 72 apart from x 3 and 42 apart from y 11, each 70
    // by 40. Choice 5 is column 2, row 1: left 2 * 72 + 3 = 147, bottom 42 + 11 + 40 = 93.
    EXPECT_EQ(pos.left, (i % 3) * 72 + 3) << i;
    EXPECT_EQ(pos.top, (i / 3) * 42 + 11) << i;
    EXPECT_EQ(pos.right - pos.left, 70) << i;
    EXPECT_EQ(pos.bottom - pos.top, 40) << i;
    EXPECT_EQ(choice->GetToolTip(), GetSkinName(i));
    // Only the index set before Show is selected, and each choice's tooltip is that skin's name.
    EXPECT_EQ(choice->IsSelected(), i == 3) << i;
    EXPECT_EQ(std::wstring(choice->GetNormalImage()),
              L"replace_skin\\" + std::to_wstring(i) + L"\\opt.jpg");
  }
  EXPECT_EQ(main.Choice(5)->GetPos().left, 147);
  EXPECT_EQ(main.Choice(5)->GetPos().bottom, 93);

  // Losing the focus hides it; the next click shows the same window again.
  duitest::LayoutWindow otherWindow(L"<Window size=\"5,5\"><Control/></Window>");
  HWND other = otherWindow.Open(5, 5);
  ASSERT_NE(other, nullptr);
  SetFocus(chooser);
  SetFocus(other);
  duitest::Drain();
  EXPECT_FALSE(IsWindowVisible(chooser));
  main.Show();
  EXPECT_EQ(main.Chooser(), chooser);
  EXPECT_TRUE(IsWindowVisible(chooser));
}

TEST_F(SkinChooserTest, HoveringPreviewsLeavingRestoresAndClickingKeepsTheSkin) {
  Main main;
  main.Show();
  duitest::Drain();
  const HWND chooser = main.Chooser();
  // over posts a mouse move 5 pixels inside choice i, which raises the mouse enter notification
  // routed to PreviewSkin.
  const auto over = [&](int i) {
    const RECT& pos = main.Choice(i)->GetPos();
    PostMessageW(chooser, WM_MOUSEMOVE, 0, MAKELPARAM(pos.left + 5, pos.top + 5));
    duitest::Drain();
  };
  over(4);
  // A preview at once changes the global skin index, the colour and the main window's background.
  EXPECT_EQ(*GetCurrentSkinIndex(), 4);
  EXPECT_EQ(*GetCurrentSkinColor(), 0xFFDAD9BAu);
  EXPECT_STREQ(main.window.pm.FindControl(L"whole")->GetBkImage(), LR"(replace_skin\4\bg.png)");
  // Off every choice: the kept skin again, and nothing stored.
  PostMessageW(chooser, WM_MOUSEMOVE, 0, MAKELPARAM(110, 105));
  duitest::Drain();
  EXPECT_EQ(*GetCurrentSkinIndex(), 0);
  EXPECT_STREQ(main.window.pm.FindControl(L"whole")->GetBkImage(), LR"(replace_skin\0\bg.png)");
  // The setting is read with a default of -1, so -1 means the preview stored nothing.
  EXPECT_EQ(GetAppSettingInt(L"INDEX_SKINID", L"-1"), -1);

  over(2);
  const RECT& pos = main.Choice(2)->GetPos();
  // The click lands on the hovered choice, so it applies the skin after a preview that is already
  // shown.
  duitest::PostClick(chooser, pos.left + 5, pos.top + 5);
  duitest::Drain();
  EXPECT_EQ(main.skins.GetCurrentSkinIndex(), 2);
  EXPECT_EQ(GetAppSettingInt(L"INDEX_SKINID", L"-1"), 2);
  EXPECT_EQ(*GetCurrentSkinColor(), 0xFFF2D174u);
  // At runtime the main window's pictures get the same cut-outs the layout rewrite writes, now in
  // skin 2's strip.
  EXPECT_EQ(main.Picture(L"opMelody"),
            LR"(file='replace_skin\2\menu_top.png' source='161,37,197,74')");
  EXPECT_EQ(main.Picture(L"opMelody", true),
            LR"(file='replace_skin\2\menu_top.png' source='161,74,197,111')");
  EXPECT_STREQ(static_cast<DuiLib::COptionUI*>(main.window.pm.FindControl(L"opVideoSource"))
                   ->GetSelectedImage(),
               LR"(file='replace_skin\2\menu_top.png' source='508,0,580,37')");
  EXPECT_EQ(main.Picture(L"btnRefresh", true),
            LR"(file='replace_skin\2\menu_top.png' source='74,0,96,24')");
  EXPECT_STREQ(main.window.pm.FindControl(L"listSongList")->GetBkImage(),
               LR"(replace_skin\2\bk_songlist.png)");
  // The bg and video panel pair for skin 2 is the last handed off, so earlier previews may hand
  // off pairs too.
  ASSERT_FALSE(main.handedOff.empty());
  EXPECT_EQ(main.handedOff.back(),
            std::make_pair(std::wstring(LR"(replace_skin\2\bg.png)"),
                           std::wstring(LR"(replace_skin\2\bk_videopanel.png)")));
  // Leaving the clicked choice keeps it.
  PostMessageW(chooser, WM_MOUSEMOVE, 0, MAKELPARAM(110, 105));
  duitest::Drain();
  EXPECT_EQ(*GetCurrentSkinIndex(), 2);
}

TEST_F(SkinChooserTest, OneMissingControlLeavesEveryPictureButThePopupsAndPanelFollow) {
  // Without btnRefresh no main window picture changes and the background of "whole" stays empty.
  // The index, the colour and the handoff still follow skin 5.
  Main main(false);
  main.Show();
  duitest::Drain();
  const std::wstring before = main.Picture(L"opMelody");
  main.skins.ApplySelectedSkin(main.Choice(5));
  EXPECT_EQ(main.Picture(L"opMelody"), before);
  EXPECT_STREQ(main.window.pm.FindControl(L"whole")->GetBkImage(), L"");
  EXPECT_EQ(*GetCurrentSkinIndex(), 5);
  EXPECT_EQ(*GetCurrentSkinColor(), 0xFFC9AF94u);
  ASSERT_EQ(main.handedOff.size(), 1u);
  EXPECT_EQ(main.handedOff[0].first, LR"(replace_skin\5\bg.png)");
  // A control that is no choice reads as skin 0.
  main.skins.PreviewSkin(main.window.pm.FindControl(L"btnReplaceSkin"));
  EXPECT_EQ(*GetCurrentSkinIndex(), 0);
}

}  // namespace
