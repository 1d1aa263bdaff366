/*
 * Implements the SQLite wrappers. The database prepares statements, and a statement binds values
 * and then either runs to its end (ExecDML) or steps once and hands its sqlite3_stmt to a query.
 * The query steps the remaining rows and finalizes the statement it owns. Every failure becomes a
 * CppSQLite3Exception carrying SQLite's code and message in a buffer from sqlite3_mprintf, freed
 * with sqlite3_free. Handles move between objects with std::exchange, so a moved-from object holds
 * null and finalizes nothing.
 */
#include "CppSQLite3.h"

#include <sqlite3.h>

#include <cerrno>
#include <utility>

namespace {

// The query is taken by value, so the statement it owns is finalized when this returns or throws.
// No row or no column throws; nullValue only replaces a NULL in the first column of the first row.
int ScalarOf(CppSQLite3Query query, int nullValue) {
  if (query.Eof() || query.ColumnCount() < 1) {
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid scalar query");
  }
  return query.GetIntField(0, nullValue);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CppSQLite3Exception

CppSQLite3Exception::CppSQLite3Exception(int errorCode, const char* detail)
    : m_nErrCode(errorCode),
      m_pszErrMessage(sqlite3_mprintf("%s[%d]: %s", ErrorCodeAsString(errorCode), errorCode,
                                      detail ? detail : "")) {}

// Copies the text into a fresh buffer so each exception frees only its own; a throw copies the
// exception, and sharing the pointer would free it twice.
CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception& other)
    : m_nErrCode(other.m_nErrCode),
      m_pszErrMessage(other.m_pszErrMessage ? sqlite3_mprintf("%s", other.m_pszErrMessage)
                                            : nullptr) {}

// The copy is made before the old buffer is freed, and the self check keeps a self-assignment from
// freeing the text it would copy.
CppSQLite3Exception& CppSQLite3Exception::operator=(const CppSQLite3Exception& other) {
  if (this != &other) {
    char* copy = other.m_pszErrMessage ? sqlite3_mprintf("%s", other.m_pszErrMessage) : nullptr;
    sqlite3_free(m_pszErrMessage);
    m_pszErrMessage = copy;
    m_nErrCode = other.m_nErrCode;
  }
  return *this;
}

CppSQLite3Exception::~CppSQLite3Exception() { sqlite3_free(m_pszErrMessage); }

bool CppSQLite3Exception::IsDamage() const {
  // Extended codes keep the primary code in the low 8 bits: SQLITE_IOERR_READ (266) masks to 10,
  // SQLITE_IOERR. The wrapper's code 1000 masks to 232, so it is excluded by value rather than by
  // the mask.
  const int primary = m_nErrCode & 0xFF;
  return m_nErrCode != CPPSQLITE_ERROR && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
}

bool CppSQLite3Exception::IsTransient() const {
  // The wrapper's own errors come from misuse (a null statement, a bad column index, no row), so
  // they never count as transient.
  if (m_nErrCode == CPPSQLITE_ERROR) return false;
  switch (m_nErrCode & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_INTERRUPT:
    case SQLITE_PROTOCOL:
    case SQLITE_AUTH:
      return true;
    default:
      return false;
  }
}

bool CppSQLite3Exception::IsDiskFull(int systemError) const {
  if (m_nErrCode == CPPSQLITE_ERROR) return false;
  const int primary = m_nErrCode & 0xFF;
  // An I/O error counts as a full disk only through the system error passed in; SQLite's own code
  // does not tell a full disk from other I/O failures.
  return primary == SQLITE_FULL ||
         (primary == SQLITE_IOERR &&
          (systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG));
}

const char* CppSQLite3Exception::ErrorCodeAsString(int errorCode) {
  static const char* const kNames[] = {
      "SQLITE_OK",       "SQLITE_ERROR",     "SQLITE_INTERNAL", "SQLITE_PERM",
      "SQLITE_ABORT",    "SQLITE_BUSY",      "SQLITE_LOCKED",   "SQLITE_NOMEM",
      "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",    "SQLITE_CORRUPT",
      "SQLITE_NOTFOUND", "SQLITE_FULL",      "SQLITE_CANTOPEN", "SQLITE_PROTOCOL",
      "SQLITE_EMPTY",    "SQLITE_SCHEMA",    "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
      "SQLITE_MISMATCH", "SQLITE_MISUSE",    "SQLITE_NOLFS",    "SQLITE_AUTH",
      "SQLITE_FORMAT",   "SQLITE_RANGE"};
  // Codes 0 to 25 index the table directly. Extended codes are not masked, so 266 falls through
  // the switch to UNKNOWN_ERROR.
  if (errorCode >= 0 && errorCode < static_cast<int>(std::size(kNames))) {
    return kNames[errorCode];
  }
  switch (errorCode) {
    case 100:
      return "SQLITE_ROW";
    case 101:
      return "SQLITE_DONE";
    case CPPSQLITE_ERROR:
      return "CPPSQLITE_ERROR";
    default:
      return "UNKNOWN_ERROR";
  }
}

// ---------------------------------------------------------------------------------------------
// CppSQLite3Query

CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement)
    : m_pDB(db),
      m_pVM(stmt),
      m_bEof(eof),
      m_nCols(stmt ? sqlite3_column_count(stmt) : 0),
      m_bOwnVM(ownsStatement) {}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : m_pDB(std::exchange(other.m_pDB, nullptr)),
      m_pVM(std::exchange(other.m_pVM, nullptr)),
      m_bEof(std::exchange(other.m_bEof, true)),
      m_nCols(std::exchange(other.m_nCols, 0)),
      m_bOwnVM(std::exchange(other.m_bOwnVM, false)) {}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
  if (this != &other) {
    ReleaseQuietly();
    m_pDB = std::exchange(other.m_pDB, nullptr);
    m_pVM = std::exchange(other.m_pVM, nullptr);
    m_bEof = std::exchange(other.m_bEof, true);
    m_nCols = std::exchange(other.m_nCols, 0);
    m_bOwnVM = std::exchange(other.m_bOwnVM, false);
  }
  return *this;
}

