/*
 * Wraps a read-only SQLite connection for playlist queries. The helper and every QueryResult share
 * one State holding the connection and the last error. A result therefore keeps its connection
 * open after the helper reopens or is destroyed, and errors met while stepping or reading columns
 * appear in the helper's GetErrCode. Query prepares a statement and clears the error; NextRow
 * steps it, and ColumnIndex maps names without regard to case.
 */
#include "vldbquery/DbQueryHelper.h"

#include <sqlite3.h>

#include <string>

#include "win32/Strings.h"

// The connection is shared with every result, so a result outlives neither it nor the helper's
// error state.
struct DbQueryHelper::State {
  ~State() {
    // sqlite3_close_v2 defers the close until any statements still open are finalized.
    if (db != nullptr) sqlite3_close_v2(db);
  }
  void Fail(int code, std::string message) {
    errCode = code;
    errMsg = std::move(message);
  }
  void Succeed() { Fail(0, ""); }

  sqlite3* db = nullptr;
  int errCode = 0;
  std::string errMsg;
};

struct DbQueryHelper::QueryResult::Impl {
  std::shared_ptr<DbQueryHelper::State> state;
  sqlite3_stmt* stmt = nullptr;
  bool done = false;  // stepping past the end would start over
};

DbQueryHelper::QueryResult::QueryResult(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Only the statement is finalized here; the shared State, and with it the connection, goes with
// the last holder.
DbQueryHelper::QueryResult::~QueryResult() { sqlite3_finalize(impl_->stmt); }

bool DbQueryHelper::QueryResult::NextRow() {
  if (impl_->done) return false;
  const int rc = sqlite3_step(impl_->stmt);
  if (rc == SQLITE_ROW) return true;
  impl_->done = true;
  // Any end other than SQLITE_DONE is recorded, such as a write refused on this read-only
  // connection; both ways the result is finished.
  if (rc != SQLITE_DONE) impl_->state->Fail(rc, sqlite3_errmsg(impl_->state->db));
  return false;
}

int DbQueryHelper::QueryResult::ColumnIndex(const char* column) {
  const int count = sqlite3_column_count(impl_->stmt);
  // A null name skips the loop and is reported with an empty column name.
  for (int i = 0; column != nullptr && i < count; ++i)
    if (sqlite3_stricmp(sqlite3_column_name(impl_->stmt, i), column) == 0) return i;
  impl_->state->Fail(SQLITE_ERROR, std::string("no such column: ") + (column ? column : ""));
  return -1;
}

int DbQueryHelper::QueryResult::GetIntValue(const char* column) {
  const int index = ColumnIndex(column);
  // An unknown column gives 0, which only GetErrCode tells apart from a stored 0.
  return index < 0 ? 0 : sqlite3_column_int(impl_->stmt, index);
}

void DbQueryHelper::QueryResult::GetStringValue(
    const char* column, const std::function<void(const std::wstring&)>& take) {
  const int index = ColumnIndex(column);
  if (index < 0 || !take) return;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(impl_->stmt, index));
  // A NULL value reaches `take` as empty text.
  take(text != nullptr ? win32::FromUtf8(text) : std::wstring());
}

DbQueryHelper::DbQueryHelper() : state_(std::make_shared<State>()) {}

DbQueryHelper::~DbQueryHelper() = default;

bool DbQueryHelper::OpenDatabase(const std::wstring& path) {
  // A failed open leaves the current connection and its results untouched; only the error is
  // written to the old state.
  auto fresh = std::make_shared<State>();
  const int rc =
      sqlite3_open_v2(win32::ToUtf8(path).c_str(), &fresh->db, SQLITE_OPEN_READONLY, nullptr);
  if (rc == SQLITE_OK) {
    // A file that is no database opens; its first read fails.
    sqlite3_stmt* probe = nullptr;
    const int check =
        sqlite3_prepare_v2(fresh->db, "select count(*) from sqlite_master", -1, &probe, nullptr);
    // A failed prepare is reported with its own code.
    const int step = check == SQLITE_OK ? sqlite3_step(probe) : check;
    sqlite3_finalize(probe);
    if (step == SQLITE_ROW) {
      // Results made before the reopen keep the old State, so their later errors no longer reach
      // this helper.
      state_ = fresh;
      return true;
    }
    state_->Fail(step, sqlite3_errmsg(fresh->db));
    return false;
  }
  state_->Fail(rc, fresh->db != nullptr ? sqlite3_errmsg(fresh->db) : "cannot open");
  return false;
}

std::shared_ptr<DbQueryHelper::QueryResult> DbQueryHelper::Query(const char* sql) {
  if (state_->db == nullptr) {
    state_->Fail(SQLITE_MISUSE, "no database open");
    return nullptr;
  }
  sqlite3_stmt* stmt = nullptr;
  // A null sql is prepared as empty text; that yields no statement and is reported as
  // SQLITE_MISUSE.
  const int rc = sqlite3_prepare_v2(state_->db, sql != nullptr ? sql : "", -1, &stmt, nullptr);
  if (rc != SQLITE_OK || stmt == nullptr) {
    state_->Fail(rc != SQLITE_OK ? rc : SQLITE_MISUSE, sqlite3_errmsg(state_->db));
    sqlite3_finalize(stmt);
    return nullptr;
  }
  // A successful prepare clears the error left by any earlier call.
  state_->Succeed();
  auto impl = std::make_unique<QueryResult::Impl>();
  impl->state = state_;
  impl->stmt = stmt;
  return std::shared_ptr<QueryResult>(new QueryResult(std::move(impl)));
}

int DbQueryHelper::GetErrCode() const { return state_->errCode; }

const char* DbQueryHelper::GetErrMsg() const { return state_->errMsg.c_str(); }
