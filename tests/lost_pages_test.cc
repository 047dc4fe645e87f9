// Rows on pages the walks no longer reach: the page map, the attribution
// rules, and SQLite 3 files made by the real library with interior pages,
// child pointers and schema leaves damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "recovery/lost_pages.h"
#include "recovery/object_preview.h"
#include "recovery/page_map.h"
#include "sqlite3fmt/btree.h"
#include "tests/support/test_support.h"

namespace salvoran::testing {
namespace {

using sqlite3::Get16;
using sqlite3::Get32;

// ---------------------------------------------------------------------------
// The format-free rules.

TEST(PageMapTest, OwnersFollowChildPointersThenThePointerMapAndStopAtLoops) {
  // Pages run from 1 to 9, and ResolveOwners returns one entry per page plus entry 0, so the
  // expected vector below has ten entries and entry 0 stays 0.
  PageMap map(9);
  map.Claim(1, PageUse::Tree, 1);
  map.Claim(2, PageUse::Tree, 2);
  map.at(3).parent = 2;     // a lost interior page below the root of tree 2
  map.at(4).parent = 3;     // a leaf below it
  map.at(5).mapParent = 4;  // known only from the pointer map
  map.at(6).parent = 7;     // 6 and 7 name each other
  map.at(7).parent = 6;
  map.Claim(8, PageUse::FreeList, 0);
  map.at(9).parent = 8;     // below a free page: no owner
  // The second claim on page 2 is refused and leaves tree 2 as its owner, which the expected
  // vector confirms at index 2.
  EXPECT_FALSE(map.Claim(2, PageUse::Tree, 5)) << "the first claim wins";
  const std::vector<uint32_t> owners = map.ResolveOwners();
  // Traced: page 5 goes through the pointer map to 4, then to 3, then to root 2, so its owner is
  // 2. Pages 6 and 7 loop and get no owner. Page 9 reaches page 8, which is claimed as a free-list
  // page with owner 0, so it also gets 0.
  EXPECT_EQ(owners, (std::vector<uint32_t>{0, 1, 2, 2, 2, 2, 0, 0, 0, 0}));
}

// Builds a table profile in which each entry of `allowed` is the class mask of one stored field.
// The table counts as having reached rows only when at least one reached leaf range is given.
TableProfile Table(uint32_t root, std::vector<uint8_t> allowed, int64_t minRowid, int64_t maxRowid,
                   std::vector<std::pair<int64_t, int64_t>> leaves) {
  TableProfile table;
  table.rootPage = root;
  table.storedFields = allowed.size();
  table.allowedClasses = std::move(allowed);
  table.hasReachedRows = !leaves.empty();
  table.minRowid = minRowid;
  table.maxRowid = maxRowid;
  table.reachedLeafRanges = std::move(leaves);
  return table;
}

// Builds a profile of four rowid records on page 99. `minFields` can be below the number of
// classes, which lets a page hold shorter records than its widest one.
PageProfile Page(std::vector<uint8_t> classes, size_t minFields, int64_t minRowid, int64_t maxRowid) {
  PageProfile page;
  page.page = 99;
  page.records = 4;
  page.minFields = minFields;
  page.maxFields = classes.size();
  page.fieldClasses = std::move(classes);
  page.hasRowids = true;
  page.minRowid = minRowid;
  page.maxRowid = maxRowid;
  return page;
}

TEST(ShapeIndexTest, AttributesOnlyWhenOneTableFitsClearly) {
  // The mask admits null, text or blob. The key field of table 2 admits only null, because a rowid
  // alias is stored as NULL in the record.
  constexpr uint8_t kText = kClassNull | kClassText | kClassBlob;
  const std::vector<TableProfile> tables = {
      // 2: (key, text, any), rows 1..1000 with a gap at 401..600
      Table(2, {kClassNull, kText, kAnyClass}, 1, 1000, {{1, 400}, {601, 1000}}),
      // 3: (any, any, any), rows 1..5000, a gap at 2001..3000
      Table(3, {kAnyClass, kAnyClass, kAnyClass}, 1, 5000, {{1, 2000}, {3001, 5000}}),
      // 4: four fields, rows 1..50 with a gap at 21..30
      Table(4, {kAnyClass, kAnyClass, kAnyClass, kAnyClass}, 1, 50, {{1, 20}, {31, 50}}),
  };
  // Attribute returns the single table the page fits, or nullptr when no table fits or the choice
  // is ambiguous.
  const ShapeIndex index(tables);
  struct Case {
    const char* what;
    PageProfile page;
    uint32_t expected;  // 0: not attributed
  };
  // Traced for the first case: rowids 450..500 fall inside table 2's gap 401..600, and the classes
  // match its masks. Table 3 has already reached 1..2000, and table 4 ends at rowid 50, so only
  // table 2 is left.
  const std::vector<Case> cases = {
      {"gap of table 2 only", Page({kClassNull, kClassText, kClassBlob}, 3, 450, 500), 2},
      {"gap of table 3 only", Page({kClassInteger, kClassText, kClassBlob}, 3, 2100, 2200), 3},
      {"text where table 2 allows none, gap of both", Page({kClassNull, kClassInteger, kClassBlob}, 3, 450, 500), 0},
      {"overlaps a reached leaf of every table", Page({kClassNull, kClassText, kClassBlob}, 3, 300, 450), 0},
      {"beyond every table's reached rowids", Page({kClassNull, kClassText, kClassBlob}, 3, 9000, 9100), 0},
      {"short records fit table 4 by its gap", Page({kClassInteger, kClassText}, 2, 22, 28), 4},
      {"more fields than any table stores", Page({1, 1, 1, 1, 1}, 5, 22, 28), 0},
  };
  // SCOPED_TRACE tags any failure with the case's text, since every case shares one EXPECT.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TableProfile* chosen = index.Attribute(c.page);
    EXPECT_EQ(chosen == nullptr ? 0u : chosen->rootPage, c.expected);
  }
  // Two tables that both fit exactly: the page is not attributed.
  const std::vector<TableProfile> twins = {Table(5, {kAnyClass, kAnyClass}, 1, 100, {{1, 10}, {90, 100}}),
                                           Table(6, {kAnyClass, kAnyClass}, 1, 100, {{1, 20}, {80, 100}})};
  // Rowids 40..50 lie in the gap 11..89 of table 5 and in the gap 21..79 of table 6. Both fit
  // equally well, so neither is chosen.
  EXPECT_EQ(ShapeIndex(twins).Attribute(Page({kClassInteger, kClassText}, 2, 40, 50)), nullptr);
}

// A damaged walk may have lost the ends of a table: a page beyond its
// reached rowids fits it weakly. A strong fit elsewhere wins over a weak
// one; two weak fits leave the page to nobody.
TEST(ShapeIndexTest, DamagedWalkTakesPagesBeyondItsSpanOnlyWithoutBetterFit) {
  // This walk reached only rowids 100..200. The page's rows 300..350 lie past that span and fit
  // only because the walk is marked damaged.
  TableProfile damaged = Table(2, {kAnyClass, kAnyClass}, 100, 200, {{100, 200}});
  damaged.walkDamaged = true;
  TableProfile gapped = Table(3, {kAnyClass, kAnyClass}, 1, 1000, {{1, 400}, {601, 1000}});
  // A root that could not be read yields no reached rows at all. The last expectation below shows
  // that this table competes with the damaged one for a page beyond its span.
  TableProfile unreadable = Table(4, {kAnyClass, kAnyClass}, 0, 0, {});
  unreadable.rootDamaged = true;
  const PageProfile beyond = Page({kClassInteger, kClassText}, 2, 300, 350);
  const PageProfile inGap = Page({kClassInteger, kClassText}, 2, 450, 500);

  EXPECT_EQ(FitOf(beyond, damaged), ShapeFit::Weak);
  // Clearing the flag shows the weak fit comes from walkDamaged alone. The flag is restored before
  // the attribution checks.
  damaged.walkDamaged = false;
  EXPECT_EQ(FitOf(beyond, damaged), ShapeFit::None);
  damaged.walkDamaged = true;
  EXPECT_EQ(FitOf(inGap, gapped), ShapeFit::Strong);

  // With no other candidate, a weak fit is enough for the page to be attributed.
  EXPECT_EQ(ShapeIndex({damaged}).Attribute(beyond)->rootPage, 2u);
  // The strong fit in table 3's gap wins over the damaged table's weak fit.
  EXPECT_EQ(ShapeIndex({damaged, gapped}).Attribute(inGap)->rootPage, 3u);
  // Two weak fits, so the page goes to nobody.
  EXPECT_EQ(ShapeIndex({damaged, unreadable}).Attribute(beyond), nullptr);
}

// Each row is page, cell, whether it has a rowid, and the rowid. The row on page 9 without a rowid
// is kept and sorts last.
TEST(LostRowsTest, SortedByRowidWithoutTheRowidsAlreadyTaken) {
  std::vector<LostRow> rows = {{7, 0, true, 30}, {7, 1, true, 10}, {8, 0, true, 20},
                               {8, 1, true, 10}, {9, 0, false, 0}, {8, 2, true, 40}};
  // Two rows are dropped: rowid 20, which is already taken, and the second rowid 10 on (8,1),
  // because (7,1) carries the same rowid and is met first.
  EXPECT_EQ(SortAndDropTakenRowids(&rows, {20, 25}), 2u);
  std::vector<std::pair<uint32_t, uint32_t>> where;
  for (const LostRow& row : rows) where.emplace_back(row.page, row.cell);
  // 10 once (the first met), 30, 40, then the row without a rowid.
  EXPECT_EQ(where, (std::vector<std::pair<uint32_t, uint32_t>>{{7, 1}, {7, 0}, {8, 2}, {9, 0}}));
}

TEST(LostRowsTest, LostAndFoundNameAndRootAvoidTheFilesOwn) {
  // The clash with "LOST_AND_FOUND" shows names are compared without regard to case. The taken
  // "_2" suffix pushes the result on to "_3".
  EXPECT_EQ(UniqueLostAndFoundName({"t", "u"}), "lost_and_found");
  EXPECT_EQ(UniqueLostAndFoundName({"LOST_AND_FOUND", "lost_and_found_2"}), "lost_and_found_3");
  // 11 and 12 are in use, so the first page number past 10 that is not taken is 13.
  EXPECT_EQ(UnusedRootPage(10, {2, 11, 12}), 13u);
  // Three fixed columns come first, then one untyped column per field, c1 up to the count given.
  EXPECT_EQ(LostAndFoundStatement("lf", 2), "CREATE TABLE lf (page INTEGER, cell INTEGER, row_id INTEGER, c1, c2)");
}

// ---------------------------------------------------------------------------
// SQLite 3 files.

void MakeDb(const std::string& path, const std::vector<std::string>& statements, int pageSize, bool autoVacuum) {
  Db db(path);
  db.Exec("PRAGMA page_size=" + std::to_string(pageSize));
  if (autoVacuum) db.Exec("PRAGMA auto_vacuum=FULL");
  db.Exec("BEGIN");
  for (const std::string& statement : statements) db.Exec(statement);
  db.Exec("COMMIT");
}

// Writes the page number big-endian, as SQLite stores child pointers, and returns the value it
// replaced.
uint32_t PutChild(std::vector<uint8_t>& bytes, size_t at, uint32_t child) {
  const uint32_t old = Get32(bytes.data() + at);
  bytes[at] = static_cast<uint8_t>(child >> 24);
  bytes[at + 1] = static_cast<uint8_t>(child >> 16);
  bytes[at + 2] = static_cast<uint8_t>(child >> 8);
  bytes[at + 3] = static_cast<uint8_t>(child);
  return old;
}

// Offset in the file of the child pointer of cell `cell` of an interior page.
size_t ChildPointerAt(const std::vector<uint8_t>& bytes, uint32_t page, size_t cell) {
  // The page size is read from the file itself, so this works for any page size the test chose.
  const size_t pageSize = PageSizeOf(bytes);
  const size_t base = size_t{page - 1} * pageSize;
  // Page 1 carries the 100-byte file header ahead of its b-tree header.
  const size_t header = base + (page == 1 ? 100 : 0);
  // An interior page's header is 12 bytes long, followed by 2-byte cell offsets from the page
  // start, and a cell begins with its 4-byte child pointer. Example: page 3 of 1024-byte pages,
  // cell 0: base 2048, offset read at 2060.
  return base + Get16(bytes.data() + header + 12 + 2 * cell);
}

// A text value as Db::Query gives it, without its quotes.
std::string Unquoted(const std::string& typed) {
  // Values that are not quoted, or shorter than two characters, are returned unchanged.
  return typed.size() >= 2 && typed.front() == '\'' ? typed.substr(1, typed.size() - 2) : typed;
}

const RecoveredCatalog& CatalogOf(const Recovery& recovery) { return recovery.context.parser->catalog(); }

bool ListsTable(const Recovery& recovery, const std::string& name) {
  const RecoveredCatalog& catalog = CatalogOf(recovery);
  return std::any_of(catalog.tableDetails.begin(), catalog.tableDetails.end(),
                     [&](const TableDetails& details) { return details.name == name; });
}

// The names come back sorted, so they can be compared against a fixed list.
std::vector<std::string> OutputTables(const std::string& path) {
  Db db(path);
  std::vector<std::string> names;
  for (const std::string& typed : db.Column("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name")) {
    names.push_back(Unquoted(typed));
  }
  return names;
}

// Matches any log line that contains `part`, so a message with a varying count can be checked by
// its fixed text alone.
bool LoggedContaining(const Recovery& recovery, const std::string& part) {
  for (const std::string& line : recovery.frame.logLines()) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// A three-level table t, a smaller table u of another shape, and a WITHOUT
// ROWID table w, with or without auto-vacuum.
class InteriorDamageTest : public ::testing::TestWithParam<bool> {
 protected:
  // With 1024-byte pages, 6000 rows of t make three levels. Every 211th row gets 2500 characters
  // of text, which needs overflow pages. The other rows get 12 + k % 9 characters, so k = 5 gives
  // 17. Table u gets every 12th k, 500 rows in all.
  void SetUp() override {
    original_ = dir_.File("original.db");
    std::vector<std::string> sql = {"CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT, b BLOB)",
                                    "CREATE TABLE u(a TEXT, n INTEGER)",
                                    "CREATE TABLE w(k TEXT PRIMARY KEY, v) WITHOUT ROWID"};
    for (int k = 1; k <= 6000; ++k) {
      const std::string size = std::to_string(k % 211 == 0 ? 2500 : 12 + k % 9);
      sql.push_back("INSERT INTO t VALUES (" + std::to_string(k) + ", printf('%.*c', " + size + ", 'a'), randomblob(" +
                    std::to_string(k % 7) + "))");
      if (k % 12 == 0) sql.push_back("INSERT INTO u VALUES ('u" + std::to_string(k) + "', " + std::to_string(k) + ")");
      // Adding 100000 keeps every key at six digits for k up to 3000, so text order matches
      // insertion order.
      if (k <= 3000) sql.push_back("INSERT INTO w VALUES ('key" + std::to_string(100000 + k) + "', " +
                                   std::to_string(k) + ".5)");
    }
    // The test parameter turns auto-vacuum on or off for the same contents.
    MakeDb(original_, sql, 1024, GetParam());
    bytes_ = ReadFileBytes(original_);
    interior_ = PagesOf(original_, "t", "internal");
    // At least three interior pages means the root and two or more second-level pages.
    ASSERT_GE(interior_.size(), 3u) << "t must have three levels";
  }

  struct Result {
    std::unique_ptr<Recovery> recovery;
    std::string output;
  };
  // Writes the current bytes_, so each test damages bytes_ before calling this. Scan and SaveAll
  // then run on the copy, and the original file is never touched.
  Result RecoverDamaged() {
    const std::string input = dir_.File("damaged.db");
    WriteFileBytes(input, bytes_);
    Result result{Scan(input), dir_.File("out.db")};
    SaveAll(*result.recovery, result.output);
    return result;
  }
  // t and u come back exactly, every row once; nothing is left over.
  void ExpectEveryRowInItsTable(const Result& result) {
    // Row equality means every row is present exactly once, even if a damaged walk reached a leaf
    // twice.
    EXPECT_EQ(TableRows(result.output, "t"), TableRows(original_, "t"));
    EXPECT_EQ(TableRows(result.output, "u"), TableRows(original_, "u"));
    EXPECT_EQ(OutputTables(result.output), (std::vector<std::string>{"t", "u", "w"}));
    EXPECT_FALSE(ListsTable(*result.recovery, "lost_and_found"));
    // Each table saved as many rows as it found, so no row was rejected on insert.
    for (const TableSaveResult& table : result.recovery->context.saveReport.tables) {
      EXPECT_EQ(table.rowsFound, table.rowsInserted) << table.name;
    }
    EXPECT_TRUE(LoggedContaining(*result.recovery, "lost pages attributed to table t: "));
  }
  // The middle child of t's root: an interior page of the second level.
  uint32_t MiddleInterior() const {
    // t's root is never page 1, so its header starts at the page start and its cell count sits at
    // offset 3. In a three-level tree, every child of the root is an interior page.
    const uint32_t root = RootPageOf(original_, "t");
    const size_t cells = Get16(bytes_.data() + size_t{root - 1} * 1024 + 3);
    return Get32(bytes_.data() + ChildPointerAt(bytes_, root, cells / 2));
  }

  ScratchDir dir_;
  std::string original_;
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> interior_;
};

TEST_P(InteriorDamageTest, ZeroedInteriorPageGivesItsLeavesBack) {
  const uint32_t interior = MiddleInterior();
  // An interior page has one child more than it has cells, because the right-most pointer is kept
  // in the header. Every one of these children is a leaf that zeroing leaves unreached.
  const size_t children = Get16(bytes_.data() + size_t{interior - 1} * 1024 + 3) + 1u;
  FillPage(bytes_, interior, 0);
  Result result = RecoverDamaged();
  ExpectEveryRowInItsTable(result);
  // The lost leaves are recorded under t's root page, one entry per former child.
  const LostTableRows* given = CatalogOf(*result.recovery).lostPages.RowsFor(RootPageOf(original_, "t"));
  ASSERT_NE(given, nullptr);
  EXPECT_EQ(given->pages.size(), children);
  EXPECT_TRUE(result.recovery->Logged(std::to_string(children) + " lost pages found"));
}

TEST_P(InteriorDamageTest, CorruptedChildPointersLoseNoLeaf) {
  const uint32_t interior = MiddleInterior();
  const size_t cells = Get16(bytes_.data() + size_t{interior - 1} * 1024 + 3);
  // One pointer leads out of the file, the next one to its right-hand
  // sibling, which is then reached twice; two leaves are left unnamed.
  const uint32_t sibling = Get32(bytes_.data() + ChildPointerAt(bytes_, interior, cells / 2 + 1));
  // The middle cell now names its right-hand neighbour's child. That leaf is reached twice, and
  // the middle cell's own leaf is reached by no pointer.
  PutChild(bytes_, ChildPointerAt(bytes_, interior, cells / 2), sibling);
  // A page number far past the end of the file. The leaf that cell 1 named is now unreachable,
  // which makes the second lost page.
  PutChild(bytes_, ChildPointerAt(bytes_, interior, 1), 0x7FFFFFF0);
  Result result = RecoverDamaged();
  ExpectEveryRowInItsTable(result);
  EXPECT_TRUE(result.recovery->Logged("2 lost pages found"));
}

TEST_P(InteriorDamageTest, ZeroedInteriorPageOfWithoutRowidTable) {
  const std::vector<uint32_t> interior = PagesOf(original_, "w", "internal");
  ASSERT_GE(interior.size(), 2u);
  const uint32_t root = RootPageOf(original_, "w");
  // The root is skipped so that the walk can still reach the other leaves of w.
  const uint32_t zeroed = interior.front() == root ? interior[1] : interior.front();
  // The records an index interior page holds are lost with it.
  const size_t onInterior = Get16(bytes_.data() + size_t{zeroed - 1} * 1024 + 3);
  FillPage(bytes_, zeroed, 0);
  Result result = RecoverDamaged();
  const auto original = TableRows(original_, "w", "k");
  const auto recovered = TableRows(result.output, "w", "k");
  EXPECT_EQ(recovered.size(), original.size() - onInterior);
  std::set<std::vector<std::string>> all(original.begin(), original.end());
  // Every recovered row must be one of the original rows. The count check above then shows none is
  // duplicated.
  for (const auto& row : recovered) EXPECT_TRUE(all.count(row)) << row[0];
  EXPECT_EQ(TableRows(result.output, "t"), TableRows(original_, "t"));
  EXPECT_FALSE(ListsTable(*result.recovery, "lost_and_found"));
}

TEST_P(InteriorDamageTest, PreviewAndCountIncludeTheRowsGivenBack) {
  FillPage(bytes_, MiddleInterior(), 0);
  const std::string input = dir_.File("damaged.db");
  WriteFileBytes(input, bytes_);
  auto recovery = Scan(input);
  sqlite_base& parser = *recovery->context.parser;
  // The accumulator is reset so the count reflects only this call.
  parser.rowCountAccumulator = 0;
  // 6000 shows the rows of the lost leaves are counted along with the rows that were reached.
  EXPECT_EQ(parser.CountTableRecords(input, RootPageOf(original_, "t")), 6000);
  ObjectTree& tree = recovery->frame.Tree();
  TreeItem t = kNoItem;
  // Picks the item whose text contains 't' but neither 'w' nor 'u', so table t is chosen over u
  // and w. If several items match, the last one is kept.
  for (TreeItem item : tree.Children(recovery->context.tablesNode)) {
    if (tree.GetItemText(item).find('t') != std::string::npos && tree.GetItemText(item).find('w') == std::string::npos &&
        tree.GetItemText(item).find('u') == std::string::npos) {
      t = item;
    }
  }
  ASSERT_NE(t, kNoItem);
  TreeItem previewItem = kNoItem;
  ASSERT_TRUE(StartObjectPreview(recovery->context, recovery->frame, t, &previewItem));
  // Running the worker directly fills the grid in this thread.
  ObjectPreviewWorker(recovery->context, recovery->frame);
  const RecordGrid& grid = recovery->frame.Grid();
  ASSERT_EQ(grid.RowCount(), 6000u);
  std::set<std::string> ids;
  for (size_t r = 0; r < grid.RowCount(); ++r) ids.insert(grid.Cell(r, 0));
  // 6000 distinct ids in 6000 grid rows shows no row was shown twice.
  EXPECT_EQ(ids.size(), 6000u);
  EXPECT_EQ(recovery->frame.progressRanges().back(), 6000);
}

// Names the two instances by their auto-vacuum setting.
INSTANTIATE_TEST_SUITE_P(AutoVacuum, InteriorDamageTest, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "AutoVacuum" : "Plain"; });

// Two tables of the same shape and the same rowids, each with its middle
// interior page zeroed: their lost leaves fall into the same gap of both.
// Only the pointer map of an auto-vacuum file can tell them apart; without
// it the rows go to lost_and_found rather than to a table picked by chance.
TEST(AmbiguousShapeTest, PointerMapDecidesWhereShapeCannot) {
  for (bool autoVacuum : {false, true}) {
    SCOPED_TRACE(autoVacuum);
    ScratchDir dir;
    const std::string original = dir.File("twins.db");
    std::vector<std::string> sql = {"CREATE TABLE a(x TEXT, y INTEGER)", "CREATE TABLE b(x TEXT, y INTEGER)"};
    // Inserts to a and b alternate, so both trees grow alike and hold the same rowids.
    for (int k = 1; k <= 8000; ++k) {
      for (const char* table : {"a", "b"}) {
        // Rows long enough for a three-level tree on 1024-byte pages.
        sql.push_back(std::string("INSERT INTO ") + table + " VALUES ('" + table + std::to_string(k) +
                      std::string(40, '.') + "', " + std::to_string(k) + ")");
      }
    }
    MakeDb(original, sql, 1024, autoVacuum);
    std::vector<uint8_t> bytes = ReadFileBytes(original);
    for (const char* table : {"a", "b"}) {
      const uint32_t root = RootPageOf(original, table);
      const size_t cells = Get16(bytes.data() + size_t{root - 1} * 1024 + 3);
      ASSERT_GE(cells, 2u);
      const uint32_t middle = Get32(bytes.data() + ChildPointerAt(bytes, root, cells / 2));
      // 5 is the page-type byte of an interior table b-tree page, so the middle child has children
      // of its own, whose leaves become lost.
      ASSERT_EQ(bytes[size_t{middle - 1} * 1024], 5) << "the middle child must be an interior page";
      FillPage(bytes, middle, 0);
    }
    const std::string input = dir.File("damaged.db");
    WriteFileBytes(input, bytes);
    auto recovery = Scan(input);
    const std::string output = dir.File("out.db");
    SaveAll(*recovery, output);
    // In an auto-vacuum file, the pointer map records each lost leaf's parent page, so the rows
    // return to their own table.
    if (autoVacuum) {
      EXPECT_EQ(TableRows(output, "a"), TableRows(original, "a"));
      EXPECT_EQ(TableRows(output, "b"), TableRows(original, "b"));
      EXPECT_FALSE(ListsTable(*recovery, "lost_and_found"));
      continue;
    }
    // Every row is either in its table or, with its rowid, in lost_and_found.
    ASSERT_TRUE(ListsTable(*recovery, "lost_and_found"));
    Db out(output);
    auto found = out.Query("SELECT row_id, c1, c2 FROM lost_and_found");
    std::set<std::vector<std::string>> expected;
    std::set<std::vector<std::string>> recovered;
    size_t kept = 0;
    for (const char* table : {"a", "b"}) {
      Db db(original);
      for (auto& row : db.Query(std::string("SELECT rowid, x, y FROM ") + table)) expected.insert(row);
      for (auto& row : out.Query(std::string("SELECT rowid, x, y FROM ") + table)) {
        // Values come back quoted, so character 1 is the first letter of x, and x begins with its
        // table's name.
        EXPECT_EQ(row[1].substr(1, 1), table) << "a row in the wrong table";
        recovered.insert(row);
        ++kept;
      }
    }
    // Some rows must really have gone to lost_and_found, or the ambiguity was never exercised.
    EXPECT_LT(kept, expected.size());
    // The two counts add up to the total, so no row is lost or written twice.
    EXPECT_EQ(kept + found.size(), expected.size());
    for (const auto& row : found) recovered.insert(row);
    EXPECT_EQ(recovered, expected);
    EXPECT_TRUE(recovery->Logged(std::to_string(found.size()) + " rows of " +
                                 std::to_string(CatalogOf(*recovery).lostPages.lostAndFoundPages.size()) +
                                 " lost pages went to lost_and_found"));
  }
}

// A schema of several pages over tables with rows.
class SchemaDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    original_ = dir_.File("schema.db");
    std::vector<std::string> sql;
    // Sixty tables with three or two columns give a schema spanning several leaves, so one leaf
    // can be lost while others survive.
    for (int t = 0; t < 60; ++t) {
      const std::string name = "table_" + std::to_string(t);
      sql.push_back(t % 2 == 0 ? "CREATE TABLE " + name + "(name TEXT, amount REAL, note TEXT DEFAULT 'none')"
                               : "CREATE TABLE " + name + "(label TEXT, count INTEGER)");
      for (int r = 1; r <= 5; ++r) {
        sql.push_back("INSERT INTO " + name + " VALUES ('" + name + "/" + std::to_string(r) + "', " +
                      std::to_string(r) + ".5" + (t % 2 == 0 ? ", 'n'" : "") + ")");
      }
    }
    MakeDb(original_, sql, 1024, false);
    bytes_ = ReadFileBytes(original_);
    leaves_ = PagesOf(original_, "sqlite_schema", "leaf");
    ASSERT_GE(leaves_.size(), 3u);
  }
  ScratchDir dir_;
  std::string original_;
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> leaves_;
};

