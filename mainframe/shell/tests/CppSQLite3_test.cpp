/*
 * Tests the SQLite wrapper: how exceptions build their messages, errors on a closed or failed
 * connection, DML change counts, query walking and field guards, moved queries, scalar reads,
 * table lookup, parameter binding, and busy waiting across two connections. Most tests use the
 * fixture, which opens a fresh file database and creates table t with an integer primary key, a
 * text column and an int column. Errors surface as CppSQLite3Exception, whose message is the
 * code's name, the code in brackets, then the detail. Thrown captures one so its code and text can
 * be checked.
 */
#include "CppSQLite3.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "testsupport/Sandbox.h"

namespace {

// Each call makes a new temporary folder, so connections opened from separate calls never share a
// file. The busy test calls it once and opens the same path twice.
std::string DbPath(const char* name = "t.db") {
  return (testsupport::MakeTempDir("sql") / name).string();
}

// Runs fn and returns the exception it throws; fails the test when nothing is thrown.
template <typename Fn>
CppSQLite3Exception Thrown(Fn&& fn) {
  try {
    fn();
  } catch (const CppSQLite3Exception& e) {
    return e;
  }
  // Reached only when fn returned normally. The placeholder code lets the caller's checks keep
  // running while the failure is recorded.
  ADD_FAILURE() << "no CppSQLite3Exception";
  return CppSQLite3Exception(-12345, "none");
}

class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.Open(DbPath().c_str());
    db.ExecDML("create table t(id integer primary key, name text, n int)");
  }
  CppSQLite3DB db;
};

TEST(CppSQLite3ExceptionTest, MessageNamesTheCodeAndCopiesOwnTheirText) {
  struct Case {
    int code;
    const char* detail;
    const char* message;
  } cases[] = {
      {0, nullptr, "SQLITE_OK[0]: "},
      {5, "database is locked", "SQLITE_BUSY[5]: database is locked"},
      {25, "x", "SQLITE_RANGE[25]: x"},
      {26, "file is not a database", "UNKNOWN_ERROR[26]: file is not a database"},
      {100, "", "SQLITE_ROW[100]: "},
      {101, "", "SQLITE_DONE[101]: "},
      {1000, "Invalid scalar query", "CPPSQLITE_ERROR[1000]: Invalid scalar query"},
      {-1, "odd", "UNKNOWN_ERROR[-1]: odd"},
      {1, "100% done %s %d", "SQLITE_ERROR[1]: 100% done %s %d"},
  };
  // Codes without a known name, such as 26 and -1, give UNKNOWN_ERROR. A null detail gives an
  // empty tail, and percent signs in the detail are copied rather than formatted.
  for (const Case& c : cases) {
    CppSQLite3Exception e(c.code, c.detail);
    EXPECT_EQ(e.ErrorCode(), c.code);
    EXPECT_STREQ(e.ErrorMessage(), c.message);
  }

  // The copy outlives both the original and the copy it was assigned from, so its message must
  // live in its own storage.
  CppSQLite3Exception copy(0, "");
  {
    CppSQLite3Exception original(7, "out of memory");
    CppSQLite3Exception second(original);
    copy = second;
  }
  EXPECT_EQ(copy.ErrorCode(), 7);
  EXPECT_STREQ(copy.ErrorMessage(), "SQLITE_NOMEM[7]: out of memory");
}

TEST(CppSQLite3DBTest, EveryOperationOnAClosedConnectionSaysDatabaseNotOpen) {
  CppSQLite3DB db;
  EXPECT_FALSE(db.IsOpen());
  const char* expected = "CPPSQLITE_ERROR[1000]: Database not open";
  EXPECT_STREQ(Thrown([&] { db.ExecDML("create table a(x)"); }).ErrorMessage(), expected);
  EXPECT_STREQ(Thrown([&] { db.ExecQuery("select 1"); }).ErrorMessage(), expected);
  EXPECT_STREQ(Thrown([&] { db.ExecScalar("select 1"); }).ErrorMessage(), expected);
  EXPECT_STREQ(Thrown([&] { db.TableExists("a"); }).ErrorMessage(), expected);
  EXPECT_STREQ(Thrown([&] { db.CompileStatement("select 1"); }).ErrorMessage(), expected);
  // Closing a connection that never opened does not throw.
  EXPECT_NO_THROW(db.Close());
}

