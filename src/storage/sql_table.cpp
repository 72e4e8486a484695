/*
 * Implements the SQLite layer. A result comes either from sqlite3_get_table for formatted text, or
 * from stepping a kept statement and copying its cells into one text buffer with offsets; Cell
 * reads both forms the same way. CKeptStatements::Get prepares a kept statement once.
 * CStatementRun binds the values for each run, then resets the statement and clears its bindings
 * when it goes out of scope, on success or failure. Each error is read right after the failing
 * call and stored in a string that belongs to that call.
 */
#include "storage/sql_table.h"

#include <cstdarg>

#include "common/conversions.h"
#include "platform/leading_int.h"

namespace orin {
namespace {

std::string TakeError(char* message, sqlite3* db) {
  // Prefers the message the call itself returned, and falls back to the connection's text only
  // when none was given.
  std::string text = message ? message : (db ? sqlite3_errmsg(db) : "no database");
  sqlite3_free(message);
  return RepairUtf8(text);
}

// Binds `values` to a kept statement for one run and, when the run ends, resets the statement
// and clears its bindings (a bound text is not the statement's own copy).
class CStatementRun {
 public:
  explicit CStatementRun(sqlite3_stmt* statement) : statement_(statement) {}
  // Runs on every exit from Run and ExecSql, bind failures included, so the next use of the kept
  // statement starts from its first row with no stale values bound.
  ~CStatementRun() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  CStatementRun(const CStatementRun&) = delete;
  CStatementRun& operator=(const CStatementRun&) = delete;

  bool Bind(SqlValues values) {
    // A count mismatch fails before anything is bound. For example, three values for a statement
    // with five "?"s return false instead of leaving two parameters unbound, which SQLite would
    // read as NULL.
    if (static_cast<int>(values.size()) != sqlite3_bind_parameter_count(statement_)) return false;
    int index = 1;
    for (const SqlValue& value : values) {
      if (!value.BindTo(statement_, index++)) return false;
    }
    return true;
  }

 private:
  sqlite3_stmt* statement_;
};

std::string BindError(sqlite3* db, const char* sql) {
  return "cannot bind the values of: " + std::string(sql) + " (" + RepairUtf8(sqlite3_errmsg(db)) + ")";
}

}  // namespace

bool SqlValue::BindTo(sqlite3_stmt* statement, int index) const {
  // With SQLITE_STATIC SQLite keeps the pointer rather than a copy, so the text must outlive the
  // step loop; CStatementRun's clear_bindings drops the pointer afterwards. A length of -1 reads
  // up to the first NUL.
  int code = isText_ ? sqlite3_bind_text(statement, index, text_, -1, SQLITE_STATIC)
                     : sqlite3_bind_int64(statement, index, number_);
  return code == SQLITE_OK;
}

sqlite3_stmt* CKeptStatements::Get(sqlite3* db, const char* sql, std::string& error) {
  auto found = statements_.find(sql);
  // The map is keyed by address, so two equal texts at different addresses are prepared as two
  // statements.
  if (found != statements_.end()) return found->second.get();
  if (!db) {
    error = "no database";
    return nullptr;
  }
  sqlite3_stmt* prepared = nullptr;
  // PERSISTENT tells SQLite the statement will be reused many times. A null statement returned
  // with SQLITE_OK, as for empty or comment-only SQL, is also treated as a failure.
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK || !prepared) {
    error = RepairUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(prepared);
    return nullptr;
  }
  return statements_.emplace(sql, SqliteStatement(prepared)).first->second.get();
}

std::string FormatSql(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = sqlite3_vmprintf(format, args);
  va_end(args);
  // sqlite3_vmprintf returns null only when memory runs out.
  if (!text) return {};
  std::string sql(text);
  sqlite3_free(text);
  return sql;
}

CSqlTable::~CSqlTable() { Free(); }

void CSqlTable::Free() {
  if (result_) sqlite3_free_table(result_);
  result_ = nullptr;
  cells_.clear();
  offsets_.clear();
  rows_ = columns_ = 0;
}

