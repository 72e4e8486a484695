#include "storage/sql_table.h"

#include <cctype>
#include <climits>
#include <cstdarg>

#include "common/conversions.h"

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

int CSqlTable::Int(int row, int column) const { return ParseInt(Cell(row, column)); }

int64_t CSqlTable::Int64(int row, int column) const { return ParseInt64(Cell(row, column)); }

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

int ParseInt(const char* text) {
  if (!text) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    value = value * 10 + (*text - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int64_t ParseInt64(const char* text) {
  if (!text) return 0;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint64_t value = 0;
  const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
  for (; std::isdigit(static_cast<unsigned char>(*text)); ++text) {
    unsigned digit = static_cast<unsigned>(*text - '0');
    if (value > (limit - digit) / 10) {
      value = limit;
      break;
    }
    value = value * 10 + digit;
  }
  if (negative) return value == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(value);
  return static_cast<int64_t>(value);
}

}  // namespace orin
