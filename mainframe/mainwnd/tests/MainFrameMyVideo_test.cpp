// The left tabs and the video panel, on a plain window standing for the main window.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MainframeApp.h"
#include "MgrMyVideo.h"
#include "ShellFunctions.h"
#include "VideoSource.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "tonwell/Tonwell.h"
#include "utility/Text.h"
#include "win32/Path.h"
#include "win32/Strings.h"

using namespace DuiLib;

namespace {

// The "leftTab" region starts empty; BadgePicture below reads its second child, so the tests rely
// on InitData filling that region. The "tabs" layout has two pages, one per left tab.
constexpr const wchar_t* kWithTabs =
    L"<Window size=\"1000,700\"><VerticalLayout>"
    L"<HorizontalLayout name=\"leftTab\" float=\"true\" pos=\"0,0,350,50\"/>"
    L"<TabLayout name=\"tabs\" float=\"true\" pos=\"0,50,350,550\"><Control/><Control/></TabLayout>"
    L"</VerticalLayout></Window>";
// Has the "leftTab" region but no "tabs" layout, for the test that start-up carries on and the tab
// calls do nothing.
constexpr const wchar_t* kWithoutTabs =
    L"<Window size=\"1000,700\"><VerticalLayout>"
    L"<HorizontalLayout name=\"leftTab\" float=\"true\" pos=\"0,0,350,50\"/>"
    L"</VerticalLayout></Window>";

// Each test gets the packed skin and a global g_fis that points at this fixture's own server
// manager.
class MyVideoTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    // g_fis points into the fixture, so TearDown clears it before the fixture, and fis with it, is
    // destroyed.
    g_fis = &fis;
  }
  void TearDown() override {
    // The manager goes first because it holds the addresses of hwnd, the window's paint manager
    // and source. Only then are the source and the window freed.
    mgr.reset();
    delete source;
    main.reset();
    // Messages posted while these objects were destroyed are handled here, while the skin and
    // g_fis are still set.
    duitest::Drain();
    g_fis = nullptr;
  }

  // The main window's stand-in with the manager built on it, the tab buttons routed as the
  // main window routes them.
  bool Open(const wchar_t* layout) {
    main = std::make_unique<duitest::LayoutWindow>(layout);
    // The notices are routed as the main window routes them: "opMyVideo" selects tab 0 and
    // "opMySongList" selects tab 1. Every other notice, or one with no sender, is ignored.
    main->onNotify = [this](TNotifyUI& msg) {
      if (msg.sType != L"selectchanged" || msg.pSender == nullptr) return;
      const std::wstring name = msg.pSender->GetName();
      if (name == L"opMyVideo") mgr->SelectTab(0);
      if (name == L"opMySongList") mgr->SelectTab(1);
    };
    hwnd = main->Open(1000, 700);
    // The manager gets &source while source is still null. It sees the object created two lines
    // down through that pointer.
    mgr = std::make_unique<CMgrMyVideo>(&hwnd, &main->pm, &source);
    const bool made = mgr->InitData(main.get(), 0);
    // The preview window is asked for only after InitData, so the source is built on a window the
    // manager has already made.
    source = new VideoSource(mgr->GetPreviewWindow());
    duitest::Drain();
    // Open returns InitData's result but keeps main and mgr either way, so TearDown can free
    // whatever was built.
    return made;
  }

  CControlUI* Find(const wchar_t* name) { return main->pm.FindControl(name); }
  // Dereferences Find's result at once, so the name has to be present in the layout.
  bool Visible(const wchar_t* name) { return Find(name)->IsVisible(); }
  bool PanelShown() { return IsWindowVisible(mgr->GetVideoPanelHwnd()) != FALSE; }
  // The region's second child carries the live badge. Its background picture's name tells whether
  // the badge is drawn in its selected frame or its normal one.
  std::wstring BadgePicture() {
    auto* region = static_cast<CContainerUI*>(Find(L"leftTab"));
    return region->GetItemAt(1)->GetBkImage();
  }

  FlashIntfServerManager fis;
  std::unique_ptr<duitest::LayoutWindow> main;
  HWND hwnd = nullptr;
  VideoSource* source = nullptr;
  std::unique_ptr<CMgrMyVideo> mgr;
};