TEST_F(SchemaDamageTest, ZeroedSchemaLeafSendsItsTablesRowsToLostAndFound) {
  // Zeroing the second schema leaf loses the CREATE statements it held. The rows of those tables
  // stay on their own leaves, which nothing names any more.
  const uint32_t leaf = leaves_[1];
  std::set<std::string> lostTables;
  const std::string before = dir_.File("before.db");
  WriteFileBytes(before, bytes_);
  // The intact file is scanned first, to learn every table name before the damage.
  auto intact = Scan(before);
  std::set<std::string> all;
  for (const TableDetails& details : CatalogOf(*intact).tableDetails) all.insert(details.name);
  FillPage(bytes_, leaf, 0);
  const std::string input = dir_.File("damaged.db");
  WriteFileBytes(input, bytes_);
  auto recovery = Scan(input);
  const std::string output = dir_.File("out.db");
  SaveAll(*recovery, output);
  for (const std::string& name : all) {
    if (!ListsTable(*recovery, name)) lostTables.insert(name);
  }
  ASSERT_FALSE(lostTables.empty());
  // Some tables, but not all, must vanish from the catalog for the test to mean anything.
  ASSERT_LT(lostTables.size(), all.size());

  // Every known table exactly; the lost tables' rows, and nothing else, in
  // lost_and_found, each with the page it was found on.
  std::set<std::vector<std::string>> expected;
  std::map<std::string, std::set<std::string>> pagesOf;
  for (const std::string& name : all) {
    if (lostTables.count(name) == 0) {
      EXPECT_EQ(TableRows(output, name), TableRows(original_, name)) << name;
      continue;
    }
    Db db(original_);
    for (auto row : db.Query("SELECT rowid, * FROM " + name)) {
      // Rows of two-column tables are padded with "NULL", since lost_and_found has three value
      // columns and a shorter row leaves the rest empty.
      row.resize(4, "NULL");
      expected.insert(row);
    }
    // Each leaf page of a lost table, written as text, is mapped to that table, so the page column
    // of a found row can be checked.
    for (uint32_t page : PagesOf(original_, name, "leaf")) pagesOf[std::to_string(page)].insert(name);
  }
  Db out(output);
  auto found = out.Query("SELECT row_id, c1, c2, c3, page FROM lost_and_found");
  std::set<std::vector<std::string>> recovered;
  for (auto row : found) {
    // Every row found must come from a leaf of a lost table. The page column is then dropped so
    // the row can be compared with the expected set.
    EXPECT_TRUE(pagesOf.count(row[4])) << "row from page " << row[4];
    row.pop_back();
    recovered.insert(row);
  }
  EXPECT_EQ(found.size(), expected.size()) << "no row twice";
  EXPECT_EQ(recovered, expected);
  // Six columns: page, cell and row_id, followed by c1 to c3 for the widest lost table.
  EXPECT_EQ(out.Column("SELECT count(*) FROM pragma_table_info('lost_and_found')"), std::vector<std::string>{"6"});
}

