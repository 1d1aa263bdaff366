// The owner-drawn popup menus of the program's resources, tracked headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <filesystem>

#include "MainFrameWnd.h"
#include "MessageBox.h"
#include "MgrMenu.h"
#include "MgrSongList.h"
#include "ShellFunctions.h"
#include "SongListControls.h"
#include "TrackedPopup.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/Sandbox.h"
#include "win32/Input.h"
#include "win32/Path.h"
#include "win32/Process.h"
#include "win32/Strings.h"
#include "win32/Thread.h"

using namespace DuiLib;

namespace {

// A private message id in the WM_APP range. MenuOwner, ModalStandIn and Stepper each handle it by
// running one queued step, and the modal loop that is running at the time dispatches it.
constexpr UINT kAct = WM_APP + 1;  // posted before tracking: runs once the menu shows

// Packs client coordinates into a mouse message's lParam. The WORD casts keep each value to its
// low 16 bits, which is what the two halves of MAKELPARAM hold.
LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// One record per item, taken from its latest WM_DRAWITEM. rc is in the popup's coordinates and is
// what Pixel offsets from. state holds the ODS_ flags, such as ODS_SELECTED.
struct Drawn {
  RECT rc;
  UINT state;
  std::wstring text;  // the menu's text for the item, read while it is shown
};

// The menus' owner: hands the owner-draw messages to the menu manager, records what it measured
// and drew, and the commands it received.
class MenuOwner : public CWindowWnd {
 public:
  // Creates a visible 300x200 popup at the origin as soon as the object is built, so the menus
  // have an owner window before SetUp calls Init.
  MenuOwner() { Create(nullptr, L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200); }
  ~MenuOwner() override {
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }
  // Members are initialised before the constructor body runs Create, so the handle is still unset
  // here. Only the address of m_hWnd is passed.
  CMgrMenu menu{&m_hWnd, nullptr};
  // Keyed by item id, so a second item with the same id, such as a second separator with id 0,
  // overwrites the first. The tray case expects exactly one separator.
  std::map<UINT, SIZE> measured;
  std::map<UINT, Drawn> drawn;
  // The wParam of each WM_COMMAND, in the order it arrived. Show clears this before every menu.
  std::vector<WPARAM> commands;
  // A one-shot step for the next kAct. The hover test replaces it from inside a step to run a
  // second step later.
  std::function<void()> act;

 protected:
  const wchar_t* GetWindowClassName() const override { return L"MenuOwner"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_MEASUREITEM: {
        // The manager fills in the item's size first. The recorded size is therefore what the
        // manager chose, read back afterwards.
        menu.OnMeasureItem(wParam, lParam);
        const auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        measured[item->itemID] =
            SIZE{static_cast<LONG>(item->itemWidth), static_cast<LONG>(item->itemHeight)};
        return TRUE;
      }
      case WM_DRAWITEM: {
        menu.OnDrawItem(wParam, lParam);
        const auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        wchar_t text[64] = {};
        // For ODT_MENU items, hwndItem carries the menu handle, hence the cast. The 64-character
        // buffer cuts off longer texts.
        GetMenuStringW(reinterpret_cast<HMENU>(item->hwndItem), item->itemID, text, 64,
                       MF_BYCOMMAND);
        // Each repaint of an item replaces its record, so after a hover the state and rectangle
        // are those of the last paint.
        drawn[item->itemID] = Drawn{item->rcItem, item->itemState, text};
        return TRUE;
      }
      case WM_COMMAND:
        commands.push_back(wParam);
        // A command chosen from a menu carries lParam 0, while a control's notification would
        // carry its window.
        EXPECT_EQ(lParam, 0);
        return 0;
      case kAct:
        if (act) {
          // The step is moved out and cleared before it runs, so a step that installs a new act
          // and reposts kAct is not wiped by clearing afterwards.
          auto run = std::move(act);
          act = nullptr;
          run();
        }
        return 0;
      default:
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }
  }
};

class MgrMenuTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The owner window exists before Init runs, because MenuOwner creates it in its constructor.
    owner = std::make_unique<MenuOwner>();
    owner->menu.Init();
  }
  void TearDown() override { owner.reset(); }

  // Shows the menu with `then` run from inside its loop once it shows.
  void Show(const std::function<void()>& show, std::function<void()> then) {
    owner->measured.clear();
    owner->drawn.clear();
    owner->commands.clear();
    owner->act = std::move(then);
    PostMessageW(owner->GetHWND(), kAct, 0, 0);
    show();
    // Delivers whatever is still queued after tracking ends, so that any command the menu posted
    // reaches commands before the test checks it.
    duitest::Drain();
  }
  // Escape closes the popup without choosing any item.
  void Escape() { PostMessageW(ShownPopup(), WM_KEYDOWN, VK_ESCAPE, 0); }

  // The colour of the popup's pixel (x, y) in item coordinates of `id` (the item rectangles are
  // the popup's own coordinates).
  COLORREF Pixel(const std::vector<BYTE>& px, int width, UINT id, int x, int y) {
    const RECT& rc = owner->drawn[id].rc;
    // px is read as rows of width pixels at 4 bytes each. For rc {0, 29}, x 5, y 17 and width 90,
    // the offset is ((29+17)*90 + 5)*4 = 16580.
    const BYTE* p = &px[static_cast<size_t>((rc.top + y) * width + rc.left + x) * 4];
    // The bytes are read in blue, green, red order, so they are swapped into a COLORREF.
    return RGB(p[2], p[1], p[0]);
  }

  std::unique_ptr<MenuOwner> owner;
  // The anchor control passed to ShowMainMenu and ShowAddMenu.
  CButtonUI button;
};

// Each menu is opened and read while it shows, then dismissed with Escape. Every item must be both
// measured and drawn, and no command may follow.
TEST_F(MgrMenuTest, EachMenuMeasuresItsItemsAndEscapeChoosesNothing) {
  const struct {
    const char* name;
    std::function<void()> show;
    std::map<UINT, SIZE> sizes;
  } cases[] = {
      {"tray",
       [&] {
         owner->menu.ShowTrayMenu(POINT{20, 20}, false);
       },
       {{32824, {90, 29}},
        {32825, {90, 29}},
        {0, {90, 14}},
        {32819, {90, 29}},
        {32826, {90, 29}},
        {32828, {90, 29}},
        {32772, {90, 29}}}},
      {"main",
       [&] { owner->menu.ShowMainMenu(&button); },
       {{32833, {70, 25}}, {32834, {70, 25}}, {32835, {70, 25}}, {32836, {70, 25}}}},
      {"add",
       [&] { owner->menu.ShowAddMenu(&button); },
       {{32774, {130, 25}}, {32792, {130, 25}}, {32793, {130, 25}}}},
  };
  for (const auto& c : cases) {
    // Read from inside the menu loop. Once tracking has ended it must be 0 again, as checked on
    // the next lines.
    UINT shownId = 0;
    Show(c.show, [&] {
      shownId = CMgrMenu::ShownMenu();
      Escape();
    });
    EXPECT_NE(shownId, 0u) << c.name;
    EXPECT_EQ(CMgrMenu::ShownMenu(), 0u) << c.name;
    // An exact count, so an extra measured item fails the case even when all the listed sizes
    // match.
    ASSERT_EQ(owner->measured.size(), c.sizes.size()) << c.name;
    for (const auto& [id, size] : c.sizes) {
      EXPECT_EQ(owner->measured[id].cx, size.cx) << c.name << " " << id;
      EXPECT_EQ(owner->measured[id].cy, size.cy) << c.name << " " << id;
      EXPECT_EQ(owner->drawn.count(id), 1u) << c.name << " " << id;
    }
    EXPECT_TRUE(owner->commands.empty()) << c.name;
  }
}

