#pragma once
// Thin classes over the SQLite 3 C library: a connection, a stepped query with its current
// row, a prepared statement with bound values, and the one exception type. This is the only
// code of the program that reports failures by throwing; callers catch CppSQLite3Exception.
// Every text passed in or out (paths, statements, column text) is UTF-8.
//
// Values that come from outside the program (song names, hashes, paths) never go into the
// statement text: compile the statement with "?" placeholders and bind them.
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// Code used for errors of the wrapper itself.
constexpr int CPPSQLITE_ERROR = 1000;

class CppSQLite3Exception {
 public:
  // Message: "%s[%d]: %s" from the code's name, the code and the detail (empty when null).
  CppSQLite3Exception(int errorCode, const char* detail);
  CppSQLite3Exception(const CppSQLite3Exception& other);
  CppSQLite3Exception& operator=(const CppSQLite3Exception& other);
  virtual ~CppSQLite3Exception();

  int ErrorCode() const { return m_nErrCode; }
  const char* ErrorMessage() const { return m_pszErrMessage ? m_pszErrMessage : ""; }

  // "SQLITE_OK" ... "SQLITE_RANGE" for 0 to 25, "SQLITE_ROW", "SQLITE_DONE",
  // "CPPSQLITE_ERROR" for 1000, else "UNKNOWN_ERROR".
  static const char* ErrorCodeAsString(int errorCode);

  // The file itself is damaged (SQLITE_CORRUPT, SQLITE_NOTADB).
  bool IsDamage() const;
  // A failure of the moment or of the surroundings, not of the file: busy or locked, out of
  // memory, an I/O error, a full disk, a file that cannot be opened, written or reached.
  bool IsTransient() const;
  // A full disk: SQLite says so, or an I/O error whose system error (the connection's
  // LastSystemError) is a full disk, a full quota or a file at its size limit.
  bool IsDiskFull(int systemError) const;

 private:
  int m_nErrCode;
  char* m_pszErrMessage;  // from sqlite3_mprintf
};

// A statement's current row. Owns its statement (when told so) and finalizes it once, so it
// can be moved but never copied.
class CppSQLite3Query {
 public:
  CppSQLite3Query() = default;
  CppSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement = true);
  CppSQLite3Query(CppSQLite3Query&& other) noexcept;
  CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
  CppSQLite3Query(const CppSQLite3Query&) = delete;
  CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
  virtual ~CppSQLite3Query();

  int ColumnCount();
  // SQLite's type code (SQLITE_INTEGER ... SQLITE_NULL) of a column of the current row.
  int ColumnType(int column);
  int GetIntField(int column, int nullValue = 0);
  // Valid until the next step.
  const char* GetStringField(int column, const char* nullValue = "");
  bool Eof();
  void NextRow();
  void Finalize();

 private:
  void RequireStatement() const;
  void ReleaseQuietly() noexcept;

  sqlite3* m_pDB = nullptr;
  sqlite3_stmt* m_pVM = nullptr;
  bool m_bEof = true;
  int m_nCols = 0;
  bool m_bOwnVM = false;
};

// A compiled statement with "?" placeholders. Bind indices count from 1, as in SQLite.
class CppSQLite3Statement {
 public:
  CppSQLite3Statement() = default;
  CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt);
  CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
  CppSQLite3Statement& operator=(CppSQLite3Statement&& other) noexcept;
  CppSQLite3Statement(const CppSQLite3Statement&) = delete;
  CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
  virtual ~CppSQLite3Statement();

  void Bind(int index, std::string_view utf8Text);
  void Bind(int index, const char* utf8Text) { Bind(index, std::string_view(utf8Text)); }
  void Bind(int index, const std::string& utf8Text) { Bind(index, std::string_view(utf8Text)); }
  void Bind(int index, int value);
  void BindNull(int index);

  // Runs the statement to its end and returns the number of changed rows; the statement is
  // then reset with its bindings cleared, ready to be bound and run again.
  int ExecDML();
  // Steps once and hands the statement over to the returned query (this object is then empty).
  CppSQLite3Query ExecQuery();
  void Finalize();

 private:
  void RequireStatement() const;
  void CheckBind(int result) const;

  sqlite3* m_pDB = nullptr;
  sqlite3_stmt* m_pVM = nullptr;
};

class CppSQLite3DB {
 public:
  static constexpr int kDefaultBusyTimeoutMs = 60000;

  CppSQLite3DB() = default;
  CppSQLite3DB(const CppSQLite3DB&) = delete;
  CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
  virtual ~CppSQLite3DB();

  void Open(const char* utf8Path);
  void Close();
  bool IsOpen() const { return m_pDB != nullptr; }
  void SetBusyTimeout(int milliseconds);

  bool TableExists(std::string_view table);
  // SQLite's integrity check answers "ok"; throws like any statement.
  bool PassesIntegrityCheck();
  int ExecDML(const char* sql);
  CppSQLite3Query ExecQuery(const char* sql);
  // First column of the first row; nullValue when it is NULL. Throws when there is no row.
  int ExecScalar(const char* sql, int nullValue = 0);
  CppSQLite3Statement CompileStatement(const char* sql);
  // The system's error number behind the connection's last I/O failure (ENOSPC, EFBIG, ...);
  // 0 when there was none.
  int LastSystemError() const;

 protected:
  sqlite3_stmt* Prepare(const char* sql);
  void RequireOpen() const;

 private:
  sqlite3* m_pDB = nullptr;
  int m_nBusyTimeoutMs = kDefaultBusyTimeoutMs;
};
