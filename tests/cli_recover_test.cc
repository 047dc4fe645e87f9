// salvoran-cli rows and recover as a user runs them, without a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sqlite2/integrity_check.h"
#include "recovery/text.h"
#include "tests/mdb/mdb_readers.h"
#include "tests/sqlite2_fixtures.h"
#include "tests/support/test_support.h"
#include "writers/access_output.h"

namespace salvoran::testing {
namespace {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs salvoran-cli through the shell with stdin from /dev/null, so that it
// sees no terminal; stdout and stderr are captured. `shellPrefix` runs in
// the same shell first (limits for the program, for instance).
CliRun RunCli(const ScratchDir& dir, const std::string& args, const std::string& shellPrefix = "") {
  // Both capture files sit in the caller's scratch dir under fixed names, so each run in the same
  // dir overwrites the previous run's stdout and stderr.
  std::string outPath = dir.File("stdout.txt");
  std::string errPath = dir.File("stderr.txt");
  // The program path is single-quoted and -q goes into every run. `args` is spliced in unquoted,
  // so callers wrap paths with Quote to keep spaces intact. The prefix comes first, so limits it
  // sets apply to the program it starts.
  std::string command = shellPrefix + "'" + SALVORAN_CLI + "' -q " + args + " < /dev/null > '" + outPath +
                        "' 2> '" + errPath + "'";
  CliRun run;
  // std::system returns a wait status. If the program is ended by a signal, WIFEXITED is false and
  // status keeps -1.
  int raw = std::system(command.c_str());
  if (WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  run.out = FileText(outPath);
  run.err = FileText(errPath);
  return run;
}

// Wraps a path in single quotes, so the shell passes a path with spaces as one argument.
std::string Quote(const std::string& path) { return "'" + path + "'"; }

// The item names contain a comma and double quotes, so the CSV quoting rules are exercised. One
// item has a one-byte blob and the other a NULL picture. The trigger deletes from notes but
// belongs to items, which matters when only notes is recovered. Pages are 4096 bytes.
void MakeShop(const std::string& path, const std::string& encoding = "UTF-8") {
  MakeDatabase(path,
               {"CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT, price REAL, pic BLOB)",
                "CREATE TABLE notes(n)", "CREATE INDEX items_name ON items(name)",
                "CREATE VIEW cheap AS SELECT * FROM items WHERE price < 2",
                "CREATE TRIGGER items_gone AFTER DELETE ON items BEGIN DELETE FROM notes; END",
                "INSERT INTO items VALUES (1, 'tea, green', 1.5, x'00')",
                "INSERT INTO items VALUES (2, 'say \"hi\"', 0.1, NULL)", "INSERT INTO notes VALUES ('x')"},
               4096, encoding);
}

// The same expected text is checked for UTF-8 and both UTF-16 byte orders, so decoding the text
// encoding changes nothing visible. The key column's heading carries "< P.K >", a blob shows as "<
// Blob Data >" and NULL as the word NULL.
TEST(CliRowsTest, PrintsTheGridAsTextAndCsvInEveryEncoding) {
  for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
    SCOPED_TRACE(encoding);
    ScratchDir dir;
    std::string db = dir.File("shop.db");
    MakeShop(db, encoding);
    CliRun text = RunCli(dir, "rows " + Quote(db) + " items");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out,
              "id< P.K >\tname\tprice\tpic\n"
              "1\ttea, green\t1.5\t< Blob Data >\n"
              "2\tsay \"hi\"\t0.1\tNULL\n");
    // The table is named ITEMS in upper case here and still matches items. The CSV output ends
    // lines with \r\n, quotes the field with a comma and doubles the quotes inside "say "hi"".
    CliRun csv = RunCli(dir, "rows " + Quote(db) + " ITEMS --csv");
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out,
              "id< P.K >,name,price,pic\r\n"
              "1,\"tea, green\",1.5,< Blob Data >\r\n"
              "2,\"say \"\"hi\"\"\",0.1,NULL\r\n");
  }
}

// A table name that the database does not hold gives exit status 2, the usage-error code.
TEST(CliRowsTest, UnknownTableIsAUsageError) {
  ScratchDir dir;
  std::string db = dir.File("shop.db");
  MakeShop(db);
  EXPECT_EQ(RunCli(dir, "rows " + Quote(db) + " nosuch").status, 2);
}

