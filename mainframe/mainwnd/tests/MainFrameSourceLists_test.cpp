// The media and picture lists of a headless main window when their files cannot be written.
#include <filesystem>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "FrameTestFixture.h"
#include "MessageBox.h"
#include "testsupport/DiskFull.h"
#include "win32/CommDlg.h"

namespace {

namespace fs = std::filesystem;

// Every message box is answered with 1 and recorded with its owner and text in `told`. The
// file-dialog responder is cleared at teardown because cases capture locals by reference.
class SourceListsTest : public FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    SetMessageBoxResponder([this](HWND owner, const std::wstring& text, const std::wstring&, int,
                                  const std::wstring&) {
      told.emplace_back(owner, text);
      return 1;
    });
  }
  void TearDown() override {
    win32::SetFileDialogResponder({});
    FrameTest::TearDown();
  }

  // Counts the tiles in the named list container; the control must exist.
  int Tiles(const wchar_t* list) {
    return static_cast<DuiLib::CContainerUI*>(Find(list)->GetInterface(L"Container"))->GetCount();
  }
  // A missing list file reads as an empty string, which the end-of-program test relies on.
  static std::string ListFile(const wchar_t* name) {
    return testsupport::ReadFile(win32::ToUtf8(GetAppDataFolder() + L"/" + name));
  }

  std::vector<std::pair<HWND, std::wstring>> told;
};