TEST_F(MgrMenuTest, TheTrayLockItemTellsTheLyricStateInTextAndIcon) {
  const COLORREF kLockedBody = RGB(230, 90, 58), kUnlockedBody = RGB(92, 171, 26);
  // Both lock states are tried. The item's text and its icon's colour must change together.
  for (bool locked : {true, false}) {
    std::vector<BYTE> px;
    int w = 0, h = 0;
    Show(
        [&] {
          owner->menu.ShowTrayMenu(POINT{20, 20}, locked);
        },
        [&] {
          // Pixels are read while the popup is still on screen. After Escape there is nothing left
          // to read.
          win32::ReadWindowPixels(ShownPopup(), px, w, h);
          Escape();
        });
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(owner->drawn[32825].text, locked ? L"解锁歌词" : L"锁定歌词");
    // The icon sits at (1, 7); its body fills (3..14, 14..21) beside the keyhole.
    EXPECT_EQ(Pixel(px, w, 32825, 1 + 4, 7 + 10), locked ? kLockedBody : kUnlockedBody) << locked;
    EXPECT_EQ(owner->drawn[32824].text, L"打开主窗口");
  }
}

// A mouse move over the first item must repaint it as selected, and a click on it must send that
// item's id as the only command.
TEST_F(MgrMenuTest, TheItemUnderThePointerIsDrawnSelectedAndAClickChoosesIt) {
  const struct {
    const char* name;
    std::function<void()> show;
    UINT id;
    COLORREF unselectedText;
  } cases[] = {
      {"tray",
       [&] {
         owner->menu.ShowTrayMenu(POINT{20, 20}, false);
       },
       32824, 0x505050},
      {"main", [&] { owner->menu.ShowMainMenu(&button); }, 32833, 0x838383},
  };
  for (const auto& c : cases) {
    std::vector<BYTE> before, hovered;
    int w = 0, h = 0;
    Show(c.show, [&] {
      HWND popup = ShownPopup();
      win32::ReadWindowPixels(popup, before, w, h);
      // (30, 10) lies in the first item, whose height is 29 in the tray and 25 in the main menu.
      PostMessageW(popup, WM_MOUSEMOVE, 0, At(30, 10));
      // A second step is installed and reposted so the hovered read comes after the popup has
      // handled the move. UpdateWindow then flushes any paint that is still pending.
      owner->act = [&, popup] {
        UpdateWindow(popup);
        win32::ReadWindowPixels(popup, hovered, w, h);
        PostMessageW(popup, WM_LBUTTONDOWN, MK_LBUTTON, At(30, 10));
        PostMessageW(popup, WM_LBUTTONUP, 0, At(30, 10));
      };
      PostMessageW(owner->GetHWND(), kAct, 0, 0);
    });
    EXPECT_TRUE(owner->drawn[c.id].state & ODS_SELECTED) << c.name;
    EXPECT_EQ(owner->commands, (std::vector<WPARAM>{c.id})) << c.name;
    // White text on the green selection; the unselected text in its own grey. The text is
    // smoothed, so its strongest pixel (darkest on the light item, lightest on the selection)
    // comes close to the colour without passing it.
    auto strongest = [&](const std::vector<BYTE>& px, bool lightest) {
      // Starts at the item's (15, 0) and keeps the pixel with the largest or smallest R+G+B. The
      // scan covers x 15..69 and y 0..24.
      COLORREF best = Pixel(px, w, c.id, 15, 0);
      auto sum = [](COLORREF p) { return GetRValue(p) + GetGValue(p) + GetBValue(p); };
      for (int y = 0; y < 25; ++y)
        for (int x = 15; x < 70; ++x) {
          const COLORREF p = Pixel(px, w, c.id, x, y);
          if (lightest ? sum(p) > sum(best) : sum(p) < sum(best)) best = p;
        }
      return best;
    };
    // Each channel must be within 39 of the target. For example, 0x505050 matches a smoothed grey
    // of (100, 100, 100).
    auto near = [](COLORREF a, COLORREF b) {
      return std::abs(GetRValue(a) - GetRValue(b)) < 40 &&
             std::abs(GetGValue(a) - GetGValue(b)) < 40 &&
             std::abs(GetBValue(a) - GetBValue(b)) < 40;
    };
    EXPECT_TRUE(near(strongest(hovered, true), RGB(255, 255, 255))) << c.name;
    EXPECT_TRUE(near(strongest(before, false), c.unselectedText)) << c.name;
    // (12, 2) lies in the item's background, left of the scanned text area. Green must exceed red
    // by more than 40.
    const COLORREF back = Pixel(hovered, w, c.id, 12, 2);
    EXPECT_GT(GetGValue(back), GetRValue(back) + 40) << c.name << ": green selection";
  }
}

