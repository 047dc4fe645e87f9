// Rows on pages the walks of an SQLite 2 file no longer reach: copies of the
// files the real 2.8 library made, with interior pages zeroed, child
// pointers corrupted and schema pages destroyed. Every row of every intact
// page comes back in its own table, exactly once and with the values the
// library read; lost_and_found holds only the rows of tables the schema no
// longer names; sound files (free lists with old rows included) have no
// lost pages at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "recovery/object_preview.h"
#include "recovery/text.h"
#include "tests/sqlite2_fixtures.h"

namespace salvoran::testing {
namespace {

using namespace sqlite2fixtures;

// A child-pointer value used to send a walk to a page number past the end of every fixture, so the
// pointer names no page that can be read.
constexpr uint32_t kOutOfTheFile = 0x7FFFFFF0;

// Every fixture is a .db file except "prefixed", which is stored as prefixed.bin.
std::string FixtureFile(const std::string& name) { return FixturePath(name == "prefixed" ? "prefixed.bin" : name + ".db"); }

// The catalog the parser built during the scan; its tables, its lost-pages report and its table
// indexes are all read from here.
const RecoveredCatalog& CatalogOf(const Recovery& recovery) { return recovery.context.parser->catalog(); }

// TableIndex gives a negative index for a name the catalog does not list.
bool ListsTable(const Recovery& recovery, const std::string& name) { return TableIndex(CatalogOf(recovery), name) >= 0; }

// Matches a part anywhere in a line, for messages whose full wording or counts vary between cases,
// where recovery->Logged would need the whole text.
bool LoggedContaining(const Recovery& recovery, const std::string& part) {
  for (const std::string& line : recovery.frame.logLines()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// Unlike a plain find, a rowid the sound tree lacks is reported as a test failure and answered
// with an empty place, so a wrong fixture fails the test instead of reading past the end.
RowPlace PlaceOf(const std::vector<RowPlace>& places, int64_t rowid) {
  auto place = std::find_if(places.begin(), places.end(), [&](const RowPlace& p) { return p.rowid == rowid; });
  if (place != places.end()) return *place;
  ADD_FAILURE() << "no row " << rowid << " in the sound tree";
  return RowPlace{};
}

// Only the ancestors are checked, so a page is never below itself; PagesBelow relies on this to
// leave the named page out.
bool Below(const RowPlace& place, uint32_t page) {
  return std::find(place.ancestors.begin(), place.ancestors.end(), page) != place.ancestors.end();
}

// The cell offsets of a little-endian page in key order.
std::vector<uint16_t> Chain(const std::vector<uint8_t>& bytes, uint32_t page) {
  // Cells of a page form a linked list: the 16-bit field at page offset 4 gives the first cell,
  // and each cell's field at +6 gives the next. An offset of 0 ends the list, and the 256 limit
  // stops a chain that loops back on itself.
  std::vector<uint16_t> cells;
  for (uint16_t cell = Le16(bytes, PageStart(page) + 4); cell != 0 && cells.size() < 256;
       cell = Le16(bytes, PageStart(page) + cell + 6)) {
    cells.push_back(cell);
  }
  return cells;
}

// File offset of the left-child field of cell `index` of a page.
size_t LeftChildAt(const std::vector<uint8_t>& bytes, uint32_t page, size_t index) {
  // The left-child page number is the first four bytes of a cell, so the field's file offset is
  // the cell's own. at() throws when the page has fewer cells than index + 1.
  return PageStart(page) + Chain(bytes, page).at(index);
}

// The rows a recovery gives for a table, by rowid; every rowid once.
std::map<int64_t, RecoveredRow> RowsByRowid(const std::vector<RecoveredRow>& rows) {
  std::map<int64_t, RecoveredRow> byRowid;
  // emplace keeps the first row of a rowid and returns false for a repeat, which is reported as a
  // failure while the map still holds one row per rowid.
  for (const RecoveredRow& row : rows) EXPECT_TRUE(byRowid.emplace(row.rowid, row).second) << "rowid " << row.rowid << " twice";
  return byRowid;
}

// The first column of each row is its rowid as text. std::stoll throws on a value that is not a
// number.
std::vector<std::vector<std::string>> RowsWithRowids(const std::vector<std::vector<std::string>>& rows,
                                                     const std::set<int64_t>& rowids) {
  std::vector<std::vector<std::string>> kept;
  for (const auto& row : rows) {
    // Keeps the rows of the sound save whose rowid survived the damage, in their original order.
    if (rowids.count(std::stoll(row.at(0))) > 0) kept.push_back(row);
  }
  return kept;
}

// ---------------------------------------------------------------------------
// Table trees with damaged interior pages and child pointers.

// What a damage did to a sound table tree.
struct TreeDamage {
  // Their rows must be absent from the recovery, counted neither among the walk's rows nor among
  // those given back.
  std::set<uint32_t> destroyed;  // pages whose rows are gone with them
  // Their rows must come back after the walk's, and these pages must be the ones the report
  // attributes to the table.
  std::set<uint32_t> cutOff;     // intact pages the walk no longer reaches
};

struct TableCase {
  const char* name;
  const char* fixture;
  const char* table;
  // Root page of the table in the sound fixture; MapTable walks from it and the lost-pages report
  // is keyed by it.
  uint32_t root;
  std::function<TreeDamage(std::vector<uint8_t>&, const std::vector<RowPlace>&)> damage;
};

// The intact pages below `page` (itself excluded).
std::set<uint32_t> PagesBelow(const std::vector<RowPlace>& places, uint32_t page) {
  // Only pages that hold at least one row of the sound tree are found, since the set is built from
  // row places.
  std::set<uint32_t> pages;
  for (const RowPlace& place : places) {
    if (Below(place, page)) pages.insert(place.page);
  }
  return pages;
}

const TableCase kTableCases[] = {
    {"ZeroedInteriorPage", "bigtable", "items", 3,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       // ancestors lists the path from the root down, so at(1) is the page just under the root on
       // row 1000's path; the test below asserts it is the left child of root cell 1.
       const uint32_t interior = PlaceOf(places, 1000).ancestors.at(1);
       std::fill_n(bytes.begin() + static_cast<long>(PageStart(interior)), 1024, 0);
       // The zeroed page's own rows are gone with it, while the intact leaves under it can no
       // longer be reached.
       return TreeDamage{{interior}, PagesBelow(places, interior)};
     }},
    {"ChildPointerOutOfTheFile", "bigtable", "items", 3,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       const uint32_t interior = PlaceOf(places, 1000).ancestors.at(1);
       // Root cell 1 is the one whose left child is this interior page (see the rowid test below).
       // The page itself is untouched, so its own rows are given back together with those of its
       // leaves.
       PutLe32(bytes, LeftChildAt(bytes, 3, 1), kOutOfTheFile);
       std::set<uint32_t> cut = PagesBelow(places, interior);
       cut.insert(interior);
       return TreeDamage{{}, cut};
     }},
    {"ChildPointerToItsSibling", "bigtable", "items", 3,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       const uint32_t interior = PlaceOf(places, 1000).ancestors.at(1);
       // Root cell 1 now names the same child as cell 2, so that subtree is reached twice and the
       // original one not at all.
       PutLe32(bytes, LeftChildAt(bytes, 3, 1), Le32(bytes, LeftChildAt(bytes, 3, 2)));
       std::set<uint32_t> cut = PagesBelow(places, interior);
       cut.insert(interior);
       return TreeDamage{{}, cut};
     }},
    {"LeafPointersOfAnInteriorPage", "bigtable", "items", 3,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       const uint32_t interior = PlaceOf(places, 1000).ancestors.at(1);
       // Both child numbers are read before either pointer is overwritten; after that the bytes no
       // longer name these leaves.
       const uint32_t first = Le32(bytes, LeftChildAt(bytes, interior, 1));
       const uint32_t second = Le32(bytes, LeftChildAt(bytes, interior, 3));
       // One leaf sent out of the file, one replaced by its right-hand
       // sibling, which is then named twice.
       PutLe32(bytes, LeftChildAt(bytes, interior, 1), kOutOfTheFile);
       PutLe32(bytes, LeftChildAt(bytes, interior, 3), Le32(bytes, LeftChildAt(bytes, interior, 4)));
       // Only the two leaves are cut off. The interior page is still walked, and its right-hand
       // leaf must still give each of its rows once, although two cells name it.
       return TreeDamage{{}, {first, second}};
     }},
    {"ZeroedRoot", "bigtable", "items", 3,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       std::fill_n(bytes.begin() + static_cast<long>(PageStart(3)), 1024, 0);
       // Every row page under the root is intact but unreachable, while the root's own rows are
       // lost.
       return TreeDamage{{3}, PagesBelow(places, 3)};
     }},
    {"LeafWithOverflowRows", "overflow", "blobs", 3,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       // The leaf holding row 4 is taken as the left child of root cell 0. Its rows carry overflow
       // chains, which must still be followed when the page is read among unreached pages.
       const uint32_t leaf = PlaceOf(places, 4).page;
       PutLe32(bytes, LeftChildAt(bytes, 3, 0), kOutOfTheFile);
       return TreeDamage{{}, {leaf}};
     }},
};

class LostTablePagesTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(LostTablePagesTest, EveryRowOfAnIntactPageComesBackOnceInItsTable) {
  const TableCase& c = GetParam();
  const std::vector<uint8_t> sound = ReadFileBytes(FixtureFile(c.fixture));
  const std::vector<RowPlace> places = MapTable(sound, c.root);
  std::vector<uint8_t> bytes = sound;
  const TreeDamage damage = c.damage(bytes, places);
  // Guards the case itself: a damage that cuts nothing off would test nothing.
  ASSERT_FALSE(damage.cutOff.empty());
  std::set<int64_t> kept;
  std::set<int64_t> givenBack;
  for (const RowPlace& place : places) {
    // Rows of destroyed pages are neither kept nor given back; every other row must return,
    // whether or not the walk reached it.
    if (damage.destroyed.count(place.page) > 0) continue;
    kept.insert(place.rowid);
    if (damage.cutOff.count(place.page) > 0) givenBack.insert(place.rowid);
  }
  ASSERT_FALSE(givenBack.empty());

  ScratchDir dir;
  WriteFileBytes(dir.File("damaged.db"), bytes);
  auto recovery = Scan(dir.File("damaged.db"));
  ASSERT_EQ(recovery->outcome, ScanOutcome::Complete);
  const std::vector<RecoveredRow> rows = RecoverRows(*recovery, c.table);

