// Save throughput of an SQLite 2 recovery: a generated SQLite 2 database
// scanned once, then saved into a new SQLite 2 database and into a new
// SQLite 3 database.
//
//   bench_sqlite2_save [ROWS] [WORK-FOLDER]
//
// The input (ROWS rows, default 100000, about 90 bytes a row: an INTEGER
// PRIMARY KEY, an integer, a real, a text and a short note, all stored as
// text as SQLite 2 stores every value) is written with our SQLite 2 library
// into the work folder (default bench/work/) and kept there for the next
// run. Prints the scan time, then seconds and rows per second of each save.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_session.h"
#include "platform/sqlite2/sqlite.h"

namespace {

using salvoran::bench::BenchRecovery;
using salvoran::bench::SaveTiming;

// Statements sent to the library in one call.
constexpr long kStatementsPerCall = 1000;

void Exec(sqlite* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "bench_sqlite2_save: %s: %s\n", sql.substr(0, 80).c_str(), error ? error : "?");
    sqlite_freemem(error);
    std::exit(1);
  }
}

std::string InsertStatement(long row) {
  const std::string text =
      "row " + std::to_string(row) + " text " + std::string(static_cast<size_t>(20 + row % 40), 'y');
  char* statement = sqlite_mprintf("INSERT INTO t VALUES(%ld, %ld, %.4f, %Q, %Q);", row, row * 7919 % 1000003 - 500000,
                                   static_cast<double>(row) / 7.0, text.c_str(), row % 10 == 0 ? nullptr : "a note");
  std::string sql = statement != nullptr ? statement : "";
  sqlite_freemem(statement);
  return sql;
}

// Written under a temporary name and renamed when complete, so that a
// broken run leaves no half-made database to be reused.
void Generate(const std::string& path, long rows) {
  const std::string partial = path + ".partial";
  std::filesystem::remove(partial);
  char* error = nullptr;
  sqlite* db = sqlite_open(partial.c_str(), 0, &error);
  if (db == nullptr) {
    std::fprintf(stderr, "bench_sqlite2_save: cannot create %s: %s\n", partial.c_str(), error ? error : "?");
    std::exit(1);
  }
  Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, r REAL, s TEXT, note VARCHAR(40))");
  Exec(db, "CREATE TABLE tags(name TEXT, weight NUMERIC)");
  Exec(db, "CREATE INDEX tags_name ON tags(name)");
  Exec(db, "BEGIN");
  for (int k = 0; k < 50; ++k) {
    Exec(db, "INSERT INTO tags VALUES('tag" + std::to_string(k) + "', " + std::to_string(k) + ".5)");
  }
  std::string batch;
  for (long row = 1; row <= rows; ++row) {
    batch += InsertStatement(row);
    if (row % kStatementsPerCall == 0 || row == rows) {
      Exec(db, batch);
      batch.clear();
    }
  }
  Exec(db, "COMMIT");
  sqlite_close(db);
  std::filesystem::rename(partial, path);
}

void PrintSave(const char* what, const SaveTiming& timing) {
  std::printf("save to %-9s %8.2f s  %10.0f rows/s  %9ld rows  %7.1f MB  %zu errors%s\n", what, timing.seconds,
              timing.RowsPerSecond(), static_cast<long>(timing.rows), timing.outputMegabytes, timing.errors,
              timing.saved ? "" : "  NOT SAVED");
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
  const std::string work = argc > 2 ? argv[2] : SALVORAN_BENCH_WORK_DIR;
  if (rows < 1) {
    std::fprintf(stderr, "bench_sqlite2_save: ROWS must be at least 1\n");
    return 2;
  }
  std::filesystem::create_directories(work);
  const std::string input = work + "/sqlite2-" + std::to_string(rows) + ".db";
  if (!std::filesystem::exists(input)) {
    std::printf("generating %ld rows in %s ...\n", rows, input.c_str());
    std::fflush(stdout);
    const auto start = salvoran::bench::Clock::now();
    Generate(input, rows);
    std::printf("  written by our SQLite 2 library in %.2f s\n", salvoran::bench::SecondsSince(start));
  }

  std::unique_ptr<BenchRecovery> recovery = salvoran::bench::ScanForBench(input);
  if (!recovery->scanned()) {
    std::fprintf(stderr, "bench_sqlite2_save: %s was not scanned (is the SQLite 2 parser part of this build?)\n",
                 input.c_str());
    return 1;
  }
  std::printf("input: %.1f MB, %ld rows; scan %.2f s\n", salvoran::bench::Megabytes(input), rows,
              recovery->scanSeconds);
  const SaveTiming toSqlite2 = salvoran::bench::TimeSqliteSave(*recovery, work + "/saved-sqlite2.db", true);
  PrintSave("SQLite 2", toSqlite2);
  const SaveTiming toSqlite3 = salvoran::bench::TimeSqliteSave(*recovery, work + "/saved-sqlite3.db", false);
  PrintSave("SQLite 3", toSqlite3);
  if (toSqlite3.seconds > 0) {
    std::printf("ratio SQLite 2 save / SQLite 3 save: %.2f\n", toSqlite2.seconds / toSqlite3.seconds);
  }
  return 0;
}
