// The Access side of the desktop program: the "Column Mapping" dialog, the
// Save command into an MDB file (read back by mdb-reader and mdbtools), and
// the "Version 2" option of an SQLite 2 input.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>

#include "app/mapping_dlg.h"
#include "app/tests/support/app_test_support.h"
#include "recovery/sqlite_base.h"

namespace salvoran::app::testing {

namespace {

// Runs a program; its standard output, or nothing when it failed.
std::optional<QByteArray> RunProgram(const QString& program, const QStringList& arguments) {
  // Waits up to two minutes. A timeout, a crash or a non-zero exit code all give nullopt, and
  // standard error is dropped.
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    return std::nullopt;
  }
  return process.readAllStandardOutput();
}

QString MdbFolder() { return QString(SALVORAN_TESTS_DIR) + "/mdb"; }

// Why the Jet readers cannot run here; empty when they can.
QString ReadersMissing() {
  // The checks run in order and the first failure is the reason given. install.sh runs on every
  // call, and a test QSKIPs on any non-empty reason.
  if (QStandardPaths::findExecutable("mdb-export").isEmpty()) return "mdb-export (mdbtools) is not installed";
  if (QStandardPaths::findExecutable("node").isEmpty()) return "node is not installed";
  if (!RunProgram(MdbFolder() + "/install.sh", {})) return "mdb-reader could not be installed";
  return {};
}

// One table of mdb-reader's dump, or an empty object.
QJsonObject ReaderTable(const std::string& file, const QString& name) {
  // Each call runs the dump script afresh and parses its JSON. A missing table, a failed run or
  // unparsable output gives an empty object, whose "rows" array then has size 0.
  std::optional<QByteArray> out = RunProgram("node", {MdbFolder() + "/dump.mjs", QString::fromStdString(file)});
  if (!out) return {};
  for (const QJsonValue& table : QJsonDocument::fromJson(*out).object()["tables"].toArray()) {
    if (table.toObject()["name"].toString() == name) return table.toObject();
  }
  return {};
}

// mdb-export prints a header line and then one CSV line per row; blank lines are skipped.
QStringList MdbExportLines(const std::string& file, const QString& table) {
  std::optional<QByteArray> out = RunProgram("mdb-export", {QString::fromStdString(file), table});
  return out ? QString::fromUtf8(*out).split('\n', Qt::SkipEmptyParts) : QStringList();
}

}  // namespace

// Checks the MDB side of saving against the shop.db built in initTestCase. The checks that read
// files back skip when the external readers are absent.
class AccessSaveTest : public QObject {
  Q_OBJECT

 private:
  // Holds the input and every output. It lives as long as the test object, so all test functions
  // share it.
  QTemporaryDir dir_;
  std::string input_;

  std::string Path(const char* name) const { return (dir_.path() + "/" + name).toStdString(); }

