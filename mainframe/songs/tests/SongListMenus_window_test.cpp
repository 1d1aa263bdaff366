/*
 * Tests the song-list context menus through CMgrSongList. The checks cover which entries each menu
 * holds and which it grays for the list or song it was built for, and the sizes the owner-drawn
 * items report. They also cover that a highlight is drawn only on enabled items, and that menu
 * commands run their operations and reach songlist.db. Menus come from BuildGroupMenu or
 * BuildSongMenu and each test destroys them; SetActiveSongListMenu is called before measuring or
 * drawing, so the handlers know which menu an item belongs to. ItemSurface gives the drawing a
 * 32-bit bitmap whose pixels can be read back.
 */
#include "SongListMenus.h"

#include <gtest/gtest.h>

#include "SongListFixture.h"
#include "win32/Path.h"
#include "win32/Resource.h"

namespace {

using songtest::SongListTest;
using Names = std::vector<std::wstring>;

// An id absent from the menu makes GetMenuState return -1, whose bits include MF_GRAYED, so such
// an id also reads as grayed.
bool Grayed(HMENU menu, UINT id) { return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

// Ids by position; an entry that opens a submenu gives GetMenuItemID's -1 rather than an id.
std::vector<UINT> Ids(HMENU menu) {
  std::vector<UINT> ids;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) ids.push_back(GetMenuItemID(menu, i));
  return ids;
}

// The command ids that are grayed, of those given.
std::vector<UINT> GrayedOf(HMENU menu, std::initializer_list<UINT> ids) {
  std::vector<UINT> out;
  for (UINT id : ids)
    if (Grayed(menu, id)) out.push_back(id);
  return out;
}

TEST_F(SongListTest, ListMenusGrayWhatCannotBeDone) {
  // Two lists besides the default: mine stays empty and full gets one song.
  CSongGroup* mine = mgr->GetOrCreateGroup(L"mine");
  CSongGroup* full = mgr->GetOrCreateGroup(L"full");
  Add(L"a", L"AA", full->GetKey());
  const struct {
    CSongGroup* group;
    std::vector<UINT> grayed;
  } cases[] = {
      {mgr->GetGroupAt(0), {kCmdRenameGroup, kCmdDeleteGroup, kCmdClearGroup}},
      {mine, {kCmdClearGroup}},
      {full, {}},
  };
  for (const auto& c : cases) {
    HMENU bar = mgr->BuildGroupMenu(c.group);
    HMENU menu = GetSubMenu(bar, 0);
    ASSERT_EQ(GetMenuItemCount(menu), 6);
    EXPECT_EQ(GrayedOf(menu, {kCmdNewGroup, kCmdRenameGroup, kCmdDeleteGroup, kCmdAddFilesToGroup,
                              kCmdAddFolderToGroup, kCmdClearGroup}),
              c.grayed)
        << win32::ToUtf8(c.group->GetName());
    DestroyMenu(bar);
  }
  // Built for no list, the menu holds only the new-list command.
  HMENU bar = mgr->BuildGroupMenu(nullptr);
  EXPECT_EQ(Ids(GetSubMenu(bar, 0)), std::vector<UINT>{kCmdNewGroup}) << "the background's menu";
  DestroyMenu(bar);

  SetActiveSongListMenu(kMenuGroup);
  // An owner-drawn item measures 130 x 29 and a separator (id 0) 14 high; an item sent for a
  // control (CtlID 7) is left at width 0.
  MEASUREITEMSTRUCT item{ODT_MENU, 0, kCmdNewGroup, 0, 0, 0};
  mgr->OnMenuMeasureItem(0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(std::pair(item.itemWidth, item.itemHeight), std::pair(130u, 29u));
  MEASUREITEMSTRUCT separator{ODT_MENU, 0, 0, 0, 0, 0};
  mgr->OnMenuMeasureItem(0, reinterpret_cast<LPARAM>(&separator));
  EXPECT_EQ(separator.itemHeight, 14u);
  MEASUREITEMSTRUCT control{0, 7, kCmdNewGroup, 0, 0, 0};
  mgr->OnMenuMeasureItem(7, reinterpret_cast<LPARAM>(&control));
  EXPECT_EQ(control.itemWidth, 0u) << "a control's item is not ours";
}

TEST_F(SongListTest, TheSongMenuOffersWhatTheSongAllows) {
  // A real file, so the local song has a folder to open and a file to remove with it.
  testsupport::WriteFile(dir / "here.mp3", "x");
  SongItemInfo local = Online(L"local", L"L1");
  local.IsLocalMusic = true;
  local.LocalFilePath = win32::FromPath(dir / "here.mp3");
  CSongListItem* withFile = mgr->AddSong(local);
  CSongListItem* online = Add(L"online", L"O1");
  CSongListItem* loading = Add(L"loading", L"D1");
  // A song at 30 percent counts as downloading.
  loading->SetDownloadPercent(30);
  const auto build = [&](CSongListItem* entry) { return mgr->BuildSongMenu(entry); };

  // A single list: no "移动到".
  HMENU bar = build(online);
  HMENU menu = GetSubMenu(bar, 0);
  EXPECT_EQ(GetMenuItemCount(menu), 6);
  // An online song with no file can only be downloaded: rename, open folder and remove-with-file
  // are grayed.
  EXPECT_EQ(GrayedOf(menu, {kCmdDownloadSong, kCmdRenameSong, kCmdOpenSongFolder,
                            kCmdRemoveSongWithFile}),
            (std::vector<UINT>{kCmdRenameSong, kCmdOpenSongFolder, kCmdRemoveSongWithFile}));
  DestroyMenu(bar);

  // With two more lists, the song menu gains the 移动到 submenu at position 2, with one entry for
  // each other list.
  mgr->GetOrCreateGroup(L"第二");
  mgr->GetOrCreateGroup(L"third");
  bar = build(withFile);
  menu = GetSubMenu(bar, 0);
  ASSERT_EQ(GetMenuItemCount(menu), 7);
  HMENU moveTo = GetSubMenu(menu, 2);
  ASSERT_NE(moveTo, nullptr);
  wchar_t text[32] = {};
  GetMenuStringW(menu, 2, text, 32, MF_BYPOSITION);
  EXPECT_STREQ(text, L"移动到");
  EXPECT_EQ(Ids(moveTo), (std::vector<UINT>{5001, 5002})) << "the two other lists";
  EXPECT_EQ(GrayedOf(menu, {kCmdDownloadSong, kCmdRenameSong, kCmdOpenSongFolder,
                            kCmdRemoveSongWithFile}),
            std::vector<UINT>{kCmdDownloadSong})
      << "a file here is not downloaded again";
  // The item data has one entry per item of the seven-item menu, each with a width and its own
  // position.
  EXPECT_EQ(mgr->GetSongMenuItemData().size(), 7u);
  EXPECT_EQ(mgr->GetSongMenuItemData()[3].width, 120);
  EXPECT_EQ(mgr->GetSongMenuItemData()[3].position, 3);
  ASSERT_EQ(mgr->GetMoveToItemData().size(), 2u);
  EXPECT_GT(mgr->GetMoveToItemData()[1].width, 30) << "the name's width and 30";

  SetActiveSongListMenu(kMenuSong);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA | MIIM_FTYPE;
  GetMenuItemInfoW(moveTo, 1, TRUE, &info);
  EXPECT_NE(info.fType & MFT_OWNERDRAW, 0u);
  // The move-to entries are owner-drawn, and measuring the one at position 1 returns the width
  // kept in its item data.
  MEASUREITEMSTRUCT item{ODT_MENU, 0, 5002, 0, 0, info.dwItemData};
  mgr->OnMenuMeasureItem(0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(static_cast<int>(item.itemWidth), mgr->GetMoveToItemData()[1].width);

  // The chosen list takes the song, which is selected there.
  Select(withFile);
  // 5002 is the entry for third; the move reaches both tables in the file.
  EXPECT_TRUE(mgr->OnMenuCommand(5002, nullptr));
  DestroyMenu(bar);
  CSongGroup* third = mgr->FindGroupByName(L"third");
  ASSERT_EQ(third->GetSongCount(), 1);
  // The context song follows the song to its new list, and that list is opened.
  EXPECT_EQ(mgr->GetContextSong(), third->GetSongAt(0));
  EXPECT_TRUE(third->IsOpen());
  EXPECT_EQ(Rows(third->GetKey()), Names{L"local"});
  EXPECT_EQ(Rows(1), (Names{L"online", L"loading"}));
  EXPECT_FALSE(mgr->OnMenuCommand(4999, nullptr)) << "not a song-list command";

  bar = build(loading);
  menu = GetSubMenu(bar, 0);
  // A downloading song gets no move-to submenu even with other lists, and its download entry is
  // grayed.
  EXPECT_EQ(GetMenuItemCount(menu), 6) << "a song downloading stays where it is";
  EXPECT_TRUE(Grayed(menu, kCmdDownloadSong));
  DestroyMenu(bar);
}

TEST_F(SongListTest, MenuCommandsReachTheirOperations) {
  CSongListItem* a = Add(L"a", L"AA");
  Select(a);
  EXPECT_TRUE(mgr->OnMenuCommand(kCmdPlaySong, nullptr));
  EXPECT_TRUE(a->IsPlaying());
  EXPECT_TRUE(mgr->OnMenuCommand(kCmdNewGroup, nullptr));
  // The new list is named 新建列表1 after the default list.
  EXPECT_EQ(GroupNames(), (Names{L"默认列表", L"新建列表1"}));
  mgr->CommitRename(nullptr, nullptr);
  // Removing the playing, selected song takes it out of the file and has the host stop playback.
  EXPECT_TRUE(mgr->OnMenuCommand(kCmdRemoveSong, nullptr));
  EXPECT_EQ(Rows(1), Names{});
  EXPECT_EQ(host.calls.back(), L"stop");
}

// An item drawn into a 280 x 29 surface; the colour at (x, y) as 0xRRGGBB.
class ItemSurface {
 public:
  ItemSurface() {
    BITMAPINFO info{};
    // A negative height makes the DIB top-down, so row y starts at bits_[y * 280]; at 32 bits per
    // pixel each value reads as 0x00RRGGBB.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 280, -29, 1, 32, 0, 0, 0, 0, 0, 0};
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, 0, reinterpret_cast<void**>(&bits_), nullptr, 0);
    // The old object is kept so it can be selected back before the bitmap is deleted.
    old_ = SelectObject(dc_, bitmap_);
  }
  ~ItemSurface() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // A whole-item draw request covering the surface; for ODT_MENU, hwndItem carries the menu
  // handle.
  DRAWITEMSTRUCT Item(HMENU menu, UINT id, UINT state) const {
    return DRAWITEMSTRUCT{ODT_MENU, 0,
                          id,       ODA_DRAWENTIRE,
                          state,    reinterpret_cast<HWND>(menu),
                          dc_,      RECT{0, 0, 280, 29},
                          0};
  }
  uint32_t At(int x, int y) const {
    // GdiFlush makes pending GDI drawing reach the bits before they are read.
    GdiFlush();
    // Masks off the top byte, leaving 0xRRGGBB.
    return bits_[y * 280 + x] & 0xFFFFFFu;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint32_t* bits_ = nullptr;
};

TEST_F(SongListTest, ItemsAreDrawnOnTheirBitmapsAndTheHighlightOnlyWhenEnabled) {
  HMENU bar = mgr->BuildGroupMenu(mgr->GetGroupAt(0));
  HMENU menu = GetSubMenu(bar, 0);
  SetActiveSongListMenu(kMenuGroup);
  ItemSurface surface;
  const auto draw = [&](UINT id, UINT state) {
    DRAWITEMSTRUCT item = surface.Item(menu, id, state);
    mgr->OnMenuDrawItem(0, reinterpret_cast<LPARAM>(&item));
    return surface.At(2, 2);
  };
  // The pixel at (2, 2) must differ between the plain and the ODS_SELECTED draw of an enabled
  // item.
  const uint32_t normal = draw(kCmdNewGroup, 0);
  const uint32_t highlighted = draw(kCmdNewGroup, ODS_SELECTED);
  EXPECT_NE(normal, highlighted);
  EXPECT_EQ(draw(kCmdRenameGroup, ODS_SELECTED | ODS_GRAYED), normal)
      << "a grayed item is never highlighted";
  DestroyMenu(bar);

  // CMgrMenuAddSong draws the menu loaded from kMenuAddSong on its own; InitDrawResources comes
  // before any DrawItem.
  CMgrMenuAddSong add;
  add.InitDrawResources();
  HMENU addBar = LoadMenuW(nullptr, MAKEINTRESOURCEW(kMenuAddSong));
  DRAWITEMSTRUCT item = surface.Item(GetSubMenu(addBar, 0), kCmdNewGroup, 0);
  add.DrawItem(item);
  EXPECT_EQ(surface.At(2, 2), 0xFFFFFFu) << "a white item";
  item.itemState = ODS_SELECTED;
  add.DrawItem(item);
  EXPECT_EQ(surface.At(2, 2), 0xFFFFFFu) << "the highlight starts 5 pixels in";
  EXPECT_NE(surface.At(8, 2), 0xFFFFFFu);
  MEASUREITEMSTRUCT size{ODT_MENU, 0, kCmdNewGroup, 0, 0, 0};
  add.MeasureItem(size);
  // Its items measure 130 x 25, 4 pixels lower than the list menus' 29.
  EXPECT_EQ(std::pair(size.itemWidth, size.itemHeight), std::pair(130u, 25u));
  DestroyMenu(addBar);
}

}  // namespace
