#pragma once
// A thin layer over SQLite's get-table interface: run one statement, keep its rows as text, and
// keep the error text of this call (never the connection's shared one, which another thread may
// overwrite between the call and the read).
#include <sqlite3.h>

#include <string>

namespace orin {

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

  const std::string& Error() const { return error_; }

 private:
  const char* Cell(int row, int column) const;
  void Free();

  char** result_ = nullptr;
  int rows_ = 0;
  int columns_ = 0;
  std::string error_;
};

// Runs statements that return no rows. False on failure, with the database's text in `error`.
bool ExecSql(sqlite3* db, const std::string& sql, std::string& error);

}  // namespace orin