// Without --output, recover writes Repaired_<input name> next to the input. The summary counts
// tables with their rows, then indexes, views, triggers and errors.
TEST(CliRecoverTest, SavesEverythingAndPrintsTheSummary) {
  ScratchDir dir;
  std::string db = dir.File("shop.db");
  MakeShop(db);
  CliRun run = RunCli(dir, "recover " + Quote(db));
  EXPECT_EQ(run.status, 0);
  std::string output = dir.File("Repaired_shop.db");
  EXPECT_EQ(run.out,
            "Output: " + output +
                "\nTables: 2\n  items: 2 rows\n  notes: 1 rows\nIndexes: 1\nViews: 1\nTriggers: 1\nErrors: 0\n");
  // Every row of items must come back exactly as it was in the source.
  EXPECT_EQ(TableRows(output, "items"), TableRows(db, "items"));

  // Without a terminal and without --yes the existing output stays.
  std::vector<uint8_t> before = ReadFileBytes(output);
  // stdin is /dev/null, so no overwrite question can be answered. The run exits 1 and the earlier
  // output stays byte for byte; --yes replaces it with exit 0.
  EXPECT_EQ(RunCli(dir, "recover " + Quote(db)).status, 1);
  EXPECT_EQ(ReadFileBytes(output), before);
  EXPECT_EQ(RunCli(dir, "recover " + Quote(db) + " --yes").status, 0);
}

// --table notes keeps only that table. items_name, cheap and items_gone all belong to items, so
// none of them is written, even though the trigger's body deletes from notes.
TEST(CliRecoverTest, OnlyTheNamedTablesAndTheirObjects) {
  ScratchDir dir;
  std::string db = dir.File("shop.db");
  MakeShop(db);
  std::string output = dir.File("only-notes.db");
  CliRun run = RunCli(dir, "recover " + Quote(db) + " --table notes --output " + Quote(output));
  EXPECT_EQ(run.status, 0);
  Db out(output);
  // Db::Column gives each value in quoted form, which is why the expected name is 'notes' with its
  // quotes.
  EXPECT_EQ(out.Column("SELECT name FROM sqlite_schema ORDER BY name"), std::vector<std::string>{"'notes'"});
  // An unknown name after --table is a usage error (2).
  EXPECT_EQ(RunCli(dir, "recover " + Quote(db) + " --table nosuch --output " + Quote(dir.File("x.db"))).status, 2);
}

// 2000 rows on 1024-byte pages spread t over several leaves. Zeroing the third leaf damages one
// page, so recover still finishes but exits 1 and reports exactly one error.
TEST(CliRecoverTest, DamagedInputAndUnwritableOutput) {
  ScratchDir dir;
  std::string db = dir.File("shop.db");
  std::vector<std::string> sql = {"CREATE TABLE t(a, b)"};
  for (int k = 0; k < 2000; ++k) sql.push_back("INSERT INTO t VALUES (" + std::to_string(k) + ", 'row')");
  MakeDatabase(db, sql, 1024);
  std::vector<uint8_t> bytes = ReadFileBytes(db);
  FillPage(bytes, PagesOf(db, "t", "leaf").at(2), 0);
  WriteFileBytes(db, bytes);
  CliRun damaged = RunCli(dir, "recover " + Quote(db) + " --yes");
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.out.find("Errors: 1"), std::string::npos) << damaged.out;
  // An --output inside a directory that does not exist exits 4, and an input file that does not
  // exist exits 3.
  EXPECT_EQ(RunCli(dir, "recover " + Quote(db) + " --output " + Quote(dir.File("missing/dir/out.db"))).status, 4);
  EXPECT_EQ(RunCli(dir, "recover " + Quote(dir.File("absent.db"))).status, 3);
}