  // Exactly the rows of intact pages, each with the library's values.
  const std::map<int64_t, RecoveredRow> byRowid = RowsByRowid(rows);
  std::set<int64_t> got;
  // Structured binding over the map; keys come out in ascending rowid order.
  for (const auto& [rowid, row] : byRowid) got.insert(rowid);
  EXPECT_EQ(got, kept);
  // The table's key column, passed to ExpectSameRow so the row's key is compared against its
  // rowid.
  const int key = KeyColumnOf(*recovery, c.table);
  for (const ExpectedRow& want : ExpectedTable(LoadExpected(c.fixture), c.table)) {
    auto found = byRowid.find(want.Rowid());
    // Rows absent from the recovery are skipped here, because the set comparison above already
    // accounts for them.
    if (found != byRowid.end()) ExpectSameRow(found->second, want, key);
  }
  // The rows given back come after the walk's, in rowid order.
  ASSERT_GE(rows.size(), givenBack.size());
  std::vector<int64_t> tail;
  // For example, with 3000 rows and 40 given back, positions 2960 to 2999 must hold the given-back
  // rowids in ascending order, the order std::set iterates in.
  for (size_t r = rows.size() - givenBack.size(); r < rows.size(); ++r) tail.push_back(rows[r].rowid);
  EXPECT_EQ(tail, std::vector<int64_t>(givenBack.begin(), givenBack.end()));

