// The search result page in a headless window holding the right tabs and the result list: the
// pages and their status row, the checked rows, the result menu, the row's clicks and the
// request for more at the list's end.
#include "MgrSearchPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MainCommandMessage.h"
#include "OnlineRequests.h"
#include "testsupport/DuiTestSupport.h"
#include "win32/Strings.h"

using namespace DuiLib;

namespace {

// Two options in different groups let a test see which group the page clears. The tab layout holds
// four plain controls, then the result list in the fifth tab.
constexpr wchar_t kLayout[] =
    L"<Window size=\"700,400\"><VerticalLayout>"
    L"<HorizontalLayout name=\"rightOptions\" height=\"30\">"
    L"<Option name=\"opMelody\" group=\"topmenu\" selected=\"true\"/>"
    L"<Option name=\"opOther\" group=\"other\" selected=\"true\"/></HorizontalLayout>"
    L"<TabLayout name=\"righttabs\"><Control/><Control/><Control/><Control/>"
    L"<VerticalLayout><List name=\"lstSongInfo\" vscrollbar=\"true\"/></VerticalLayout></TabLayout>"
    L"</VerticalLayout></Window>";

// Makes count rows numbered from first, each named "Singer<i> - Song <i>" with hash "<i>";
// Results(10, 30) gives hashes 30 to 39.
std::vector<SearchResultInfo> Results(int count, int first = 0) {
  std::vector<SearchResultInfo> rows;
  for (int i = first; i < first + count; ++i) {
    SearchResultInfo row;
    row.fileName = L"Singer" + std::to_wstring(i) + L" - Song " + std::to_wstring(i);
    row.hash = std::to_wstring(i);
    rows.push_back(row);
  }
  return rows;
}

class SearchPageTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    duitest::UsePackedSkin();
    // Routes the check box's selectchanged to UpdateRowSelection, and the single-select
    // notification to SelectSingleResult only while routeSingle is set.
    window.onNotify = [this](TNotifyUI& msg) {
      const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName().c_str() : L"";
      if (msg.sType == L"selectchanged" && name == L"optsrch_songsel")
        page.UpdateRowSelection(msg);
      else if (msg.sType == L"optsrch_songsel_single" && routeSingle)
        page.SelectSingleResult(msg);
    };
    hwnd = window.Open(700, 400);
    // Both the page and its right tabs need the paint manager before Init.
    page.SetPaintManager(&window.pm);
    page.GetRightTabs().SetPaintManager(&window.pm);
    page.Init();
    duitest::Drain();
  }
  void TearDown() override {
    // Repeats the lookup until no MenuWnd remains, so a menu left open by a test cannot reach the
    // next.
    for (HWND menu = FindWindowW(L"MenuWnd", nullptr); menu != nullptr;
         menu = FindWindowW(L"MenuWnd", nullptr))
      DestroyWindow(menu);
  }

  CListUI* List() { return window.Find<CListUI>(L"lstSongInfo"); }
  CContainerUI* Row(int index) { return dynamic_cast<CContainerUI*>(List()->GetItemAt(index)); }
  // A row is a container whose first item is the option that acts as its check box.
  COptionUISongInfo* Option(int index) {
    return dynamic_cast<COptionUISongInfo*>(Row(index)->GetItemAt(0));
  }
  // The status row is the list's last item; its text is in that row's second item.
  std::wstring StatusText() { return Row(List()->GetCount() - 1)->GetItemAt(1)->GetText().c_str(); }
  TNotifyUI From(CControlUI* sender) {
    TNotifyUI msg;
    msg.pSender = sender;
    return msg;
  }
  std::vector<std::wstring> SelectedHashes() {
    std::vector<std::wstring> hashes;
    for (const SearchResultInfo& result : page.GetSelectedResults()) hashes.push_back(result.hash);
    return hashes;
  }

  duitest::LayoutWindow window{kLayout};
  HWND hwnd = nullptr;
  // The page is given hwnd's address, so it sees the handle that SetUp assigns before calling
  // Init.
  CMgrSearchPage page{&hwnd, nullptr};
  bool routeSingle = true;
};

