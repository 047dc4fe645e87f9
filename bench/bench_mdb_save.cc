// Save throughput of the Access target beside the SQLite 3 target: one
// generated SQLite 3 database scanned once, then saved into a new SQLite 3
// database and into a new Access .mdb file (SaveToAccess).
//
//   bench_mdb_save [ROWS] [WORK-FOLDER]
//
// The input (ROWS rows, default 1000000, about 100 bytes a row: an INTEGER
// PRIMARY KEY, an integer, a real, a text and a blob, as bench_recover makes
// them) is made with the SQLite library in the work folder (default
// bench/work/) and kept there for the next run. Prints the scan time, then
// seconds, rows per second and the output's size of each save, and the
// ratio of the two. An Access file holds at most 2 GB: at a few million
// rows the Access save ends with the database full.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_session.h"
#include "writers/access_output.h"

namespace {

using salvoran::bench::BenchRecovery;
using salvoran::bench::SaveTiming;

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "bench_mdb_save: %s: %s\n", sql.substr(0, 80).c_str(), error ? error : "?");
    sqlite3_free(error);
    std::exit(1);
  }
}

// Written under a temporary name and renamed when complete, so that a
// broken run leaves no half-made database to be reused.
void Generate(const std::string& path, long rows) {
  const std::string partial = path + ".partial";
  std::filesystem::remove(partial);
  sqlite3* db = nullptr;
  if (sqlite3_open(partial.c_str(), &db) != SQLITE_OK) {
    std::fprintf(stderr, "bench_mdb_save: cannot create %s\n", partial.c_str());
    std::exit(1);
  }
  Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
  Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, r REAL, s TEXT, b BLOB)");
  Exec(db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(rows) +
               ") INSERT INTO t SELECT x, x * 7919 % 1000003 - 500000, x / 7.0, "
               "printf('row %d text %.*c', x, 30 + x % 40, 'y'), randomblob(20 + x % 30) FROM c");
  sqlite3_close(db);
  std::filesystem::rename(partial, path);
}

void PrintSave(const char* what, const SaveTiming& timing) {
  std::printf("save to %-8s %8.2f s  %10.0f rows/s  %9ld rows  %7.1f MB  %zu errors%s\n", what, timing.seconds,
              timing.RowsPerSecond(), static_cast<long>(timing.rows), timing.outputMegabytes, timing.errors,
              timing.saved ? "" : "  NOT SAVED");
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const std::string work = argc > 2 ? argv[2] : SALVORAN_BENCH_WORK_DIR;
  if (rows < 1) {
    std::fprintf(stderr, "bench_mdb_save: ROWS must be at least 1\n");
    return 2;
  }
  std::filesystem::create_directories(work);
  const std::string input = work + "/mdb-save-" + std::to_string(rows) + ".db";
  if (!std::filesystem::exists(input)) {
    std::printf("generating %ld rows in %s ...\n", rows, input.c_str());
    std::fflush(stdout);
    Generate(input, rows);
  }

  std::unique_ptr<BenchRecovery> recovery = salvoran::bench::ScanForBench(input);
  if (!recovery->scanned()) {
    std::fprintf(stderr, "bench_mdb_save: %s was not scanned\n", input.c_str());
    return 1;
  }
  std::printf("input: %.1f MB, %ld rows; scan %.2f s\n", salvoran::bench::Megabytes(input), rows,
              recovery->scanSeconds);
  const SaveTiming toSqlite3 = salvoran::bench::TimeSqliteSave(*recovery, work + "/mdb-save-sqlite3.db", false);
  PrintSave("SQLite 3", toSqlite3);
  const std::string mdbPath = work + "/mdb-save.mdb";
  salvoran::RecoveryContext& context = recovery->context;
  const SaveTiming access = salvoran::bench::TimeSave(*recovery, mdbPath, [&] {
    return salvoran::SaveToAccess(context, *context.parser, recovery->frame, mdbPath);
  });
  PrintSave("Access", access);
  if (access.seconds > 0 && toSqlite3.seconds > 0) {
    std::printf("rows per second, Access / SQLite 3: %.2f\n", access.RowsPerSecond() / toSqlite3.RowsPerSecond());
  }
  return 0;
}