  const LostPagesReport& lost = CatalogOf(*recovery).lostPages;
  // These damages leave every schema record intact, so every unreached row belongs to a named
  // table and lost_and_found is never created.
  EXPECT_FALSE(ListsTable(*recovery, "lost_and_found"));
  EXPECT_TRUE(lost.lostAndFoundRows.empty());
  EXPECT_EQ(lost.lostPages, damage.cutOff.size());
  const LostTableRows* given = lost.RowsFor(c.root);
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(std::set<uint32_t>(given->pages.begin(), given->pages.end()), damage.cutOff);
  EXPECT_TRUE(recovery->Logged(std::to_string(damage.cutOff.size()) + " lost pages found"));
  EXPECT_TRUE(recovery->Logged(std::to_string(damage.cutOff.size()) + " lost pages attributed to table " + c.table +
                               ": " + std::to_string(givenBack.size()) + " rows"));

  // The count and the save agree with the rows.
  sqlite_base& parser = *recovery->context.parser;
  // The accumulator is zeroed before a fresh count is taken from the damaged file, which must
  // equal the surviving rows: given back ones included, destroyed ones not.
  parser.rowCountAccumulator = 0;
  EXPECT_EQ(parser.CountTableRecords(dir.File("damaged.db"), c.root), static_cast<int64_t>(kept.size()));
  ASSERT_TRUE(SaveAll(*recovery, dir.File("out.db")));
  auto soundRecovery = Scan(FixtureFile(c.fixture));
  ASSERT_TRUE(SaveAll(*soundRecovery, dir.File("sound.db")));
  // The sound file is saved as well, and its rows are filtered to the kept rowids, so both saves
  // go through the same output path before being compared.
  EXPECT_EQ(TableRows(dir.File("out.db"), c.table), RowsWithRowids(TableRows(dir.File("sound.db"), c.table), kept));
  // Every row the scan found for a table must also have been written to the save.
  for (const TableSaveResult& table : recovery->context.saveReport.tables) {
    EXPECT_EQ(table.rowsFound, table.rowsInserted) << table.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LostTablePagesTest, ::testing::ValuesIn(kTableCases),
                         [](const ::testing::TestParamInfo<TableCase>& param) { return std::string(param.param.name); });

TEST(Sqlite2LostPages, ARowidTheWalkDeliveredIsNotAddedAgain) {
  std::vector<uint8_t> bytes = ReadFileBytes(FixturePath("bigtable.db"));
  const std::vector<RowPlace> places = MapTable(bytes, 3);
  const uint32_t interior = PlaceOf(places, 1000).ancestors.at(1);
  // Checks the layout the damage below depends on: root cell 1 leads to the interior page that
  // gets zeroed.
  ASSERT_EQ(Le32(bytes, LeftChildAt(bytes, 3, 1)), interior);
  // The first row of the first leaf below the zeroed page takes the rowid
  // of the root's row just before it, which the walk delivers.
  const uint32_t firstLeaf = Le32(bytes, LeftChildAt(bytes, interior, 0));
  int64_t taken = 0;
  int64_t replaced = 0;
  for (const RowPlace& place : places) {
    if (place.page == 3 && place.chainIndex == 0) taken = place.rowid;
    if (place.page == firstLeaf && place.chainIndex == 0) replaced = place.rowid;
  }
  // The two rows must be neighbours, so the edited key sits exactly where the root's row would
  // have been in key order.
  ASSERT_EQ(replaced, taken + 1);
  // The key bytes of the first cell start 12 bytes into it.
  const size_t key = PageStart(firstLeaf) + Chain(bytes, firstLeaf).front() + 12;
  // The key is written most significant byte first, with the top bit flipped. For example, rowid
  // 500 becomes 0x800001F4, stored as bytes 80 00 01 F4.
  const uint32_t raw = static_cast<uint32_t>(taken) ^ 0x80000000u;
  for (int k = 0; k < 4; ++k) bytes[key + static_cast<size_t>(k)] = static_cast<uint8_t>(raw >> (24 - 8 * k));
  // Zeroing happens after every read of the interior page, because LeftChildAt and Chain above
  // need its bytes.
  std::fill_n(bytes.begin() + static_cast<long>(PageStart(interior)), 1024, 0);

  ScratchDir dir;
  WriteFileBytes(dir.File("damaged.db"), bytes);
  auto recovery = Scan(dir.File("damaged.db"));
  const std::map<int64_t, RecoveredRow> rows = RowsByRowid(RecoverRows(*recovery, "items"));
  // Every row except those on the zeroed page and the edited one, whose rowid now repeats a row
  // the walk delivered.
  size_t expected = 0;
  for (const RowPlace& place : places) {
    if (place.page != interior && place.rowid != replaced) ++expected;
  }
  EXPECT_EQ(rows.size(), expected);
  EXPECT_EQ(rows.count(replaced), 0u);
  // The row the walk delivered keeps its own values.
  ASSERT_EQ(rows.count(taken), 1u);
  for (const ExpectedRow& want : ExpectedTable(LoadExpected("bigtable"), "items")) {
    if (want.Rowid() == taken) ExpectSameRow(rows.at(taken), want, 0);
  }
  const LostTableRows* given = CatalogOf(*recovery).lostPages.RowsFor(3);
  ASSERT_NE(given, nullptr);
  // The given-back row whose rowid the walk already had is counted as a duplicate and not added.
  EXPECT_EQ(given->duplicates, 1u);
  EXPECT_TRUE(LoggedContaining(*recovery, "lost pages attributed to table items: " + std::to_string(given->rows.size()) +
                                              " rows (1 rows it already had are not added again)"));
}

// ---------------------------------------------------------------------------
// Schema trees with damaged pages.

struct SchemaCase {
  const char* name;
  const char* fixture;
  // Big-endian fixtures cannot be mapped with MapTable, so their damage reads raw bytes itself.
  bool bigEndian;
  // Damages the bytes; returns the rowids of the schema records destroyed.
  std::function<std::set<int64_t>(std::vector<uint8_t>&, const std::vector<RowPlace>&)> damage;
  // The count of unreached pages that the scan must read as schema pages.
  uint64_t schemaPages;  // lost pages read as schema pages
};

// Most significant byte first, the opposite of PutLe32.
void PutBe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + static_cast<size_t>(k)] = static_cast<uint8_t>(value >> (24 - 8 * k));
}

