// The save of SQLite 2 recoveries into SQLite 3: every fixture's rows as the
// real SQLite 3 library stores the texts the SQLite 2 library read (texts
// bound as texts into the table as declared, so number-like texts in columns
// of numeric affinity become numbers exactly as SQLite 3 makes them), the log
// of the save, the replace question, the checked-row total, a second save,
// and damaged copies that keep every row still reachable.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tests/sqlite2_fixtures.h"

namespace salvoran::testing {
namespace {

using namespace sqlite2fixtures;

// Maps a fixture name to its file: "prefixed" is the one stored as prefixed.bin, and any other
// name gets ".db" added, so "basic" reads basic.db.
std::string FixtureFile(const std::string& name) { return FixturePath(name == "prefixed" ? "prefixed.bin" : name + ".db"); }

// Binds every value as the text the SQLite 2 library handed out (NULL stays
// NULL) into the table as declared, with the row's rowid.
void InsertLikeTheLibrary(sqlite3* db, const std::string& table, const std::vector<ExpectedRow>& rows) {
  std::vector<std::string> columns;
  sqlite3_stmt* info = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1)", -1, &info, nullptr), SQLITE_OK);
  sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(info) == SQLITE_ROW) columns.push_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 0)));
  sqlite3_finalize(info);
  // The rowid leads both lists, so parameter 1 takes the rowid and each row must carry one value
  // more than the table has columns, as the size check below enforces.
  std::string names = "rowid";
  std::string parameters = "?";
  for (const std::string& column : columns) names += ", \"" + column + "\"", parameters += ", ?";
  sqlite3_stmt* insert = nullptr;
  // For a table t(a, b) this builds INSERT INTO "t" (rowid, "a", "b") VALUES (?, ?, ?).
  const std::string sql = "INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + parameters + ")";
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), SQLITE_OK) << sql;
  for (const ExpectedRow& row : rows) {
    ASSERT_EQ(row.values.size(), columns.size() + 1);
    for (size_t k = 0; k < row.values.size(); ++k) {
      // SQLite numbers parameters from 1, so value k goes to parameter k + 1, the rowid included.
      const int parameter = static_cast<int>(k) + 1;
      if (row.values[k].isNull) {
        sqlite3_bind_null(insert, parameter);
      } else {
        // Every non-NULL value goes in as text, and the declared column's affinity then decides
        // the stored type. So "12" bound into an INTEGER column is stored as the integer 12, while
        // in a TEXT column it stays text. SQLITE_TRANSIENT makes SQLite copy the bytes before the
        // call returns.
        sqlite3_bind_text(insert, parameter, row.values[k].text.c_str(), -1, SQLITE_TRANSIENT);
      }
    }
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
    // Reset lets the same prepared insert run for the next row. Each parameter is bound again for
    // every row, so no value from the previous row carries over.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}

// The rows SQLite 3 holds for the library's rows of one table.
std::vector<std::vector<std::string>> ReferenceRows(const std::string& createSql, const std::string& table,
                                                    const std::vector<ExpectedRow>& rows) {
  // The reference table is created from the fixture's own CREATE statement, so its column
  // affinities match the table the save should have made.
  Db reference(":memory:");
  reference.Exec(createSql);
  InsertLikeTheLibrary(reference.handle(), table, rows);
  // The rows are ordered by rowid, as the query on the saved file is, so the two row lists compare
  // element by element.
  return reference.Query("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid");
}

class FixtureToSqlite3Test : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureToSqlite3Test, EveryTableHoldsTheRowsTheLibraryRead) {
  const std::string name = GetParam();
  const ExpectedFile expected = LoadExpected(name);
  auto recovery = Scan(FixtureFile(name));
  // The scan must complete, and the save must succeed without a recorded error, before any table
  // is compared.
  ASSERT_EQ(recovery->outcome, ScanOutcome::Complete);
  ScratchDir dir;
  const std::string output = dir.File("out.db");
  ASSERT_TRUE(SaveAll(*recovery, output));
  EXPECT_TRUE(recovery->context.saveReport.errors.empty());