TEST_F(MyVideoTest, ThePanelIsAChildAtItsPlaceAndTheTabsSwitchIt) {
  ASSERT_TRUE(Open(kWithTabs));
  HWND panel = mgr->GetVideoPanelHwnd();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(GetParent(panel), hwnd);
  // Only the high word is compared, where the general window styles sit. Class-specific bits in
  // the low word do not affect the result.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(panel, GWL_STYLE)) & 0xFFFF0000u, 0x56000000u);
  RECT rc{};
  GetWindowRect(panel, &rc);
  POINT at{rc.left, rc.top};
  ScreenToClient(hwnd, &at);
  EXPECT_EQ(at.x, 1);
  EXPECT_EQ(at.y, 184);
  EXPECT_NE(mgr->GetPreviewWindow(), nullptr);
  EXPECT_TRUE(PanelShown());
  // The video tab starts out selected, so the badge shows its selected frame 0.
  EXPECT_EQ(BadgePicture(), L"BroadcastIcon/BroadcastIconSel_0.png");

  // Switching to the song-list tab hides the panel and puts the badge back in its normal frame.
  // Switching back restores both.
  mgr->SelectLeftTab(1);
  EXPECT_EQ(mgr->GetCurrentTab(), 1);
  EXPECT_FALSE(PanelShown());
  EXPECT_EQ(BadgePicture(), L"BroadcastIcon/BroadcastIcon_0.png");
  mgr->SelectLeftTab(0);
  EXPECT_EQ(mgr->GetCurrentTab(), 0);
  EXPECT_TRUE(PanelShown());
  EXPECT_EQ(BadgePicture(), L"BroadcastIcon/BroadcastIconSel_0.png");
}

TEST_F(MyVideoTest, TheEnlargedVideoKeepsThePanelWithOnlyTheSongListBar) {
  ASSERT_TRUE(Open(kWithTabs));
  mgr->EnlargeVideo();
  EXPECT_TRUE(mgr->IsVideoEnlarged());
  // Enlarging changes the visible controls: only the song-list bar stays, and both option buttons
  // hide.
  EXPECT_FALSE(mgr->IsRegionFlagSet());
  EXPECT_TRUE(Visible(L"ctrlMySongList"));
  EXPECT_FALSE(Visible(L"opMyVideo"));
  EXPECT_FALSE(Visible(L"opMySongList"));
  EXPECT_EQ(mgr->GetCurrentTab(), 1);
  // While enlarged, the panel can be shown even though the current tab is the song list.
  mgr->ShowVideoPanel(true);
  EXPECT_TRUE(PanelShown()) << "in view whatever the tab";
  mgr->SelectLeftTab(0);
  EXPECT_EQ(mgr->GetCurrentTab(), 1) << "the video tab stays behind while enlarged";

  // Restoring brings back the option buttons and the video tab, and the panel shows again.
  mgr->RestoreVideo();
  EXPECT_FALSE(mgr->IsVideoEnlarged());
  EXPECT_FALSE(Visible(L"ctrlMySongList"));
  EXPECT_TRUE(Visible(L"opMyVideo"));
  EXPECT_EQ(mgr->GetCurrentTab(), 0);
  EXPECT_TRUE(PanelShown());
}

TEST_F(MyVideoTest, TheOpenCameraButtonShowsOnlyWhenWantedShownAndInView) {
  ASSERT_TRUE(Open(kWithTabs));
  HWND button = mgr->GetPanel()->GetChildren().m_pOpenCamera->GetHWND();
  // Columns: the wanted flag, the hidden argument to ApplyOpenCameraWanted, whether the song tab
  // is current, and the expected visibility. Only the first row (wanted, not hidden, video tab)
  // shows the button.
  const struct {
    bool wanted, hidden, songTab, shown;
  } cases[] = {
      {true, false, false, true},   {true, true, false, false}, {true, false, true, false},
      {false, false, false, false}, {false, true, true, false},
  };
  for (const auto& c : cases) {
    // Each row sets the tab, the wanted flag and the hidden flag afresh, in that order, before the
    // button is read.
    mgr->SelectTab(c.songTab ? 1 : 0);
    mgr->SetOpenCameraWanted(c.wanted);
    mgr->ApplyOpenCameraWanted(c.hidden);
    EXPECT_EQ(IsWindowVisible(button) != FALSE, c.shown) << c.wanted << c.hidden << c.songTab;
  }
  // A camera that is on never wants the button; off, it does unless only the desktop shows.
  mgr->SelectTab(0);
  // With the video tab current, only the camera state decides. Of the four rows, only "off and not
  // desktop-only" shows the button.
  const struct {
    bool on, desktopOnly, shown;
  } camera[] = {
      {true, false, false}, {true, true, false}, {false, true, false}, {false, false, true}};
  for (const auto& c : camera) {
    mgr->SetCameraState(c.on, c.desktopOnly);
    EXPECT_EQ(IsWindowVisible(button) != FALSE, c.shown) << c.on << c.desktopOnly;
  }
}

