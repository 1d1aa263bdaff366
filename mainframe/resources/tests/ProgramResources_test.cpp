/*
 * Checks that the menu and bitmap resources built into the program load as expected. The first
 * test loads each menu resource and compares its single popup's item ids and texts with a table.
 * Read loads a bitmap resource and gathers its size, depth, raw pixels and mean brightness, and
 * the second test checks these for each menu bitmap.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "win32/Gdi.h"
#include "win32/Menu.h"
#include "win32/Resource.h"

namespace {

using Items = std::vector<std::pair<UINT, std::wstring>>;  // (0, "") is a separator

// Each entry gives a menu resource id, the text its bar shows for the popup, and the popup's items
// in order.
TEST(ProgramResources, MenusHoldTheirPopupWithItsIdsAndTexts) {
  const struct {
    WORD id;
    std::wstring popup;
    Items items;
  } menus[] = {
      {129,
       L"Tray",
       {{32824, L"打开主窗口"},
        {32825, L"锁"},
        {0, L""},
        {32819, L"设置"},
        {32826, L"关于"},
        {32828, L"意见反馈"},
        {0, L""},
        {32772, L"退出"}}},
      {155,
       L"Main",
       {{32833, L"设置"}, {32834, L"意见反馈"}, {32835, L"关于..."}, {32836, L"退出"}}},
      {147,
       L"songlist",
       {{32774, L"新建列表"},
        {32773, L"重命名"},
        {32778, L"删除列表"},
        {32790, L"添加本地歌曲"},
        {32791, L"添加本地歌曲文件夹"},
        {32817, L"清空列表"}}},
      {148,
       L"songlist",
       {{32775, L"播放"},
        {32783, L"下载"},
        {32779, L"重命名"},
        {32787, L"文件所在目录"},
        {32777, L"删除"},
        {32785, L"删除(包括文件)"}}},
      {149,
       L"add",
       {{32774, L"新建列表"}, {32792, L"添加本地歌曲"}, {32793, L"添加本地歌曲文件夹"}}},
      {150,
       L"playmode",
       {{32802, L"单曲播放"},
        {32803, L"单曲循环"},
        {32804, L"顺序循环"},
        {32806, L"随机播放"},
        {0, L""},
        {32807, L"自动切换列表"}}},
      {151,
       L"lyriccolors",
       {{32808, L"经典白"},
        {32809, L"海洋蓝"},
        {32810, L"火焰红"},
        {32811, L"酷炫黑"},
        {32812, L"秋色黄"},
        {32813, L"浪漫紫"},
        {32814, L"自然绿"}}},
  };
  // For each menu, the bar must hold exactly one entry, named as in the table, and the popup under
  // it is read by position into (id, text) pairs.
  for (const auto& m : menus) {
    HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(m.id));
    ASSERT_NE(bar, nullptr) << m.id;
    wchar_t text[64];
    EXPECT_EQ(GetMenuItemCount(bar), 1) << m.id;
    GetMenuStringW(bar, 0, text, 64, MF_BYPOSITION);
    EXPECT_EQ(text, m.popup) << m.id;
    HMENU popup = GetSubMenu(bar, 0);
    Items items;
    for (int i = 0; i < GetMenuItemCount(popup); ++i) {
      GetMenuStringW(popup, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
      items.emplace_back(GetMenuItemID(popup, i), text);
    }
    // The pairs are compared as whole vectors, so an added, missing or reordered item fails, and
    // the menu id appears in the message.
    EXPECT_EQ(items, m.items) << m.id;
    // DestroyMenu also frees the popup the bar holds.
    DestroyMenu(bar);
  }
}

// Holds what Read gathers from one bitmap.
struct Picture {
  int width = 0, height = 0, bits = 0;
  double light = 0;  // mean brightness, 0 to 255
  std::vector<BYTE> pixels;
};

// A bitmap that fails to load comes back with zero size and no pixels, so its size checks fail.
Picture Read(WORD id) {
  Picture p;
  HBITMAP bmp = LoadBitmapW(nullptr, MAKEINTRESOURCEW(id));
  if (bmp == nullptr) return p;
  BITMAP info{};
  GetObjectW(bmp, sizeof(info), &info);
  p.width = info.bmWidth;
  p.height = info.bmHeight;
  p.bits = info.bmBitsPixel;
  const auto* bytes = static_cast<const BYTE*>(info.bmBits);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // Rows advance by bmWidthBytes, the padded row length, so padding at row ends is skipped,
      // and each pixel is taken as 3 bytes, which the depth check backs up.
      const BYTE* px = bytes + y * info.bmWidthBytes + x * 3;
      p.pixels.insert(p.pixels.end(), px, px + 3);
      // A pixel's brightness is the plain mean of its three bytes, e.g. (246 + 246 + 246) / 3 =
      // 246.
      p.light += (px[0] + px[1] + px[2]) / 3.0;
    }
  p.light /= p.width * p.height;
  DeleteObject(bmp);
  return p;
}

// Each bitmap must have the size and 24-bit depth given in the table.
TEST(ProgramResources, MenuBitmapsHaveTheirSizesAndLooks) {
  const struct {
    WORD id;
    int width, height;
  } sizes[] = {{153, 280, 29}, {154, 280, 29}, {156, 16, 16},
               {157, 16, 16},  {158, 16, 16},  {159, 120, 25}};
  for (const auto& s : sizes) {
    const Picture p = Read(s.id);
    EXPECT_EQ(p.width, s.width) << s.id;
    EXPECT_EQ(p.height, s.height) << s.id;
    EXPECT_EQ(p.bits, 24) << s.id;
  }
  // Dark text on the item, white text on the selected item and on the highlight.
  EXPECT_GT(Read(153).light, 200);
  // A mean below 160 means the background is dark enough for white text, and the item's mean above
  // 200 means it is light.
  EXPECT_LT(Read(154).light, 160);
  EXPECT_LT(Read(159).light, 160);
  // The two lock states tell apart; the settings icon is neither.
  EXPECT_NE(Read(156).pixels, Read(158).pixels);
  EXPECT_NE(Read(157).pixels, Read(156).pixels);
}

}  // namespace