  Db db(output);
  size_t tables = 0;
  // Master rows carry the rowid first, so index 1 is the type, index 2 the name and index 5 the
  // CREATE statement. Only entries of type "table" are compared.
  for (const ExpectedRow& master : ExpectedMaster(expected)) {
    if (master.values.at(1).text != "table") continue;
    const std::string table = master.values.at(2).text;
    SCOPED_TRACE(table);
    ++tables;
    // Whole rows, rowid included, must match the rows SQLite 3 stores for the same texts.
    EXPECT_EQ(db.Query("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid"),
              ReferenceRows(master.values.at(5).text, table, ExpectedTable(expected, table)));
  }
  // A fixture with no table entries would pass the loop vacuously, and this makes that a failure.
  // The count also feeds the check that the output holds no other table.
  EXPECT_GT(tables, 0u);
  // Nothing but the checked tables.
  EXPECT_EQ(db.Column("SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
            std::vector<std::string>{std::to_string(tables)});
}

// "prefixed" is read from prefixed.bin through FixtureFile, and the others from their .db files.
INSTANTIATE_TEST_SUITE_P(Sqlite2Fixtures, FixtureToSqlite3Test,
                         ::testing::Values("basic", "multi", "overflow", "bigtable", "bigschema", "deleted",
                                           "bigendian", "prefixed"));

TEST(Sqlite2ToSqlite3, TextsKeepTheirBytesAndLongRowsTheirLength) {
  auto recovery = Scan(FixturePath("overflow.db"));
  ScratchDir dir;
  ASSERT_TRUE(SaveAll(*recovery, dir.File("out.db")));
  std::map<int64_t, std::string> bodies;
  // Expected bodies are keyed by rowid. With the rowid at index 0, index 3 is the third declared
  // column, the body.
  for (const ExpectedRow& row : ExpectedTable(LoadExpected("overflow"), "blobs")) bodies[row.Rowid()] = row.values[3].text;
  Db db(dir.File("out.db"));
  sqlite3_stmt* query = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db.handle(), "SELECT id, body, typeof(body) FROM blobs WHERE body IS NOT NULL", -1,
                               &query, nullptr),
            SQLITE_OK);
  int rows = 0;
  while (sqlite3_step(query) == SQLITE_ROW) {
    const int64_t id = sqlite3_column_int64(query, 0);
    // The string is built from sqlite3_column_bytes rather than from a terminated C string. A zero
    // byte inside a body is therefore kept and compared instead of ending the text early.
    const std::string body(reinterpret_cast<const char*>(sqlite3_column_text(query, 1)),
                           static_cast<size_t>(sqlite3_column_bytes(query, 1)));
    EXPECT_EQ(body, bodies.at(id)) << "row " << id;
    // Each non-NULL body must be stored as text, not as a blob or a number.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(query, 2)), "text");
    ++rows;
  }
  sqlite3_finalize(query);
  // Fourteen rows of the fixture have a body, so any missing or extra row changes this count.
  EXPECT_EQ(rows, 14);
  // length() counts the characters of a text, so row 14 must come out with all 70000 of them.
  EXPECT_EQ(db.Column("SELECT length(body) FROM blobs WHERE id = 14"), std::vector<std::string>{"70000"});
}

TEST(Sqlite2ToSqlite3, LogsEveryStepInOrderAndLeavesTheModesAsFound) {
  auto recovery = Scan(FixturePath("multi.db"));
  ScratchDir dir;
  // Clearing the frame's records first leaves only this save's lines in the log checked below.
  recovery->frame.ClearRecords();
  ASSERT_TRUE(SaveAll(*recovery, dir.File("out.db")));
  const std::vector<std::string> log = recovery->frame.logLines();
  const std::vector<std::string> steps = {" Creating Database ",
                                          "Database have total 20 Entries",
                                          "Table customers contain 5 rows",
                                          "Total 5 Rows inserted in table successfully",
                                          "Database Table created successfully",
                                          "Database Index schema created successfully",
                                          "Database views created successfully",
                                          "Database Triggers created successfully"};
  auto at = log.begin();
  for (const std::string& step : steps) {
    // Each search starts where the last step was found, so the steps must appear in this order,
    // though other lines may sit between them.
    at = std::find(at, log.end(), step);
    ASSERT_NE(at, log.end()) << "missing or out of order: " << step;
  }
  // The last progress range set is 20, the same total the log reports for the entries.
  EXPECT_EQ(recovery->frame.progressRanges().back(), 20);
  // After the save the context must be back in preview mode, with the grid not suppressed and the
  // parser's saving flag down.
  EXPECT_EQ(recovery->context.loadMode, LoadMode::Preview);
  EXPECT_FALSE(recovery->context.suppressGrid);
  EXPECT_FALSE(recovery->context.parser->savingFlag);
  EXPECT_EQ(recovery->context.saveReport.indexes, 4);
  EXPECT_EQ(recovery->context.saveReport.views, 1);
  EXPECT_EQ(recovery->context.saveReport.triggers, 1);

  // A second save in the same run writes the same again.
  ASSERT_TRUE(SaveAll(*recovery, dir.File("again.db")));
  // The second file must hold the same orders rows as the first, and exactly six of them, so what
  // the first save left behind neither changes nor doubles the second.
  EXPECT_EQ(TableRows(dir.File("again.db"), "orders"), TableRows(dir.File("out.db"), "orders"));
  EXPECT_EQ(TableRows(dir.File("again.db"), "orders").size(), 6u);
}

