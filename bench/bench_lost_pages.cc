// The lost-page search at growing sizes: SQLite 3 databases of about 10, 40
// and 160 MB (4096-byte pages; one big table of three b-tree levels and a
// few small tables with an index), each scanned as made and again with a
// quarter of the big table's second-level interior pages zeroed, so that
// their leaves are reached by no walk.
//
//   bench_lost_pages [WORK-FOLDER] [LARGEST-MB]
//
// The sizes are LARGEST-MB (default 160), a quarter and a sixteenth of it.
// The databases are made with the SQLite library in the work folder
// (default bench/work/) and kept there for the next run; the damaged copies
// are made anew each run. The search runs inside the scan
// (sqlite_ver3::ScanDatabase) and reads every page once, on the sound file
// as on the damaged one, so the scan time beside the sound copy's shows
// what the attribution of the lost pages adds. Prints, per size, the best of
// five scans of each copy, the lost pages found, the rows under the zeroed
// pages and the rows given back, and the time per MB, which stays about the
// same from size to size when the growth is linear. (Below 150 MB the
// reader loads the whole file first; above, it maps it.)
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_session.h"
#include "sqlite3fmt/btree.h"

namespace {

using salvoran::bench::BenchRecovery;
using salvoran::bench::Clock;
using salvoran::bench::SecondsSince;

constexpr uint32_t kPageSize = 4096;
constexpr int kRepeats = 5;
constexpr uint8_t kTableInterior = 5;
constexpr uint8_t kTableLeaf = 13;

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "bench_lost_pages: %s: %s\n", sql.substr(0, 80).c_str(), error ? error : "?");
    sqlite3_free(error);
    std::exit(1);
  }
}

int64_t QueryInt(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  int64_t value = 0;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return value;
}

// Three small tables with an index, then the big table filled until the
// file reaches targetBytes. Written under a temporary name and renamed when
// complete, so that a broken run leaves no half-made database to be reused.
void Generate(const std::string& path, uint64_t targetBytes) {
  const std::string partial = path + ".partial";
  std::filesystem::remove(partial);
  sqlite3* db = nullptr;
  if (sqlite3_open(partial.c_str(), &db) != SQLITE_OK) {
    std::fprintf(stderr, "bench_lost_pages: cannot create %s\n", partial.c_str());
    std::exit(1);
  }
  Exec(db, "PRAGMA page_size=" + std::to_string(kPageSize) + "; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
  Exec(db, "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT, since DATE)");
  Exec(db, "CREATE INDEX customers_city ON customers(city)");
  Exec(db, "CREATE TABLE tags(name TEXT, weight REAL)");
  Exec(db, "CREATE TABLE notes(at TEXT, body TEXT, level INTEGER)");
  Exec(db, "CREATE TABLE events(id INTEGER PRIMARY KEY, customer INTEGER, amount REAL, label TEXT, payload BLOB)");
  Exec(db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 500) "
           "INSERT INTO customers SELECT x, 'customer ' || x, 'city ' || (x % 37), "
           "date('2020-01-01', '+' || x || ' days') FROM c");
  Exec(db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 60) "
           "INSERT INTO tags SELECT 'tag ' || x, x / 3.0 FROM c");
  Exec(db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200) "
           "INSERT INTO notes SELECT datetime(1700000000 + x * 3600, 'unixepoch'), "
           "printf('note %d %.*c', x, x % 90, 'n'), x % 5 FROM c");
  int64_t next = 1;
  for (;;) {
    const auto size = static_cast<uint64_t>(QueryInt(db, "PRAGMA page_count")) * kPageSize;
    if (size >= targetBytes) break;
    // A row takes about 150 bytes; batches shrink as the target comes near.
    const int64_t batch = std::clamp<int64_t>(static_cast<int64_t>((targetBytes - size) / 200), 500, 200'000);
    Exec(db, "WITH RECURSIVE c(x) AS (SELECT " + std::to_string(next) + " UNION ALL SELECT x + 1 FROM c WHERE x < " +
                 std::to_string(next + batch - 1) +
                 ") INSERT INTO events SELECT x, x % 500, x / 7.0, printf('event %d %.*c', x, 30 + x % 50, 'e'), "
                 "randomblob(20 + x % 40) FROM c");
    next += batch;
  }
  sqlite3_close(db);
  std::filesystem::rename(partial, path);
}

