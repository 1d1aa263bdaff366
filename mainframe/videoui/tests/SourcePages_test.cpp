// The media and picture pages in a headless window: tiles, selection, the lists and playback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>

#include <sys/stat.h>

#include "MediaSourceManagerPage.h"
#include "MessageBox.h"
#include "MgrVideoSourcePicturePage.h"
#include "PictureSizeProbe.h"
#include "ShellFunctions.h"
#include "VideoSource.h"
#include "testsupport/DuiTestSupport.h"
#include "testsupport/MediaFixtures.h"
#include "testsupport/Sandbox.h"
#include "win32/CommDlg.h"
#include "win32/Input.h"
#include "win32/Path.h"
#include "win32/Strings.h"

using namespace DuiLib;
namespace fs = std::filesystem;

namespace {

// A single window holding the two tile lists, their empty-list tips and the picture play button.
// The tests and the pages look these controls up by these names through the shared paint manager.
const wchar_t kLayout[] =
    LR"(<Window size="800,600">
  <VerticalLayout>
    <TileLayout name="layoutMediaList" height="460"/>
    <TileLayout name="layoutImageList" height="60"/>
    <Text name="txtNoMediaTips" height="20"/>
    <Text name="txtNoPicTips" height="20"/>
    <Button name="btnPicPlay" height="20" text="全部播放"/>
  </VerticalLayout>
</Window>)";

// Paths go through win32::FromPath so the strings the tests build compare equal to the ones the
// pages return.
std::wstring W(const fs::path& p) { return win32::FromPath(p); }

// The content defaults to one byte, which is no real video. Adding media only needs the file to
// exist, and the playback tests use Video instead.
fs::path Touch(const fs::path& dir, const std::string& name, const std::string& bytes = "x") {
  testsupport::WriteFile(dir / name, bytes);
  return dir / name;
}

// The picture tile's and media tile's texts: caption, then the label when there is one.
std::vector<std::wstring> TileTexts(CContainerUI* list, int index) {
  // Item 0 of each tile is its option, so the loop starts at 1 and collects only the caption and,
  // for media tiles, the extension label.
  auto* tile = static_cast<CContainerUI*>(list->GetItemAt(index)->GetInterface(L"Container"));
  std::vector<std::wstring> texts;
  for (int i = 1; i < tile->GetCount(); ++i) texts.push_back(tile->GetItemAt(i)->GetText().c_str());
  return texts;
}

// Both pages share the same owner and source pointers. source stays null unless a test creates a
// VideoSource, and TearDown deletes it.
class SourcePagesTest : public duitest::HeadlessTest {
 protected:
  void SetUp() override {
    duitest::HeadlessTest::SetUp();
    // Every test starts without saved media and picture lists, so LoadMediaList, LoadPicList and
    // the saving checks only see what the test itself writes.
    ASSERT_TRUE(MakeAppDataFolder());
    fs::remove(win32::ToUtf8(GetAppDataFolder() + L"/medialist.txt"));
    fs::remove(win32::ToUtf8(GetAppDataFolder() + L"/piclist.txt"));
    // The pages were built holding &owner, so the HWND stored here after Open is what they read
    // later, and Open must succeed first.
    ASSERT_NE(window.Open(800, 600), nullptr);
    owner = window.GetHWND();
    media.SetPaintManager(&window.pm);
    pictures.SetPaintManager(&window.pm);
    // The main window's routes, in short.
    window.onNotify = [this](TNotifyUI& msg) {
      const std::wstring type = msg.sType.c_str();
      // A notification without a sender gets an empty name, so it can never match the two
      // selectchanged routes.
      const std::wstring name = msg.pSender != nullptr ? msg.pSender->GetName().c_str() : L"";
      if (type == L"optmediasrc_singlesel") media.OnItemSingleSelect(msg);
      if (type == L"optmediasrc_dblclick") media.OnItemDblClick(msg);
      if (type == L"optpicsrc_singlesel") pictures.OnItemSingleSelect(msg);
      if (type == L"selectchanged" && name == L"optVideoSrcMedia") media.OnItemSelectChanged(msg);
      if (type == L"selectchanged" && name == L"optVideoSrcPic") pictures.OnItemSelectChanged(msg);
    };
    // Each test gets its own temporary folder for the files it touches.
    dir = testsupport::MakeTempDir("sources");
  }
  // Responders are reset because their lambdas capture the test's locals, and keys held by
  // PressKeyForTest are released so later tests start clean. Both pages are cleared while source
  // still exists; deleting it is a no-op when the test never created one.
  void TearDown() override {
    SetMessageBoxResponder({});
    win32::SetFileDialogResponder({});
    win32::ReleaseAllKeysForTest();
    media.Clear();
    pictures.Clear();
    delete source;
  }

