#include "storage/sql_table.h"

#include <cstdarg>

#include "common/conversions.h"
#include "platform/leading_int.h"

namespace orin {
namespace {

std::string TakeError(char* message, sqlite3* db) {
  std::string text = message ? message : (db ? sqlite3_errmsg(db) : "no database");
  sqlite3_free(message);
  return RepairUtf8(text);
}

}  // namespace

std::string FormatSql(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = sqlite3_vmprintf(format, args);
  va_end(args);
  if (!text) return {};
  std::string sql(text);
  sqlite3_free(text);
  return sql;
}

CSqlTable::~CSqlTable() { Free(); }

void CSqlTable::Free() {
  if (result_) sqlite3_free_table(result_);
  result_ = nullptr;
  rows_ = columns_ = 0;
}

bool CSqlTable::Run(sqlite3* db, const std::string& sql) {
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

const char* CSqlTable::Cell(int row, int column) const {
  if (!result_ || row < 0 || row >= rows_ || column < 0 || column >= columns_) return nullptr;
  // Row 0 of the get-table array holds the column names.
  return result_[(row + 1) * columns_ + column];
}

std::string CSqlTable::Text(int row, int column) const {
  const char* cell = Cell(row, column);
  return cell ? RepairUtf8(cell) : std::string();
}

int CSqlTable::Int(int row, int column) const {
  const char* cell = Cell(row, column);
  return cell ? LeadingInt(cell, IntRule::kAtoi) : 0;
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

}  // namespace orin
