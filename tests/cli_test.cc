// salvoran-cli as a user runs it: help and version, usage errors, the exit
// status for every outcome, the scan report as text and as JSON compared
// with what SQLite itself holds in the schema, the log file and --quiet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "recovery/messages.h"
#include "recovery/text.h"
#include "sqlite3fmt/btree.h"
#include "tests/support/test_support.h"

// The POSIX environment, passed to posix_spawn so the program runs with the test's own
// environment.
extern char** environ;

namespace salvoran::testing {
namespace {

#ifdef SALVORAN_CLI
// kCli is null when the build defines no SALVORAN_CLI; CliTest::SetUp then skips every test.
const char* const kCli = SALVORAN_CLI;
#else
const char* const kCli = nullptr;
#endif

struct CliRun {
  // The process's exit status.
  int status = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs salvoran-cli with args. stdout is captured, or goes to stdoutPath
// when given (and is then not read back: it may be a device).
CliRun RunCli(const std::vector<std::string>& args, const std::string& stdoutPath = "") {
  // The capture files live in a fresh scratch dir for each run, so parallel or repeated runs never
  // read each other's output.
  ScratchDir capture;
  const std::string outPath = stdoutPath.empty() ? capture.File("out") : stdoutPath;
  const std::string errPath = capture.File("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, fds 1 and 2 are reopened onto the capture files and truncated. stdin is left
  // alone, so the child inherits the test's own stdin.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argvStrings = {kCli};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into argvStrings, which outlives the spawn. arg.data() gives the non-const char*
  // that posix_spawn expects, and the list ends with a null pointer.
  for (std::string& arg : argvStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  CliRun run;
  pid_t pid = 0;
  // posix_spawn does not search PATH, so kCli must be a usable path.
  int spawned = posix_spawn(&pid, kCli, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << "cannot start " << kCli;
  // If the spawn fails, a failure is recorded and the run is returned with status -1 and empty
  // output.
  if (spawned != 0) return run;
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  // Termination by a signal leaves status at -1.
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  // stdout is read back only from the private capture file, never from a given path such as
  // /dev/full.
  if (stdoutPath.empty()) {
    std::vector<uint8_t> out = ReadFileBytes(outPath);
    run.out.assign(out.begin(), out.end());
  }
  std::vector<uint8_t> err = ReadFileBytes(errPath);
  run.err.assign(err.begin(), err.end());
  return run;
}

nlohmann::json ParseJson(const CliRun& run) {
  // Parsing without exceptions turns bad input into a discarded value. That value is returned
  // after a failure is recorded, so later lookups fail in the test rather than throwing.
  nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << "not JSON: " << run.out;
  return json;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here also stops derived fixtures, which check IsSkipped after calling this.
    if (kCli == nullptr) GTEST_SKIP() << "salvoran-cli is not part of this build";
  }
  ScratchDir dir_;
};

// A small database with two tables, an index, a view and a trigger.
const std::vector<std::string> kShopSchema = {
    "CREATE TABLE \"order items\" (id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INT)",
    "CREATE TABLE log(at TEXT, what TEXT)",
    "CREATE INDEX items_by_name ON \"order items\"(name)",
    "CREATE VIEW big_orders AS SELECT id, name FROM \"order items\" WHERE qty > 10",
    "CREATE TRIGGER items_added AFTER INSERT ON \"order items\" BEGIN INSERT INTO log VALUES (datetime(), new.name); END",
    "INSERT INTO \"order items\"(name, qty) VALUES ('bolt', 5), ('nut', 50)",
};

std::string SchemaSql(const std::string& path, const std::string& name) {
  Db db(path);
  // Db::Column gives each value in quoted form. The name is spliced into the query as it is, so a
  // name containing a single quote would not match.
  std::vector<std::string> sql = db.Column("SELECT sql FROM sqlite_schema WHERE name = '" + name + "'");
  // Drops the first and last character, which are the quotes. No row, or a value under two
  // characters, gives an empty string.
  return sql.empty() || sql[0].size() < 2 ? "" : sql[0].substr(1, sql[0].size() - 2);  // without the quotes
}

TEST_F(CliTest, HelpAndVersion) {
  CliRun help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0);
  // The top-level help has to list the options and all five exit codes. The codes checked here are
  // the ones other tests expect from runs.
  for (const char* expected : {"Usage", "scan", "--log-dir", "--quiet", "--version", "Exit codes:",
                               "0  complete", "1  finished with errors", "2  usage error",
                               "3  no SQLite database found", "4  the output cannot be written"}) {
    EXPECT_NE(help.out.find(expected), std::string::npos) << expected;
  }
  CliRun scanHelp = RunCli({"scan", "--help"});
  EXPECT_EQ(scanHelp.status, 0);
  EXPECT_NE(scanHelp.out.find("--json"), std::string::npos);
  EXPECT_NE(scanHelp.out.find("Exit codes:"), std::string::npos);

  CliRun recoverHelp = RunCli({"recover", "--help"});
  EXPECT_EQ(recoverHelp.status, 0);
  for (const char* expected : {"--to KIND", "sqlite3 (an SQLite 3 database)", "sqlite2 (an SQLite 2 database",
                               "mdb (an Access .mdb database, tables only)", "Repaired_<name without extension>.mdb"}) {
    EXPECT_NE(recoverHelp.out.find(expected), std::string::npos) << expected << " not in\n" << recoverHelp.out;
  }

  CliRun version = RunCli({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version line must start with the program name and a major version of 1.
  EXPECT_EQ(version.out.rfind("salvoran-cli 1.", 0), 0u) << version.out;
}

TEST_F(CliTest, UsageErrorsExitWith2) {
  const std::string db = dir_.File("shop.db");
  MakeDatabase(db, kShopSchema);
  // The cases are: no arguments, a command without a path, an unknown command, an unknown option,
  // an extra argument, and --log-dir without its value.
  const std::vector<std::vector<std::string>> wrong = {
      {}, {"scan"}, {"frobnicate", db}, {"scan", db, "--bogus"}, {"scan", db, "extra"}, {"scan", db, "--log-dir"}};
  for (const auto& args : wrong) {
    CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    // A usage error writes nothing to stdout and explains itself on stderr.
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(run.err.empty());
  }
}

TEST_F(CliTest, InputWithoutADatabaseExitsWith3) {
  // The cases are: a missing file, 4096 bytes of text, an empty file, and a directory. Each must
  // exit 3 with its own message on stderr, even with --json.
  WriteFileBytes(dir_.File("notes.txt"), std::vector<uint8_t>(4096, 'n'));
  WriteFileBytes(dir_.File("empty.db"), {});
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {dir_.File("missing.db"), kMsgSelectValidFile},
      {dir_.File("notes.txt"), kMsgContentNotInForm},
      {dir_.File("empty.db"), kMsgFormatNotSupported},
      {dir_.path(), kMsgFileUsedByOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CliRun run = RunCli({"scan", c.path, "--json"});
    EXPECT_EQ(run.status, 3);
    // No JSON is printed when there is no database to report.
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_F(CliTest, JsonReportListsEveryObjectWithItsStatement) {
  const std::string path = dir_.File("shop.db");
  MakeDatabase(path, kShopSchema);
  CliRun run = RunCli({"scan", path, "--json", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json json = ParseJson(run);

  EXPECT_EQ(json["format"], "sqlite3");
  EXPECT_EQ(json["startOffset"], 0);
  EXPECT_EQ(json["pageSize"], 4096);
  EXPECT_EQ(json["encoding"], "utf-8");
  // pageCount is the file size divided by the 4096-byte page size, so this file has no extra bytes
  // around the database.
  EXPECT_EQ(json["pageCount"], std::filesystem::file_size(path) / 4096);
  EXPECT_EQ(json["complete"], true);
  EXPECT_NE(std::find(json["messages"].begin(), json["messages"].end(), kMsgScanCompleted), json["messages"].end());

  std::map<std::string, nlohmann::json> tables;
  // The tables are looked up by name, so the test does not depend on the order in which the report
  // lists them.
  for (const nlohmann::json& table : json["tables"]) tables[table["name"]] = table;
  ASSERT_EQ(tables.size(), 2u) << json["tables"].dump();
  const nlohmann::json& items = tables["order items"];
  EXPECT_EQ(items["rootPage"], RootPageOf(path, "order items"));
  EXPECT_EQ(items["columns"], (std::vector<std::string>{"id", "name", "qty"}));
  // keyColumn is the index of the INTEGER PRIMARY KEY column. log has no such column, so its
  // keyColumn is null.
  EXPECT_EQ(items["keyColumn"], 0);
  EXPECT_EQ(items["sql"], SchemaSql(path, "order items"));
  EXPECT_NE(items["label"].get<std::string>().find("order items"), std::string::npos);
  const nlohmann::json& log = tables["log"];
  EXPECT_EQ(log["rootPage"], RootPageOf(path, "log"));
  EXPECT_EQ(log["columns"], (std::vector<std::string>{"at", "what"}));
  EXPECT_TRUE(log["keyColumn"].is_null());
  EXPECT_EQ(log["sql"], SchemaSql(path, "log"));

  struct Category {
    const char* key;
    const char* name;
  };
  for (Category c : {Category{"indexes", "items_by_name"}, Category{"views", "big_orders"},
                     Category{"triggers", "items_added"}}) {
    SCOPED_TRACE(c.key);
    // Each of indexes, views and triggers must list exactly one object, with its name in its label
    // and its statement equal to the schema's.
    ASSERT_EQ(json[c.key].size(), 1u) << json[c.key].dump();
    const nlohmann::json& object = json[c.key][0];
    EXPECT_EQ(object["name"], c.name);
    EXPECT_NE(object["label"].get<std::string>().find(c.name), std::string::npos);
    EXPECT_EQ(object["sql"], SchemaSql(path, c.name));
  }
}

TEST_F(CliTest, JsonReportGivesTheStartOffsetAndTheTextEncoding) {
  for (const char* encoding : {"UTF-16le", "UTF-16be"}) {
    SCOPED_TRACE(encoding);
    const std::string original = dir_.File(std::string("u16-") + encoding + ".db");
    MakeDatabase(original, kShopSchema, 1024, encoding);
    // 37 space bytes go in front of the database. The scan must find it at that offset, take its
    // page count from the database bytes alone, and report the encoding in lower case.
    std::vector<uint8_t> bytes(37, 0x20);
    std::vector<uint8_t> database = ReadFileBytes(original);
    bytes.insert(bytes.end(), database.begin(), database.end());
    WriteFileBytes(dir_.File("prefixed.bin"), bytes);

    CliRun run = RunCli({"scan", dir_.File("prefixed.bin"), "--json", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    nlohmann::json json = ParseJson(run);
    EXPECT_EQ(json["startOffset"], 37);
    EXPECT_EQ(json["pageSize"], 1024);
    EXPECT_EQ(json["pageCount"], database.size() / 1024);
    EXPECT_EQ(json["encoding"], ToUpperAscii(encoding) == "UTF-16LE" ? "utf-16le" : "utf-16be");
    std::set<std::string> names;
    for (const nlohmann::json& table : json["tables"]) names.insert(table["name"]);
    EXPECT_EQ(names, (std::set<std::string>{"order items", "log"}));
  }
}

TEST_F(CliTest, JsonReportOfAnSqlite2DatabaseBehindOtherBytes) {
  // prefixed.bin holds a database of the SQLite 2.8 library after 37 other bytes.
  const std::string path = std::string(SALVORAN_TEST_DATA) + "/sqlite2/prefixed.bin";
  ASSERT_TRUE(std::filesystem::exists(path));
#if !__has_include("sqlite2fmt/sqlite_ver2.h")
  GTEST_SKIP() << "this checkout has no SQLite 2 parser";
#endif
  CliRun run = RunCli({"scan", path, "--json", "-q"});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json json = ParseJson(run);
  EXPECT_EQ(json["format"], "sqlite2");
  EXPECT_EQ(json["startOffset"], 37);
  EXPECT_EQ(json["pageSize"], 1024);
  EXPECT_EQ(json["encoding"], "utf-8");
  EXPECT_EQ(json["pageCount"], 3);
  ASSERT_EQ(json["tables"].size(), 1u);
  const nlohmann::json& people = json["tables"][0];
  EXPECT_EQ(people["name"], "people");
  // The fixture's table has its root on page 3 of a three-page database, and its first column is
  // the key.
  EXPECT_EQ(people["rootPage"], 3);
  EXPECT_EQ(people["columns"], (std::vector<std::string>{"id", "name", "score", "note"}));
  EXPECT_EQ(people["keyColumn"], 0);
  EXPECT_EQ(people["sql"], "CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, score NUMERIC, note VARCHAR(40))");
  EXPECT_EQ(json["complete"], true);
}

TEST_F(CliTest, TextReportShowsTheSettingsTheTreeAndTheColumns) {
  const std::string path = dir_.File("shop.db");
  MakeDatabase(path, kShopSchema);
  CliRun run = RunCli({"scan", path});
  ASSERT_EQ(run.status, 0) << run.err;
  // The text report aligns its labels and marks the key column with "(key)" in the column list.
  for (const std::string& expected : std::vector<std::string>{"Format:       SQLite 3\n", "Start offset: 0\n", "Page size:    4096\n", "Encoding:     utf-8\n",
        "Page count:   " + std::to_string(std::filesystem::file_size(path) / 4096) + "\n", "Scan:         complete\n",
        "TABLES\n", "INDEXES\n", "VIEWS\n", "TRIGGERS\n", "columns: id (key), name, qty\n", "columns: at, what\n",
        "big_orders", "items_added", "items_by_name"}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << " not in\n" << run.out;
  }
  // Log lines and message boxes go to stderr, never into the report.
  EXPECT_NE(run.err.find(" File is Parsing "), std::string::npos);
  // Message boxes reach stderr as the title in brackets followed by the message.
  EXPECT_NE(run.err.find(std::string("[") + kAppTitle + "] " + kMsgScanCompleted), std::string::npos);
  EXPECT_EQ(run.out.find(" File is Parsing "), std::string::npos);
}

TEST_F(CliTest, ADamagedDatabaseIsReportedIncompleteWithExit1) {
  const std::string original = dir_.File("shop.db");
  MakeDatabase(original, kShopSchema);
  std::vector<uint8_t> bytes = ReadFileBytes(original);
  // A page size that is not a power of two cannot be scanned.
  bytes[16] = 0x03;
  bytes[17] = 0xE8;
  WriteFileBytes(dir_.File("damaged.db"), bytes);
  CliRun run = RunCli({"scan", dir_.File("damaged.db"), "--json", "-q"});
  // The scan still prints JSON with the page size it read (1000), marks itself incomplete and
  // exits 1.
  EXPECT_EQ(run.status, 1) << run.err;
  nlohmann::json json = ParseJson(run);
  EXPECT_EQ(json["complete"], false);
  EXPECT_EQ(json["pageSize"], 1000);
  EXPECT_NE(std::find(json["messages"].begin(), json["messages"].end(), kMsgScanEndedWithErrors),
            json["messages"].end());
}

TEST_F(CliTest, LogDirGetsTheUtf16LogFileAndQuietKeepsLogLinesOffStderr) {
  const std::string path = dir_.File("shop.db");
  MakeDatabase(path, kShopSchema);
  // logs/new does not exist yet; the run must create both levels.
  const std::string logDir = dir_.File("logs/new");
  CliRun run = RunCli({"--log-dir", logDir, "scan", path, "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  // --quiet keeps log lines off stderr, but the scan-completed message box still shows.
  EXPECT_EQ(run.err.find(" File is Parsing "), std::string::npos);
  EXPECT_NE(run.err.find(kMsgScanCompleted), std::string::npos);  // message boxes still show

  std::vector<std::filesystem::path> logs;
  for (const auto& entry : std::filesystem::directory_iterator(logDir)) logs.push_back(entry.path());
  // Exactly one log file is written. It starts with the bytes FF FE, the UTF-16LE byte order mark,
  // and its lines end in CRLF.
  ASSERT_EQ(logs.size(), 1u);
  const std::string name = logs[0].filename().string();
  EXPECT_EQ(name.rfind("CorvaneSQLite_log_", 0), 0u) << name;
  std::vector<uint8_t> bytes = ReadFileBytes(logs[0].string());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  std::string text = Utf16BytesToUtf8(std::string(bytes.begin() + 2, bytes.end()), false);
  EXPECT_NE(text.find(path + " File is selected for recovery....\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n File is Parsing \r\n"), std::string::npos);
  EXPECT_NE(text.find(std::string(kMsgScanCompleted) + "\r\n"), std::string::npos);
}

TEST_F(CliTest, AnOutputThatCannotBeWrittenExitsWith4) {
  const std::string path = dir_.File("shop.db");
  MakeDatabase(path, kShopSchema);
  WriteFileBytes(dir_.File("plain-file"), {1});
  // A log dir under a plain file cannot be created, so the run exits 4 before printing anything.
  CliRun badLogDir = RunCli({"scan", path, "--log-dir", dir_.File("plain-file/logs")});
  EXPECT_EQ(badLogDir.status, 4);
  EXPECT_TRUE(badLogDir.out.empty());
  if (std::filesystem::exists("/dev/full")) {
    // Every write to /dev/full fails, so printing the JSON report fails and the run exits 4.
    EXPECT_EQ(RunCli({"scan", path, "--json", "-q"}, "/dev/full").status, 4);
  }
}

// --- Lost pages ----------------------------------------------------------------

using sqlite3::Get16;
using sqlite3::Get32;

// The child pages of an interior b-tree page: one per cell, then the
// right-most pointer of its header.
std::vector<uint32_t> ChildrenOf(const std::vector<uint8_t>& bytes, uint32_t page) {
  const size_t pageSize = PageSizeOf(bytes);
  // Page numbers start at 1, so page p begins at (p - 1) times the page size. On page 1, the
  // b-tree header follows the 100-byte file header.
  const uint8_t* base = bytes.data() + size_t{page - 1} * pageSize;
  const uint8_t* header = base + (page == 1 ? 100 : 0);
  std::vector<uint32_t> children;
  // In an interior page header, the cell count is at offset 3 and the cell pointer array starts at
  // offset 12. Each pointer is an offset from the page start, even on page 1, and each cell begins
  // with its child's 4-byte page number.
  for (size_t cell = 0; cell < Get16(header + 3); ++cell) {
    children.push_back(Get32(base + Get16(header + 12 + 2 * cell)));
  }
  // The right-most child sits at offset 8 of the header, so the result has cell count + 1 entries.
  children.push_back(Get32(header + 8));
  return children;
}

size_t CellsOn(const std::vector<uint8_t>& bytes, uint32_t page) {
  // Reads the 16-bit cell count at offset 3 of the page's b-tree header, after the 100-byte file
  // header on page 1.
  return Get16(bytes.data() + size_t{page - 1} * PageSizeOf(bytes) + (page == 1 ? 100 : 0) + 3);
}

// A table t of 3000 rows whose b-tree has three levels on 1024-byte pages,
// and a small table u, with the middle child of t's root (an interior page)
// zeroed: its leaves are lost pages, all of them t's.
class CliLostPagesTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // If the base class skipped, the database is not built.
    if (IsSkipped()) return;
    original_ = dir_.File("original.db");
    std::vector<std::string> sql = {"CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT)",
                                    "CREATE TABLE u(a TEXT, n INTEGER)"};
    for (int k = 1; k <= 3000; ++k) {
      // t's text is 60 to 109 characters long (60 + k % 50), so its rows fill many 1024-byte
      // pages. u gets one row every 100 rows of t, 30 in all.
      sql.push_back("INSERT INTO t VALUES (" + std::to_string(k) + ", printf('%.*c', " + std::to_string(60 + k % 50) +
                    ", 'a'))");
      if (k % 100 == 0) sql.push_back("INSERT INTO u VALUES ('u" + std::to_string(k) + "', " + std::to_string(k) + ")");
    }
    MakeDatabase(original_, sql, 1024);
    std::vector<uint8_t> bytes = ReadFileBytes(original_);
    const std::vector<uint32_t> top = ChildrenOf(bytes, RootPageOf(original_, "t"));
    // This takes the middle entry of the root's children: with 5 children, index 2. It must be an
    // interior table page (type 5), so that zeroing it cuts off a whole set of leaves.
    const uint32_t middle = top[(top.size() - 1) / 2];
    ASSERT_EQ(bytes[size_t{middle - 1} * 1024], 5) << "t must have three levels";
    lostLeaves_ = ChildrenOf(bytes, middle);
    for (uint32_t leaf : lostLeaves_) {
      // Every child must be a leaf table page (type 13). lostRows_ sums their cell counts, which
      // are the rows the walk can no longer reach.
      ASSERT_EQ(bytes[size_t{leaf - 1} * 1024], 13);
      lostRows_ += CellsOn(bytes, leaf);
    }
    FillPage(bytes, middle, 0);
    damaged_ = dir_.File("damaged.db");
    WriteFileBytes(damaged_, bytes);
  }

  std::string original_;
  std::string damaged_;
  std::vector<uint32_t> lostLeaves_;
  size_t lostRows_ = 0;
};

// Every lost leaf is credited to t with all its rows and no duplicates. Nothing goes to
// lost_and_found and no index or schema pages are lost. The scan still exits 0.
TEST_F(CliLostPagesTest, JsonReportSaysHowManyPagesAndRowsWentToWhichTable) {
  CliRun run = RunCli({"scan", damaged_, "--json", "-q"});
  ASSERT_EQ(run.status, 0) << run.err;
  nlohmann::json json = ParseJson(run);
  const nlohmann::json expected = {
      {"searched", true},
      {"pages", lostLeaves_.size()},
      {"tables", {{{"name", "t"}, {"pages", lostLeaves_.size()}, {"rows", lostRows_}, {"duplicates", 0}}}},
      {"lostAndFound", nullptr},
      {"indexPages", 0},
      {"schemaPages", 0},
  };
  EXPECT_EQ(json["lostPages"], expected) << json["lostPages"].dump();

  // The undamaged file: searched, nothing found.
  CliRun sound = RunCli({"scan", original_, "--json", "-q"});
  ASSERT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(ParseJson(sound)["lostPages"],
            nlohmann::json::parse(R"({"searched": true, "pages": 0, "tables": [], "lostAndFound": null,
                                      "indexPages": 0, "schemaPages": 0})"));
}

TEST_F(CliLostPagesTest, TextReportAndRecoverSummaryListTheLostPages) {
  const std::string pages = std::to_string(lostLeaves_.size());
  const std::string given = "  t: " + pages + " pages, " + std::to_string(lostRows_) + " rows given back\n";
  CliRun scan = RunCli({"scan", damaged_, "-q"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_NE(scan.out.find("Lost pages:   " + pages + "\n"), std::string::npos) << scan.out;
  // The LOST PAGES section comes right after the empty TRIGGERS section. The undamaged report has
  // a zero count and no such section.
  EXPECT_NE(scan.out.find("TRIGGERS\n  (none)\nLOST PAGES\n" + given), std::string::npos) << scan.out;
  CliRun sound = RunCli({"scan", original_, "-q"});
  EXPECT_NE(sound.out.find("Lost pages:   0\n"), std::string::npos) << sound.out;
  EXPECT_EQ(sound.out.find("LOST PAGES"), std::string::npos) << sound.out;

  // Every row of t is back in t, and the summary says where they came from.
  const std::string output = dir_.File("out.db");
  CliRun recover = RunCli({"recover", damaged_, "-o", output, "-q"});
  // recover exits 1 for the damage, yet t and u match the original row for row, so every lost row
  // is given back.
  EXPECT_EQ(recover.status, 1) << recover.err;
  EXPECT_NE(recover.out.find("  t: 3000 rows\n  u: 30 rows\n"), std::string::npos) << recover.out;
  EXPECT_NE(recover.out.find("Triggers: 0\nLost pages: " + pages + "\n" + given + "Errors: "), std::string::npos)
      << recover.out;
  EXPECT_EQ(TableRows(output, "t"), TableRows(original_, "t"));
  EXPECT_EQ(TableRows(output, "u"), TableRows(original_, "u"));
}

// Two tables of the same shape and rowids, each with its middle interior
// page zeroed: their lost leaves fit both, so their rows go to
// lost_and_found, which the report names with its pages and rows.
TEST_F(CliTest, RowsThatFitNoTableAreReportedUnderLostAndFound) {
  const std::string original = dir_.File("twins.db");
  std::vector<std::string> sql = {"CREATE TABLE a(x TEXT, y INTEGER)", "CREATE TABLE b(x TEXT, y INTEGER)"};
  // 8000 rows of about 45 characters in each table give both trees three levels on 1024-byte
  // pages. The two tables have the same column types and the same rowids, so a leaf cut off from
  // either fits both.
  for (int k = 1; k <= 8000; ++k) {
    for (const char* table : {"a", "b"}) {
      sql.push_back(std::string("INSERT INTO ") + table + " VALUES ('" + table + std::to_string(k) +
                    std::string(40, '.') + "', " + std::to_string(k) + ")");
    }
  }
  MakeDatabase(original, sql, 1024);
  std::vector<uint8_t> bytes = ReadFileBytes(original);
  for (const char* table : {"a", "b"}) {
    const std::vector<uint32_t> top = ChildrenOf(bytes, RootPageOf(original, table));
    const uint32_t middle = top[(top.size() - 1) / 2];
    ASSERT_EQ(bytes[size_t{middle - 1} * 1024], 5) << table << " must have three levels";
    FillPage(bytes, middle, 0);
  }
  const std::string damaged = dir_.File("damaged.db");
  WriteFileBytes(damaged, bytes);

  CliRun scan = RunCli({"scan", damaged, "--json", "-q"});
  ASSERT_EQ(scan.status, 0) << scan.err;
  nlohmann::json json = ParseJson(scan);
  const nlohmann::json& lost = json["lostPages"];
  ASSERT_TRUE(lost["lostAndFound"].is_object()) << lost.dump();
  EXPECT_EQ(lost["lostAndFound"]["name"], "lost_and_found");
  std::set<std::string> names;
  for (const nlohmann::json& table : json["tables"]) names.insert(table["name"]);
  EXPECT_EQ(names, (std::set<std::string>{"a", "b", "lost_and_found"}));
  uint64_t attributed = 0;
  for (const nlohmann::json& table : lost["tables"]) attributed += table["pages"].get<uint64_t>();
  // The lost page count must equal the pages credited to tables plus the pages of lost_and_found.
  EXPECT_EQ(lost["pages"].get<uint64_t>(), attributed + lost["lostAndFound"]["pages"].get<uint64_t>());

  // The counts are those of the lost_and_found table the save writes.
  const std::string output = dir_.File("out.db");
  CliRun recover = RunCli({"recover", damaged, "-o", output, "-q"});
  EXPECT_EQ(recover.status, 1) << recover.err;
  Db out(output);
  // The saved lost_and_found table holds one row for each lost row, with a page column whose
  // distinct values match the page count in the report.
  const std::vector<std::string> counts = out.Column("SELECT count(*) FROM lost_and_found");
  const std::vector<std::string> pages = out.Column("SELECT count(DISTINCT page) FROM lost_and_found");
  EXPECT_EQ(counts, std::vector<std::string>{lost["lostAndFound"]["rows"].dump()});
  EXPECT_EQ(pages, std::vector<std::string>{lost["lostAndFound"]["pages"].dump()});
  // The recover summary lists lost_and_found twice: once with the tables, by rows, and once in the
  // lost-pages section, with pages and rows.
  const std::string line = "  lost_and_found: " + pages[0] + " pages, " + counts[0] + " rows that fit no table\n";
  EXPECT_NE(recover.out.find("  lost_and_found: " + counts[0] + " rows\n"), std::string::npos) << recover.out;
  EXPECT_NE(recover.out.find(line), std::string::npos) << recover.out;
}

}  // namespace
}  // namespace salvoran::testing