  CContainerUI* List(const wchar_t* name) { return window.Find<CContainerUI>(name); }
  COptionUI* MediaOption(int i) {
    // Each media tile is a container whose first item is its option.
    auto* tile = static_cast<CContainerUI*>(List(L"layoutMediaList")->GetItemAt(i));
    return static_cast<COptionUI*>(tile->GetItemAt(0));
  }
  bool Marked(int i) {
    // A tile counts as marked when its option's background image string holds this sub-rectangle.
    // The tests expect only the playing tile to carry it.
    return std::wstring(MediaOption(i)->GetBkImage()).find(L"194,0,291,67") != std::wstring::npos;
  }
  // With add false the selection becomes just this tile; with add true the tile joins the current
  // selection.
  void Select(int i, bool add = false) { media.SelectOnly(MediaOption(i), add); }
  std::wstring Video(const std::string& name) {
    // Unlike Touch, this writes a real clip through MediaFixtures so playback can start. Tests
    // check the result is non-empty before relying on it.
    return W(testsupport::WriteVideo(dir, name, "asf", "wmv2", 20, 64, 48, 0, 0, 255));
  }

  duitest::LayoutWindow window{kLayout};
  HWND owner = nullptr;
  VideoSource* source = nullptr;
  // The pages keep pointers rather than values, so a source assigned later in a test is what they
  // play through.
  CMediaSourceManagerPage media{&owner, &source};
  CMgrVideoSourcePicturePage pictures{&owner, &source};
  fs::path dir;
};

TEST_F(SourcePagesTest, AButtonUpReportsWithoutTogglingAndADoubleClickReportsToo) {
  media.AddMediaFile(W(Touch(dir, "a.wmv")));
  // With the routes removed, no page handler reacts, and only the window's log of notifications
  // records what the click produced.
  window.onNotify = nullptr;
  duitest::Drain();
  COptionUI* option = MediaOption(0);
  const RECT at = option->GetPos();
  window.seen.clear();
  duitest::PostClick(window.GetHWND(), at.left + 5, at.top + 5);
  duitest::Drain();
  // A plain button-up only reports singlesel under the option's name, and the option itself stays
  // unselected; selecting is left to the page handlers.
  EXPECT_FALSE(option->IsSelected());
  EXPECT_EQ(window.Seen(), std::vector<std::wstring>{L"optmediasrc_singlesel:optVideoSrcMedia"});
  window.seen.clear();
  const LPARAM pt = MAKELPARAM(at.left + 5, at.top + 5);
  // A double-click followed by its button-up gives two notifications in order: dblclick first,
  // then singlesel. The option is still not toggled.
  PostMessageW(window.GetHWND(), WM_LBUTTONDBLCLK, MK_LBUTTON, pt);
  PostMessageW(window.GetHWND(), WM_LBUTTONUP, 0, pt);
  duitest::Drain();
  EXPECT_EQ(window.Seen(), (std::vector<std::wstring>{L"optmediasrc_dblclick:optVideoSrcMedia",
                                                      L"optmediasrc_singlesel:optVideoSrcMedia"}));
  EXPECT_FALSE(option->IsSelected());
}

TEST_F(SourcePagesTest, ClicksSelectOneTileAndCtrlClicksAddOne) {
  for (const char* name : {"a.wmv", "b.wmv", "c.wmv"}) media.AddMediaFile(W(Touch(dir, name)));
  duitest::Drain();
  // Each click goes through the real message loop, so it reaches the pages only through the
  // onNotify routes set in SetUp.
  const auto click = [&](int i) {
    const RECT at = MediaOption(i)->GetPos();
    duitest::PostClick(window.GetHWND(), at.left + 5, at.top + 5);
    duitest::Drain();
  };
  click(0);
  // While Ctrl is held, clicks add tiles to the selection. A plain click afterwards, as on tile 2,
  // replaces the whole selection.
  win32::PressKeyForTest(VK_CONTROL, true);
  click(1);
  click(1);  // stays selected under Ctrl
  win32::PressKeyForTest(VK_CONTROL, false);
  EXPECT_TRUE(MediaOption(0)->IsSelected());
  EXPECT_TRUE(MediaOption(1)->IsSelected());
  EXPECT_FALSE(MediaOption(2)->IsSelected());
  click(2);
  EXPECT_FALSE(MediaOption(0)->IsSelected());
  EXPECT_FALSE(MediaOption(1)->IsSelected());
  EXPECT_TRUE(MediaOption(2)->IsSelected());
}

