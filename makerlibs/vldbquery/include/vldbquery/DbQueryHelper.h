#pragma once
// Reads the desktop player's playlist database: a copy opened read-only, statements run one at
// a time, columns read by name. The error code and message describe the last call (0 and ""
// after a success); an unknown table or column is an error like any other.
#include <functional>
#include <memory>
#include <string>

class DbQueryHelper {
 public:
  class QueryResult {
   public:
    ~QueryResult();
    QueryResult(const QueryResult&) = delete;
    QueryResult& operator=(const QueryResult&) = delete;

    // Steps to the next row: called before the first one; false after the last.
    bool NextRow();
    // 0 (and the helper's error set) for a column the result does not have.
    int GetIntValue(const char* column);
    // The column's UTF-8 text, widened; NULL gives empty text. Nothing is delivered for a
    // column the result does not have.
    void GetStringValue(const char* column, const std::function<void(const std::wstring&)>& take);

   private:
    friend class DbQueryHelper;
    struct Impl;
    explicit QueryResult(std::unique_ptr<Impl> impl);
    int ColumnIndex(const char* column);
    std::unique_ptr<Impl> impl_;
  };

  DbQueryHelper();
  ~DbQueryHelper();
  DbQueryHelper(const DbQueryHelper&) = delete;
  DbQueryHelper& operator=(const DbQueryHelper&) = delete;

  // Read-only; false when the file is missing or no SQLite database.
  bool OpenDatabase(const std::wstring& path);
  // Null on an error (see GetErrCode).
  std::shared_ptr<QueryResult> Query(const char* sql);
  int GetErrCode() const;
  const char* GetErrMsg() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