TEST_F(MgrMenuTest, OtherControlsAndOtherMenusAreLeftAlone) {
  // The fields are CtlType, CtlID, itemID, width and height. CtlID 0 and itemID 32824 match a tray
  // item, and 7x7 marks the values as not yet set.
  MEASUREITEMSTRUCT measure{ODT_MENU, 0, 32824, 7, 7, 0};
  UINT controlHandled = 0;
  Show(
      [&] {
        owner->menu.ShowTrayMenu(POINT{20, 20}, false);
      },
      [&] {
        // CtlID 5 marks a control's item. The manager must leave its 7x7 size unchanged.
        MEASUREITEMSTRUCT other{ODT_MENU, 5, 32824, 7, 7, 0};
        owner->menu.OnMeasureItem(5, reinterpret_cast<LPARAM>(&other));
        controlHandled = other.itemWidth == 7 && other.itemHeight == 7;
        Escape();
      });
  EXPECT_EQ(controlHandled, 1u);
  // Once no menu of the manager shows, a song list's menu is not its own, and the song lists'
  // painters did not take the tray menu for theirs.
  EXPECT_EQ(GetActiveSongListMenu(), 0u);
  // Set only around this one call and reset to 0 afterwards, so the song-list state does not leak
  // into later cases.
  SetActiveSongListMenu(kMenuGroup);
  owner->menu.OnMeasureItem(0, reinterpret_cast<LPARAM>(&measure));
  SetActiveSongListMenu(0);
  EXPECT_EQ(measure.itemWidth, 7u);
  EXPECT_EQ(measure.itemHeight, 7u);
}

// One warm-up round plus 34 counted rounds of three menus each comes to 105 menus. Anything
// created once during the first round is already in the baseline.
TEST_F(MgrMenuTest, ShowingAHundredMenusLeavesNoMenuOrGdiObjectBehind) {
  auto showAll = [&] {
    Show([&] { owner->menu.ShowTrayMenu(POINT{20, 20}, true); }, [&] { Escape(); });
    Show([&] { owner->menu.ShowMainMenu(&button); }, [&] { Escape(); });
    Show([&] { owner->menu.ShowAddMenu(&button); }, [&] { Escape(); });
  };
  showAll();
  // The baseline is taken after the warm-up, so only growth per round counts.
  const size_t menus = win32::LiveMenuCount(), gdi = win32::LiveGdiObjectCount();
  for (int i = 0; i < 34; ++i) showAll();
  EXPECT_EQ(win32::LiveMenuCount(), menus);
  EXPECT_EQ(win32::LiveGdiObjectCount(), gdi);
}

}  // namespace

// The menu choices on a headless main window built from the packed layout.
namespace {

// A window that stands for the settings, about and feedback windows.
class ModalStandIn : public CWindowWnd {
 public:
  // Stands in for a modal window. The callback runs once the window's creation has finished.
  explicit ModalStandIn(std::function<void(ModalStandIn&)> whileShown)
      : whileShown_(std::move(whileShown)) {}

 protected:
  const wchar_t* GetWindowClassName() const override { return L"ModalStandIn"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // A message is posted rather than the callback run directly, so whileShown_ runs after
    // WM_CREATE returns, from the loop that is pumping at the time.
    if (msg == WM_CREATE) PostMessageW(m_hWnd, kAct, 0, 0);
    // The message still goes on to the base handler after the callback.
    if (msg == kAct && whileShown_) whileShown_(*this);
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }

 private:
  std::function<void(ModalStandIn&)> whileShown_;
};

class MenuFrame : public CMainFrameWnd {
 public:
  bool realWindows = false;
  using CMainFrameWnd::m_nRecordState;
  using CMainFrameWnd::ModalWindow;
  std::vector<ModalWindow> made;
  std::vector<std::wstring> titles;
  std::function<void(ModalStandIn&)> whileShown;

