// The corruption sweep: every page of small SQLite 3 databases (made here
// with the real library) and of the SQLite 2 fixtures is damaged in turn, in
// a bounded set of ways, and each damaged copy is recovered and saved in a
// child process. For every copy: the child ends normally (no crash, no
// sanitizer report, no hang: a watchdog alarm ends a child that runs away),
// the damaged copy is byte for byte what it was, and every row the damage
// leaves intact is in the output with exactly the values of the original.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "tests/sqlite2_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/sweep_page_layout.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define SALVORAN_SWEEP_CHECK_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define SALVORAN_SWEEP_CHECK_LEAKS 1
#endif
#endif

namespace salvoran::testing {
namespace {

using layout::Holds;
using layout::RowPages;

// A recovery that has not ended after this long is a hang, not slowness:
// the databases have a handful of pages and recover in milliseconds.
constexpr unsigned kHangSeconds = 120;

// What a table of the sound file holds and where.
struct SweptTable {
  std::string name;
  std::vector<RowPages> rows;
  std::vector<uint32_t> schemaPages;  // page 1 and the pages of its schema record
  std::map<int64_t, std::vector<std::string>> reference;  // rowid -> values of SELECT rowid, *
};

// Whether a row must survive damage to `damaged`. The table's definition
// must be readable, and the row's own pages (its cell and its overflow
// chain) intact. Damage on the path down to the row does not excuse its
// loss: a leaf below a damaged interior page is found among the pages no
// walk reached.
bool ExpectedToSurvive(const SweptTable& table, const RowPages& row, uint32_t damaged) {
  return !Holds(table.schemaPages, damaged) && !Holds(row.own, damaged);
}

// ---- the damage ----

struct PageGeometry {
  size_t start = 0;       // file offset of the page
  size_t size = 0;        // page size
  size_t header = 0;      // offset in the page of the b-tree header
  size_t headerSize = 0;  // 8 (SQLite 2, SQLite 3 leaf) or 12 (SQLite 3 interior)
  size_t rightChild = 0;  // offset in the page of the right-most child field
  size_t cellPointers = 0;  // offset of the cell-pointer array (SQLite 3) or first-cell field (SQLite 2)
  size_t cellPointerBytes = 0;
  bool bigEndian = true;  // byte order of the page's fields
};

struct Damage {
  std::string name;
  std::function<void(std::vector<uint8_t>& bytes, const PageGeometry& page, std::mt19937& random)> apply;
};

uint8_t RandomByte(std::mt19937& random) { return static_cast<uint8_t>(random() & 0xff); }

std::vector<Damage> DamageKinds(uint32_t pageCount, uint32_t page) {
  std::vector<Damage> kinds = {
      {"zeroed",
       [](std::vector<uint8_t>& b, const PageGeometry& g, std::mt19937&) {
         std::fill_n(b.begin() + static_cast<long>(g.start), g.size, 0);
       }},
      {"random bytes",
       [](std::vector<uint8_t>& b, const PageGeometry& g, std::mt19937& r) {
         for (size_t i = 0; i < g.size; ++i) b[g.start + i] = RandomByte(r);
       }},
      {"random page header",
       [](std::vector<uint8_t>& b, const PageGeometry& g, std::mt19937& r) {
         for (size_t i = 0; i < g.headerSize; ++i) b[g.start + g.header + i] = RandomByte(r);
       }},
      {"random cell pointers",
       [](std::vector<uint8_t>& b, const PageGeometry& g, std::mt19937& r) {
         for (size_t i = 0; i < g.cellPointerBytes; ++i) b[g.start + g.cellPointers + i] = RandomByte(r);
       }},
      {"cell pointers all to the page end",
       [](std::vector<uint8_t>& b, const PageGeometry& g, std::mt19937&) {
         for (size_t i = 0; i + 1 < g.cellPointerBytes; i += 2) {
           b[g.start + g.cellPointers + i] = 0xff;
           b[g.start + g.cellPointers + i + 1] = 0xfc;
         }
       }},
  };
  // The right-most child (interior pages): to the page itself, beyond the
  // file, and to page 1.
  for (uint32_t child : {page, pageCount + 7, 1u}) {
    kinds.push_back({"right-most child " + std::to_string(child),
                     [child](std::vector<uint8_t>& b, const PageGeometry& g, std::mt19937&) {
                       size_t at = g.start + g.rightChild;
                       for (int k = 0; k < 4; ++k) {
                         int shift = 8 * (g.bigEndian ? 3 - k : k);
                         b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(child >> shift);
                       }
                     }});
  }
  // One bit flipped: in the header's fields and at random places.
  for (int n = 0; n < 6; ++n) {
    kinds.push_back({"bit flip " + std::to_string(n), [n](std::vector<uint8_t>& b, const PageGeometry& g, std::mt19937& r) {
                       size_t offset = n < 3 ? g.header + static_cast<size_t>(n) * 3 % g.headerSize : r() % g.size;
                       b[g.start + offset] ^= static_cast<uint8_t>(1u << (r() % 8));
                     }});
  }
  return kinds;
}

// ---- one damaged copy, recovered in a child ----

std::string DescribeStatus(int status) {
  if (WIFSIGNALED(status)) {
    int signal = WTERMSIG(status);
    if (signal == SIGALRM) return "did not finish within " + std::to_string(kHangSeconds) + " s (hang)";
    return std::string("died of signal ") + strsignal(signal);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 4) return "leaked memory";
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

// Recovers input into output in a child process; "" when the child ended
// normally, else what happened to it.
std::string RecoverInChild(const std::string& input, const std::string& output) {
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    ::alarm(kHangSeconds);
    {
      auto recovery = Scan(input);
      if (recovery->context.parser) SaveAll(*recovery, output);
    }
#ifdef SALVORAN_SWEEP_CHECK_LEAKS
    if (__lsan_do_recoverable_leak_check() != 0) ::_exit(4);
#endif
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return DescribeStatus(status);
}

std::map<int64_t, std::vector<std::string>> RowsByRowid(const std::string& dbPath, const std::string& table) {
  std::map<int64_t, std::vector<std::string>> rows;
  std::error_code error;
  if (!std::filesystem::exists(dbPath, error)) return rows;
  Db db(dbPath);
  auto names = db.Column("SELECT name FROM sqlite_schema WHERE type='table' AND name='" + table + "'");
  if (names.empty()) return rows;
  for (auto& row : db.Query("SELECT rowid, * FROM \"" + table + "\"")) {
    int64_t rowid = std::stoll(row[0]);
    row.erase(row.begin());
    rows.emplace(rowid, std::move(row));
  }
  return rows;
}

struct SweptFile {
  std::string label;
  std::vector<uint8_t> bytes;
  uint32_t pageCount = 0;
  std::function<PageGeometry(uint32_t page)> geometry;
  std::vector<SweptTable> tables;
};

// Damages every page of file in every way and checks each recovery.
void Sweep(const SweptFile& file) {
  ScratchDir dir;
  const std::string input = dir.File("damaged.db");
  const std::string output = dir.File("out.db");
  size_t copies = 0;
  for (uint32_t page = 1; page <= file.pageCount; ++page) {
    std::vector<Damage> kinds = DamageKinds(file.pageCount, page);
    for (size_t k = 0; k < kinds.size(); ++k) {
      const std::string what = file.label + " page " + std::to_string(page) + ", " + kinds[k].name;
      SCOPED_TRACE(what);
      std::mt19937 random(static_cast<uint32_t>(page * 7919 + k));
      std::vector<uint8_t> damaged = file.bytes;
      kinds[k].apply(damaged, file.geometry(page), random);
      if (damaged == file.bytes) continue;  // e.g. a right-most child that already was that page
      WriteFileBytes(input, damaged);
      std::filesystem::remove(output);
      ++copies;

      std::string failure = RecoverInChild(input, output);
      ASSERT_EQ(failure, "") << "the recovery of " << what << " " << failure;
      ASSERT_TRUE(ReadFileBytes(input) == damaged) << "the recovery changed its input file";

      for (const SweptTable& table : file.tables) {
        auto recovered = RowsByRowid(output, table.name);
        std::vector<int64_t> lost;
        for (const RowPages& row : table.rows) {
          if (!ExpectedToSurvive(table, row, page)) continue;
          auto found = recovered.find(row.rowid);
          if (found == recovered.end() || found->second != table.reference.at(row.rowid)) lost.push_back(row.rowid);
        }
        if (!lost.empty()) {
          std::ostringstream list;
          for (int64_t rowid : lost) list << " " << rowid;
          ADD_FAILURE() << table.name << ": rows on intact pages lost or changed:" << list.str();
        }
      }
    }
  }
  EXPECT_GT(copies, size_t{file.pageCount} * 8) << "the sweep damaged too few copies";
}

// ---- SQLite 3 ----

struct Sqlite3Case {
  const char* name;
  std::vector<std::string> statements;
  const char* encoding;
};

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

std::vector<Sqlite3Case> Sqlite3Cases() {
  std::vector<Sqlite3Case> cases;
  // One table over an interior root, several leaves and an overflow chain,
  // with an index beside it.
  Sqlite3Case tree{"InteriorAndOverflow", {
      "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL, data BLOB)",
      "CREATE INDEX items_name ON items(name)"}, "UTF-8"};
  for (int i = 1; i <= 40; ++i) {
    tree.statements.push_back("INSERT INTO items VALUES(" + std::to_string(i) + ", 'item " + std::to_string(i) +
                              "', " + std::to_string(i * 37 - 500) + ", " + std::to_string(i) + ".25, x'" +
                              Repeat('a', 2 * (i % 5)) + "')");
  }
  tree.statements.push_back("INSERT INTO items VALUES(100, '" + Repeat('L', 1300) + "', NULL, -0.5, zeroblob(300))");
  cases.push_back(tree);

  // Several tables of one leaf each, a view, a trigger, UTF-16 text.
  cases.push_back({"SmallTablesUtf16", {
      "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, born INTEGER)",
      "CREATE TABLE notes(body TEXT, stars REAL)",
      "CREATE TABLE tags(tag TEXT UNIQUE, weight INTEGER)",
      "CREATE VIEW adults AS SELECT name FROM people WHERE born < 2000",
      "CREATE TRIGGER people_note AFTER DELETE ON people BEGIN INSERT INTO notes VALUES(old.name, 0); END",
      "INSERT INTO people VALUES(1, 'Åsa', 1970), (2, 'Bo', 2001), (3, '日本', NULL), (7, '', -1)",
      "INSERT INTO notes VALUES('first', 1.5), ('second ✓', NULL), (NULL, 2e100)",
      "INSERT INTO tags VALUES('red', 1), ('green', 2), ('blue', 3)"}, "UTF-16le"});

  // A schema on more pages than one: page 1 is an interior page.
  Sqlite3Case schema{"SchemaOverSeveralPages", {}, "UTF-8"};
  for (int t = 0; t < 8; ++t) {
    std::string name = "t" + std::to_string(t);
    std::string columns;
    for (int c = 0; c < 8; ++c) columns += ", column_with_a_long_name_" + std::to_string(c) + " TEXT";
    schema.statements.push_back("CREATE TABLE " + name + "(id INTEGER PRIMARY KEY" + columns + ")");
    schema.statements.push_back("INSERT INTO " + name + "(id, column_with_a_long_name_0) VALUES(" +
                                std::to_string(t + 1) + ", 'row of " + name + "')");
  }
  cases.push_back(schema);
  return cases;
}

SweptFile Sqlite3File(const Sqlite3Case& c, const std::string& path) {
  MakeDatabase(path, c.statements, 512, c.encoding);
  SweptFile file;
  file.label = c.name;
  file.bytes = ReadFileBytes(path);
  layout::Sqlite3Layout pages(file.bytes);
  file.pageCount = pages.pageCount();
  const std::vector<uint8_t> bytes = file.bytes;
  file.geometry = [bytes, size = pages.pageSize()](uint32_t page) {
    PageGeometry g;
    g.start = size_t{page - 1} * size;
    g.size = size;
    g.header = page == 1 ? 100 : 0;
    bool interior = bytes[g.start + g.header] == 0x02 || bytes[g.start + g.header] == 0x05;
    g.headerSize = interior ? 12 : 8;
    g.rightChild = g.header + 8;
    g.cellPointers = g.header + g.headerSize;
    size_t cells = size_t{bytes[g.start + g.header + 3]} << 8 | bytes[g.start + g.header + 4];
    g.cellPointerBytes = std::min(std::max<size_t>(cells, 1) * 2, size - g.cellPointers);
    return g;
  };

  Db db(path);
  std::vector<RowPages> schemaRows = pages.Rows(1);
  for (const auto& row : db.Query("SELECT name, rootpage, rowid FROM sqlite_schema WHERE type='table'")) {
    SweptTable table;
    table.name = row[0].substr(1, row[0].size() - 2);
    table.rows = pages.Rows(static_cast<uint32_t>(std::stoul(row[1])));
    table.schemaPages = {1};
    int64_t schemaRowid = std::stoll(row[2]);
    for (const RowPages& record : schemaRows) {
      if (record.rowid != schemaRowid) continue;
      table.schemaPages.insert(table.schemaPages.end(), record.own.begin(), record.own.end());
      table.schemaPages.insert(table.schemaPages.end(), record.path.begin(), record.path.end());
    }
    table.reference = RowsByRowid(path, table.name);
    EXPECT_EQ(table.rows.size(), table.reference.size()) << "page map of " << table.name;
    file.tables.push_back(std::move(table));
  }
  return file;
}

class Sqlite3SweepTest : public ::testing::TestWithParam<Sqlite3Case> {};

TEST_P(Sqlite3SweepTest, EveryRowOnIntactPagesSurvivesDamageToAnyPage) {
  ScratchDir dir;
  SweptFile file = Sqlite3File(GetParam(), dir.File("sound.db"));
  ASSERT_LE(file.pageCount, 24u) << "keep the swept databases small";
  Sweep(file);
}

INSTANTIATE_TEST_SUITE_P(Databases, Sqlite3SweepTest, ::testing::ValuesIn(Sqlite3Cases()),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- SQLite 2 ----

SweptFile Sqlite2File(const std::string& fixture) {
  using namespace sqlite2fixtures;
  SweptFile file;
  file.label = fixture;
  file.bytes = ReadFileBytes(FixturePath(fixture + ".db"));
  layout::Sqlite2Layout pages(file.bytes);
  file.pageCount = pages.pageCount();
  file.geometry = [](uint32_t page) {
    PageGeometry g;
    g.start = size_t{page - 1} * layout::Sqlite2Layout::kPageSize;
    g.size = layout::Sqlite2Layout::kPageSize;
    g.header = 0;
    g.headerSize = 8;
    g.rightChild = 0;
    g.cellPointers = 4;  // first cell in key order, then the first free block
    g.cellPointerBytes = 4;
    g.bigEndian = false;  // the fixtures were made on a little-endian machine
    return g;
  };

  // The reference rows: what our parser recovers from the sound file (the
  // rows tests check against the real library's), keyed by rowid.
  ScratchDir dir;
  const std::string reference = dir.File("reference.db");
  auto recovery = Scan(FixturePath(fixture + ".db"));
  EXPECT_EQ(recovery->outcome, ScanOutcome::Complete);
  EXPECT_TRUE(SaveAll(*recovery, reference));

  const ExpectedFile expected = LoadExpected(fixture);
  std::vector<RowPages> schemaRows = pages.Rows(2);
  for (const ExpectedRow& master : ExpectedMaster(expected)) {
    if (master.values.at(1).text != "table") continue;
    SweptTable table;
    table.name = master.values.at(2).text;
    table.rows = pages.Rows(static_cast<uint32_t>(std::stoul(master.values.at(4).text)));
    table.schemaPages = {1};
    for (const RowPages& record : schemaRows) {
      if (record.rowid != master.Rowid()) continue;
      table.schemaPages.insert(table.schemaPages.end(), record.own.begin(), record.own.end());
      table.schemaPages.insert(table.schemaPages.end(), record.path.begin(), record.path.end());
    }
    table.reference = RowsByRowid(reference, table.name);
    EXPECT_EQ(table.reference.size(), ExpectedTable(expected, table.name).size()) << table.name;
    EXPECT_EQ(table.rows.size(), table.reference.size()) << "page map of " << table.name;
    file.tables.push_back(std::move(table));
  }
  return file;
}

class Sqlite2SweepTest : public ::testing::TestWithParam<std::string> {};

TEST_P(Sqlite2SweepTest, EveryRowOnIntactPagesSurvivesDamageToAnyPage) {
  SweptFile file = Sqlite2File(GetParam());
  ASSERT_LE(file.pageCount, 24u) << "keep the swept databases small";
  Sweep(file);
}

// The little-endian fixtures of a few pages; the others are too large to
// sweep page by page in every build.
INSTANTIATE_TEST_SUITE_P(Fixtures, Sqlite2SweepTest, ::testing::Values("basic", "multi"),
                         [](const auto& param) { return param.param; });

}  // namespace
}  // namespace salvoran::testing