bool CSqlTable::Run(sqlite3* db, const std::string& sql) {
  // Drops the previous result first, so a failed run never leaves old rows readable.
  Free();
  error_.clear();
  char* message = nullptr;
  int code = db ? sqlite3_get_table(db, sql.c_str(), &result_, &rows_, &columns_, &message) : SQLITE_MISUSE;
  if (code == SQLITE_OK) {
    sqlite3_free(message);
    return true;
  }
  error_ = TakeError(message, db);
  Free();
  return false;
}

bool CSqlTable::Run(sqlite3* db, CKeptStatements& kept, const char* sql, SqlValues values) {
  Free();
  error_.clear();
  sqlite3_stmt* statement = kept.Get(db, sql, error_);
  if (!statement) return false;
  CStatementRun run(statement);
  if (!run.Bind(values)) {
    error_ = BindError(db, sql);
    return false;
  }
  const int columns = sqlite3_column_count(statement);
  int code;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    // As the get-table interface: each cell as its text up to the first NUL; no columns
    // without rows.
    columns_ = columns;
    for (int column = 0; column < columns; ++column) {
      const unsigned char* text = sqlite3_column_text(statement, column);
      if (!text) {
        if (sqlite3_column_type(statement, column) != SQLITE_NULL) {
          code = SQLITE_NOMEM;
          break;
        }
        offsets_.push_back(-1);
        continue;
      }
      offsets_.push_back(static_cast<ptrdiff_t>(cells_.size()));
      cells_.append(reinterpret_cast<const char*>(text));
      cells_.push_back('\0');
    }
    // A NOMEM break inside the column loop leaves a partial row. That row is not counted, and Free
    // below discards the buffers.
    if (code != SQLITE_ROW) break;
    ++rows_;
  }
  // Any other step result, such as busy or a constraint error, discards the rows read so far, so
  // the caller sees either all rows or none.
  if (code == SQLITE_DONE) return true;
  error_ = code == SQLITE_NOMEM ? std::string(sqlite3_errstr(code)) : RepairUtf8(sqlite3_errmsg(db));
  Free();
  return false;
}

const char* CSqlTable::Cell(int row, int column) const {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return nullptr;
  // Row 0 of the get-table array holds the column names.
  if (result_) return result_[(row + 1) * columns_ + column];
  // Offsets run row by row: row 1, column 2 of a three-column result is offsets_[1*3+2] =
  // offsets_[5].
  ptrdiff_t offset = offsets_[static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column)];
  return offset < 0 ? nullptr : cells_.data() + offset;
}

std::string CSqlTable::Text(int row, int column) const {
  const char* cell = Cell(row, column);
  return cell ? RepairUtf8(cell) : std::string();
}

int CSqlTable::Int(int row, int column) const {
  const char* cell = Cell(row, column);
  return cell ? LeadingInt(cell, IntRule::kAtoi) : 0;
}

int64_t CSqlTable::Int64(int row, int column) const {
  const char* cell = Cell(row, column);
  return cell ? LeadingInt64(cell) : 0;
}

bool ExecSql(sqlite3* db, const std::string& sql, std::string& error) {
  char* message = nullptr;
  int code = db ? sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) : SQLITE_MISUSE;
  if (code == SQLITE_OK) {
    sqlite3_free(message);
    error.clear();
    return true;
  }
  error = TakeError(message, db);
  return false;
}

bool ExecSql(sqlite3* db, CKeptStatements& kept, const char* sql, SqlValues values, std::string& error) {
  error.clear();
  sqlite3_stmt* statement = kept.Get(db, sql, error);
  if (!statement) return false;
  CStatementRun run(statement);
  if (!run.Bind(values)) {
    error = BindError(db, sql);
    return false;
  }
  int code;
  while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (code == SQLITE_DONE) return true;
  error = RepairUtf8(sqlite3_errmsg(db));
  return false;
}

}  // namespace orin