TEST(CppSQLite3DBTest, OpenFailureThrowsAndLeavesTheConnectionClosed) {
  CppSQLite3DB db;
  // The parent folders do not exist, so opening fails with code 14.
  std::string path = (testsupport::MakeTempDir() / "missing" / "folder" / "x.db").string();
  CppSQLite3Exception e = Thrown([&] { db.Open(path.c_str()); });
  EXPECT_EQ(e.ErrorCode(), 14);
  EXPECT_STREQ(e.ErrorMessage(), "SQLITE_CANTOPEN[14]: unable to open database file");
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(SqliteTest, ExecDMLCountsChangesAndReportsSyntaxErrors) {
  EXPECT_EQ(db.ExecDML("insert into t values (1, 'a', 1)"), 1);
  EXPECT_EQ(db.ExecDML("insert into t values (2, 'b', 2)"), 1);
  // The update touches both rows, so it reports 2 changes.
  EXPECT_EQ(db.ExecDML("update t set n = n + 1"), 2);

  CppSQLite3Exception e = Thrown([&] { db.ExecDML("insert into nowhere values ("); });
  EXPECT_EQ(e.ErrorCode(), 1);
  EXPECT_STREQ(e.ErrorMessage(), "SQLITE_ERROR[1]: incomplete input");
  // Id 1 already exists, so the primary key rejects the insert with code 19.
  e = Thrown([&] { db.ExecDML("insert into t values (1, 'dup', 0)"); });
  EXPECT_EQ(e.ErrorCode(), 19);
  EXPECT_STREQ(e.ErrorMessage(), "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: t.id");
}

TEST_F(SqliteTest, QueryWalksRowsAndGuardsItsFields) {
  db.ExecDML("insert into t values (1, 'one', NULL)");
  db.ExecDML("insert into t values (2, NULL, 22)");

  CppSQLite3Query q = db.ExecQuery("select name, n from t order by id");
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.ColumnCount(), 2);
  EXPECT_STREQ(q.GetStringField(0, "?"), "one");
  // The first row's n column is NULL, so the given default of -7 comes back.
  EXPECT_EQ(q.GetIntField(1, -7), -7);
  // Both one before the first column and one past the last (index 2 of 2 columns) are rejected
  // with code 1000.
  for (int bad : {-1, 2}) {
    CppSQLite3Exception e = Thrown([&] { q.GetIntField(bad); });
    EXPECT_EQ(e.ErrorCode(), 1000);
    EXPECT_STREQ(e.ErrorMessage(), "CPPSQLITE_ERROR[1000]: Invalid field index requested");
  }
  q.NextRow();
  ASSERT_FALSE(q.Eof());
  EXPECT_STREQ(q.GetStringField(0, "null"), "null");
  EXPECT_EQ(q.GetIntField(1), 22);
  q.NextRow();
  EXPECT_TRUE(q.Eof());

  CppSQLite3Query none = db.ExecQuery("select * from t where id = 99");
  EXPECT_TRUE(none.Eof());

  CppSQLite3Exception e = Thrown([&] { db.ExecQuery("select x from nowhere"); });
  EXPECT_EQ(e.ErrorCode(), 1);
  EXPECT_STREQ(e.ErrorMessage(), "SQLITE_ERROR[1]: no such table: nowhere");
}

