#pragma once
// A thin layer over SQLite: run one statement, keep its rows as text, and keep the error text of
// this call (never the connection's shared one, which another thread may overwrite between the
// call and the read). Statements run often are prepared once and kept (CKeptStatements); their
// rows read exactly as those of the same text run through the get-table interface.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orin {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
// An owned connection. Its kept statements must be finalized before it closes.
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

struct SqliteFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// One value bound to a "?" of a kept statement: an int, or a text bound up to its first NUL (as
// "%q" of FormatSql quotes it). A text is not copied: it must live until the statement has run.
class SqlValue {
 public:
  SqlValue(int value) : number_(value) {}      // NOLINT: implicit, so calls read like the statement
  SqlValue(int64_t value) : number_(value) {}  // NOLINT
  SqlValue(const std::string& text) : text_(text.c_str()), isText_(true) {}  // NOLINT
  SqlValue(const char* text) : text_(text), isText_(true) {}                 // NOLINT

  // False when SQLite refused the value.
  bool BindTo(sqlite3_stmt* statement, int index) const;

 private:
  int64_t number_ = 0;
  const char* text_ = nullptr;
  bool isText_ = false;
};
using SqlValues = std::initializer_list<SqlValue>;

// Statements prepared once per connection and kept until Clear (which must come before the
// connection closes). Not locked: the owner runs every statement under one lock of its own, so
// a kept statement is never stepped by two threads at once. Each run binds, steps to the end and
// then resets the statement and clears its bindings, whatever the outcome, so no run leaves a
// read open or a stale value behind, and an operation that calls another within a run cannot
// happen (the rows are copied out before the caller sees them).
class CKeptStatements {
 public:
  // The statement for `sql`, a text that lives as long as the program (the key is its address),
  // prepared on first use; nullptr when preparing fails, with the database's text in `error`.
  sqlite3_stmt* Get(sqlite3* db, const char* sql, std::string& error);
  // Finalizes every statement.
  void Clear() { statements_.clear(); }
  size_t Size() const { return statements_.size(); }

 private:
  std::unordered_map<const char*, SqliteStatement> statements_;
};

// sqlite3_mprintf into a std::string: "%q" doubles single quotes, "%d" takes an int. Empty when
// memory runs out (the empty statement then fails as such).
std::string FormatSql(const char* format, ...);

class CSqlTable {
 public:
  CSqlTable() = default;
  ~CSqlTable();
  CSqlTable(const CSqlTable&) = delete;
  CSqlTable& operator=(const CSqlTable&) = delete;

  // Runs `sql` and keeps its rows. False on failure; Error() then holds the database's text.
  bool Run(sqlite3* db, const std::string& sql);
  // Runs the kept statement `sql` of `kept` with `values` bound to its "?"s, in order; the same
  // rows and errors as Run(db, sql) with the values written into the text.
  bool Run(sqlite3* db, CKeptStatements& kept, const char* sql, SqlValues values);

  int Rows() const { return rows_; }
  // Columns of the result; 0 when no row came back.
  int Columns() const { return columns_; }
  // True when at least one row of exactly `columns` columns came back.
  bool HasRowsOf(int columns) const { return rows_ > 0 && columns_ == columns; }

  bool IsNull(int row, int column) const { return Cell(row, column) == nullptr; }
  // The cell as text, repaired to valid UTF-8; "" for NULL.
  std::string Text(int row, int column) const;
  // The cell as a decimal integer read like atoi (leading blanks, sign, digits; anything else
  // ends the number), clamped to the int range; 0 for NULL.
  int Int(int row, int column) const;
  // The same for 64-bit values (file lengths of 2 GiB and more).
  int64_t Int64(int row, int column) const;

  const std::string& Error() const { return error_; }

 private:
  const char* Cell(int row, int column) const;
  void Free();

  // Rows of Run(sql): SQLite's get-table array (row 0 holds the column names).
  char** result_ = nullptr;
  // Rows of a kept statement: every cell's text, NUL-terminated, one after another in `cells_`;
  // `offsets_` holds where each starts, row by row, or -1 for NULL.
  std::string cells_;
  std::vector<ptrdiff_t> offsets_;
  int rows_ = 0;
  int columns_ = 0;
  std::string error_;
};

// Runs statements that return no rows. False on failure, with the database's text in `error`.
bool ExecSql(sqlite3* db, const std::string& sql, std::string& error);
// The same for a kept statement with `values` bound to its "?"s.
bool ExecSql(sqlite3* db, CKeptStatements& kept, const char* sql, SqlValues values, std::string& error);

}  // namespace orin