// These are the schema records lost with a zeroed page; the test treats their tables as orphans.
std::set<int64_t> RowidsOnPage(const std::vector<RowPlace>& places, uint32_t page) {
  std::set<int64_t> rowids;
  for (const RowPlace& place : places) {
    if (place.page == page) rowids.insert(place.rowid);
  }
  return rowids;
}

// A zeroed leaf or interior page destroys its records, while a redirected pointer destroys none
// but hides its subtree, whose pages must be read as schema pages.
const SchemaCase kSchemaCases[] = {
    // bigschema.db: root page 2 holds one record over two interior pages and
    // eleven leaves.
    {"ZeroedSchemaLeaf", "bigschema", false,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       const uint32_t leaf = PlaceOf(places, 10).page;
       std::fill_n(bytes.begin() + static_cast<long>(PageStart(leaf)), 1024, 0);
       return RowidsOnPage(places, leaf);
     },
     0},
    {"ZeroedSchemaInteriorPage", "bigschema", false,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       const uint32_t interior = PlaceOf(places, 1).ancestors.at(1);
       std::fill_n(bytes.begin() + static_cast<long>(PageStart(interior)), 1024, 0);
       return RowidsOnPage(places, interior);
     },
     4},
    {"SchemaChildPointerOutOfTheFile", "bigschema", false,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>&) {
       PutLe32(bytes, LeftChildAt(bytes, 2, 0), kOutOfTheFile);
       return std::set<int64_t>{};
     },
     5},
    {"SchemaChildPointerToItsRoot", "bigschema", false,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>&) {
       PutLe32(bytes, LeftChildAt(bytes, 2, 0), 2);
       return std::set<int64_t>{};
     },
     5},
    {"ZeroedSchemaRoot", "bigschema", false,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       std::fill_n(bytes.begin() + static_cast<long>(PageStart(2)), 1024, 0);
       // Root 2 sits over two interior pages and eleven leaves, so all 13 pages below it must be
       // read as lost schema pages.
       return RowidsOnPage(places, 2);
     },
     13},
    // bigendian.db: root page 2 over two leaves; the first holds tables,
    // automatic indexes (without statements) and a plain index.
    {"BigEndianSchemaChildPointerOutOfTheFile", "bigendian", true,
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>&) {
       // The first-cell offset at page offset 4 is read big-endian (high byte first), and that
       // cell's left child is then overwritten in the same order.
       const size_t cell = PageStart(2) + (size_t{bytes[PageStart(2) + 4]} << 8 | bytes[PageStart(2) + 5]);
       PutBe32(bytes, cell, kOutOfTheFile);
       return std::set<int64_t>{};
     },
     1},
};

