/*
 * Tests DbQueryHelper against a small playlist database that MakePlaylist builds fresh. The first
 * case reads rows by column name, with a non-ASCII name and a NULL name. The second checks that
 * querying with nothing open, unknown tables and columns, writes, and damaged or missing files all
 * report errors. It also checks that a later success clears the error.
 */
#include "vldbquery/DbQueryHelper.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/Sandbox.h"
#include "win32/Path.h"
#include "win32/Strings.h"

namespace {

std::filesystem::path MakePlaylist() {
  const auto path = testsupport::MakeTempDir("vldb") / "playlistV3.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.string().c_str(), &db);
  // Row 13 stores a NULL name, to check that NULL is read as empty text.
  sqlite3_exec(db,
               "create table GeneralListTable(PlayListID integer, PlaylistType integer, "
               "PlaylistName text);"
               "insert into GeneralListTable values (12, 1, '我的最爱');"
               "insert into GeneralListTable values (13, 1, NULL);",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

TEST(DbQueryHelperTest, ReadsRowsByColumnNameAsWideText) {
  DbQueryHelper helper;
  ASSERT_TRUE(helper.OpenDatabase(win32::FromPath(MakePlaylist())));
  auto rows = helper.Query("SELECT PlayListID,PlaylistType,PlaylistName FROM GeneralListTable");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(helper.GetErrCode(), 0);
  std::vector<std::pair<int, std::wstring>> lists;
  while (rows->NextRow()) {
    // The placeholder stays only if nothing is delivered; getting L"" for row 13 shows that NULL
    // is delivered as empty text.
    std::wstring name = L"<none>";
    rows->GetStringValue("PlaylistName", [&](const std::wstring& text) { name = text; });
    lists.emplace_back(rows->GetIntValue("PlayListID"), name);
  }
  EXPECT_EQ(lists, (std::vector<std::pair<int, std::wstring>>{{12, L"我的最爱"}, {13, L""}}));
  // After the last row, stepping keeps returning false instead of starting the statement over.
  EXPECT_FALSE(rows->NextRow());
}

TEST(DbQueryHelperTest, UnknownTablesColumnsAndFilesAreErrors) {
  DbQueryHelper helper;
  EXPECT_EQ(helper.Query("select 1"), nullptr) << "nothing open";
  EXPECT_NE(helper.GetErrCode(), 0);
  const auto path = MakePlaylist();
  ASSERT_TRUE(helper.OpenDatabase(win32::FromPath(path)));
  EXPECT_EQ(helper.Query("SELECT MusicFilePath FROM GeneralList_99"), nullptr);
  EXPECT_NE(helper.GetErrCode(), 0);
  EXPECT_NE(std::string(helper.GetErrMsg()).find("GeneralList_99"), std::string::npos);

  auto rows = helper.Query("SELECT PlayListID FROM GeneralListTable");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(helper.GetErrCode(), 0) << "a success clears the error";
  ASSERT_TRUE(rows->NextRow());
  bool delivered = false;
  // An unknown column sets the error and never calls the callback.
  rows->GetStringValue("NoSuchColumn", [&](const std::wstring&) { delivered = true; });
  EXPECT_FALSE(delivered);
  EXPECT_NE(helper.GetErrCode(), 0);
  EXPECT_EQ(rows->GetIntValue("NoSuchColumn"), 0);

  // Read-only: the copy is never written.
  EXPECT_EQ(helper.Query("insert into GeneralListTable values (1, 1, 'x')")->NextRow(), false);
  // The insert prepares without error; the read-only connection refuses it only when stepped, so
  // the error appears after NextRow.
  EXPECT_NE(helper.GetErrCode(), 0);

  const auto damaged = path.parent_path() / "damaged.db";
  // A file of 4096 text bytes opens, but the probe read fails, so OpenDatabase returns false.
  testsupport::WriteFile(damaged, std::string(4096, 'x'));
  EXPECT_FALSE(helper.OpenDatabase(win32::FromPath(damaged)));
  EXPECT_FALSE(helper.OpenDatabase(win32::FromPath(path.parent_path() / "missing.db")));
}

}  // namespace