 protected:
  // Records each kind asked for, in order, even when the real window is made.
  CWindowWnd* MakeModalWindow(ModalWindow kind) override {
    made.push_back(kind);
    if (realWindows) return CMainFrameWnd::MakeModalWindow(kind);
    return new ModalStandIn([this](ModalStandIn& w) {
      wchar_t title[32] = {};
      GetWindowTextW(w.GetHWND(), title, 32);
      titles.push_back(title);
      if (whileShown) whileShown(w);
      w.Close(IDOK);
    });
  }
};

class MainFrameMenusTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Creates the application data folder before the frame is built.
    std::filesystem::create_directories(win32::ToUtf8(GetAppDataFolder()));
    const auto zip = testsupport::ProgramDir() / "skin" / "skin.zip";
    // The frame's layout is read from the skin archive in the program's folder.
    CPaintManagerUI::SetResourceZip(win32::FromPath(zip).c_str(), true);
    // Message boxes are answered with 1 and their texts recorded. Each one must pass flags 64.
    SetMessageBoxResponder([this](HWND, const std::wstring& text, const std::wstring&, int flags,
                                  const std::wstring&) {
      boxes.push_back(text);
      EXPECT_EQ(flags, 64);
      return 1;
    });
    // Shell opens are recorded and reported as done, so nothing is launched.
    win32::SetShellOpener([this](const std::string& target) {
      opened.push_back(target);
      return true;
    });
    frame = std::make_unique<MenuFrame>();
    // An ASSERT in SetUp ends SetUp early, and the test body still runs.
    ASSERT_NE(frame->Create(nullptr, L"main", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1000, 700), nullptr);
    duitest::Drain();
  }
  void TearDown() override {
    if (frame) {
      // The exit tests may already have destroyed the window. Drain lets its destruction messages
      // run before the object is freed.
      if (IsWindow(frame->GetHWND())) DestroyWindow(frame->GetHWND());
      duitest::Drain();
      frame.reset();
    }
    // Empty functions replace the recorders, so later tests do not capture into this fixture.
    SetMessageBoxResponder({});
    win32::SetShellOpener({});
  }

  // The main-window command codes waiting in the queue, taken from it.
  std::vector<WPARAM> PostedCodes() {
    std::vector<WPARAM> codes;
    MSG msg;
    // Only kMsgMainCommand messages for the frame are removed, in posting order. Taking them out
    // starts each case with an empty queue.
    while (PeekMessageW(&msg, frame->GetHWND(), kMsgMainCommand, kMsgMainCommand, PM_REMOVE))
      codes.push_back(msg.wParam);
    return codes;
  }

  std::unique_ptr<MenuFrame> frame;
  std::vector<std::wstring> boxes;
  std::vector<std::string> opened;
};

// Names match without regard to case. Only the exact name works, so "menuSettings" posts nothing.
// Every call, even one with no element or an empty name, reports handled.
TEST_F(MainFrameMenusTest, ToolkitMenuItemsPostTheirCodesByNameWithoutCase) {
  const struct {
    const wchar_t* name;
    std::vector<WPARAM> codes;
  } cases[] = {
      {L"MENUSETTING", {kCmdShowSettings}},
      {L"menuabout", {kCmdShowAbout}},
      {L"menuFeedback", {kCmdShowFeedback}},
      {L"menuAddMediaDir", {kCmdAddMediaFolder}},
      {L"menuSongInfoSrchSigner", {kCmdSearchSinger}},
      {L"menuAutoSwitchList", {kCmdToggleAutoSwitchList}},
      {L"menuSettings", {}},
      {L"", {}},
  };
  for (const auto& c : cases) {
    CControlUI item;
    item.SetName(c.name);
    ContextMenuParam param;
    param.pMenuElement = &item;
    EXPECT_TRUE(frame->OnMenuCommand(param));
    EXPECT_EQ(PostedCodes(), c.codes) << win32::ToUtf8(c.name);
  }
  EXPECT_TRUE(frame->OnMenuCommand(ContextMenuParam{}));
  EXPECT_TRUE(PostedCodes().empty());
}