// A disk that fills up during the save (a file-size limit makes every write
// past it fail, as a full disk does): exit code 4 and a message on stderr
// that survives --quiet, for every kind of output.
TEST(CliRecoverTest, FullDiskIsReportedEvenWhenQuiet) {
  ScratchDir dir;
  const std::string db = dir.File("big.db");
  std::vector<std::string> sql = {"CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT, b BLOB)"};
  // Each row carries 200 characters of text and a 300-byte blob, so the data is well past the
  // file-size limit set below.
  for (int k = 0; k < 2000; ++k) sql.push_back("INSERT INTO t(s, b) VALUES (printf('%.*c', 200, 'x'), randomblob(300))");
  MakeDatabase(db, sql);
  for (const char* kind : {"sqlite3", "mdb"}) {
    SCOPED_TRACE(kind);
    const std::string output = dir.File(std::string("full.") + kind);
    // ulimit -f caps the size of files that the shell and its children write. trap '' XFSZ ignores
    // SIGXFSZ, and that stays ignored across exec. Without it, the default action of the signal
    // would kill the program, and there would be no exit status 4 to check.
    CliRun run = RunCli(dir, "recover " + Quote(db) + " --yes --to " + kind + " --output " + Quote(output),
                        "ulimit -f 64; trap '' XFSZ; ");
    EXPECT_EQ(run.status, 4);
    // The stderr line names the output path, and the same text is required for both the sqlite3
    // and the mdb writer.
    EXPECT_NE(run.err.find("could not be saved in " + output + ": Error: "), std::string::npos) << run.err;
  }
}

// basic.db of the SQLite 2.8 library, copied into dir.
std::string CopySqlite2Fixture(const ScratchDir& dir) {
  // The fixture is copied into the scratch dir, so the Repaired_people.* files that recover writes
  // next to its input land there too.
  const std::string copy = dir.File("people.db");
  WriteFileBytes(copy, ReadFileBytes(std::string(SALVORAN_TEST_DATA) + "/sqlite2/basic.db"));
  return copy;
}