TEST_F(SqliteTest, MovedQueryOwnsItsStatementOnce) {
  db.ExecDML("insert into t values (1, 'a', 1)");
  db.ExecDML("insert into t values (2, 'b', 2)");
  CppSQLite3Query first = db.ExecQuery("select name from t order by id");
  // Moving leaves the source without a statement, so any call on it throws.
  CppSQLite3Query moved(std::move(first));
  EXPECT_STREQ(Thrown([&] { first.Eof(); }).ErrorMessage(),
               "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
  EXPECT_STREQ(moved.GetStringField(0), "a");

  CppSQLite3Query assigned = db.ExecQuery("select n from t order by id desc");
  assigned = std::move(moved);  // finalizes the statement it held
  assigned.NextRow();
  EXPECT_STREQ(assigned.GetStringField(0), "b");

  // A live statement keeps the connection open; once finalized, close succeeds.
  CppSQLite3Exception e = Thrown([&] { db.Close(); });
  EXPECT_STREQ(e.ErrorMessage(), "CPPSQLITE_ERROR[1000]: Unable to close database");
  EXPECT_TRUE(db.IsOpen());
  assigned.Finalize();
  // A second Finalize does nothing further.
  assigned.Finalize();
  EXPECT_NO_THROW(db.Close());
  EXPECT_FALSE(db.IsOpen());
}

TEST_F(SqliteTest, ExecScalarNeedsARowAndReadsNullAsTheGivenValue) {
  EXPECT_EQ(db.ExecScalar("select count(*) from t"), 0);
  // max over no rows is NULL, so the given -1 is returned.
  EXPECT_EQ(db.ExecScalar("select max(id) from t", -1), -1);
  // The table is empty, so there is no row to read and ExecScalar throws rather than return a
  // default.
  CppSQLite3Exception e = Thrown([&] { db.ExecScalar("select id from t"); });
  EXPECT_EQ(e.ErrorCode(), 1000);
  EXPECT_STREQ(e.ErrorMessage(), "CPPSQLITE_ERROR[1000]: Invalid scalar query");
}

TEST_F(SqliteTest, TableExistsTakesAnyNameAsData) {
  EXPECT_TRUE(db.TableExists("t"));
  EXPECT_FALSE(db.TableExists("T2"));
  // A quoted injection string is looked up as a plain name and finds nothing.
  EXPECT_FALSE(db.TableExists("x' or '1'='1"));
  EXPECT_FALSE(db.TableExists(std::string(1000, 'n')));

  std::string odd = "it's " + std::string(300, 'q');
  // The name is double-quoted in the DDL, so its single quote and the 300 q's all become part of
  // the name.
  db.ExecDML(("create table \"" + odd + "\"(x)").c_str());
  EXPECT_TRUE(db.TableExists(odd));
}

TEST_F(SqliteTest, BoundTextComesBackUnchanged) {
  // Values with quotes, format markers, SQL fragments, backslashes, a tab and the empty string,
  // all of which must match exactly when bound.
  const char* values[] = {
      "Don't Stop",   "100% 伴奏 %s %d %n",   "'); drop table t; --",
      "\" or 1=1 --", "歌曲名称 \\ / \t tab", "",
  };
  CppSQLite3Statement insert = db.CompileStatement("insert into t(name, n) values (?, ?)");
  int n = 0;
  for (const char* v : values) {
    insert.Bind(1, v);
    insert.Bind(2, n++);
    EXPECT_EQ(insert.ExecDML(), 1);
  }
  EXPECT_TRUE(db.TableExists("t"));

  n = 0;
  for (const char* v : values) {
    CppSQLite3Statement select = db.CompileStatement("select n from t where name = ?");
    select.Bind(1, v);
    CppSQLite3Query q = select.ExecQuery();
    ASSERT_FALSE(q.Eof()) << v;
    EXPECT_EQ(q.GetIntField(0), n++) << v;
    EXPECT_THROW(select.ExecDML(), CppSQLite3Exception);  // handed over to the query
  }

  CppSQLite3Statement nul = db.CompileStatement("insert into t(name, n) values (?, ?)");
  nul.BindNull(1);
  nul.Bind(2, 99);
  nul.ExecDML();
  EXPECT_EQ(db.ExecScalar("select count(*) from t where name is null"), 1);

  // The statement has only two placeholders, so index 3 fails with SQLITE_RANGE, code 25.
  CppSQLite3Exception e = Thrown([&] { nul.Bind(3, 1); });
  EXPECT_EQ(e.ErrorCode(), 25);
}

TEST(CppSQLite3BusyTest, SecondConnectionWaitsForTheLockWithinItsTimeout) {
  std::string path = DbPath();
  CppSQLite3DB writer, other;
  writer.Open(path.c_str());
  writer.ExecDML("create table t(x)");
  other.Open(path.c_str());

  // begin immediate holds the write lock until the commit, which another thread runs 150 ms later.
  writer.ExecDML("begin immediate");
  writer.ExecDML("insert into t values (1)");
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    writer.ExecDML("commit");
  });
  // A 10-second timeout outlasts the 150 ms hold, so the insert waits and then succeeds.
  other.SetBusyTimeout(10000);
  EXPECT_EQ(other.ExecDML("insert into t values (2)"), 1);  // waited, did not fail
  release.join();
  EXPECT_EQ(other.ExecScalar("select count(*) from t"), 2);

  writer.ExecDML("begin immediate");
  // The writer holds the lock again and nothing will release it, so a 20 ms timeout expires and
  // the insert fails with code 5.
  other.SetBusyTimeout(20);
  CppSQLite3Exception e = Thrown([&] { other.ExecDML("insert into t values (3)"); });
  EXPECT_EQ(e.ErrorCode(), 5);
  EXPECT_STREQ(e.ErrorMessage(), "SQLITE_BUSY[5]: database is locked");
  // Ends the writer's open transaction.
  writer.ExecDML("rollback");
}

}  // namespace