  // The dialog for the table named `table`, driven by `drive` while it is open.
  void WithMappingDialog(TestFrame& test, const char* table, const std::function<void(MappingDlg&)>& drive) {
    // The table is selected first because OnMapColumn works on the selected tree item.
    test.frame().tree().SelectItem(test.FindItem(table));
    bool ran = false;
    // The frame's runMappingDialog option calls this hook while the dialog is open; ran proves
    // that the dialog was shown at all.
    test.mappingDialog = [&](MappingDlg& dialog) {
      ran = true;
      drive(dialog);
    };
    test.frame().OnMapColumn();
    // Cleared because the lambda holds references to ran and drive, which end with this call.
    test.mappingDialog = nullptr;
    QVERIFY(ran);
  }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    input_ = Path("shop.db");
    // The quoted "odd-name" table tests name sanitising, and the index exercises the note that MDB
    // output holds tables only.
    std::vector<std::string> sql = {
        "CREATE TABLE orders(id INTEGER PRIMARY KEY, item TEXT, price REAL)",
        "CREATE TABLE \"odd-name\"(\"first name\" TEXT, n INTEGER)",
        "CREATE INDEX orders_item ON orders(item)",
        "INSERT INTO \"odd-name\" VALUES ('x', 1)",
    };
    // Row k gets id k, item 'item k' and price k.25, so row 7 reads 7, "item 7", 7.25.
    for (int k = 1; k <= 30; ++k) {
      sql.push_back("INSERT INTO orders(item, price) VALUES ('item " + std::to_string(k) + "', " +
                    std::to_string(k) + ".25)");
    }
    std::string error;
    QVERIFY2(MakeDatabase(input_, sql, &error), error.c_str());
  }

  void mappingDialogListsTheColumnsWithTheirAccessTypes() {
    TestFrame test;
    test.Open(input_);
    WithMappingDialog(test, "orders", [&](MappingDlg& dialog) {
      QCOMPARE(dialog.windowTitle(), QString("Column Mapping"));
      QCOMPARE(dialog.tableEdit()->text().toStdString(), test.frame().tree().GetItemText(test.FindItem("orders")));
      QTableWidget* list = dialog.columnList();
      QCOMPARE(list->columnCount(), 3);
      QCOMPARE(list->horizontalHeaderItem(0)->text(), QString("Column Name"));
      QCOMPARE(list->horizontalHeaderItem(2)->text(), QString("Column Mapping"));
      QCOMPARE(list->columnWidth(1), 100);
      // One list row per column of orders: id, item and price.
      QCOMPARE(list->rowCount(), 3);
      // The key column keeps its mark in the list; the statement uses its clean name.
      QCOMPARE(list->item(0, 0)->text(), QString("id< P.K >"));
      QCOMPARE(list->item(2, 1)->text(), QString("TEXT"));  // REAL has no Access name
      QCOMPARE(list->item(0, 2)->text(), QString("INTEGER"));
      // The names in the statement are bracketed, and the key mark shown in the list is not part
      // of them.
      QCOMPARE(test.frame().mapping().MappingColumnNames, (std::vector<std::string>{"[id]", "[item]", "[price]"}));
      QCOMPARE(test.frame().mapping().MappingTableName, std::string("orders"));
      QCOMPARE(dialog.typeCombo()->count(), 12);
      QCOMPARE(dialog.typeCombo()->itemText(9), QString("time"));
      // The change button stays disabled until a row is chosen.
      QVERIFY(!dialog.changeButton()->isEnabled());

      // A click on a row shows its name and type; a click beside the rows disables the change.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2, 0)).center());
      QCOMPARE(test.frame().mapping().MappingSelectedRow, 2);
      QCOMPARE(dialog.columnLabel()->text(), QString("[price]"));
      QCOMPARE(dialog.typeCombo()->currentText(), QString("TEXT"));
      QVERIFY(dialog.changeButton()->isEnabled());
      // -1 stands for a click outside any row.
      dialog.OnRowClicked(-1);
      QVERIFY(!dialog.changeButton()->isEnabled());
    });
  }

  void changedTypesRewriteTheStatementAndTheMdbColumn() {
    TestFrame test;
    test.Open(input_);
    // The item's data is the table's index into the catalog's accessTableSql.
    const int32_t index = test.frame().tree().GetItemData(test.FindItem("orders"));
    RecoveredCatalog& catalog = test.frame().context().parser->catalog();
    WithMappingDialog(test, "orders", [&](MappingDlg& dialog) {
      // No type chosen: the change is refused with a message.
      dialog.OnRowClicked(1);
      // Index -1 leaves the combo empty, which OnChangeColumnType rejects; the stored type for row
      // 1 stays TEXT.
      dialog.typeCombo()->setCurrentIndex(-1);
      dialog.OnChangeColumnType();
      QCOMPARE(test.messages.back().text, std::string(kMsgSelectColumnType));
      QCOMPARE(test.frame().mapping().MappingColumnTypes[1], std::string("TEXT"));

      dialog.OnRowClicked(2);
      dialog.typeCombo()->setCurrentText("double");
      dialog.OnChangeColumnType();
      // Column 2 holds the mapped type and changes, while column 1 keeps the scanner's type.
      QCOMPARE(dialog.columnList()->item(2, 2)->text(), QString("double"));
      QCOMPARE(dialog.columnList()->item(2, 1)->text(), QString("TEXT"));
      dialog.OnRowClicked(1);
      dialog.typeCombo()->setCurrentText("Memo");
      dialog.OnChangeColumnType();
      // Only OnSaveChanges writes the statement into the catalog; the changes above only alter the
      // lists.
      dialog.OnSaveChanges();
      QCOMPARE(test.messages.back().text, std::string(kMsgChangesDone));
      const std::string expected = "Create Table [orders] ([id] INTEGER , [item] Memo , [price] double )";
      QCOMPARE(catalog.accessTableSql[static_cast<size_t>(index)], expected);
      // Saving again rewrites the same statement from the current lists.
      dialog.OnSaveChanges();
      QCOMPARE(catalog.accessTableSql[static_cast<size_t>(index)], expected);
      // Rejecting after a save keeps the statement that was already written.
      dialog.reject();
    });
    // Cancel undoes nothing; a new dialog shows the scanner's types again.
    WithMappingDialog(test, "orders", [&](MappingDlg& dialog) {
      QCOMPARE(dialog.columnList()->item(2, 2)->text(), QString("TEXT"));
    });

    // Everything above runs without the external readers; only the file checks below need them.
    const QString missing = ReadersMissing();
    if (!missing.isEmpty()) QSKIP(qPrintable(missing));
    // Checking the root checks every table, so both tables are saved.
    test.frame().tree().SetCheck(test.frame().tree().GetRootItem(), true);
    test.saveInMdb = true;
    // The name lacks ".mdb", so the file becomes mapped.mdb.
    test.Save(dir_.path().toStdString(), "mapped");
    const std::string output = Path("mapped.mdb");
    QVERIFY(test.Shown(kMsgSaved + output));
    const std::vector<std::string> log = test.LogListLines();
    QVERIFY(std::find(log.begin(), log.end(), "Access output holds tables only: indexes, views and triggers are not "
                                              "written") != log.end());
    const QJsonObject orders = ReaderTable(output, "orders");
    const QJsonArray columns = orders["columns"].toArray();
    QCOMPARE(columns.size(), 3);
    // The reader reports the mapped types in lower case: Memo as memo and double as double.
    QCOMPARE(columns[1].toObject()["type"].toString(), QString("memo"));
    QCOMPARE(columns[2].toObject()["type"].toString(), QString("double"));
    const QJsonArray rows = orders["rows"].toArray();
    QCOMPARE(rows.size(), 30);
    // rows[6] is the seventh row, id 7.
    QCOMPARE(rows[6].toArray()[0].toInt(), 7);
    QCOMPARE(rows[6].toArray()[1].toString(), QString("item 7"));
    QCOMPARE(rows[6].toArray()[2].toDouble(), 7.25);
    const QStringList csv = MdbExportLines(output, "orders");
    // One header line plus 30 rows, so csv[7] is the seventh data row.
    QCOMPARE(csv.size(), 31);
    QCOMPARE(csv[7], QString("7,\"item 7\",7.25"));
    // The other table under its sanitised name; nothing beside the input.
    QCOMPARE(ReaderTable(output, "oddname")["rows"].toArray().size(), 1);
    QVERIFY(!QFile::exists(QString::fromStdString(Path("Repaired_shop.db"))));
  }

  void mdbSaveAsksBeforeReplacingAnExistingFile() {
    TestFrame test;
    test.Open(input_);
    test.frame().tree().SetCheck(test.FindItem("orders"), true);
    const std::string output = Path("kept.mdb");
    // A file with known content already sits at the target path, to prove that a declined save
    // leaves it untouched.
    QFile existing(QString::fromStdString(output));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    test.saveInMdb = true;
    // The one queued answer declines the overwrite prompt.
    test.answers = {MessageAnswer::No};
    test.Save(dir_.path().toStdString(), "kept");
    QCOMPARE(test.messages.back().buttons, MessageButtons::YesNo);
    QVERIFY(QString::fromStdString(test.messages.back().text).contains("Already exist"));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("keep"));
    existing.close();
    // A declined overwrite must leave no save running.
    QVERIFY(!test.frame().context().running);

    const QString missing = ReadersMissing();
    if (!missing.isEmpty()) QSKIP(qPrintable(missing));
    test.answers = {MessageAnswer::Yes};
    // The name already ends in ".mdb", so no second suffix is added and the same kept.mdb is
    // replaced after Yes.
    test.Save(dir_.path().toStdString(), "kept.mdb");
    QVERIFY(test.Shown(kMsgSaved + output));
    QCOMPARE(ReaderTable(output, "orders")["rows"].toArray().size(), 30);
  }

  void version2IsOfferedForAnSqlite2InputAndWritesSqlite2() {
    const std::string sqlite2Input = Path("people.db");
    // QFile::copy fails when the target exists, so a leftover from an earlier run is removed
    // first.
    QFile::remove(QString::fromStdString(sqlite2Input));
    QVERIFY(QFile::copy(QString(SALVORAN_TESTS_DIR) + "/data/sqlite2/basic.db", QString::fromStdString(sqlite2Input)));
    TestFrame test;
    test.Open(sqlite2Input);
    test.frame().tree().SetCheck(test.frame().tree().GetRootItem(), true);
    test.saveVersion2 = true;
    test.Save(dir_.path().toStdString(), "people2.db");
    // The dialog's checks must pass, since people2.db is neither empty nor the input people.db.
    QVERIFY(test.lastSaveDialogAccepted);
    const std::string output = Path("people2.db");
    QVERIFY(test.Shown(kMsgSaved + output));
    QFile file(QString::fromStdString(output));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // An SQLite 2 file starts with this header text rather than the SQLite 3 one.
    QVERIFY(file.read(48).startsWith("** This file contains an SQLite 2.1 database **"));
    file.close();
    // Read back by our own SQLite 2 parser: the same eight rows.
    TestFrame reread;
    reread.Open(output);
    QCOMPARE(reread.frame().context().settings.formatVersion, kFormatSqlite2);
    reread.Preview(reread.FindItem("people"));
    QCOMPARE(reread.frame().grid().RowCount(), size_t{8});

    // An SQLite 3 input does not offer it: the same choice writes SQLite 3.
    TestFrame sqlite3;
    sqlite3.Open(input_);
    sqlite3.frame().tree().SetCheck(sqlite3.FindItem("orders"), true);
    // The box is disabled for an SQLite 3 input, but code can still check it. Version2Chosen
    // requires the box to be enabled, so an SQLite 3 file results, which the sqlite3 library can
    // query.
    sqlite3.saveVersion2 = true;
    sqlite3.Save(dir_.path().toStdString(), "orders3.db");
    QCOMPARE(Query(Path("orders3.db"), "SELECT count(*) FROM orders"), (Rows{{"30"}}));
  }
};

}  // namespace salvoran::app::testing

// QTEST_MAIN creates the application and runs each private slot of AccessSaveTest in declaration
// order.
QTEST_MAIN(salvoran::app::testing::AccessSaveTest)
#include "access_save_test.moc"