TEST(CliSqlite2Test, RowsOfAnSqlite2Table) {
  ScratchDir dir;
  const std::string db = CopySqlite2Fixture(dir);
  CliRun run = RunCli(dir, "rows " + Quote(db) + " people --csv");
  EXPECT_EQ(run.status, 0);
  // The score 007 keeps its leading zeros, and a missing note prints as NULL.
  EXPECT_NE(run.out.find("2,O'Brien,82,NULL\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("11,Auto Id,007,rowid assigned by the library\r\n"), std::string::npos) << run.out;
}

TEST(CliSqlite2Test, RecoverWritesSqlite3ByDefaultAndSqlite2WithTo) {
  ScratchDir dir;
  const std::string db = CopySqlite2Fixture(dir);
  const std::string output = dir.File("Repaired_people.db");
  // A SQLite 2 input is written as SQLite 3 when --to is not given.
  CliRun sqlite3 = RunCli(dir, "recover " + Quote(db));
  EXPECT_EQ(sqlite3.status, 0);
  EXPECT_EQ(sqlite3.out, "Output: " + output +
                             "\nTables: 1\n  people: 8 rows\nIndexes: 0\nViews: 0\nTriggers: 0\nErrors: 0\n");
  Db out(output);
  EXPECT_EQ(out.Column("SELECT name FROM people WHERE id = 2"), std::vector<std::string>{"'O'Brien'"});
  const std::vector<std::vector<std::string>> sqlite3Rows = TableRows(output, "people");
  ASSERT_EQ(sqlite3Rows.size(), 8u);

  // --to sqlite2 with --yes replaces the same Repaired_people.db. The summary must match the
  // SQLite 3 run exactly, and the file must start with the SQLite 2.1 header text and pass the
  // SQLite 2 integrity check with no complaints.
  CliRun sqlite2 = RunCli(dir, "recover " + Quote(db) + " --to sqlite2 --yes");
  EXPECT_EQ(sqlite2.status, 0);
  EXPECT_EQ(sqlite2.out, sqlite3.out);
  std::vector<uint8_t> bytes = ReadFileBytes(output);
  std::string file(bytes.begin(), bytes.end());
  EXPECT_EQ(file.rfind("** This file contains an SQLite 2.1 database **", 0), 0u);
  EXPECT_EQ(sqlite2::CheckIntegrity(file), std::vector<std::string>{});
  // And back into SQLite 3 from the SQLite 2 output.
  const std::string again = dir.File("again.db");
  // Recovering the SQLite 2 output back into SQLite 3 must give the same rows as the first run,
  // which checks the round trip.
  EXPECT_EQ(RunCli(dir, "recover " + Quote(output) + " --to sqlite3 -o " + Quote(again)).status, 0);
  EXPECT_EQ(TableRows(again, "people"), sqlite3Rows);
}

TEST(CliSqlite2Test, Sqlite2OutputOfSqlite3InputAndUnknownKindsAreUsageErrors) {
  ScratchDir dir;
  const std::string db = dir.File("shop.db");
  MakeShop(db);
  // Asking for SQLite 2 output from SQLite 3 input is a usage error, as is an unknown kind.
  // Neither run may leave an output file behind.
  EXPECT_EQ(RunCli(dir, "recover " + Quote(db) + " --to sqlite2").status, 2);
  EXPECT_EQ(RunCli(dir, "recover " + Quote(db) + " --to sqlite4").status, 2);
  EXPECT_FALSE(std::ifstream(dir.File("Repaired_shop.db")).good());
}

// --- --to mdb ----------------------------------------------------------------

#define SKIP_WITHOUT_MDB_READERS()       \
  SKIP_WITHOUT(mdb::MdbToolsMissing()); \
  SKIP_WITHOUT(mdb::MdbReaderMissing())

// Summary expected for Access output: the table lines come in through tableLines, and objects
// other than tables are reported as not written.
std::string AccessSummary(const std::string& output, const std::string& tableLines) {
  return "Output: " + output + "\nTables: " + tableLines +
         "Indexes, views, triggers: not written (Access output holds tables only)\nErrors: 0\n";
}

// The one log file --log-dir left in dir, as UTF-8.
std::string LogFileText(const std::string& dir) {
  // Reads only the first entry of the directory. The first two bytes (the byte order mark the log
  // test checks) are dropped before the UTF-16 text is converted to UTF-8. A file shorter than two
  // bytes, or an empty directory, gives an empty string.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::vector<uint8_t> bytes = ReadFileBytes(entry.path().string());
    if (bytes.size() < 2) return {};
    return Utf16BytesToUtf8(std::string(bytes.begin() + 2, bytes.end()), false);
  }
  return {};
}

TEST(CliAccessTest, Sqlite3InputGoesToRepairedNameDotMdbWithTablesOnly) {
  SKIP_WITHOUT_MDB_READERS();
  ScratchDir dir;
  const std::string db = dir.File("shop.db");
  MakeShop(db);
  const std::string output = dir.File("Repaired_shop.mdb");
  // --log-dir comes before the command, as a global option.
  CliRun run = RunCli(dir, "--log-dir " + Quote(dir.File("logs")) + " recover " + Quote(db) + " --to mdb");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, AccessSummary(output, "2\n  items: 2 rows\n  notes: 1 rows\n"));
  // With --to mdb, no SQLite output may be written under the default name.
  EXPECT_FALSE(std::filesystem::exists(dir.File("Repaired_shop.db")));
  // The log must hold the tables-only notice as its own CRLF-ended line.
  EXPECT_NE(LogFileText(dir.File("logs")).find(std::string(kLogAccessTablesOnly) + "\r\n"), std::string::npos);

  // The file must read as a JET4 database and list exactly the two tables.
  EXPECT_EQ(mdb::MdbVersion(output), "JET4");
  EXPECT_EQ(mdb::MdbTables(output), (std::vector<std::string>{"items", "notes"}));
  // Reals go into text columns, blobs into OLE objects, as the Access
  // target maps the declared types.
  EXPECT_EQ(mdb::MdbExport(output, "items"),
            (std::vector<mdb::CsvRow>{{"id", "name", "price", "pic"},
                                      {"1", "tea, green", "1.5", "00"},
                                      {"2", "say \"hi\"", "0.1", std::nullopt}}));
  // In the reader's dump, id comes back as a number, price as text, the blob as a hex object and
  // the missing picture as null.
  const nlohmann::json dump = mdb::MdbReaderDump(output);
  const nlohmann::json* items = mdb::FindTable(dump, "items");
  ASSERT_NE(items, nullptr);
  EXPECT_EQ((*items)["rows"], nlohmann::json::parse(R"([[1, "tea, green", "1.5", {"hex": "00"}],
                                                        [2, "say \"hi\"", "0.1", null]])"));
  const nlohmann::json* notes = mdb::FindTable(dump, "notes");
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ((*notes)["rows"], nlohmann::json::parse(R"([["x"]])"));
}