TEST_F(SourceListsTest, AListThatCannotBeSavedKeepsItsTilesAndTheMainWindowSaysSo) {
  const fs::path dir = testsupport::MakeTempDir("源 文件");
  testsupport::WriteFile(dir / "第一段 视频.wmv", "video one");
  testsupport::WriteFile(dir / "第二段 视频.mp4", "video two");
  testsupport::WriteFile(dir / "舞台 背景.png", duitest::SolidPng(64, 48, 0xFF3366CC));
  testsupport::WriteFile(dir / "字幕 底图.png", duitest::SolidPng(32, 32, 0xFFCC6633));
  const std::wstring video1 = win32::FromPath(dir / "第一段 视频.wmv");
  const std::wstring video2 = win32::FromPath(dir / "第二段 视频.mp4");
  const std::wstring picture1 = win32::FromPath(dir / "舞台 背景.png");
  const std::wstring picture2 = win32::FromPath(dir / "字幕 底图.png");
  // Each cause gives its own message: a full disk, or a folder standing where the list file should
  // be.
  enum class Cause { kDiskFull, kListIsAFolder };
  struct Case {
    const char* what;
    int command;
    const wchar_t* tiles;
    const wchar_t* file;
    std::wstring first, second;
    Cause cause;
    const wchar_t* message;
  };
  const Case cases[] = {
      {"media, full disk", kCmdAddMediaFiles, L"layoutMediaList", L"medialist.txt", video1, video2,
       Cause::kDiskFull, L"列表保存失败：磁盘空间不足"},
      {"pictures, full disk", kCmdAddPictures, L"layoutImageList", L"piclist.txt", picture1,
       picture2, Cause::kDiskFull, L"列表保存失败：磁盘空间不足"},
      {"media, list not writable", kCmdAddMediaFiles, L"layoutMediaList", L"medialist.txt", video1,
       video2, Cause::kListIsAFolder, L"列表保存失败：文件无法写入"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all also deletes a folder that an earlier case left in place of the list file.
    fs::remove_all(win32::ToUtf8(GetAppDataFolder() + L"/" + c.file));
    CreateFrame();
    // The responder captures `chosen` by reference, so changing it changes the next dialog answer.
    std::wstring chosen = c.first;
    win32::SetFileDialogResponder(
        [&](const win32::FileDialogRequest&) { return std::vector<std::wstring>{chosen}; });
    const auto add = [&] {
      // SendMessageW returns only after the command is handled, so the tiles and the file can be
      // checked right away.
      SendMessageW(frame->GetHWND(), kMsgMainCommand, static_cast<WPARAM>(c.command), 0);
    };
    add();
    ASSERT_EQ(Tiles(c.tiles), 1);
    const std::string saved = ListFile(c.file);
    told.clear();

    chosen = c.second;
    if (c.cause == Cause::kDiskFull) {
      testsupport::DiskFull full;
      add();
    } else {
      // Putting a folder in place of the list file makes the write fail while the disk still has
      // room.
      fs::remove(win32::ToUtf8(GetAppDataFolder() + L"/" + c.file));
      fs::create_directory(win32::ToUtf8(GetAppDataFolder() + L"/" + c.file));
      add();
    }
    ASSERT_EQ(told.size(), 1u) << "the user is told once";
    EXPECT_EQ(told[0].first, frame->GetHWND()) << "in the window where they added it";
    EXPECT_EQ(told[0].second, c.message);
    EXPECT_EQ(Tiles(c.tiles), 2) << "what was added stays on screen";
    // Only the full-disk cases still have the old file to compare; the other case left a folder
    // there.
    if (c.cause == Cause::kDiskFull) {
      EXPECT_EQ(ListFile(c.file), saved) << "the old list is kept";
    }

    // With room again, the next add (of a file listed already) saves the list as it shows.
    fs::remove_all(win32::ToUtf8(GetAppDataFolder() + L"/" + c.file));
    chosen = c.first;
    add();
    EXPECT_EQ(told.size(), 1u);
    std::list<std::wstring> lines;
    ReadTextLines(GetAppDataFolder() + L"/" + c.file, lines);
    EXPECT_EQ(lines, (std::list<std::wstring>{c.first, c.second}));
    // Each case closes its frame so the next case starts a new window that reads its own list
    // file.
    DestroyWindow(frame->GetHWND());
    duitest::Drain();
    frame.reset();
  }
}

TEST_F(SourceListsTest, AListThatCouldNotBeSavedIsWrittenWhenTheProgramEnds) {
  const fs::path dir = testsupport::MakeTempDir("源 文件");
  testsupport::WriteFile(dir / "第一段 视频.wmv", "video one");
  testsupport::WriteFile(dir / "舞台 背景.png", duitest::SolidPng(64, 48, 0xFF3366CC));
  const struct {
    const char* what;
    int command;
    const wchar_t* tiles;
    const wchar_t* file;
    std::wstring path;
  } cases[] = {
      {"media", kCmdAddMediaFiles, L"layoutMediaList", L"medialist.txt",
       win32::FromPath(dir / "第一段 视频.wmv")},
      {"pictures", kCmdAddPictures, L"layoutImageList", L"piclist.txt",
       win32::FromPath(dir / "舞台 背景.png")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(win32::ToUtf8(GetAppDataFolder() + L"/" + c.file));
    CreateFrame();
    win32::SetFileDialogResponder(
        [&](const win32::FileDialogRequest&) { return std::vector<std::wstring>{c.path}; });
    told.clear();
    {
      testsupport::DiskFull full;
      SendMessageW(frame->GetHWND(), kMsgMainCommand, static_cast<WPARAM>(c.command), 0);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].second, L"列表保存失败：磁盘空间不足");
    // The list file was removed before the frame was made and the only save failed, so nothing
    // exists yet.
    EXPECT_EQ(ListFile(c.file), "") << "nothing was written";

    // The disk has room again and the program ends with no further change.
    DestroyWindow(frame->GetHWND());
    duitest::Drain();
    frame.reset();
    std::list<std::wstring> lines;
    ReadTextLines(GetAppDataFolder() + L"/" + c.file, lines);
    EXPECT_EQ(lines, std::list<std::wstring>{c.path});
    // A new frame must load that file and show the single tile.
    CreateFrame();
    EXPECT_EQ(Tiles(c.tiles), 1) << "the next start shows it";
    DestroyWindow(frame->GetHWND());
    duitest::Drain();
    frame.reset();
  }
}

}  // namespace
