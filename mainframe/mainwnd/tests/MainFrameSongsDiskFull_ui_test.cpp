// The song lists of the real main window on a full disk: a change songlist.db did not take is
// not shown, the window says so once, and the next start shows exactly what the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CppSQLite3.h"
#include "MainFrameWnd.h"
#include "OnlineRequests.h"
#include "SongGroup.h"
#include "SongListControls.h"
#include "SongListMenus.h"
#include "testsupport/DiskFull.h"
#include "win32/Folders.h"
#include "win32/Format.h"
#include "win32/Strings.h"

// Last: the X headers define short macro names.
#include "MainWindowOnDisplay.h"

namespace {

namespace fs = std::filesystem;

// "list name/" for every list, then "list name/song name" for each of its entries.
using Rows = std::vector<std::wstring>;

class SongsOnAFullDiskTest : public MainWindowOnDisplayTest<> {
 protected:
  void SetUp() override {
    MainWindowOnDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetMessageBoxResponder([this](HWND owner, const std::wstring& text, const std::wstring&, int,
                                  const std::wstring&) {
      told.emplace_back(owner, text);
      return 1;
    });
    Open();
  }
  void TearDown() override {
    win32::SetFolderChooser({});
    MainWindowOnDisplayTest::TearDown();
  }

  CMgrSongList& Lists() { return frame_->GetSongListManager(); }

  // A folder of songs named as users name them.
  static fs::path SongFolder(const char* name, int count) {
    const fs::path folder = testsupport::MakeTempDir(name);
    for (int i = 0; i < count; ++i)
      testsupport::WriteFile(folder / win32::ToUtf8(win32::FormatWide(
                                          L"%ls 第%02d首.mp3", win32::FromUtf8(name).c_str(), i)),
                             std::string(name) + " song " + std::to_string(i));
    return folder;
  }

  // The song-list menu's "add a folder", with the folder chosen, until its songs are in.
  void AddFolder(const fs::path& folder) {
    win32::SetFolderChooser([folder](HWND, const std::wstring&) -> std::optional<std::wstring> {
      return win32::FromPath(folder);
    });
    SendMessageW(frame_->GetHWND(), WM_COMMAND, kCmdAddFolderToCurrent, 0);
    ASSERT_TRUE(duitest::PumpUntil([&] { return !Lists().IsImporting(); }));
  }

  Rows Shown() {
    Rows rows;
    for (int g = 0; g < Lists().GetGroupCount(); ++g) {
      const CSongGroup* group = Lists().GetGroupAt(g);
      rows.push_back(group->GetName() + L"/");
      for (int i = 0; i < group->GetSongCount(); ++i)
        rows.push_back(group->GetName() + L"/" + group->GetSongAt(i)->GetInfo().NameInList);
    }
    return rows;
  }

  // What songlist.db holds, read as the next start reads it: lists in key order, rows in order.
  Rows Stored() {
    CppSQLite3DB db;
    db.Open(win32::ToUtf8(Lists().GetModel().GetDBPath()).c_str());
    std::vector<std::pair<int, std::wstring>> lists;
    for (CppSQLite3Query q = db.ExecQuery("select GroupKey, GroupName from GroupList"); !q.Eof();
         q.NextRow())
      lists.emplace_back(q.GetIntField(0), win32::FromUtf8(q.GetStringField(1)));
    Rows rows;
    for (const auto& [key, name] : lists) {
      rows.push_back(name + L"/");
      const std::string sql = "select NameInList from SongList_" + std::to_string(key);
      for (CppSQLite3Query q = db.ExecQuery(sql.c_str()); !q.Eof(); q.NextRow())
        rows.push_back(name + L"/" + win32::FromUtf8(q.GetStringField(0)));
    }
    return rows;
  }

  // The notices of changes not saved among what the window said.
  size_t NoticesTold() const {
    return std::count_if(told.begin(), told.end(), [this](const auto& box) {
      EXPECT_EQ(box.first, frame_->GetHWND());
      return box.second == kNotSaved;
    });
  }

  // Types the name into the open rename box and presses Enter in it.
  void RenameTo(const std::wstring& name) {
    DuiLib::CControlUI* edit = frame_->GetPaintManager().GetFocus();
    ASSERT_NE(edit, nullptr) << "the rename box has the focus";
    edit->SetText(name.c_str());
    frame_->GetPaintManager().SendNotify(edit, L"return");
  }

