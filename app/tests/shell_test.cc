// The shell around the recovery: the file-settings and saving-mode dialogs,
// the About box, the ribbon, the looks, the icons and the single-instance
// lock.
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "app/about_dlg.h"
#include "app/application_look.h"
#include "app/file_setting_dlg.h"
#include "app/saving_mode_dlg.h"
#include "app/single_instance.h"
#include "app/svg_icon.h"
#include "app/tests/support/app_test_support.h"
#include "platform/headless_frame.h"
#include "recovery/messages.h"

namespace salvoran::app::testing {

// Tests the dialogs and frame pieces directly, mostly without a full recovery run.
class ShellTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::string Path(const QString& name) const { return (dir_.path() + "/" + name).toStdString(); }

  // A failed open is recorded by QVERIFY, which returns from this helper only; QFile's destructor
  // closes and flushes the file.
  static void WriteBytes(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  // Each row gives the file to make, the expected radio states and page size, and the message
  // shown for it, which is empty when none is expected.
  void fileSettingsDialog_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("version3");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<bool>("utf16");
    QTest::addColumn<QString>("pageSize");
    QTest::addColumn<QString>("message");
    QTest::newRow("utf-8 at the start") << "utf8" << true << true << false << "4096" << "";
    QTest::newRow("utf-16 with 1024-byte pages") << "utf16" << true << false << true << "1024" << "";
    // Detection must still find the database after 37 bytes of leading data and report that start
    // offset.
    QTest::newRow("after 37 bytes of other data") << "prefixed" << true << true << false << "4096" << "";
    QTest::newRow("not a database") << "junk" << false << false << false << "" << kMsgContentNotInForm;
    QTest::newRow("missing file") << "missing" << false << false << false << "" << kMsgSelectValidFile;
  }

  void fileSettingsDialog() {
    QFETCH(QString, kind);
    std::string path = Path(kind + ".db");
    std::string error;
    if (kind == "utf8" || kind == "prefixed") {
      QVERIFY(MakeDatabase(path, {"CREATE TABLE t(a)", "INSERT INTO t VALUES (1)"}, &error));
    } else if (kind == "utf16") {
      QVERIFY(MakeDatabase(path, {"CREATE TABLE t(a)"}, &error, 1024, "UTF-16le"));
    } else if (kind == "junk") {
      // 4000 bytes of 'z' make a file that exists but holds no database.
      WriteBytes(path, QByteArray(4000, 'z'));
    } else {
      // Any leftover file is removed so that the path is missing.
      std::remove(path.c_str());
    }
    if (kind == "prefixed") {
      QFile file(QString::fromStdString(path));
      QVERIFY(file.open(QIODevice::ReadOnly));
      // readAll runs before WriteBytes truncates the file, so the whole database is kept after the
      // 37 bytes of 0x01.
      WriteBytes(path, QByteArray(37, '\x01') + file.readAll());
    }
    // Collects the dialog's messages so the test can read them back.
    HeadlessFrame messages;
    messages.SetLogStream(nullptr);
    CCorvaneFileSettingDlg dialog(messages);
    QCOMPARE(dialog.windowTitle(), QString("Select Database file"));
    // Until a file is chosen: Version 2 and UTF-8.
    QVERIFY(dialog.version2()->isChecked() && dialog.utf8()->isChecked());
    dialog.BrowseTo(QString::fromStdString(path));
    QFETCH(bool, version3);
    QFETCH(bool, utf8);
    QFETCH(bool, utf16);
    QFETCH(QString, pageSize);
    QFETCH(QString, message);
    QCOMPARE(dialog.version3()->isChecked(), version3);
    // Browsing clears Version 2 in every case, even when nothing was found.
    QVERIFY(!dialog.version2()->isChecked());
    QCOMPARE(dialog.utf8()->isChecked(), utf8);
    QCOMPARE(dialog.utf16()->isChecked(), utf16);
    QCOMPARE(dialog.pageSizeEdit()->text(), pageSize);
    // A failed detection leaves kFormatNone and an empty page size.
    QCOMPARE(dialog.settings().formatVersion, version3 ? kFormatSqlite3 : kFormatNone);
    if (kind == "prefixed") QCOMPARE(dialog.settings().startOffset, uint64_t{37});
    if (message.isEmpty()) {
      QVERIFY(messages.messages().empty());
      QCOMPARE(dialog.pathEdit()->text().toStdString(), path);
    } else {
      QCOMPARE(QString::fromStdString(messages.messages().front().text), message);
    }
    // The radios can be clicked freely; OK keeps what detection found.
    if (version3) {
      // The two version radios are exclusive, so clicking Version 2 unchecks Version 3; the
      // settings still report SQLite 3 after accept.
      QTest::mouseClick(dialog.version2(), Qt::LeftButton);
      QVERIFY(dialog.version2()->isChecked() && !dialog.version3()->isChecked());
      dialog.accept();
      QCOMPARE(dialog.settings().formatVersion, kFormatSqlite3);
      QCOMPARE(dialog.settings().path, path);
    }
  }