std::string EnsureDatabase(const std::string& folder, uint64_t megabytes) {
  const std::string path = folder + "/lost-pages-" + std::to_string(megabytes) + "mb.db";
  if (!std::filesystem::exists(path)) {
    std::printf("generating %s (%llu MB) ...\n", path.c_str(), static_cast<unsigned long long>(megabytes));
    std::fflush(stdout);
    Generate(path, megabytes * 1'000'000);
  }
  return path;
}

uint32_t RootPageOf(const std::string& path, const char* table) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const int64_t root = QueryInt(db, std::string("SELECT rootpage FROM sqlite_schema WHERE name = '") + table + "'");
  sqlite3_close(db);
  return static_cast<uint32_t>(root);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The bytes of a page of our generated file (page 1 has the file header
// before its b-tree header); nullptr for a number outside the file.
const uint8_t* PageAt(const std::vector<uint8_t>& bytes, uint32_t page) {
  if (page == 0 || size_t{page} * kPageSize > bytes.size()) return nullptr;
  return bytes.data() + size_t{page - 1} * kPageSize;
}

// The children of an interior table page: one per cell, then the right-most.
std::vector<uint32_t> ChildrenOf(const std::vector<uint8_t>& bytes, uint32_t page) {
  std::vector<uint32_t> children;
  const uint8_t* base = PageAt(bytes, page);
  if (base == nullptr) return children;
  const uint8_t* header = base + (page == 1 ? 100 : 0);
  if (header[0] != kTableInterior) return children;
  const size_t cells = std::min<size_t>(salvoran::sqlite3::Get16(header + 3), (kPageSize - 12) / 2);
  for (size_t cell = 0; cell < cells; ++cell) {
    const size_t at = salvoran::sqlite3::Get16(header + 12 + 2 * cell);
    if (at + 4 <= kPageSize) children.push_back(salvoran::sqlite3::Get32(base + at));
  }
  children.push_back(salvoran::sqlite3::Get32(header + 8));
  return children;
}

// The rows on the table leaves below page (itself included), each page
// counted once.
uint64_t RowsBelow(const std::vector<uint8_t>& bytes, uint32_t page) {
  uint64_t rows = 0;
  std::set<uint32_t> seen;
  std::vector<uint32_t> pending = {page};
  while (!pending.empty()) {
    const uint32_t next = pending.back();
    pending.pop_back();
    const uint8_t* base = PageAt(bytes, next);
    if (base == nullptr || !seen.insert(next).second) continue;
    if (base[0] == kTableLeaf) rows += salvoran::sqlite3::Get16(base + 3);
    for (uint32_t child : ChildrenOf(bytes, next)) pending.push_back(child);
  }
  return rows;
}

struct Damage {
  size_t zeroedPages = 0;
  uint64_t rowsBelow = 0;  // rows on the leaves the zeroed pages led to
};

// Zeroes a quarter (at least one) of the interior children of the big
// table's root, spread evenly over them, in a copy at damagedPath.
Damage MakeDamagedCopy(const std::string& path, const std::string& damagedPath) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  std::vector<uint32_t> interior;
  for (uint32_t child : ChildrenOf(bytes, RootPageOf(path, "events"))) {
    const uint8_t* base = PageAt(bytes, child);
    if (base != nullptr && base[0] == kTableInterior) interior.push_back(child);
  }
  Damage damage;
  const size_t count = std::max<size_t>(1, interior.size() / 4);
  std::vector<uint32_t> chosen;
  for (size_t k = 0; k < count && k < interior.size(); ++k) {
    chosen.push_back(interior[k * interior.size() / count + interior.size() / (2 * count)]);
  }
  for (uint32_t page : chosen) damage.rowsBelow += RowsBelow(bytes, page);
  for (uint32_t page : chosen) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(size_t{page - 1} * kPageSize), kPageSize, uint8_t{0});
    ++damage.zeroedPages;
  }
  WriteBytes(damagedPath, bytes);
  return damage;
}