  static constexpr wchar_t kNotSaved[] = L"列表保存失败：磁盘空间不足";
  std::vector<std::pair<HWND, std::wstring>> told;
};

TEST_F(SongsOnAFullDiskTest, RowsTheFileDidNotTakeAreNotShownTheWindowSaysSoAndARestartAgrees) {
  const fs::path kept = SongFolder("留下", 3);
  // More than the window takes in at once, so they come in several batches.
  const fs::path lost = SongFolder("磁盘 已满", 40);
  AddFolder(kept);
  CSongGroup* other = Lists().GetOrCreateGroup(L"我的 最爱 歌单 (Live)");
  ASSERT_NE(other, nullptr);
  const Rows before = Shown();
  ASSERT_EQ(before.size(), 5u);
  ASSERT_EQ(Stored(), before);
  told.clear();

  SearchResultInfo result;
  result.fileName = L"周杰伦 - 七里香 (Live)";
  result.extName = L"mp3";
  result.hash = L"0123456789ABCDEF0123456789ABCDEF";
  {
    testsupport::DiskFull full;
    // A folder, a search result, and a song moved to another list: none of them reach the file.
    AddFolder(lost);
    EXPECT_EQ(frame_->AddSearchResultToList(result), nullptr);
    CSongListItem* moved = Lists().GetGroupAt(0)->GetSongAt(1);
    Lists().SelectSong(moved, true);
    DestroyMenu(Lists().BuildSongMenu(moved));
    SendMessageW(frame_->GetHWND(), WM_COMMAND,
                 kMoveToFirstId + static_cast<UINT>(Lists().GetModel().IndexOfGroup(other)), 0);
    duitest::Drain();
  }
  ASSERT_EQ(told.size(), 3u) << "once for the folder, once for each song";
  for (const auto& [owner, text] : told) {
    EXPECT_EQ(owner, frame_->GetHWND());
    EXPECT_EQ(text, kNotSaved);
  }
  EXPECT_EQ(Shown(), before) << "nothing the file lacks is on screen";
  EXPECT_EQ(Stored(), before);

  // With room again the program ends as usual; the next start shows what the list showed.
  Close();
  Open();
  EXPECT_EQ(Shown(), before);
  EXPECT_EQ(Stored(), before);
}

// Every change of the lists, from the window's own menus and rows: on a full disk none of them
// shows, each says so once, and the next start shows what the window showed.
TEST_F(SongsOnAFullDiskTest, ChangesTheFileDidNotTakeStayUndoneAndARestartAgrees) {
  CSongGroup* songs = Lists().GetOrCreateGroup(L"我的 最爱 歌单 (Live)");
  ASSERT_NE(songs, nullptr);
  Lists().ExpandGroup(songs, true);
  AddFolder(SongFolder("我的 歌", 3));
  ASSERT_EQ(songs->GetSongCount(), 3);
  const std::wstring songFile = songs->GetSongAt(2)->GetInfo().LocalFilePath;
  const Rows before = Shown();
  ASSERT_EQ(Stored(), before);
  const auto command = [this](UINT id) { SendMessageW(frame_->GetHWND(), WM_COMMAND, id, 0); };
  const auto selectSong = [&](int index) {
    Lists().ExpandGroup(songs, true);
    Lists().SelectSong(songs->GetSongAt(index), true);
  };
  const struct {
    const char* action;
    std::function<void()> run;
  } actions[] = {
      {"a row's delete button",
       [&] {
         Lists().ExpandGroup(songs, true);
         frame_->GetPaintManager().SendNotify(songs->GetSongAt(0)->GetRow(), L"song_del");
       }},
      {"删除",
       [&] {
         selectSong(1);
         command(kCmdRemoveSong);
       }},
      {"删除(包括文件)",
       [&] {
         selectSong(2);
         command(kCmdRemoveSongWithFile);
       }},
      {"清空列表",
       [&] {
         Lists().GetModel().SetContextGroup(songs);
         command(kCmdClearGroup);
       }},
      {"删除列表",
       [&] {
         Lists().GetModel().SetContextGroup(songs);
         command(kCmdDeleteGroup);
       }},
      {"重命名 a list",
       [&] {
         Lists().GetModel().SetContextGroup(songs);
         command(kCmdRenameGroup);
         RenameTo(L"改过 名字 的歌单");
       }},
      {"重命名 a song",
       [&] {
         selectSong(0);
         command(kCmdRenameSong);
         RenameTo(L"改过 名字 的歌");
       }},
      {"新建列表", [&] { command(kCmdNewGroup); }},
  };
  for (const auto& a : actions) {
    told.clear();
    {
      testsupport::DiskFull full;
      a.run();
      duitest::Drain();
    }
    EXPECT_EQ(NoticesTold(), 1u) << a.action;
    EXPECT_EQ(Shown(), before) << a.action;
    EXPECT_EQ(Stored(), before) << a.action;
  }
  EXPECT_EQ(songs->GetHeader()->GetShownName(), L"我的 最爱 歌单 (Live)");
  EXPECT_EQ(songs->GetSongAt(0)->GetRow()->GetShownName(),
            songs->GetSongAt(0)->GetInfo().NameInList);
  EXPECT_EQ(DuiLib::CGroupItemDataUI::GetRenaming(), nullptr);
  EXPECT_EQ(DuiLib::CSongItemDataUI::GetRenaming(), nullptr);
  EXPECT_TRUE(fs::exists(win32::ToUtf8(songFile))) << "a song the list keeps keeps its file";

  Close();
  Open();
  EXPECT_EQ(Shown(), before);
}

}  // namespace
