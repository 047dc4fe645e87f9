// The SQL of our SQLite 2 library over arbitrary text: the statement parser
// reads statement after statement, then the same text runs through
// sqlite_exec on a fresh database, whose file is written when it closes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_recovery.h"
#include "platform/sqlite2/sql_parser.h"
#include "platform/sqlite2/sqlite.h"

namespace {

// More statements than any input of the fuzzer's length can hold.
constexpr int kMaxStatements = 100000;

void ParseAll(const std::string& sql) {
  salvoran::sqlite2::SqlParser parser(sql);
  for (int n = 0; n < kMaxStatements; ++n) {
    salvoran::sqlite2::ParseOutcome outcome = parser.Next();
    if (outcome.status != salvoran::sqlite2::ParseOutcome::Status::Parsed) return;
  }
  __builtin_trap();  // the parser did not advance
}

void ExecuteOnNewDatabase(const std::string& path, const std::string& sql) {
  std::remove(path.c_str());
  char* error = nullptr;
  sqlite* db = sqlite_open(path.c_str(), 0, &error);
  sqlite_freemem(error);
  if (db == nullptr) return;
  error = nullptr;
  sqlite_exec(db, sql.c_str(), nullptr, nullptr, &error);
  sqlite_freemem(error);
  sqlite_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const salvoran::fuzz::InputFile database;
  // sqlite_exec takes a C string; the text ends at the first zero byte.
  std::string sql(reinterpret_cast<const char*>(data), size);
  sql.resize(sql.find('\0') == std::string::npos ? sql.size() : sql.find('\0'));
  ParseAll(sql);
  ExecuteOnNewDatabase(database.path(), sql);
  return 0;
}