TEST_F(MainFrameMenusTest, MenuExitClosesAtOnceEvenWhileRecording) {
  // State 2 is the one for which the popup exit shows the first refusal text in
  // ThePopupExitRefusesWhileRecording.
  frame->m_nRecordState = 2;
  CControlUI item;
  item.SetName(L"menuExit");
  ContextMenuParam param;
  param.pMenuElement = &item;
  frame->OnMenuCommand(param);
  EXPECT_TRUE(duitest::PumpUntil([&] { return !IsWindow(frame->GetHWND()); }));
  EXPECT_TRUE(boxes.empty());
}

// Pairs of popup ids lead to the same code. A nonzero high word of wParam or a nonzero lParam
// marks a notification, and an unknown id is ignored.
TEST_F(MainFrameMenusTest, PopupMenuCommandsPostTheirCodesAndIgnoreNotifications) {
  const struct {
    WPARAM wParam;
    LPARAM lParam;
    std::vector<WPARAM> codes;
  } cases[] = {
      {32819, 0, {kCmdShowSettings}},
      {32833, 0, {kCmdShowSettings}},
      {32824, 0, {kCmdShowMainWindow}},
      {32825, 0, {kCmdToggleLyricLock}},
      {32826, 0, {kCmdShowAbout}},
      {32835, 0, {kCmdShowAbout}},
      {32828, 0, {kCmdShowFeedback}},
      {32834, 0, {kCmdShowFeedback}},
      {MAKEWPARAM(32819, 1), 0, {}},
      {32819, 0x1234, {}},
      {40000, 0, {}},
  };
  for (const auto& c : cases) {
    frame->OnCommand(c.wParam, c.lParam);
    EXPECT_EQ(PostedCodes(), c.codes) << c.wParam << " " << c.lParam;
  }
}

TEST_F(MainFrameMenusTest, TheSongsFolderOpensOnlyForARightClickedSongWithAPlainPath) {
  constexpr WPARAM kOpenFolder = 32787;
  const std::filesystem::path folder = testsupport::MakeTempDir("songs");
  // Both "a" and "ab" exist, so a path that is split wrongly would still reach a real folder.
  std::filesystem::create_directories(folder / "a");
  std::filesystem::create_directories(folder / "ab");
  // No song has been right-clicked yet, so the command must open nothing.
  frame->OnCommand(kOpenFolder, 0);
  duitest::Drain();
  EXPECT_TRUE(opened.empty()) << "no song right-clicked";

  const struct {
    std::wstring path;
    std::vector<std::string> opened;
  } cases[] = {
      {win32::FromPath(folder / "a" / "x.mp3"), {(folder / "a").string()}},
      // Quoted whole it would read as .../ab/x.mp3.
      {win32::FromPath(folder / "a\"b" / "x.mp3"), {}},
      {L"", {}},
  };
  CMgrSongList& songs = frame->GetSongListManager();
  int n = 0;
  for (const auto& c : cases) {
    // ++n gives each song its own hash: HASH1, HASH2, HASH3.
    SongItemInfo song(L"song.mp3", L"HASH" + std::to_wstring(++n));
    song.NameInList = L"song";
    song.GroupKey = CMgrSongList::kDefaultGroupKey;
    song.LocalFilePath = c.path;
    CSongListItem* entry = songs.AddSong(song);
    ASSERT_NE(entry, nullptr);
    // Selecting the row is what makes it the context song, as the next line checks.
    entry->GetRow()->SetSelected(true);
    ASSERT_EQ(songs.GetContextSong(), entry);
    opened.clear();
    frame->OnCommand(kOpenFolder, 0);
    duitest::Drain();
    EXPECT_EQ(opened, c.opened) << win32::ToUtf8(c.path);
  }
}

// A window of the UI thread that runs a step when its posted message comes.
class Stepper : public CWindowWnd {
 public:
  // Hidden because WS_VISIBLE is absent. It lives on the UI thread, so the modal window's loop
  // dispatches its kAct.
  explicit Stepper(std::function<void()> step) : step_(std::move(step)) {
    Create(nullptr, L"stepper", WS_POPUP, 0);
  }
  ~Stepper() override {
    if (IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  }

 protected:
  const wchar_t* GetWindowClassName() const override { return L"Stepper"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kAct && step_) step_();
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }

 private:
  std::function<void()> step_;
};