CppSQLite3Query::~CppSQLite3Query() { ReleaseQuietly(); }

void CppSQLite3Query::ReleaseQuietly() noexcept {
  try {
    Finalize();
  } catch (...) {
  }
}

int CppSQLite3Query::ColumnCount() {
  RequireStatement();
  return m_nCols;
}

int CppSQLite3Query::ColumnType(int column) {
  RequireStatement();
  if (column < 0 || column > m_nCols - 1) {
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
  }
  return sqlite3_column_type(m_pVM, column);
}

int CppSQLite3Query::GetIntField(int column, int nullValue) {
  if (ColumnType(column) == SQLITE_NULL) {
    return nullValue;
  }
  return sqlite3_column_int(m_pVM, column);
}

const char* CppSQLite3Query::GetStringField(int column, const char* nullValue) {
  if (ColumnType(column) == SQLITE_NULL) {
    return nullValue;
  }
  // The text belongs to SQLite and also dies when the query is finalized, so a caller copies it
  // before stepping or releasing the query.
  return reinterpret_cast<const char*>(sqlite3_column_text(m_pVM, column));
}

bool CppSQLite3Query::Eof() {
  RequireStatement();
  return m_bEof;
}

void CppSQLite3Query::NextRow() {
  RequireStatement();
  int result = sqlite3_step(m_pVM);
  if (result == SQLITE_DONE) {
    m_bEof = true;
  } else if (result != SQLITE_ROW) {
    // Any result other than a row or done finalizes the statement here. The exception carries
    // finalize's code, which after a failed step is that step's error. The query is then empty,
    // and further calls throw.
    result = sqlite3_finalize(m_pVM);
    m_pVM = nullptr;
    throw CppSQLite3Exception(result, sqlite3_errmsg(m_pDB));
  }
}

void CppSQLite3Query::Finalize() {
  // A query that does not own its statement leaves it alone. m_pVM is cleared before throwing, so
  // a second call does nothing.
  if (m_pVM && m_bOwnVM) {
    int result = sqlite3_finalize(m_pVM);
    m_pVM = nullptr;
    if (result != SQLITE_OK) {
      throw CppSQLite3Exception(result, sqlite3_errmsg(m_pDB));
    }
  }
}

void CppSQLite3Query::RequireStatement() const {
  if (!m_pVM) {
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
  }
}

// ---------------------------------------------------------------------------------------------
// CppSQLite3Statement

CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt)
    : m_pDB(db), m_pVM(stmt) {}

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
    : m_pDB(std::exchange(other.m_pDB, nullptr)), m_pVM(std::exchange(other.m_pVM, nullptr)) {}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(m_pVM);
    m_pDB = std::exchange(other.m_pDB, nullptr);
    m_pVM = std::exchange(other.m_pVM, nullptr);
  }
  return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() { sqlite3_finalize(m_pVM); }

void CppSQLite3Statement::Bind(int index, std::string_view utf8Text) {
  RequireStatement();
  // SQLITE_TRANSIENT makes SQLite copy the text at bind time, so the view need not outlive the
  // call. Passing the size means the text needs no terminator.
  CheckBind(sqlite3_bind_text(m_pVM, index, utf8Text.data(), static_cast<int>(utf8Text.size()),
                              SQLITE_TRANSIENT));
}

void CppSQLite3Statement::Bind(int index, int value) {
  RequireStatement();
  CheckBind(sqlite3_bind_int(m_pVM, index, value));
}

void CppSQLite3Statement::BindNull(int index) {
  RequireStatement();
  CheckBind(sqlite3_bind_null(m_pVM, index));
}

void CppSQLite3Statement::CheckBind(int result) const {
  if (result != SQLITE_OK) {
    throw CppSQLite3Exception(result, sqlite3_errmsg(m_pDB));
  }
}