struct ScanTiming {
  double seconds = 1e300;
  uint64_t lostPages = 0;
  uint64_t rowsGivenBack = 0;  // to their tables and to lost_and_found
  bool complete = false;
};

// One scan of path; keeps its time when it is the best so far.
void ScanOnce(const std::string& path, ScanTiming* timing) {
  std::unique_ptr<BenchRecovery> recovery = salvoran::bench::ScanForBench(path);
  if (!recovery->scanned()) return;
  timing->seconds = std::min(timing->seconds, recovery->scanSeconds);
  timing->complete = recovery->outcome == salvoran::ScanOutcome::Complete;
  const salvoran::LostPagesReport& lost = recovery->context.parser->catalog().lostPages;
  timing->lostPages = lost.lostPages;
  timing->rowsGivenBack = lost.lostAndFoundRows.size();
  for (const salvoran::LostTableRows& table : lost.tables) timing->rowsGivenBack += table.rows.size();
}

// The two copies are scanned in turn, so that whatever else the machine
// does at the time weighs on both alike.
void TimeScans(const std::string& soundPath, const std::string& damagedPath, ScanTiming* sound, ScanTiming* damaged) {
  for (int i = 0; i < kRepeats; ++i) {
    ScanOnce(soundPath, sound);
    ScanOnce(damagedPath, damaged);
  }
}

std::string PerLostPage(double seconds, uint64_t lostPages) {
  if (lostPages == 0) return "";
  char text[64];
  std::snprintf(text, sizeof text, " (%.1f us)", 1e6 * seconds / static_cast<double>(lostPages));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string work = argc > 1 ? argv[1] : SALVORAN_BENCH_WORK_DIR;
  const long largest = argc > 2 ? std::atol(argv[2]) : 160;
  if (largest < 16) {
    std::fprintf(stderr, "bench_lost_pages: LARGEST-MB must be at least 16\n");
    return 2;
  }
  std::filesystem::create_directories(work);
  const std::vector<uint64_t> sizes = {static_cast<uint64_t>(largest) / 16, static_cast<uint64_t>(largest) / 4,
                                       static_cast<uint64_t>(largest)};
  std::vector<std::string> paths;
  for (uint64_t megabytes : sizes) paths.push_back(EnsureDatabase(work, megabytes));

  std::printf("\n%9s  %-19s  %-19s  %8s  %8s  %10s  %10s  %s\n", "size", "scan, sound copy", "scan, damaged copy",
              "zeroed", "lost", "rows lost", "given back", "added by the lost pages (per lost page)");
  bool allComplete = true;
  for (const std::string& path : paths) {
    const double megabytes = salvoran::bench::Megabytes(path);
    const std::string damagedPath = path + ".damaged";
    const Damage damage = MakeDamagedCopy(path, damagedPath);
    ScanTiming sound;
    ScanTiming damaged;
    TimeScans(path, damagedPath, &sound, &damaged);
    std::filesystem::remove(damagedPath);
    allComplete = allComplete && sound.complete && damaged.complete;
    std::printf("%6.1f MB  %6.3f s %5.1f ms/MB  %6.3f s %5.1f ms/MB  %8zu  %8llu  %10llu  %10llu  %+.3f s%s%s\n",
                megabytes, sound.seconds, 1000 * sound.seconds / megabytes, damaged.seconds,
                1000 * damaged.seconds / megabytes, damage.zeroedPages,
                static_cast<unsigned long long>(damaged.lostPages),
                static_cast<unsigned long long>(damage.rowsBelow),
                static_cast<unsigned long long>(damaged.rowsGivenBack), damaged.seconds - sound.seconds,
                PerLostPage(damaged.seconds - sound.seconds, damaged.lostPages).c_str(),
                sound.complete && damaged.complete ? "" : "  (a scan ended with errors)");
  }
  std::printf("\nEvery page is read once: the time per MB, and the time added per lost page, should stay about\n"
              "the same from size to size.\n");
  std::printf("(Below 150 MB the reader loads the whole file first; above, it maps it.)\n");
  return allComplete ? 0 : 1;
}