// The real windows are made here. A step that runs inside each one's modal loop finds the window,
// reads its owner and title, and asks it to close.
TEST_F(MainFrameMenusTest, TheSettingsAboutAndFeedbackWindowsRunModalOnTheMainWindow) {
  frame->realWindows = true;
  // The settings window starts the audio player, which has no engine here and says so.
  SetMessageBoxResponder(
      [](HWND, const std::wstring&, const std::wstring&, int, const std::wstring&) { return 1; });
  using Kind = MenuFrame::ModalWindow;
  const struct {
    void (CMainFrameWnd::*show)();
    const wchar_t* windowClass;
    const wchar_t* title;
  } cases[] = {{&CMainFrameWnd::ShowSettingsWnd, L"CSettingWnd", L"设置"},
               {&CMainFrameWnd::ShowAboutWnd, L"CAboutWnd", L"关于"},
               {&CMainFrameWnd::ShowFeedbackWnd, L"Feedback", L"意见反馈"}};
  for (const auto& c : cases) {
    HWND shown = nullptr, owner = nullptr;
    std::wstring title;
    Stepper stepper([&] {
      shown = FindWindowW(c.windowClass, nullptr);
      // If the step runs before the window exists, shown stays null and the ASSERT below ends the
      // test.
      if (shown == nullptr) return;
      owner = GetWindow(shown, GW_OWNER);
      wchar_t text[32] = {};
      GetWindowTextW(shown, text, 32);
      title = text;
      PostMessageW(shown, WM_CLOSE, 0, 0);
    });
    PostMessageW(stepper.GetHWND(), kAct, 0, 0);
    ((*frame).*(c.show))();
    ASSERT_NE(shown, nullptr) << c.title;
    EXPECT_EQ(owner, frame->GetHWND()) << c.title;
    EXPECT_EQ(title, c.title);
    EXPECT_FALSE(IsWindow(shown)) << c.title;
  }
  // The real windows also pass through MakeModalWindow, so the kinds are recorded in call order.
  EXPECT_EQ(frame->made, (std::vector<Kind>{Kind::kSettings, Kind::kAbout, Kind::kFeedback}));
}

TEST_F(MainFrameMenusTest, ThePopupExitRefusesWhileRecording) {
  const struct {
    int recordState;
    const wchar_t* box;
  } cases[] = {
      {2, L"您正在录音，请先停止录\n音，再退出程序。"},
      {1, L"您正在录像，请先停止录\n像，再退出程序。"},
  };
  for (const auto& c : cases)
    for (WPARAM id : {32772, 32836}) {
      boxes.clear();
      frame->m_nRecordState = c.recordState;
      frame->OnCommand(id, 0);
      duitest::Drain();
      EXPECT_EQ(boxes, (std::vector<std::wstring>{c.box})) << id;
      EXPECT_TRUE(IsWindow(frame->GetHWND())) << id;
    }
  boxes.clear();
  // With state 0, the tray exit closes the window without showing a box.
  frame->m_nRecordState = 0;
  frame->OnCommand(32772, 0);
  EXPECT_TRUE(duitest::PumpUntil([&] { return !IsWindow(frame->GetHWND()); }));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFrameMenusTest, OneModalWindowAtATime) {
  using Kind = MenuFrame::ModalWindow;
  // While the about window runs, the settings and feedback requests do nothing.
  frame->whileShown = [&](ModalStandIn&) {
    frame->whileShown = nullptr;
    frame->ShowSettingsWnd();
    frame->ShowFeedbackWnd();
  };
  frame->ShowAboutWnd();
  EXPECT_EQ(frame->made, (std::vector<Kind>{Kind::kAbout}));
  EXPECT_EQ(frame->titles, (std::vector<std::wstring>{L"关于"}));
  // Once it closed, the next request opens its window.
  PostMessageW(frame->GetHWND(), kMsgMainCommand, kCmdShowSettings, 0);
  duitest::Drain();
  EXPECT_EQ(frame->made, (std::vector<Kind>{Kind::kAbout, Kind::kSettings}));
  EXPECT_EQ(frame->titles, (std::vector<std::wstring>{L"关于", L"设置"}));
}

}  // namespace