TEST_F(SearchPageTest, PagesFollowEachOtherBehindOneStatusRow) {
  page.ShowFirstPage(Results(30), true);
  EXPECT_EQ(window.Find<CTabLayoutUI>(L"righttabs")->GetCurSel(), CMgrSearchPage::kSearchTab);
  EXPECT_FALSE(window.Find<COptionUI>(L"opMelody")->IsSelected());
  // Only options in the top menu's group are cleared.
  EXPECT_TRUE(window.Find<COptionUI>(L"opOther")->IsSelected()) << "only the top menu's group";
  // 30 results plus one status row; more to come, so the row says it is loading.
  ASSERT_EQ(List()->GetCount(), 31);
  EXPECT_EQ(StatusText(), L"正在加载，请稍候...");
  EXPECT_TRUE(page.HasMore());

  page.AppendPage(Results(10, 30), false);
  // 30 + 10 + the end row = 41.
  ASSERT_EQ(List()->GetCount(), 41) << "the loading row went, the end row came";
  EXPECT_EQ(StatusText(), L"已经没有更多数据");
  EXPECT_FALSE(page.HasMore());
  // The colours go on alternating across the pages.
  for (int i : {28, 29, 30, 31})
    EXPECT_EQ(Row(i)->GetBkColor(), i % 2 != 0 ? 0xFFFCFCFCu : 0xFFF5F4F2u) << i;
  // Any control of a row finds its result; the status row has none.
  EXPECT_EQ(page.GetResultOfRow(Row(35)->GetItemAt(6))->hash, L"35");
  // Row 40 is the status row, so none of its controls finds a result.
  EXPECT_EQ(page.GetResultOfRow(Row(40)->GetItemAt(1)), nullptr);

  // An empty first page leaves only the end row and drops all results.
  page.ShowFirstPage({}, false);
  ASSERT_EQ(List()->GetCount(), 1);
  EXPECT_EQ(StatusText(), L"已经没有更多数据");
  EXPECT_TRUE(page.GetResults().empty());
}

TEST(SearchPageTextTest, NamesHeatAndSize) {
  const std::wstring chinese = L"中";
  const struct {
    std::wstring name, shown;
  } names[] = {
      {std::wstring(38, L'a'), std::wstring(38, L'a')},
      {std::wstring(39, L'a'), std::wstring(38, L'a') + L"..."},
      {std::wstring(37, L'a') + chinese, std::wstring(37, L'a') + L"..."},
      {std::wstring(19, chinese[0]), std::wstring(19, chinese[0])},
  };
  // A Chinese character counts as two of the 38-wide limit. 37 'a' plus one is 39 and is cut to 37
  // 'a' with "..."; 19 Chinese characters are 38 and stay whole.
  for (const auto& c : names)
    EXPECT_EQ(CMgrSearchPage::ShortenName(c.name), c.shown) << win32::ToUtf8(c.name);
  // Heat is clamped to the levels 0 to 4.
  const std::pair<int, int> levels[] = {{-3, 0}, {0, 0}, {3, 3}, {4, 4}, {7, 4}};
  for (const auto& [heat, level] : levels) EXPECT_EQ(CMgrSearchPage::HeatBarLevel(heat), level);
  SearchResultInfo result;
  result.size = 1048576;
  // 1048576 bytes shows as "1.00M". Once size320 is set, its 4194304 bytes are shown instead, as
  // "4.00M".
  EXPECT_EQ(CMgrSearchPage::SizeText(result), L"1.00M");
  result.size320 = 4194304;
  EXPECT_EQ(CMgrSearchPage::SizeText(result), L"4.00M");
}