int CppSQLite3Statement::ExecDML() {
  RequireStatement();
  int result = sqlite3_step(m_pVM);
  while (result == SQLITE_ROW) {
    result = sqlite3_step(m_pVM);
  }
  if (result != SQLITE_DONE) {
    // The message is captured before the statement is reset and unbound, and both still happen on
    // failure, so the statement stays reusable.
    CppSQLite3Exception error(result, sqlite3_errmsg(m_pDB));
    sqlite3_reset(m_pVM);
    sqlite3_clear_bindings(m_pVM);
    throw error;
  }
  int changes = sqlite3_changes(m_pDB);
  sqlite3_reset(m_pVM);
  sqlite3_clear_bindings(m_pVM);
  return changes;
}

CppSQLite3Query CppSQLite3Statement::ExecQuery() {
  RequireStatement();
  // The handle leaves this object before the step, so this statement ends empty whether the step
  // succeeds or fails; on failure the handle is finalized here.
  sqlite3_stmt* stmt = std::exchange(m_pVM, nullptr);
  int result = sqlite3_step(stmt);
  if (result == SQLITE_DONE || result == SQLITE_ROW) {
    return CppSQLite3Query(m_pDB, stmt, result == SQLITE_DONE, true);
  }
  result = sqlite3_finalize(stmt);
  throw CppSQLite3Exception(result, sqlite3_errmsg(m_pDB));
}

void CppSQLite3Statement::Finalize() {
  if (m_pVM) {
    int result = sqlite3_finalize(std::exchange(m_pVM, nullptr));
    if (result != SQLITE_OK) {
      throw CppSQLite3Exception(result, sqlite3_errmsg(m_pDB));
    }
  }
}

void CppSQLite3Statement::RequireStatement() const {
  if (!m_pVM) {
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
  }
}

// ---------------------------------------------------------------------------------------------
// CppSQLite3DB

CppSQLite3DB::~CppSQLite3DB() {
  // Close throws when SQLite refuses to close, for example while statements are unfinalized; the
  // destructor swallows that and leaves the handle open.
  try {
    Close();
  } catch (...) {
  }
}

void CppSQLite3DB::Open(const char* utf8Path) {
  int result = sqlite3_open(utf8Path, &m_pDB);
  if (result != SQLITE_OK) {
    CppSQLite3Exception error(result, sqlite3_errmsg(m_pDB));
    // SQLite hands out a handle even when opening fails; it still has to be released.
    sqlite3_close(m_pDB);
    m_pDB = nullptr;
    throw error;
  }
  // Reapplied on every open, so a timeout set before Open still takes effect.
  SetBusyTimeout(m_nBusyTimeoutMs);
}

void CppSQLite3DB::Close() {
  if (m_pDB) {
    if (sqlite3_close(m_pDB) != SQLITE_OK) {
      throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to close database");
    }
    m_pDB = nullptr;
  }
}

void CppSQLite3DB::SetBusyTimeout(int milliseconds) {
  m_nBusyTimeoutMs = milliseconds;
  if (m_pDB) {
    sqlite3_busy_timeout(m_pDB, milliseconds);
  }
}

bool CppSQLite3DB::PassesIntegrityCheck() {
  CppSQLite3Query q = ExecQuery("pragma integrity_check");
  // A damaged file answers with rows of problem text, so only a first row of exactly "ok" passes.
  return !q.Eof() && std::string_view(q.GetStringField(0, "")) == "ok";
}

bool CppSQLite3DB::TableExists(std::string_view table) {
  CppSQLite3Statement stmt =
      CompileStatement("select count(*) from sqlite_master where type='table' and name=?");
  stmt.Bind(1, table);
  // count(*) always yields one row, so ScalarOf cannot throw for lack of one here.
  return ScalarOf(stmt.ExecQuery(), 0) >= 1;
}

int CppSQLite3DB::ExecDML(const char* sql) {
  RequireOpen();
  char* errorText = nullptr;
  // Runs every statement in the text in turn and drops any rows, since no callback is given. The
  // returned changes count covers only the last statement.
  int result = sqlite3_exec(m_pDB, sql, nullptr, nullptr, &errorText);
  if (result != SQLITE_OK) {
    CppSQLite3Exception error(result, errorText);
    sqlite3_free(errorText);
    throw error;
  }
  return sqlite3_changes(m_pDB);
}

CppSQLite3Query CppSQLite3DB::ExecQuery(const char* sql) {
  RequireOpen();
  return CppSQLite3Statement(m_pDB, Prepare(sql)).ExecQuery();
}

int CppSQLite3DB::ExecScalar(const char* sql, int nullValue) {
  return ScalarOf(ExecQuery(sql), nullValue);
}

CppSQLite3Statement CppSQLite3DB::CompileStatement(const char* sql) {
  return CppSQLite3Statement(m_pDB, Prepare(sql));
}

int CppSQLite3DB::LastSystemError() const { return m_pDB ? sqlite3_system_errno(m_pDB) : 0; }

sqlite3_stmt* CppSQLite3DB::Prepare(const char* sql) {
  RequireOpen();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(m_pDB, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    throw CppSQLite3Exception(sqlite3_errcode(m_pDB), sqlite3_errmsg(m_pDB));
  }
  return stmt;
}

void CppSQLite3DB::RequireOpen() const {
  if (!m_pDB) {
    throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
  }
}