TEST(Sqlite2ToSqlite3, TheTotalCountsOnlyTheCheckedTables) {
  auto recovery = Scan(FixturePath("multi.db"));
  ObjectTree& tree = recovery->frame.Tree();
  // The root is checked first, and then each table node's check is set by name, so only customers
  // and products stay checked.
  tree.SetCheck(recovery->context.rootNode, true);
  for (TreeItem item = tree.GetChildItem(recovery->context.tablesNode); item != kNoItem;
       item = tree.GetNextSiblingItem(item)) {
    // A table node's item data is its index into the catalog's tableDetails.
    const std::string table = recovery->context.parser->catalog().tableDetails[static_cast<size_t>(tree.GetItemData(item))].name;
    tree.SetCheck(item, table == "customers" || table == "products");
  }
  ScratchDir dir;
  // The direct call below takes its target through the context's outputPath, and the file is
  // opened from that same path afterwards.
  recovery->context.outputPath = dir.File("out.db");
  // Every message the save raises is answered Yes.
  recovery->frame.SetAnswerPolicy([](const MessageRequest&) { return MessageAnswer::Yes; });
  ASSERT_TRUE(recovery->context.parser->CreateRecoveredDatabase(recovery->context.inputPath));
  // With two tables checked, the log's total is 8, against the 20 that a save of every table in
  // the same file reports.
  EXPECT_TRUE(recovery->Logged("Database have total 8 Entries"));
  Db db(dir.File("out.db"));
  // Only the two checked tables reach the output.
  EXPECT_EQ(db.Column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (std::vector<std::string>{"'customers'", "'products'"}));
}

TEST(Sqlite2ToSqlite3, DecliningTheReplaceQuestionLeavesTheFileAlone) {
  auto recovery = Scan(FixturePath("basic.db"));
  ScratchDir dir;
  const std::string output = dir.File("out.db");
  // A four-byte file already sits at the target path.
  WriteFileBytes(output, {'k', 'e', 'e', 'p'});
  recovery->frame.Tree().SetCheck(recovery->context.rootNode, true);
  recovery->context.outputPath = output;
  // No answer policy is set here, unlike the previous test. The save returns false and must leave
  // the existing bytes untouched.
  EXPECT_FALSE(recovery->context.parser->CreateRecoveredDatabase(recovery->context.inputPath));
  EXPECT_EQ(ReadFileBytes(output), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  const std::vector<MessageRequest> asked = recovery->frame.messages();
  ASSERT_FALSE(asked.empty());
  // The last message must be the replace question, pinned word for word with the target path in
  // it; its icon and buttons follow.
  EXPECT_EQ(asked.back().text, "The Database File " + output +
                                   " Already exist.\n Existing file will be Deleted. Do you want to Continue ?");
  EXPECT_EQ(asked.back().icon, MessageIcon::Question);
  EXPECT_EQ(asked.back().buttons, MessageButtons::YesNo);
}

// A damage of bigtable.db's items tree and the rows it leaves reachable.
struct SaveDamage {
  // This label becomes the end of the test name.
  const char* name;
  // The function damages the file's bytes in place, using the row places of the sound file. It
  // returns a predicate that is true for each row the damage makes unreachable.
  std::function<std::function<bool(const RowPlace&)>(std::vector<uint8_t>&, const std::vector<RowPlace>&)> damage;
};

// Precondition: a place with this rowid must be in the list.
const RowPlace& PlaceOf(const std::vector<RowPlace>& places, int64_t rowid) {
  return *std::find_if(places.begin(), places.end(), [&](const RowPlace& p) { return p.rowid == rowid; });
}

// The root page of the items tree, passed to MapTable to lay out where each row sits.
constexpr uint32_t kItemsRoot = 3;

const SaveDamage kDamages[] = {
    {"ZeroedLeaf",
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       // Every row on the leaf holding rowid 1500 is lost. The leaf's 1024 bytes, the page size
       // these offsets assume, are zeroed from the page start.
       const uint32_t leaf = PlaceOf(places, 1500).page;
       std::fill_n(bytes.begin() + static_cast<long>(PageStart(leaf)), 1024, 0);
       return std::function<bool(const RowPlace&)>([=](const RowPlace& p) { return p.page == leaf; });
     }},
    {"NextCellPointsBackIntoItsChain",
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       const uint32_t leaf = PlaceOf(places, 700).page;
       // first and second will hold the offsets of the cells at positions 0 and 1 of the leaf's
       // chain.
       uint16_t first = 0, second = 0;
       for (const RowPlace& p : places) {
         if (p.page == leaf && p.chainIndex == 0) first = p.cellOffset;
         if (p.page == leaf && p.chainIndex == 1) second = p.cellOffset;
       }
       // The 16-bit little-endian field six bytes into the second cell gets the first cell's
       // offset, closing the chain into a loop. Rows at positions 0 and 1 stay reachable, and
       // every later one is counted lost.
       PutLe16(bytes, PageStart(leaf) + second + 6, first);
       return std::function<bool(const RowPlace&)>([=](const RowPlace& p) { return p.page == leaf && p.chainIndex > 1; });
     }},
    {"ChildPointsToAnAncestor",
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>& places) {
       const RowPlace& place = PlaceOf(places, 2500);
       // ancestors.at(1) is an interior page above the leaf of rowid 2500. The 16-bit value four
       // bytes into that page gives the offset of its first cell.
       const uint32_t interior = place.ancestors.at(1);
       const size_t firstCell = PageStart(interior) + Le16(bytes, PageStart(interior) + 4);
       // The first four bytes of that cell now name the items root, a page already on the walk.
       PutLe32(bytes, firstCell, kItemsRoot);
       // The subtree the pointer no longer names is found among the pages
       // no walk reached, and given back to the table: nothing is lost.
       return std::function<bool(const RowPlace&)>([](const RowPlace&) { return false; });
     }},
    {"Truncated",
     [](std::vector<uint8_t>& bytes, const std::vector<RowPlace>&) {
       // The cut keeps 120 whole pages and only 300 bytes of the 121st.
       static constexpr uint32_t kKept = 120;
       bytes.resize(size_t{kKept} * 1024 + 300);
       return std::function<bool(const RowPlace&)>([=](const RowPlace& p) {
         auto gone = [](uint32_t page) { return page > kKept; };
         // A row is lost if its own page, or any page above it, lies past page 120. Page 121, cut
         // to 300 bytes, counts as gone too.
         return gone(p.page) || std::any_of(p.ancestors.begin(), p.ancestors.end(), gone);
       });
     }},
};