TEST_F(SearchPageTest, ANegativeSizeInAnAnswerShowsAsAnAbsentOne) {
  std::vector<SearchResultInfo> rows;
  std::string error;
  ASSERT_TRUE(ParseSearchAnswer(
      R"json({"data":[{"filename":"邓丽君 - 甜蜜蜜 (现场版)","hash":"A1","size":-1048576},)json"
      R"json({"filename":"No Size At All","hash":"A2"},)json"
      R"json({"filename":"歌手 - 好歌","hash":"A3","size":4194304,"320hash":"B3",)json"
      R"json("320size":-5}]})json",
      rows, error))
      << error;
  // Traced: size -1048576 and a missing size both show "0.00M". A negative 320size is ignored, so
  // the third row shows its size, 4194304, as "4.00M".
  page.ShowFirstPage(rows, false);
  const wchar_t* shown[] = {L"0.00M", L"0.00M", L"4.00M"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(std::wstring(Row(i)->GetItemAt(2)->GetText()), shown[i]) << i;
}

TEST_F(SearchPageTest, APlainClickChecksOneRowAndTheBoxAddsMore) {
  page.ShowFirstPage(Results(10), false);
  TNotifyUI second = From(Option(2));
  // A plain click's handler checks just the row it came from.
  page.SelectSingleResult(second);
  // Setting the option directly is the check box's path, which adds to the checks instead of
  // replacing them.
  Option(5)->Selected(true);  // its check box
  EXPECT_EQ(SelectedHashes(), (std::vector<std::wstring>{L"2", L"5"}));
  auto* play = dynamic_cast<CButtonUI*>(Row(5)->GetItemAt(4));
  // A checked row's play button and heat bar switch to their _sel images.
  EXPECT_NE(std::wstring(play->GetNormalImage()).find(L"songplay_sel.png"), std::wstring::npos);
  EXPECT_NE(std::wstring(Row(5)->GetItemAt(3)->GetBkImage()).find(L"songheat_sel.png"),
            std::wstring::npos);

  TNotifyUI seventh = From(Option(7));
  // Another plain click replaces every check; row 5 returns to its plain images.
  page.SelectSingleResult(seventh);
  EXPECT_EQ(SelectedHashes(), std::vector<std::wstring>{L"7"});
  play = dynamic_cast<CButtonUI*>(Row(5)->GetItemAt(4));
  EXPECT_NE(std::wstring(play->GetNormalImage()).find(L"songplay.png"), std::wstring::npos);
  // A new first page forgets the checks.
  page.ShowFirstPage(Results(3), false);
  EXPECT_TRUE(page.GetSelectedResults().empty());
}

// The skin's row pictures: a row shows its own colour until it is hot or checked, and a
// checked row shows apart from the others.
TEST_F(SearchPageTest, OnlyACheckedRowIsTintedByTheSkin) {
  page.ShowFirstPage(Results(4), false);
  Option(2)->Selected(true);
  duitest::Drain();
  UpdateWindow(hwnd);
  // Captures the window's pixels after UpdateWindow has painted the checked state.
  const duitest::WindowPixels shown(hwnd);
  auto middleOf = [&](int row) {
    const RECT r = Row(row)->GetPos();
    // Samples 200 pixels in from the row's left edge, halfway down the row.
    return duitest::Rgb(shown.At(r.left + 200, (r.top + r.bottom) / 2));
  };
  for (int row : {0, 1, 3})
    EXPECT_EQ(middleOf(row), duitest::Rgb(Row(row)->GetBkColor())) << "row " << row;
  // The checked row differs from its own colour and from a neighbouring row's colour.
  EXPECT_NE(middleOf(2), duitest::Rgb(Row(2)->GetBkColor()));
  EXPECT_NE(middleOf(2), duitest::Rgb(Row(1)->GetBkColor()));
}

TEST_F(SearchPageTest, TheMenuKeepsSingerAndSongAndChecksAnUncheckedRow) {
  std::vector<SearchResultInfo> rows = Results(4);
  rows[3].fileName = L"NoDashName";
  page.ShowFirstPage(rows, false);
  Option(0)->Selected(true);
  Option(1)->Selected(true);

  TNotifyUI onChecked = From(Option(1));
  // A menu on a checked row keeps every check, and splits the file name into singer and song.
  CMenuWnd* menu = page.ShowResultMenu(onChecked);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(SelectedHashes(), (std::vector<std::wstring>{L"0", L"1"})) << "a checked row: kept";
  EXPECT_EQ(page.GetMenuSinger(), L"Singer1");
  EXPECT_EQ(page.GetMenuSongName(), L"Song 1");
  EXPECT_EQ(std::wstring(menu->FindControl(L"menuSongInfoSrchSong")->GetText()), L"搜索“Song 1”");
  DestroyWindow(menu->GetHWND());

  TNotifyUI onUnchecked = From(Option(3));
  // On an unchecked row the menu checks only that row. A name with no dash becomes the singer,
  // with an empty song; the menu is destroyed only if one was returned.
  menu = page.ShowResultMenu(onUnchecked);
  EXPECT_EQ(SelectedHashes(), std::vector<std::wstring>{L"3"});
  EXPECT_EQ(page.GetMenuSinger(), L"NoDashName");
  EXPECT_EQ(page.GetMenuSongName(), L"");
  if (menu != nullptr) DestroyWindow(menu->GetHWND());
}

TEST_F(SearchPageTest, OnlyTheCheckBoxTogglesARow) {
  // With single-select notifications not routed, a click's notification is seen without anything
  // acting on it.
  routeSingle = false;
  page.ShowFirstPage(Results(3), false);
  duitest::Drain();
  const RECT rc = Option(1)->GetPos();
  window.seen.clear();
  // A click 200 pixels into the row sends the single-select notification but leaves the box
  // unchecked.
  duitest::PostClick(hwnd, rc.left + 200, rc.top + 15);
  duitest::Drain();
  EXPECT_FALSE(Option(1)->IsSelected());
  EXPECT_NE(
      std::find(window.seen.begin(), window.seen.end(), L"optsrch_songsel_single:optsrch_songsel"),
      window.seen.end());
  window.seen.clear();
  // A click near the row's left edge hits the check box: it checks it without the single-select
  // notification.
  duitest::PostClick(hwnd, rc.left + 8, rc.top + 12);
  duitest::Drain();
  EXPECT_TRUE(Option(1)->IsSelected());
  EXPECT_EQ(
      std::find(window.seen.begin(), window.seen.end(), L"optsrch_songsel_single:optsrch_songsel"),
      window.seen.end());
  const LPARAM at = MAKELPARAM(rc.left + 200, rc.top + 15);
  // A double click on the row body sends optsrch_dblclick.
  PostMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  duitest::Drain();
  EXPECT_NE(std::find(window.seen.begin(), window.seen.end(), L"optsrch_dblclick:optsrch_songsel"),
            window.seen.end());
}

TEST_F(SearchPageTest, MoreIsAskedForOnlyAtTheEndOfAListThatHasMore) {
  const struct {
    bool hasMore;
    bool atEnd;
    bool posts;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    // The cases show that only a list with more results, scrolled to its end, posts a request.
    page.ShowFirstPage(Results(30), c.hasMore);
    duitest::Drain();
    const SIZE range = List()->GetScrollRange();
    ASSERT_GT(range.cy, 0);
    List()->SetScrollPos(SIZE{0, c.atEnd ? range.cy : 0});
    page.CheckLoadMore();
    MSG msg{};
    // PM_REMOVE takes the posted command off the queue, so the next case starts with none.
    const bool posted =
        PeekMessageW(&msg, hwnd, kMsgMainCommandPost, kMsgMainCommandPost, PM_REMOVE);
    EXPECT_EQ(posted, c.posts) << c.hasMore << c.atEnd;
    if (posted) {
      EXPECT_EQ(msg.wParam, 20u);
    }
  }
  // Another tab is current: nothing.
  page.ShowFirstPage(Results(30), true);
  duitest::Drain();
  // With another tab current, even an end-scrolled list with more posts nothing.
  page.SelectRightTab(1);
  List()->SetScrollPos(SIZE{0, List()->GetScrollRange().cy});
  page.CheckLoadMore();
  MSG msg{};
  EXPECT_FALSE(PeekMessageW(&msg, hwnd, kMsgMainCommandPost, kMsgMainCommandPost, PM_REMOVE));
}

}  // namespace