TEST_F(SourcePagesTest, TheDialogsPicksAreAddedInOrderAndSavedOnce) {
  const std::wstring a = W(Touch(dir, "a.wmv")), b = W(Touch(dir, "b.MP4"));
  std::vector<win32::FileDialogRequest> asked;
  // The dialog answers a, b, a. The second a is dropped as a duplicate, so the list and
  // medialist.txt both end up as {a, b}, written once for the whole pick.
  std::vector<std::wstring> answer = {a, b, a};
  win32::SetFileDialogResponder([&](const win32::FileDialogRequest& request) {
    asked.push_back(request);
    return answer;
  });
  media.AddFiles();
  EXPECT_EQ(media.GetPaths(), (std::vector<std::wstring>{a, b}));
  std::list<std::wstring> saved;
  ASSERT_TRUE(ReadTextLines(GetAppDataFolder() + L"/medialist.txt", saved));
  EXPECT_EQ(saved, (std::list<std::wstring>{a, b}));
  ASSERT_EQ(asked.size(), 1u);
  // The media dialog allows multiple picks and existing files only, opens with no initial folder
  // and offers one filter listing the twelve video extensions in upper case.
  EXPECT_NE(asked[0].flags & OFN_ALLOWMULTISELECT, 0u);
  EXPECT_NE(asked[0].flags & OFN_FILEMUSTEXIST, 0u);
  EXPECT_TRUE(asked[0].initialDir.empty());
  ASSERT_EQ(asked[0].filters.size(), 1u);
  EXPECT_EQ(asked[0].filters[0].second,
            L"*.WMV;*.ASF;*.RMVB;*.FLV;*.AVI;*.MKV;*.MOV;*.MP4;*.MPG;*.DAT;*.TS;*.F4V;");

  // My videos opens in the video folder; a cancel changes nothing.
  answer.clear();
  // The emptied answer stands for a cancelled dialog. The dialog is still asked, with the Video
  // folder under Documents, but the list stays at two paths.
  media.AddMyVideos();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].initialDir, GetDocumentsFolder() + L"/Video");
  EXPECT_EQ(media.GetPaths().size(), 2u);

  // Three pictures too big in one pick: one message.
  std::vector<std::wstring> boxes;
  SetMessageBoxResponder(
      [&](HWND, const std::wstring& message, const std::wstring&, int, const std::wstring&) {
        boxes.push_back(message);
        return 1;
      });
  std::string bmp = testsupport::BmpBytes(4, 4, {1, 2, 3}, {1, 2, 3});
  bmp[22] = 0x02, bmp[23] = 0x14;  // height 5122
  answer = {W(Touch(dir, "p1.bmp", bmp)), W(Touch(dir, "p2.bmp", bmp)),
            W(Touch(dir, "p3.bmp", bmp))};
  // All three pictures are too big, so none is added, and the whole pick produces one box rather
  // than three.
  pictures.AddFiles();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(pictures.IsEmpty());
  EXPECT_EQ(asked.back().filters[0].second, L"*.JPG;*.BMP;*.GIF;*.PNG;");
}

