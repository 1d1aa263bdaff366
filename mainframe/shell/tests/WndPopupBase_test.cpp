/*
 * Tests the popup base: how PopupHitTest maps a point to a hit code, the process-wide skin colour
 * and index with their listeners, the skin images in the archive and beside the program, and
 * popups that follow skin changes. SetCurrentSkin changes global state that CountingListener and
 * every registered popup read, so the tests here affect one another. The lifetime test puts the
 * starting skin back when it ends. The skin-state test expects no earlier skin change in the
 * process.
 */
#include "WndPopupBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Path.h"

using namespace DuiLib;

namespace {

class PopupBaseTest : public duitest::HeadlessTest {};

// Bands are 4 px on each side and the caption is 30 px high; a point in a band gives the band's
// code, then the caption gives HTCAPTION only for label and layout controls, and anything else is
// HTCLIENT. For example, (50,10) over a ButtonUI or no control gives HTCLIENT, and (50,100) lies
// below the caption.
TEST(PopupHitTestTest, ResizeBandsThenTheCaptionThenTheClient) {
  const RECT client{0, 0, 300, 200};
  const RECT box{4, 4, 4, 4};
  const RECT caption{0, 0, 0, 30};
  struct Case {
    POINT pt;
    bool maximized;
    const wchar_t* cls;
    LRESULT hit;
  } cases[] = {
      {{1, 1}, false, L"ControlUI", HTTOPLEFT},
      {{150, 1}, false, L"ControlUI", HTTOP},
      {{299, 2}, false, nullptr, HTTOPRIGHT},
      {{1, 199}, false, nullptr, HTBOTTOMLEFT},
      {{150, 198}, false, nullptr, HTBOTTOM},
      {{299, 199}, false, nullptr, HTBOTTOMRIGHT},
      {{1, 100}, false, nullptr, HTLEFT},
      {{299, 100}, false, nullptr, HTRIGHT},
      // Maximised windows have no bands.
      {{1, 1}, true, L"LabelUI", HTCAPTION},
      {{50, 10}, false, L"LabelUI", HTCAPTION},
      {{50, 10}, false, L"HorizontalLayoutUI", HTCAPTION},
      {{50, 10}, false, L"ButtonUI", HTCLIENT},
      {{50, 10}, false, L"OptionUI", HTCLIENT},
      {{50, 10}, false, L"TextUI", HTCLIENT},
      {{50, 10}, false, nullptr, HTCLIENT},
      {{50, 100}, false, L"LabelUI", HTCLIENT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PopupHitTest(c.pt, client, box, caption, c.maximized, c.cls), c.hit)
        << c.pt.x << "," << c.pt.y;
  // The caption's sides are insets from the client edges.
  EXPECT_EQ(
      PopupHitTest(POINT{295, 10}, client, RECT{0, 0, 0, 0}, RECT{0, 0, 10, 30}, false, L"LabelUI"),
      HTCLIENT);
}

// Records the skin at the moment it is told, so the checks see what a listener reads during the
// change.
struct CountingListener : IChangeEvent {
  int calls = 0;
  int indexSeen = -1;
  DWORD colourSeen = 0;
  void OnChange() override {
    ++calls;
    indexSeen = *GetCurrentSkinIndex();
    colourSeen = *GetCurrentSkinColor();
  }
};

TEST(SkinStateTest, StartsGreenAndTellsEachListenerOnceWithTheNewSkin) {
  EXPECT_EQ(*GetCurrentSkinColor(), 0xFF5CAB1Au);
  EXPECT_EQ(*GetCurrentSkinIndex(), 0);
  EXPECT_EQ(GetSkinName(3), L"拉丝金属");
  // Listeners stay registered for the whole process.
  static CountingListener listener;
  AddSkinListener(&listener);
  // Registering the same listener twice still gives one call per change.
  AddSkinListener(&listener);
  const DWORD colour = 0xFFF2D174;
  const int index = 2;
  SetCurrentSkin(colour, index);
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(listener.indexSeen, 2);
  EXPECT_EQ(listener.colourSeen, 0xFFF2D174u);
}

TEST(SkinFilesTest, EverySkinHasItsCloseButtonStripInTheArchiveAndBesideTheProgram) {
  const auto program = testsupport::ProgramDir();
  CPaintManagerUI::SetResourceZip(win32::FromPath(program / "skin" / "skin.zip").c_str(), false);
  CPaintManagerUI pm;
  // Skins 0 to 5 each need a strip of three 11-pixel frames, 33 by 11; the popup test uses the
  // middle frame as the hot image.
  for (int i = 0; i < 6; ++i) {
    const std::wstring name = L"replace_skin\\" + std::to_wstring(i) + L"\\btn_wndclose.png";
    // A cached image is reused; only an image not yet loaded is added from the archive.
    const TImageInfo* strip = pm.GetImage(name.c_str()) != nullptr ? pm.GetImage(name.c_str())
                                                                   : pm.AddImage(name.c_str());
    ASSERT_NE(strip, nullptr) << i;
    EXPECT_EQ(strip->nX, 33);
    EXPECT_EQ(strip->nY, 11);
    for (const char* file : {"btn_wndclose.png", "bg.png", "opt.jpg", "opt_sel.jpg"})
      EXPECT_TRUE(std::filesystem::exists(program / "replace_skin" / std::to_string(i) / file))
          << i << " " << file;
  }
  // These shared resources must load from the archive set above.
  for (const wchar_t* name : {L"MessageBox.xml", L"tip_icon.png", L"cannot_open_cam.png",
                              L"delete_all_pic.png", L"button_nor.png", L"checked.png"}) {
    std::string bytes;
    EXPECT_TRUE(CPaintManagerUI::LoadResource(name, bytes)) << win32::ToUtf8(name);
  }
}

// LayoutWindow comes first among the bases, so its paint manager exists when its address is passed
// to CWndPopupBase.
class Popup : public duitest::LayoutWindow, public CWndPopupBase {
 public:
  explicit Popup(std::wstring layout) : LayoutWindow(std::move(layout)), CWndPopupBase(&pm) {}
};

TEST_F(PopupBaseTest, ARegisteredPopupFollowsSkinChangesAndMissingPartsAreSkipped) {
  // Registered until it goes.
  const auto owned = std::make_unique<Popup>(
      L"<Window size=\"100,60\"><VerticalLayout><HorizontalLayout name=\"titleBar\" "
      L"height=\"20\"><Button name=\"btnCancelInSoundWnd\" width=\"20\"/></HorizontalLayout>"
      L"</VerticalLayout></Window>");
  Popup& full = *owned;
  ASSERT_NE(full.Open(100, 60), nullptr);
  // InitSkin finds the title bar and the named close button; after RegisterSkinListener each skin
  // change repaints this popup.
  full.InitSkin(L"btnCancelInSoundWnd");
  full.RegisterSkinListener();
  EXPECT_EQ(full.GetTitleBar()->GetBkColor(), *GetCurrentSkinColor());

  const DWORD colour = 0xFFC4C4C4;
  const int index = 3;
  SetCurrentSkin(colour, index);
  // Drain lets the repaint run before the pixel is read.
  duitest::Drain();
  EXPECT_EQ(duitest::Pixel(full.GetHWND(), 50, 5), 0xFFC4C4C4u);
  // The hot image points at skin 3's strip and takes its middle frame.
  EXPECT_STREQ(full.GetCloseButton()->GetHotImage(),
               L"file='replace_skin\\3\\btn_wndclose.png' source='11,0,22,11'");

  // No title bar and no such close button: the popup builds all the same.
  Popup bare(L"<Window size=\"50,50\"><Control name=\"x\"/></Window>");
  ASSERT_NE(bare.Open(50, 50), nullptr);
  bare.InitSkin(L"xbtn");
  EXPECT_EQ(bare.GetTitleBar(), nullptr);
  EXPECT_EQ(bare.GetCloseButton(), nullptr);
}

TEST(PopupBaseLifetimeTest, APopupThatIsGoneIsToldNothingMore) {
  // A popup whose title bar is a control of the test's own, in storage that outlives it.
  struct TitledPopup : CWndPopupBase {
    explicit TitledPopup(CControlUI* title) : CWndPopupBase(nullptr) { m_pTitleBar = title; }
  };
  CControlUI title;
  alignas(TitledPopup) unsigned char storage[sizeof(TitledPopup)];
  // Placement new keeps the storage valid after the explicit destructor, so the destructor alone
  // must unregister the popup; otherwise the next skin change would recolour the title control.
  auto* popup = new (storage) TitledPopup(&title);
  popup->RegisterSkinListener();
  popup->~TitledPopup();
  title.SetBkColor(0xFF010203);
  SetCurrentSkin(0xFFC4C4C4, 3);
  EXPECT_EQ(title.GetBkColor(), 0xFF010203u);
  // Restores the starting skin for the tests that run after this one.
  SetCurrentSkin(0xFF5CAB1A, 0);
}

TEST_F(PopupBaseTest, TheSharedCloseEndsAModalPopupWithResultOne) {
  Popup popup(L"<Window size=\"50,50\"><Control name=\"x\"/></Window>");
  ASSERT_NE(popup.Open(50, 50), nullptr);
  // Closing before ShowModal makes the modal loop end at once with result 1; a null popup is
  // accepted too.
  ClosePopupWindow(&popup);
  EXPECT_EQ(popup.ShowModal(), 1u);
  ClosePopupWindow(nullptr);
}

}  // namespace