TEST_F(SchemaDamageTest, UnnamedSchemaLeafStillListsItsTablesWithTheirRows) {
  // Page 1's first child pointer now names its second child.
  const size_t at = ChildPointerAt(bytes_, 1, 0);
  const size_t next = ChildPointerAt(bytes_, 1, 1);
  // Both pointers now name the second child, so the first schema leaf is reached by no pointer.
  PutChild(bytes_, at, Get32(bytes_.data() + next));
  const std::string input = dir_.File("damaged.db");
  WriteFileBytes(input, bytes_);
  auto recovery = Scan(input);
  const std::string output = dir_.File("out.db");
  SaveAll(*recovery, output);
  Db db(original_);
  for (const std::string& typed : db.Column("SELECT name FROM sqlite_schema WHERE type = 'table'")) {
    const std::string name = Unquoted(typed);
    EXPECT_EQ(TableRows(output, name), TableRows(original_, name)) << name;
  }
  EXPECT_FALSE(ListsTable(*recovery, "lost_and_found"));
  // The schema leaf that no pointer names is still found as the single lost schema page, so its
  // tables are listed with their rows.
  EXPECT_EQ(CatalogOf(*recovery).lostPages.schemaPages, 1u);
}

TEST(HealthyFileTest, FreedAndPointerMapPagesAreNotLost) {
  for (bool autoVacuum : {false, true}) {
    SCOPED_TRACE(autoVacuum);
    ScratchDir dir;
    const std::string path = dir.File("healthy.db");
    std::vector<std::string> sql = {"CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT)", "CREATE TABLE gone(x, y)",
                                    "CREATE INDEX t_s ON t(s)"};
    for (int k = 1; k <= 3000; ++k) {
      sql.push_back("INSERT INTO t VALUES (" + std::to_string(k) + ", printf('%.*c', 40, 'x'))");
      sql.push_back("INSERT INTO gone VALUES (" + std::to_string(k) + ", 'old')");
    }
    // The delete and the drop free pages. Without auto-vacuum they stay on the free list, and with
    // FULL auto-vacuum they are truncated at commit, which is why the free-list count is checked
    // only in the first case.
    sql.push_back("DELETE FROM t WHERE id % 3 = 0");
    sql.push_back("DROP TABLE gone");
    MakeDb(path, sql, 1024, autoVacuum);
    if (!autoVacuum) {
      Db db(path);
      EXPECT_NE(db.Column("PRAGMA freelist_count"), std::vector<std::string>{"0"});
    }
    auto recovery = Scan(path);
    const LostPagesReport& lost = CatalogOf(*recovery).lostPages;
    EXPECT_TRUE(lost.searched);
    // Neither free-list pages nor the pointer-map pages of an auto-vacuum file may be counted as
    // lost, and the index's pages are not counted either.
    EXPECT_EQ(lost.lostPages, 0u);
    EXPECT_EQ(lost.indexPages, 0u);
    EXPECT_TRUE(lost.tables.empty());
    // Only t remains under the tables node, since gone was dropped.
    EXPECT_EQ(recovery->frame.Tree().Children(recovery->context.tablesNode).size(), 1u);
    EXPECT_FALSE(LoggedContaining(*recovery, "lost pages"));
  }
}

}  // namespace
}  // namespace salvoran::testing