TEST_F(MyVideoTest, TwoVideoModesToggleWithTheCompositor) {
  ASSERT_TRUE(Open(kWithTabs));
  const struct {
    // Mode 1 toggles to 2 with the big-small layout, and 2 toggles to 1 with left-right. Mode 0
    // stays 0 and leaves the compositor as it was, which is why the compositor is compared with
    // the reading taken just before the toggle.
    int from, to, compositor;
  } cases[] = {{1, 2, cvsource::kLayoutBigSmall}, {2, 1, cvsource::kLayoutLeftRight}, {0, 0, -1}};
  for (const auto& c : cases) {
    mgr->SetVideoDisplayMode(c.from);
    const int before = cvsource::CurrentDisplayMode();
    mgr->ToggleTwoVideoMode();
    EXPECT_EQ(mgr->GetVideoDisplayMode(), c.to) << c.from;
    EXPECT_EQ(cvsource::CurrentDisplayMode(), c.compositor < 0 ? before : c.compositor) << c.from;
  }
}

// The archive check itself is the start-up's (tested with the program); here the packed skin is
// whole, so no box shows.
TEST_F(MyVideoTest, WithoutTabsStartUpGoesOnAndTheTabsDoNothing) {
  // Stderr is captured around Open so the test can check that no damaged-data-file message was
  // printed during start-up.
  testing::internal::CaptureStderr();
  const bool made = Open(kWithoutTabs);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(made) << "start-up goes on";
  EXPECT_EQ(errors.find("数据文件被破坏"), std::string::npos) << errors;
  EXPECT_TRUE(SkinArchiveIntact());
  mgr->SelectTab(1);
  mgr->SelectLeftTab(1);
  mgr->SetLeftTabsVisible(false);
  // Without a "tabs" layout there is no current tab, and the three tab calls above change nothing.
  EXPECT_EQ(mgr->GetCurrentTab(), -1);
  EXPECT_TRUE(PanelShown()) << "nothing to switch";
}

TEST(SkinArchiveCheck, TheArchivesDigestMustBeTheStoredOneAndAMissingArchiveHasNone) {
  // The folder name holds a space and non-ASCII characters, so the check has to handle such paths.
  const auto folder = testsupport::MakeTempDir("skin 皮肤");
  const std::wstring skin = win32::FromUtf8(folder.string());
  const std::string archive = "PK\x05\x06 archive bytes";
  const std::string digest = md5(archive);
  // An upper-case copy of the digest, to show that the stored value is compared without regard to
  // case.
  std::string upper = digest;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // A missing archive is intact only when no digest is stored. A present archive is intact only
  // when its digest is stored, in either case. An empty or different stored value fails.
  const struct {
    bool archivePresent;
    std::string stored;
    bool intact;
  } cases[] = {
      {false, "", true},  // nothing stored and nothing there: no box
      {false, digest, false},
      {true, digest, true},
      {true, upper, true},
      {true, "", false},
      {true, "0123456789abcdef0123456789abcdef", false},
  };
  for (const auto& c : cases) {
    // Any archive left by the previous case is removed first, so each row starts from its own
    // state.
    std::filesystem::remove(folder / "skin.zip");
    if (c.archivePresent) testsupport::WriteFile(folder / "skin.zip", archive);
    // config.ini is rewritten for every case with the row's value under [info] md5.
    testsupport::WriteFile(folder / "config.ini", "[info]\nmd5=" + c.stored + "\n");
    EXPECT_EQ(SkinArchiveIntact(skin), c.intact) << c.archivePresent << " " << c.stored;
  }
}

}  // namespace