  void savingModeDialog() {
    HeadlessFrame messages;
    messages.SetLogStream(nullptr);
    QString input = dir_.path() + "/in.db";
    // sqlite2Input defaults to false, so Version 2 starts disabled.
    CSavingModeDlg dialog(messages, input);
    QCOMPARE(dialog.windowTitle(), QString("Select Saving Mode"));
    QVERIFY(dialog.sqliteRadio()->isChecked());
    QVERIFY(!dialog.version2()->isEnabled());
    QCOMPARE(dialog.fileNameEdit()->text(), QString("Repaired_in.db"));
    // The folder defaults to the input's folder, and in.db need not exist.
    QCOMPARE(dialog.OutputPath(), dir_.path() + "/Repaired_in.db");
    QVERIFY(!dialog.Version2Chosen());
    // Access: the default name follows with ".mdb", and a typed name gets it.
    dialog.mdbRadio()->setChecked(true);
    QVERIFY(dialog.AccessChosen());
    QVERIFY(dialog.noteLabel()->text().contains("tables only"));
    QCOMPARE(dialog.fileNameEdit()->text(), QString("Repaired_in.mdb"));
    dialog.fileNameEdit()->setText("access");
    QCOMPARE(dialog.OutputPath(), dir_.path() + "/access.mdb");
    dialog.sqliteRadio()->setChecked(true);
    // "access" is not the MDB default name, so it is kept, and for SQLite it gets no suffix.
    QCOMPARE(dialog.OutputPath(), dir_.path() + "/access");
    // An SQLite 2 input enables "Version 2".
    CSavingModeDlg sqlite2Dialog(messages, input, true);
    QVERIFY(sqlite2Dialog.version2()->isEnabled());
    sqlite2Dialog.version2()->setChecked(true);
    QVERIFY(sqlite2Dialog.Version2Chosen());
    QVERIFY(sqlite2Dialog.noteLabel()->text().contains("SQLite 2"));
    sqlite2Dialog.mdbRadio()->setChecked(true);
    // The box stays checked, but Version2Chosen also needs the SQLite radio.
    QVERIFY(!sqlite2Dialog.Version2Chosen());
    // Spaces trim to an empty name, which brings up a message and keeps the dialog open.
    dialog.fileNameEdit()->setText("  ");
    dialog.accept();
    QCOMPARE(messages.messages().back().text, std::string(kMsgNoFileName));
    dialog.fileNameEdit()->setText("out.db");
    dialog.accept();
    // out.db is neither empty nor the input, so OK is accepted.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

  void aboutBoxClosesOnlyThroughOk() {
    CCorvaneAboutDlg about;
    about.show();
    QCOMPARE(about.windowTitle(), QString(kAppTitle));
    // Neither Escape nor Return closes the box; only the OK button does.
    QTest::keyClick(&about, Qt::Key_Escape);
    QTest::keyClick(&about, Qt::Key_Return);
    QVERIFY(about.isVisible());
    QTest::mouseClick(about.okButton(), Qt::LeftButton);
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
  }

  void ribbonButtonsAndTheirRules() {
    TestFrame test;
    CMainFrame& frame = test.frame();
    struct Button {
      QAction* action;
      const char* label;
      const char* tip;
    };
    // Six ribbon actions with their expected labels and tooltips.
    const Button buttons[] = {
        {frame.openAction(), "Open", "Open database file"},
        {frame.stopAction(), "Stop", "Stop running process"},
        {frame.mapColumnAction(), "Map Column", "Map Column"},
        {frame.saveAction(), "Save", "Save recovered data"},
        {frame.helpAction(), "Help", "Help for CorvaneTools Salvoran"},
        {frame.aboutAction(), "About", "About CorvaneTools Salvoran"},
    };
    for (const Button& button : buttons) {
      QCOMPARE(button.action->text(), QString(button.label));
      QCOMPARE(button.action->toolTip(), QString(button.tip));
      QToolButton* shown = frame.ribbon()->ButtonFor(button.action);
      QVERIFY(shown != nullptr);
      QCOMPARE(shown->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
      QVERIFY(!button.action->icon().isNull());
      // At start every action is enabled except Stop.
      QCOMPARE(button.action->isEnabled(), button.action != frame.stopAction());
    }
    QCOMPARE(frame.windowTitle(), QString(kAppTitle));
    QCOMPARE(frame.captionBar()->text(), QString(kStartCaption));
    QVERIFY(frame.progressBar()->isHidden());
    // Save before any Open says what to do first.
    frame.OnSave();
    QCOMPARE(test.messages.back().text, std::string(kMsgOpenFirst));
  }

  void looksAreStoredUnderTheApplicationKey() {
    QSettings settings(kSettingsKey, kAppTitle);
    // Removing and syncing the stored look makes the first frame start from the default.
    settings.remove(kLookSetting);
    settings.sync();
    {
      TestFrame test;
      QCOMPARE(test.frame().currentLook(), kDefaultLook);
      // The default is written as soon as a frame starts.
      QCOMPARE(QSettings(kSettingsKey, kAppTitle).value(kLookSetting).toInt(), kDefaultLook);
      test.frame().ApplyLook(216);
      QCOMPARE(QSettings(kSettingsKey, kAppTitle).value(kLookSetting).toInt(), 216);
    }
    TestFrame again;
    QCOMPARE(again.frame().currentLook(), 216);
    // Nine looks are listed, and an unknown id such as 999 falls back to the default.
    QCOMPARE(ApplicationLooks().size(), size_t{9});
    QCOMPARE(LookFor(999).id, kDefaultLook);
    // Restores the default so that later runs see the default look.
    again.frame().ApplyLook(kDefaultLook);
  }

  void iconsAreDrawnFromTheirSvg() {
    QImage stop = RenderSvg(":/icons/stop.svg", 32);
    QCOMPARE(stop.size(), QSize(32, 32));
    QCOMPARE(QColor(stop.pixel(16, 16)), QColor("#ffffff"));      // the white square
    QCOMPARE(QColor(stop.pixel(16, 5)).name(), QString("#d9342b"));  // the red border
    QCOMPARE(qAlpha(stop.pixel(0, 0)), 0);                          // outside the octagon
    // A missing resource gives a transparent image rather than a failure.
    QImage missing = RenderSvg(":/icons/none.svg", 16);
    QCOMPARE(qAlpha(missing.pixel(8, 8)), 0);
  }

  void onlyOneCopyHoldsTheInstanceLock() {
    std::string folder = dir_.path().toStdString();
    // Held in a unique_ptr so that the first lock can be released in the middle of the test.
    auto first = std::make_unique<SingleInstanceLock>(folder);
    QVERIFY(first->TryAcquire());
    SingleInstanceLock second(folder);
    // A second lock on the same folder fails while the first is held.
    QVERIFY(!second.TryAcquire());
    QCOMPARE(QString::fromStdString(first->path()),
             dir_.path() + "/Global_{CORVANETOOLSSALVORANV1.0_EXE_RUNNING1}.lock");
    struct stat st {};
    QCOMPARE(::stat(first->path().c_str(), &st), 0);
    // The lock file is readable and writable by every user.
    QCOMPARE(st.st_mode & 0777, mode_t{0666});
    first.reset();
    // Destroying the first holder releases the lock for the second.
    QVERIFY(second.TryAcquire());
  }
};

}  // namespace salvoran::app::testing

QTEST_MAIN(salvoran::app::testing::ShellTest)
#include "shell_test.moc"
