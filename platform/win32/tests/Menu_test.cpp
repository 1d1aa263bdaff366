/*
 * Checks the menu API on menus built in code, and on menu and bitmap resources registered at run
 * time. Items are reached either by position or by command id, and a command-id search also looks
 * inside submenus. State-changing calls return the previous state, or -1 for a missing item.
 * Resources are registered through RegisterText under a numeric id and a type, then loaded with a
 * null module. Malformed ones must load as nothing and leave the live menu and GDI object counts
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "win32/Error.h"
#include "win32/Gdi.h"
#include "win32/Menu.h"
#include "win32/Resource.h"

namespace {

// Returns the text GetMenuStringW copied into a 64-character buffer; a count of 0, as for a
// missing item, gives an empty string.
std::wstring Text(HMENU menu, UINT item, UINT flags) {
  wchar_t buf[64];
  const int n = GetMenuStringW(menu, item, buf, 64, flags);
  return std::wstring(buf, static_cast<size_t>(n));
}

TEST(MenuItems, BuiltAndChangedByPositionAndByCommand) {
  const size_t live = win32::LiveMenuCount();
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 10, L"播放"));
  ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuW(sub, MF_STRING, 31, L"列表一"));
  ASSERT_TRUE(
      InsertMenuW(menu, 1, MF_POPUP | MF_BYPOSITION, reinterpret_cast<UINT_PTR>(sub), L"移动到"));
  ASSERT_TRUE(InsertMenuW(menu, 10, MF_BYCOMMAND, 11, L"下载"));  // before the item 10
  // Now: 11 下载, 10 播放, [移动到 -> 31], separator.
  EXPECT_EQ(GetMenuItemCount(menu), 4);
  // Position 2 (a submenu item) and position 4 (past the end) give -1; the separator gives 0.
  const struct {
    int position;
    UINT id;
  } ids[] = {{0, 11}, {1, 10}, {2, static_cast<UINT>(-1)}, {3, 0}, {4, static_cast<UINT>(-1)}};
  for (const auto& c : ids) EXPECT_EQ(GetMenuItemID(menu, c.position), c.id) << c.position;
  EXPECT_EQ(GetSubMenu(menu, 2), sub);
  EXPECT_EQ(GetSubMenu(menu, 0), nullptr);
  // By command reaches into submenus.
  EXPECT_EQ(Text(menu, 31, MF_BYCOMMAND), L"列表一");
  EXPECT_EQ(Text(menu, 2, MF_BYPOSITION), L"移动到");
  // With no buffer the call returns the text length, 2 characters.
  EXPECT_EQ(GetMenuStringW(menu, 10, nullptr, 0, MF_BYCOMMAND), 2);
  wchar_t cut[2];
  // A 2-character buffer holds one character plus the terminator, so 1 is returned.
  EXPECT_EQ(GetMenuStringW(menu, 11, cut, 2, MF_BYCOMMAND), 1);
  EXPECT_STREQ(cut, L"下");
  EXPECT_EQ(GetMenuStringW(menu, 99, cut, 2, MF_BYCOMMAND), 0);

  // Greyed and checked, answering the state before.
  EXPECT_EQ(EnableMenuItem(menu, 10, MF_BYCOMMAND | MF_GRAYED), 0u);
  EXPECT_EQ(EnableMenuItem(menu, 1, MF_BYPOSITION | MF_ENABLED), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(CheckMenuItem(menu, 0, MF_BYPOSITION | MF_CHECKED), 0u);
  EXPECT_EQ(GetMenuState(menu, 11, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  // An unknown command or an out-of-range position returns -1.
  EXPECT_EQ(CheckMenuItem(menu, 99, MF_BYCOMMAND), static_cast<DWORD>(-1));
  EXPECT_EQ(EnableMenuItem(menu, 9, MF_BYPOSITION), static_cast<UINT>(-1));

  // Removing the submenu's item keeps the submenu; destroying the menu takes everything.
  ASSERT_TRUE(RemoveMenu(menu, 2, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  EXPECT_EQ(GetMenuItemCount(menu), 3);
  EXPECT_FALSE(RemoveMenu(menu, 7, MF_BYPOSITION));
  // Reattaching sub makes it part of menu again, so destroying menu destroys sub as well.
  ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"again"));
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_EQ(win32::LiveMenuCount(), live);
  // After DestroyMenu the handle is dead: calls return -1 or FALSE and set
  // ERROR_INVALID_MENU_HANDLE.
  SetLastError(0);
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_FALSE(DestroyMenu(menu));
}

TEST(MenuItems, OwnerDrawnItemsKeepTheirTextAndCarryTheirData) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 5, L"设置");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  int tag = 0;
  // With MF_OWNERDRAW the last argument is taken as item data, not text, so &tag becomes
  // dwItemData while the item keeps 设置.
  ASSERT_TRUE(
      ModifyMenuW(menu, 0, MF_BYPOSITION | MF_OWNERDRAW, 5, reinterpret_cast<LPCWSTR>(&tag)));
  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_FTYPE | MIIM_DATA;
  info.fType = MFT_OWNERDRAW | MFT_SEPARATOR;
  info.dwItemData = 77;
  // TRUE selects item 1 by position; only the type and data named in fMask are changed.
  ASSERT_TRUE(SetMenuItemInfoW(menu, 1, TRUE, &info));
  EXPECT_EQ(Text(menu, 5, MF_BYCOMMAND), L"设置");
  MENUITEMINFOW read{};
  read.cbSize = sizeof(read);
  read.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 0, TRUE, &read));
  EXPECT_EQ(read.fType, static_cast<UINT>(MFT_OWNERDRAW));
  EXPECT_EQ(read.dwItemData, reinterpret_cast<ULONG_PTR>(&tag));
  EXPECT_EQ(read.wID, 5u);
  ASSERT_TRUE(GetMenuItemInfoW(menu, 1, TRUE, &read));
  EXPECT_EQ(read.fType, static_cast<UINT>(MFT_OWNERDRAW | MFT_SEPARATOR));
  EXPECT_EQ(read.dwItemData, 77u);
  DestroyMenu(menu);
}

// Resources registered by the test under its own program, as the build embeds them.
void RegisterText(WORD id, const wchar_t* type, const std::string& text) {
  // Each text is copied into this function-static vector, and the registered bytes are those of
  // the copy.
  static std::vector<std::string> kept;
  kept.push_back(text);
  static int anchor;
  win32::RegisterResource(&anchor, id, type,
                          reinterpret_cast<const unsigned char*>(kept.back().data()),
                          kept.back().size());
}

TEST(MenuResources, LoadedMenusHoldTheirPopupsItemsAndSeparators) {
  // A top POPUP becomes the single item of the loaded bar, and nested POPUPs become submenus.
  // SEPARATOR becomes an id-0 item, and GRAYED or CHECKED set item state. The leading # line is
  // skipped.
  RegisterText(140, L"menu",
               "# a test menu\n"
               "POPUP \"Tray\"\n"
               "  MENUITEM 32824 \"打开主窗口\"\n"
               "  SEPARATOR\n"
               "  POPUP \"更多\"\n"
               "    MENUITEM 7 \"灰\" GRAYED\n"
               "  END\n"
               "  MENUITEM 32772 \"退出\" CHECKED\n"
               "END\n");
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(140));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  HMENU tray = GetSubMenu(bar, 0);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(GetMenuItemCount(tray), 4);
  EXPECT_EQ(Text(tray, 0, MF_BYPOSITION), L"打开主窗口");
  EXPECT_EQ(GetMenuItemID(tray, 1), 0u);
  EXPECT_TRUE(GetMenuState(tray, 1, MF_BYPOSITION) & MF_SEPARATOR);
  // By command, id 7 is found inside the nested 更多 popup.
  EXPECT_EQ(GetMenuState(tray, 7, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(tray, 32772, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(tray));

  // A malformed resource or a missing one gives no menu and leaks none.
  const size_t live = win32::LiveMenuCount();
  // In order: a POPUP with no END, an item with no id, an END with nothing open, an unknown
  // option, and an unknown keyword.
  const char* bad[] = {"POPUP \"x\"\n", "POPUP \"x\"\nMENUITEM \"no id\"\nEND\n", "END\n",
                       "POPUP \"x\"\nMENUITEM 3 \"a\" BOLD\nEND\n", "BUTTON 3\n"};
  WORD id = 141;
  for (const char* text : bad) {
    RegisterText(id, L"menu", text);
    SetLastError(0);
    EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(id)), nullptr) << text;
    // Each failure reports ERROR_RESOURCE_NAME_NOT_FOUND, as does id 199, which was never
    // registered.
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    ++id;
  }
  EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(199)), nullptr);
  EXPECT_EQ(win32::LiveMenuCount(), live);
}

// A .bmp file of w x h pixels, 24-bit, bottom-up, each pixel `color` except the top-left one.
std::string Bmp(int w, int h, COLORREF color, COLORREF corner) {
  // Rows are padded to 4 bytes: w = 5 gives 15 bytes of pixels, rounded to 16, so the file is 14 +
  // 40 + 16 * 3 = 102 bytes.
  const int stride = ((w * 24 + 31) / 32) * 4;
  std::string out(14 + 40 + static_cast<size_t>(stride) * h, '\0');
  // 0x4D42 stores the bytes BM, and pixel data starts at offset 54, straight after both headers.
  BITMAPFILEHEADER f{0x4D42, static_cast<DWORD>(out.size()), 0, 0, 54};
  // A positive height means bottom-up rows; 24 bits a pixel, uncompressed.
  BITMAPINFOHEADER i{40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(out.data(), &f, 14);
  std::memcpy(out.data() + 14, &i, 40);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = (x == 0 && y == h - 1) ? corner : color;  // the last row is the top
      // Each pixel is stored blue, green, red.
      char* p = out.data() + 54 + y * stride + x * 3;
      p[0] = static_cast<char>(GetBValue(c));
      p[1] = static_cast<char>(GetGValue(c));
      p[2] = static_cast<char>(GetRValue(c));
    }
  return out;
}

TEST(BitmapResources, LoadedAsTheyWereDrawn) {
  RegisterText(150, L"bitmap", Bmp(5, 3, RGB(10, 20, 30), RGB(200, 0, 0)));
  const size_t live = win32::LiveGdiObjectCount();
  HBITMAP bmp = LoadBitmapW(nullptr, MAKEINTRESOURCEW(150));
  ASSERT_NE(bmp, nullptr);
  // Loading creates exactly one GDI object, released by DeleteObject below.
  EXPECT_EQ(win32::LiveGdiObjectCount(), live + 1);
  BITMAP info{};
  ASSERT_TRUE(GetObjectW(bmp, sizeof(info), &info));
  EXPECT_EQ(info.bmWidth, 5);
  EXPECT_EQ(info.bmHeight, 3);
  EXPECT_EQ(info.bmBitsPixel, 24);
  // Bottom-up as in the file: the top row is the last one.
  ASSERT_NE(info.bmBits, nullptr);
  // With height 3 the top row is row 2 in memory; top[0..2] is the corner pixel and top[3..5] its
  // right neighbour.
  const BYTE* top = static_cast<const BYTE*>(info.bmBits) + 2 * info.bmWidthBytes;
  EXPECT_EQ(RGB(top[2], top[1], top[0]), RGB(200, 0, 0));
  EXPECT_EQ(RGB(top[5], top[4], top[3]), RGB(10, 20, 30));
  DeleteObject(bmp);
  EXPECT_EQ(win32::LiveGdiObjectCount(), live);

  std::string cut = Bmp(5, 3, 0, 0);
  // Four bytes short of the pixel data the header promises.
  cut.resize(cut.size() - 4);
  std::string deep = Bmp(5, 3, 0, 0);
  // Offset 28 is the bit-count field: 14 file-header bytes plus 14 into the 40-byte info header.
  deep[28] = 8;  // 8 bits a pixel: a palette we do not read
  std::string notBmp = Bmp(5, 3, 0, 0);
  notBmp[0] = 'X';
  WORD id = 151;
  // Truncated pixels, 8 bits a pixel, a wrong signature, and a file that is only the two-byte
  // signature must all be rejected.
  for (const std::string& bad : {cut, deep, notBmp, std::string("BM")}) {
    RegisterText(id, L"bitmap", bad);
    EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(id)), nullptr) << id;
    ++id;
  }
  EXPECT_EQ(LoadBitmapW(nullptr, MAKEINTRESOURCEW(199)), nullptr);
}

}  // namespace