TEST_F(SourcePagesTest, AddingRefusesDuplicatesMissingFilesAndFoldersForGood) {
  const std::wstring file = W(Touch(dir, "movie.mp4"));
  const std::wstring later = W(dir / "later.mp4");
  fs::create_directory(dir / "folder.mp4");
  // Every case leaves exactly one path and one tile. Only the first add of the existing file
  // counts, and a duplicate, a missing path, a folder and a differently cased name are all
  // refused.
  struct Case {
    std::wstring path;
    size_t count;
  } cases[] = {
      {file, 1},
      {file, 1},                   // the same path twice: one tile
      {later, 1},                  // missing
      {W(dir / "folder.mp4"), 1},  // a folder
      {W(dir / "MOVIE.mp4"), 1},   // another name: missing here
  };
  for (const Case& c : cases) {
    media.AddMediaFile(c.path);
    EXPECT_EQ(media.GetPaths().size(), c.count);
    EXPECT_EQ(List(L"layoutMediaList")->GetCount(), static_cast<int>(c.count));
  }
  // A path refused once stays refused while the page keeps its list, even once it exists.
  Touch(dir, "later.mp4");
  media.AddMediaFile(later);
  EXPECT_EQ(media.GetPaths().size(), 1u);
  // The tip stays hidden because the list still holds one tile.
  EXPECT_FALSE(window.Find(L"txtNoMediaTips")->IsVisible());
  // Clear forgets the refused paths as well, so later, which exists by now, is accepted this time
  // and becomes the only path.
  media.Clear();
  media.AddMediaFile(later);
  EXPECT_EQ(media.GetPaths().size(), 1u);
}

TEST_F(SourcePagesTest, TileCaptionsShortenLongNamesAndLabelTheExtension) {
  struct Case {
    const char* file;
    std::vector<std::wstring> texts;
  } cases[] = {
      {"abcdef.avi", {L"abcdef", L"avi"}},
      {"abcdefg.avi", {L"abcdefg..", L"avi"}},
      {"abcdefghijkl.mkv", {L"abcdefghi..", L"mkv"}},
      {"clip", {L"clip", L"wmv"}},
  };
  for (const Case& c : cases) media.AddMediaFile(W(Touch(dir, c.file)));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(TileTexts(List(L"layoutMediaList"), i), cases[i].texts) << cases[i].file;

  bool tooBig = false;
  const std::string png = testsupport::BmpBytes(4, 4, {1, 2, 3}, {1, 2, 3});
  for (const char* name : {"abcdef.bmp", "abcdefg.bmp"}) {
    pictures.AddPicture(W(Touch(dir, name, png)), tooBig);
    EXPECT_FALSE(tooBig);
  }
  // Picture tiles have no label and show the full file name. "abcdef.bmp" (10 characters) stays
  // whole, while "abcdefg.bmp" (11) is cut to its first nine characters plus "..".
  EXPECT_EQ(TileTexts(List(L"layoutImageList"), 0), std::vector<std::wstring>{L"abcdef.bmp"});
  EXPECT_EQ(TileTexts(List(L"layoutImageList"), 1), std::vector<std::wstring>{L"abcdefg.b.."});
}

TEST_F(SourcePagesTest, AFolderScanMatchesExtensionsWithoutCaseAndKeepsTheRealNames) {
  for (const char* name : {"movie.MP4", "b.mKv", "c.txt", "noext", "d.ts"}) Touch(dir, name);
  fs::create_directory(dir / "sub.mp4");
  // The extension list is upper case, yet movie.MP4, b.mKv and d.ts match with their real spelling
  // returned. The folder sub.mp4, noext and c.txt are skipped, and the results are sorted because
  // the scan's order is not asserted.
  std::vector<std::wstring> found = ScanSourceFolder(W(dir), {L".MP4", L".MKV", L".TS", L".WMV"});
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::wstring>{W(dir / "b.mKv"), W(dir / "d.ts"), W(dir / "movie.MP4")}));
  // Every scanned path names an existing file, so each becomes a tile.
  for (const std::wstring& path : found) media.AddMediaFile(path);
  EXPECT_EQ(media.GetPaths().size(), 3u);
  // Scanning a folder that does not exist yields an empty list rather than an error.
  EXPECT_TRUE(ScanSourceFolder(W(dir / "missing"), {L".MP4"}).empty());
}