// An existing .mdb output is kept byte for byte without --yes (exit 1) and replaced with --yes
// (exit 0).
TEST(CliAccessTest, ExistingOutputIsReplacedOnlyWithYes) {
  SKIP_WITHOUT_MDB_READERS();
  ScratchDir dir;
  const std::string db = dir.File("shop.db");
  MakeShop(db);
  const std::string output = dir.File("Repaired_shop.mdb");
  WriteFileBytes(output, {'o', 'l', 'd'});
  EXPECT_EQ(RunCli(dir, "recover " + Quote(db) + " --to mdb").status, 1);
  EXPECT_EQ(ReadFileBytes(output), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(RunCli(dir, "recover " + Quote(db) + " --to mdb --yes").status, 0);
  EXPECT_EQ(mdb::MdbTables(output), (std::vector<std::string>{"items", "notes"}));
}

TEST(CliAccessTest, OutputOptionGetsDotMdbAndAnUnwritableOutputExitsWith4) {
  SKIP_WITHOUT_MDB_READERS();
  ScratchDir dir;
  const std::string db = dir.File("shop.db");
  MakeShop(db);
  struct Case {
    std::string output;  // --output
    std::string written;
    int status;
  };
  // A name without an extension gets .mdb added, and an upper-case .MDB is kept as it is, so the
  // extension check ignores case. other.db becomes other.db.mdb. An output in a missing directory
  // exits 4.
  const Case cases[] = {
      {dir.File("named"), dir.File("named.mdb"), 0},
      {dir.File("kept.MDB"), dir.File("kept.MDB"), 0},
      {dir.File("other.db"), dir.File("other.db.mdb"), 0},
      {dir.File("missing/dir/out"), "", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    CliRun run = RunCli(dir, "recover " + Quote(db) + " --to mdb --output " + Quote(c.output));
    EXPECT_EQ(run.status, c.status);
    // Where nothing is written, only the exit status is checked.
    if (c.written.empty()) continue;
    // The summary must begin with the path that was actually written.
    EXPECT_EQ(run.out.rfind("Output: " + c.written + "\n", 0), 0u) << run.out;
    EXPECT_EQ(mdb::MdbTables(c.written), (std::vector<std::string>{"items", "notes"}));
  }
  // The missing directory must not be created, and the default Repaired_shop.mdb must not appear
  // when --output is given.
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("Repaired_shop.mdb")));
}

TEST(CliAccessTest, Sqlite2InputGivesTheRowsTheLibraryRead) {
  SKIP_WITHOUT_MDB_READERS();
  namespace fixtures = sqlite2fixtures;
  ScratchDir dir;
  const std::string db = CopySqlite2Fixture(dir);
  const std::string output = dir.File("Repaired_people.mdb");
  CliRun run = RunCli(dir, "recover " + Quote(db) + " --to mdb");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, AccessSummary(output, "1\n  people: 8 rows\n"));

  // SQLite 2 stores every value as text; the INTEGER PRIMARY KEY column is
  // the rowid and becomes a Long Integer.
  const std::vector<fixtures::ExpectedRow> expected =
      fixtures::ExpectedTable(fixtures::LoadExpected("basic"), "people");
  ASSERT_EQ(expected.size(), 8u);
  // Each expected row becomes a JSON array: the rowid as a number first, then the fixture's values
  // from index 2 on, each as text or null.
  nlohmann::json rows = nlohmann::json::array();
  std::vector<std::string> ids;
  for (const fixtures::ExpectedRow& row : expected) {
    nlohmann::json values = nlohmann::json::array({row.Rowid()});
    for (size_t c = 2; c < row.values.size(); ++c) {
      values.push_back(row.values[c].isNull ? nlohmann::json(nullptr) : nlohmann::json(row.values[c].text));
    }
    rows.push_back(std::move(values));
    ids.push_back(std::to_string(row.Rowid()));
  }
  const nlohmann::json dump = mdb::MdbReaderDump(output);
  const nlohmann::json* people = mdb::FindTable(dump, "people");
  ASSERT_NE(people, nullptr);
  EXPECT_EQ((*people)["rows"], rows);
  const std::vector<mdb::CsvRow> csv = mdb::MdbExport(output, "people");
  ASSERT_EQ(csv.size(), expected.size() + 1);
  EXPECT_EQ(csv[0], (mdb::CsvRow{"id", "name", "score", "note"}));
  // The first CSV column of every data row must equal that row's rowid in decimal.
  for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(csv[r + 1].at(0), ids[r]);
}

}  // namespace
}  // namespace salvoran::testing