class DamagedSaveTest : public ::testing::TestWithParam<SaveDamage> {};

TEST_P(DamagedSaveTest, TheOutputHoldsEveryRowStillReachable) {
  const std::vector<uint8_t> sound = ReadFileBytes(FixturePath("bigtable.db"));
  // Row places are mapped on the undamaged file, so the predicate judges each row by where it sat
  // before the damage.
  const std::vector<RowPlace> places = MapTable(sound, kItemsRoot);
  std::vector<uint8_t> bytes = sound;
  auto lost = GetParam().damage(bytes, places);
  std::vector<int64_t> reachable;
  for (const RowPlace& place : places) {
    if (!lost(place)) reachable.push_back(place.rowid);
  }
  // The list is sorted for the binary search that filters the expected rows.
  std::sort(reachable.begin(), reachable.end());
  // The bounds keep each case meaningful: more than 1000 rows must survive, and no more than 3000
  // may be counted.
  ASSERT_GT(reachable.size(), 1000u);
  ASSERT_LE(reachable.size(), 3000u);

  ScratchDir dir;
  WriteFileBytes(dir.File("damaged.db"), bytes);
  auto recovery = Scan(dir.File("damaged.db"));
  // Damaged as it is, the file must still yield a parser for the save to run.
  ASSERT_NE(recovery->context.parser, nullptr);
  ASSERT_TRUE(SaveAll(*recovery, dir.File("out.db")));

  std::vector<ExpectedRow> want;
  for (const ExpectedRow& row : ExpectedTable(LoadExpected("bigtable"), "items")) {
    // Only rows whose rowid is still reachable are expected, with their values as the sound file
    // holds them.
    if (std::binary_search(reachable.begin(), reachable.end(), row.Rowid())) want.push_back(row);
  }
  Db db(dir.File("out.db"));
  // The reference table is created from the literal items statement, so the expected rows get the
  // affinities the saved table should have.
  EXPECT_EQ(db.Query("SELECT rowid, * FROM items ORDER BY rowid"),
            ReferenceRows("CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, qty INTEGER, price REAL)", "items",
                          want));
}

// Each test's name ends in its case's label, such as ZeroedLeaf.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedSaveTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<SaveDamage>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace salvoran::testing