// Names like pictures that are no files: refused at once, from a list line and from a folder
// scan alike, without blocking on a FIFO or taking a folder's "length".
TEST_F(SourcePagesTest, AFolderOrAFifoNamedLikeAPictureIsRefusedAtOnce) {
  const fs::path folder = testsupport::MakeTempDir("pics");
  const std::string good = testsupport::BmpBytes(4, 4, {1, 2, 3}, {1, 2, 3});
  Touch(folder, "假期 照片 01.bmp", good);
  fs::create_directory(folder / "holiday.jpg");
  fs::create_directory(folder / "假期 照片.png");
  // mkfifo makes named pipes whose names end in picture extensions. Reading from one would wait
  // for a writer, so the page must refuse them without opening them.
  ASSERT_EQ(mkfifo((folder / "x.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder / "管道 图片.jpg").c_str(), 0600), 0);

  std::list<std::wstring> lines;
  for (const char* name : {"holiday.jpg", "x.png", "假期 照片 01.bmp"})
    lines.push_back(W(folder / name));
  // Only the regular bitmap in the saved list survives LoadPicList; the folder line and the pipe
  // line are dropped.
  WriteTextLines(GetAppDataFolder() + L"/piclist.txt", lines);
  pictures.LoadPicList();
  EXPECT_EQ(pictures.GetPaths(), std::vector<std::wstring>{W(folder / "假期 照片 01.bmp")});

  pictures.Clear();
  bool tooBig = false;
  // The scan hands over folders and pipes as well. tooBig stays false because they are refused as
  // non-files, not for their size.
  for (const auto& entry : fs::directory_iterator(folder))
    pictures.AddPicture(W(entry.path()), tooBig);
  EXPECT_FALSE(tooBig);
  EXPECT_EQ(pictures.GetPaths(), std::vector<std::wstring>{W(folder / "假期 照片 01.bmp")});
  int w = -1, h = -1;
  // GetPictureFileSize reports failure for both a folder and a pipe instead of a size.
  EXPECT_FALSE(GetPictureFileSize(W(folder / "holiday.jpg"), w, h));
  EXPECT_FALSE(GetPictureFileSize(W(folder / "x.png"), w, h));
}

TEST_F(SourcePagesTest, TheListsRoundTripIncludingNamesOutsideTheCodePage) {
  // Hangul and emoji in the name check that medialist.txt keeps characters a narrow code page
  // cannot hold.
  const std::wstring odd = W(Touch(dir, "노래 🎵.wmv"));
  const std::wstring plain = W(Touch(dir, "歌曲.avi"));
  media.AddMediaFile(odd);
  media.AddMediaFile(plain);
  media.SaveMediaList();
  // A fresh page loading the saved list gets back both paths in the order they were added.
  CMediaSourceManagerPage again{&owner, &source};
  again.LoadMediaList();
  EXPECT_EQ(again.GetPaths(), (std::vector<std::wstring>{odd, plain}));
  // Loading replaces the page's list and writes nothing.
  media.DeleteAll();
  EXPECT_TRUE(media.IsEmpty());
  EXPECT_TRUE(window.Find(L"txtNoMediaTips")->IsVisible());
  again.LoadMediaList();
  EXPECT_TRUE(again.IsEmpty());
}

TEST_F(SourcePagesTest, DeletingSelectedTilesKeepsTheTipAndReportsThePlayingOne) {
  source = new VideoSource(nullptr);
  const std::wstring a = Video("a.wmv"), b = Video("b.wmv"), c = Video("c.wmv");
  ASSERT_FALSE(a.empty());
  for (const std::wstring& path : {a, b, c}) media.AddMediaFile(path);
  // Playing starts from the selected tile, index 1, and puts the mark on it.
  Select(1);
  ASSERT_TRUE(media.PlaySelectedMedia());
  EXPECT_TRUE(Marked(1));
  // A tile before the playing one goes: the mark and the index stay on the playing file.
  Select(0);
  bool removedPlaying = true;
  // removedPlaying starts true so the test proves DeleteSelected clears it. Removing tile 0 shifts
  // the play index from 1 to 0, and the mark follows b.
  media.DeleteSelected(removedPlaying);
  EXPECT_FALSE(removedPlaying);
  EXPECT_EQ(media.GetPaths(), (std::vector<std::wstring>{b, c}));
  EXPECT_EQ(media.GetPlayIndex(), 0);
  EXPECT_TRUE(Marked(0));
  // The playing tile and the last one go: nothing is left to unmark or to reach past.
  Select(0);
  // Tiles 0 (b, playing) and 1 (c) are selected together; deleting them reports the playing one
  // removed and leaves the list empty. The test expects the tip to stay hidden after this delete.
  Select(1, true);
  media.DeleteSelected(removedPlaying);
  EXPECT_TRUE(removedPlaying);
  EXPECT_TRUE(media.IsEmpty());
  EXPECT_FALSE(window.Find(L"txtNoMediaTips")->IsVisible());
  media.StopPlay();
  // With the list empty, there is no next file to play after stopping.
  EXPECT_FALSE(media.PlayNextMedia());
  // Refilled: the index kept its number and the start after the last file wraps to the first.
  media.Clear();
  media.AddMediaFile(a);
  media.AddMediaFile(b);
  // The play index is still 0 after the refill, so the next file is index 1. From 1 in a two-file
  // list, the next one wraps to 0, and the mark moves each time.
  EXPECT_TRUE(media.PlayNextMedia());
  EXPECT_EQ(media.GetPlayIndex(), 1);
  EXPECT_FALSE(Marked(0));
  EXPECT_TRUE(Marked(1));
  EXPECT_TRUE(media.PlayNextMedia());
  EXPECT_EQ(media.GetPlayIndex(), 0);
  EXPECT_TRUE(Marked(0));
  EXPECT_FALSE(Marked(1));
}

TEST_F(SourcePagesTest, ADoubleClickStopsTheRunningFileAndStartsTheClickedOne) {
  source = new VideoSource(nullptr);
  const std::wstring a = Video("a.wmv"), b = Video("b.wmv");
  const std::wstring broken = W(Touch(dir, "broken.wmv", "not a video"));
  for (const std::wstring& path : {a, b, broken}) media.AddMediaFile(path);
  Select(0);
  ASSERT_TRUE(media.PlaySelectedMedia());
  Select(1);
  TNotifyUI msg;
  msg.pSender = MediaOption(1);
  // A double-click while a plays switches to b: the call returns true, playing continues at index
  // 1, and the mark moves from tile 0 to tile 1.
  EXPECT_TRUE(media.OnItemDblClick(msg));
  EXPECT_TRUE(media.IsPlaying());
  EXPECT_EQ(media.GetPlayIndex(), 1);
  EXPECT_FALSE(Marked(0));
  EXPECT_TRUE(Marked(1));
  // A file that cannot start leaves the marks and the idle picture takes the media's place.
  Select(2);
  msg.pSender = MediaOption(2);
  // broken.wmv holds text, not video, so starting it fails. Playback stops, tile 2 gets no mark,
  // and the source's first type becomes kVideoDefault.
  EXPECT_FALSE(media.OnItemDblClick(msg));
  EXPECT_FALSE(media.IsPlaying());
  EXPECT_FALSE(Marked(2));
  videotype first = kVideoNone, second = kVideoNone;
  source->GetSourceType(first, second);
  EXPECT_EQ(first, kVideoDefault);
}

TEST_F(SourcePagesTest, WithoutAVideoSourceNothingStarts) {
  media.AddMediaFile(W(Touch(dir, "a.wmv")));
  // source is null in this test, so neither page can start anything.
  EXPECT_FALSE(media.PlaySelectedMedia());
  EXPECT_FALSE(media.IsPlaying());
  bool tooBig = false;
  pictures.AddPicture(W(Touch(dir, "p.bmp", testsupport::BmpBytes(4, 4, {1, 2, 3}, {1, 2, 3}))),
                      tooBig);
  pictures.Play(0);
  EXPECT_FALSE(pictures.IsPlaying());
  // The play button keeps its idle text because the slide show never started.
  EXPECT_EQ(std::wstring(window.Find(L"btnPicPlay")->GetText()), L"全部播放");
}

TEST_F(SourcePagesTest, TooBigPicturesAreCountedOncePerBatchAndNotAtListLoad) {
  std::vector<std::wstring> boxes;
  SetMessageBoxResponder(
      [&](HWND, const std::wstring& message, const std::wstring&, int flags, const std::wstring&) {
        boxes.push_back(message);
        // Every refusal box is expected with flags 64.
        EXPECT_EQ(flags, 64);
        return 1;
      });
  std::string big = testsupport::BmpBytes(4, 4, {1, 2, 3}, {1, 2, 3});
  // bytes is taken by value, so each call patches a fresh copy. The width goes in as four
  // little-endian bytes from offset 18; for example, 5121 is 0x1401 and becomes 01 14 00 00.
  const auto setWidth = [&](std::string bytes, int32_t w) {
    for (int i = 0; i < 4; ++i) bytes[18 + i] = static_cast<char>(w >> (8 * i));
    return bytes;
  };
  const fs::path folder = testsupport::MakeTempDir("pics");
  // 5120 is still accepted, while 5121, 6000 and 70000 are refused, as is broken.png, which cannot
  // be read.
  Touch(folder, "ok.bmp", setWidth(big, 5120));
  Touch(folder, "wide1.bmp", setWidth(big, 5121));
  Touch(folder, "wide2.BMP", setWidth(big, 70000));
  Touch(folder, "wide3.bmp", setWidth(big, 6000));
  Touch(folder, "broken.png", "not a picture");
  bool tooBig = false;
  for (const auto& entry : fs::directory_iterator(folder))
    pictures.AddPicture(W(entry.path()), tooBig);
  EXPECT_EQ(pictures.GetPaths(), std::vector<std::wstring>{W(folder / "ok.bmp")});
  // Single adds only set tooBig; they never show a box themselves.
  EXPECT_TRUE(boxes.empty());  // single adds say nothing

  pictures.Clear();
  std::list<std::wstring> lines;
  for (const char* name : {"ok.bmp", "wide1.bmp", "wide2.BMP", "wide3.bmp"})
    lines.push_back(W(folder / name));
  WriteTextLines(GetAppDataFolder() + L"/piclist.txt", lines);
  // Loading the list silently drops the three wide pictures and keeps ok.bmp, with no message.
  pictures.LoadPicList();
  EXPECT_EQ(pictures.GetPaths().size(), 1u);
  EXPECT_TRUE(boxes.empty());

  // The scan of a folder is one batch: one message for three refused pictures.
  pictures.Clear();
  const std::vector<std::wstring> scanned =
      ScanSourceFolder(W(folder), {L".PNG", L".JPG", L".BMP", L".GIF"});
  // All five files match, wide2.BMP included through case-insensitive matching, and broken.png
  // too.
  EXPECT_EQ(scanned.size(), 5u);
  // One batch shows one box naming the 5120*5120 limit, keeps only ok.bmp and saves that list to
  // piclist.txt.
  pictures.AddBatch(scanned);
  EXPECT_EQ(boxes, std::vector<std::wstring>{L"抱歉，部分图片由于像素\n大于5120*5120，无法加入"});
  EXPECT_EQ(pictures.GetPaths(), std::vector<std::wstring>{W(folder / "ok.bmp")});
  std::list<std::wstring> saved;
  ASSERT_TRUE(ReadTextLines(GetAppDataFolder() + L"/piclist.txt", saved));
  EXPECT_EQ(saved, std::list<std::wstring>{W(folder / "ok.bmp")});
}

TEST_F(SourcePagesTest, ThePlayButtonFollowsTheSlideShowAndDeletingTheLastPictureStopsIt) {
  source = new VideoSource(nullptr);
  bool tooBig = false;
  const std::string bmp = testsupport::BmpBytes(8, 8, {1, 2, 3}, {1, 2, 3});
  pictures.AddPicture(W(Touch(dir, "a.bmp", bmp)), tooBig);
  pictures.AddPicture(W(Touch(dir, "b.bmp", bmp)), tooBig);
  // With a real source, Play(0) starts the slide show and the button switches to its stop text.
  pictures.Play(0);
  EXPECT_TRUE(pictures.IsPlaying());
  EXPECT_EQ(std::wstring(window.Find(L"btnPicPlay")->GetText()), L"停止");
  auto* list = List(L"layoutImageList");
  for (int i = 0; i < 2; ++i) {
    auto* tile = static_cast<CContainerUI*>(list->GetItemAt(i));
    // The first call selects tile 0 alone, and the second adds tile 1, so both pictures get
    // deleted.
    pictures.SelectOnly(static_cast<COptionUI*>(tile->GetItemAt(0)), i > 0);
  }
  pictures.DeleteSelected();
  // Deleting every picture stops the slide show, restores the button's idle text and shows the
  // empty-list tip.
  EXPECT_TRUE(pictures.IsEmpty());
  EXPECT_FALSE(pictures.IsPlaying());
  EXPECT_EQ(std::wstring(window.Find(L"btnPicPlay")->GetText()), L"全部播放");
  EXPECT_TRUE(window.Find(L"txtNoPicTips")->IsVisible());
}

}  // namespace