class LostSchemaPagesTest : public ::testing::TestWithParam<SchemaCase> {};

// Each value as its text: NULL, an integer, or the text itself.
std::vector<std::vector<std::string>> AsTexts(const std::vector<RecoveredRow>& rows) {
  std::vector<std::vector<std::string>> texts;
  for (const RecoveredRow& row : rows) {
    std::vector<std::string> line;
    for (const Value& value : row.values) {
      // NULL and integers are spelled out; every other type is taken from its bytes as text,
      // matching the string form of the expected rows.
      line.push_back(value.type == ValueType::Null      ? "NULL"
                     : value.type == ValueType::Integer ? std::to_string(value.integer)
                                                        : std::string(value.bytes.begin(), value.bytes.end()));
    }
    texts.push_back(line);
  }
  return texts;
}

TEST_P(LostSchemaPagesTest, TablesComeBackAndOnlyOrphanRowsGoToLostAndFound) {
  const SchemaCase& c = GetParam();
  const std::vector<uint8_t> sound = ReadFileBytes(FixtureFile(c.fixture));
  std::vector<uint8_t> bytes = sound;
  // MapTable reads little-endian trees; the big-endian case needs no map.
  const std::set<int64_t> destroyed = c.damage(bytes, c.bigEndian ? std::vector<RowPlace>{} : MapTable(sound, 2));

  ScratchDir dir;
  WriteFileBytes(dir.File("damaged.db"), bytes);
  auto recovery = Scan(dir.File("damaged.db"));
  ASSERT_EQ(recovery->outcome, ScanOutcome::Complete);
  const ExpectedFile expected = LoadExpected(c.fixture);

  // Every table whose schema record is intact is listed with all its rows.
  std::set<std::string> wantTables;
  // values.at(2) is the table name and values.at(4) the record's root page, kept as text because
  // it becomes the first column of lost_and_found.
  std::map<std::string, std::string> orphanTables;  // name -> root page
  for (const ExpectedRow& row : ExpectedMaster(expected)) {
    if (row.values.at(1).text != "table") continue;
    if (destroyed.count(row.Rowid()) > 0) {
      orphanTables.emplace(row.values.at(2).text, row.values.at(4).text);
    } else {
      wantTables.insert(row.values.at(2).text);
    }
  }
  std::set<std::string> gotTables;
  for (const TableDetails& table : CatalogOf(*recovery).tableDetails) {
    // lost_and_found is left out here, because the test checks it apart from the named tables.
    if (table.name != "lost_and_found") gotTables.insert(table.name);
  }
  EXPECT_EQ(gotTables, wantTables);
  for (const std::string& table : wantTables) {
    SCOPED_TRACE(table);
    std::vector<ExpectedRow> want = ExpectedTable(expected, table);
    std::vector<RecoveredRow> got = RecoverRows(*recovery, table);
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < got.size(); ++r) ExpectSameRow(got[r], want[r], KeyColumnOf(*recovery, table));
  }
  const LostPagesReport& lost = CatalogOf(*recovery).lostPages;
  // Must match the case's count exactly, so schema pages are found without being read as table
  // pages.
  EXPECT_EQ(lost.schemaPages, c.schemaPages);
  EXPECT_EQ(lost.indexPages, 0u) << "every index's record is intact";
  // No lost page is attributed to a named table, because these damages touch only schema pages.
  EXPECT_TRUE(lost.tables.empty());

  // The rows of the tables no record names, and nothing else, in
  // lost_and_found: each table of these fixtures has one page, whose root is
  // its record's, and keeps its INTEGER PRIMARY KEY (stored NULL) first.
  if (orphanTables.empty()) {
    EXPECT_FALSE(ListsTable(*recovery, "lost_and_found"));
    EXPECT_FALSE(LoggedContaining(*recovery, "lost pages"));
    return;
  }
  ASSERT_TRUE(ListsTable(*recovery, "lost_and_found"));
  std::set<std::vector<std::string>> want;
  for (const auto& [table, root] : orphanTables) {
    for (const ExpectedRow& row : ExpectedTable(expected, table)) {
      // Expected layout: the table's root page, cell 0, the rowid, NULL for the stored key, then
      // the fields from value 2 on.
      std::vector<std::string> line = {root, "0", std::to_string(row.Rowid()), "NULL"};
      for (size_t v = 2; v < row.values.size(); ++v) line.push_back(row.values[v].isNull ? "NULL" : row.values[v].text);
      want.insert(line);
    }
  }
  const std::vector<RecoveredRow> rows = RecoverRows(*recovery, "lost_and_found");
  const std::vector<std::vector<std::string>> texts = AsTexts(rows);
  const std::set<std::vector<std::string>> got(texts.begin(), texts.end());
  // The set comparison would hide a duplicate row, so the counts are compared too.
  EXPECT_EQ(rows.size(), want.size()) << "no row twice";
  EXPECT_EQ(got, want);
  EXPECT_EQ(lost.lostPages, orphanTables.size());
  EXPECT_TRUE(recovery->Logged(std::to_string(orphanTables.size()) + " lost pages found"));
  EXPECT_TRUE(recovery->Logged(std::to_string(want.size()) + " rows of " + std::to_string(orphanTables.size()) +
                               " lost pages went to lost_and_found"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LostSchemaPagesTest, ::testing::ValuesIn(kSchemaCases),
                         [](const ::testing::TestParamInfo<SchemaCase>& param) { return std::string(param.param.name); });

TEST(Sqlite2LostPages, LostAndFoundIsListedPreviewedAndSavedLikeAnyTable) {
  std::vector<uint8_t> bytes = ReadFileBytes(FixturePath("bigschema.db"));
  // Zeroing the leaf that holds schema record 10 destroys records and leaves their tables' rows
  // with no name.
  const uint32_t leaf = PlaceOf(MapTable(bytes, 2), 10).page;
  std::fill_n(bytes.begin() + static_cast<long>(PageStart(leaf)), 1024, 0);
  ScratchDir dir;
  WriteFileBytes(dir.File("damaged.db"), bytes);
  auto recovery = Scan(dir.File("damaged.db"));
  const LostPagesReport& lost = CatalogOf(*recovery).lostPages;
  ASSERT_FALSE(lost.lostAndFoundRows.empty());
  const std::vector<std::vector<std::string>> rows = AsTexts(RecoverRows(*recovery, "lost_and_found"));
  ASSERT_EQ(rows.size(), lost.lostAndFoundRows.size());

  ObjectTree& tree = recovery->frame.Tree();
  TreeItem item = kNoItem;
  for (TreeItem child : tree.Children(recovery->context.tablesNode)) {
    // Item text is compared after trimming whitespace, so only the name decides the match.
    if (TrimWhitespace(tree.GetItemText(child)) == "lost_and_found") item = child;
  }
  ASSERT_NE(item, kNoItem);
  TreeItem previewItem = kNoItem;
  // Starting the preview only selects the item; the worker, called here directly, fills the grid.
  ASSERT_TRUE(StartObjectPreview(recovery->context, recovery->frame, item, &previewItem));
  ObjectPreviewWorker(recovery->context, recovery->frame);
  const RecordGrid& grid = recovery->frame.Grid();
  ASSERT_EQ(grid.RowCount(), rows.size());
  // The three place columns, followed by one column per field of the lost rows.
  ASSERT_EQ(grid.ColumnCount(), 8u) << "page, cell, row_id and the five fields";
  EXPECT_EQ(grid.ColumnHeader(2), "row_id");
  for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(grid.Cell(r, 2), rows[r][2]);

  // Saved to SQLite 3 and to SQLite 2, with the same rows.
  ASSERT_TRUE(SaveAll(*recovery, dir.File("out3.db")));
  Db out(dir.File("out3.db"));
  // The Db helper gives text values in single quotes, hence the quotes in the expected string.
  EXPECT_EQ(out.Column("SELECT group_concat(name) FROM pragma_table_info('lost_and_found')"),
            std::vector<std::string>{"'page,cell,row_id,c1,c2,c3,c4,c5'"});
  std::vector<std::vector<std::string>> saved;
  for (auto row : out.Query("SELECT * FROM lost_and_found ORDER BY rowid")) {
    for (std::string& value : row) {
      // Strips those quotes so the saved values compare with the AsTexts form.
      if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
    }
    saved.push_back(row);
  }
  EXPECT_EQ(saved, rows);
  auto again = Scan(dir.File("damaged.db"));
  // A fresh scan is used so the second save starts from a new context, with SQLite 2 output
  // switched on before saving.
  again->context.sqlite2Output = true;
  ASSERT_TRUE(SaveAll(*again, dir.File("out2.db")));
  auto back = Scan(dir.File("out2.db"));
  // The SQLite 2 output is scanned again and must give lost_and_found back with the same rows.
  EXPECT_EQ(AsTexts(RecoverRows(*back, "lost_and_found")), rows);
}

// Sound files have no lost pages: every page is reached, on the free list
// (whose leaves keep old rows) or an overflow page.
class SoundFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SoundFixtureTest, HasNoLostPages) {
  auto recovery = Scan(FixtureFile(GetParam()));
  ASSERT_EQ(recovery->outcome, ScanOutcome::Complete);
  const LostPagesReport& lost = CatalogOf(*recovery).lostPages;
  // searched shows the lost-page search actually ran, so the zero counts below mean none were
  // found.
  EXPECT_TRUE(lost.searched);
  EXPECT_EQ(lost.lostPages, 0u);
  EXPECT_EQ(lost.indexPages, 0u);
  EXPECT_EQ(lost.schemaPages, 0u);
  EXPECT_TRUE(lost.tables.empty());
  EXPECT_TRUE(lost.lostAndFoundRows.empty());
  EXPECT_FALSE(ListsTable(*recovery, "lost_and_found"));
  EXPECT_FALSE(LoggedContaining(*recovery, "lost pages"));
  EXPECT_FALSE(LoggedContaining(*recovery, "no walk reached"));
  const ExpectedFile expected = LoadExpected(GetParam());
  // No extra table is listed, lost_and_found included.
  EXPECT_EQ(CatalogOf(*recovery).tableDetails.size(), ExpectedNames(expected, "table").size());
}

INSTANTIATE_TEST_SUITE_P(Sqlite2Fixtures, SoundFixtureTest,
                         ::testing::Values("basic", "multi", "overflow", "bigtable", "bigschema", "deleted",
                                           "bigendian", "prefixed"));

TEST(Sqlite2LostPages, FreeListLeavesWithOldRowsGiveNothingBack) {
  auto recovery = Scan(FixturePath("deleted.db"));
  const std::vector<RecoveredRow> rows = RecoverRows(*recovery, "log");
  const std::vector<ExpectedRow> want = ExpectedTable(LoadExpected("deleted"), "log");
  ASSERT_EQ(rows.size(), want.size());
  for (size_t r = 0; r < rows.size(); ++r) ExpectSameRow(rows[r], want[r], 0);
  // The dropped table's old rows on free-list leaves bring back neither the table nor any row of
  // log beyond the expected ones.
  EXPECT_FALSE(ListsTable(*recovery, "scratch"));
}

}  // namespace
}  // namespace salvoran::testing
