/*
 * Lets the user pick the save target and the output file before a save, and checks that choice on
 * OK. The constructor builds a radio pair for SQLite or MDB, a "Version 2" box that is usable only
 * for an SQLite 2 input, a read-only folder field and a file-name field. It then wires the radios
 * so that the note and the default name follow the target. OutputPath joins the folder and the
 * name, adding ".mdb" for the MDB target. accept refuses an empty name, a name containing a slash,
 * and any output that resolves to the input file; callers read OutputPath, AccessChosen and
 * Version2Chosen after acceptance.
 */
#include "app/saving_mode_dlg.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace salvoran::app {

CSavingModeDlg::CSavingModeDlg(OwnerFrame& frame, const QString& inputPath, bool sqlite2Input, QWidget* parent)
    : QDialog(parent), frame_(frame), inputPath_(inputPath), sqlite2Input_(sqlite2Input) {
  setWindowTitle("Select Saving Mode");

  auto* optionGroup = new QGroupBox("Save option", this);
  auto* options = new QHBoxLayout(optionGroup);
  sqlite_ = new QRadioButton("Save in Sqlite", optionGroup);
  mdb_ = new QRadioButton("Save in MDB", optionGroup);
  version2_ = new QCheckBox("Version 2", optionGroup);
  // The box is enabled only for an SQLite 2 input. Version2Chosen also tests isEnabled, so a box
  // checked from code while disabled still yields SQLite 3.
  version2_->setEnabled(sqlite2Input);
  version2_->setToolTip(sqlite2Input ? "Save in the SQLite 2 format of the input."
                                     : "Available when the input is an SQLite 2 database.");
  mdb_->setToolTip("Save the checked tables in an Access (MDB) database.");
  // The radio is checked before any signal is connected, so no slot runs here; the constructor
  // calls ShowTargetNote itself at the end.
  sqlite_->setChecked(true);
  options->addWidget(sqlite_);
  options->addWidget(version2_);
  options->addSpacing(24);
  options->addWidget(mdb_);
  options->addStretch(1);

  auto* fileGroup = new QGroupBox("Select Folder and File Name:", this);
  auto* grid = new QGridLayout(fileGroup);
  QFileInfo input(inputPath);
  folder_ = new QLineEdit(QDir::toNativeSeparators(input.absolutePath()), fileGroup);
  folder_->setReadOnly(true);
  folder_->setMinimumWidth(320);
  auto* chooseFolder = new QPushButton("...", fileGroup);
  chooseFolder->setFixedWidth(36);
  // Keeps Enter from pressing "..." so that it reaches the default OK button instead.
  chooseFolder->setAutoDefault(false);
  // For an input "/data/shop.db" the defaults are "Repaired_shop.db" and "Repaired_shop.mdb";
  // completeBaseName drops only the last suffix.
  sqliteDefaultName_ = "Repaired_" + input.fileName();
  mdbDefaultName_ = "Repaired_" + input.completeBaseName() + ".mdb";
  fileName_ = new QLineEdit(sqliteDefaultName_, fileGroup);
  grid->addWidget(new QLabel("Save File Path:", fileGroup), 0, 0);
  grid->addWidget(folder_, 0, 1);
  grid->addWidget(chooseFolder, 0, 2);
  grid->addWidget(new QLabel("File Name:", fileGroup), 1, 0);
  grid->addWidget(fileName_, 1, 1, 1, 2);

  note_ = new QLabel(this);
  note_->setWordWrap(true);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSavingModeDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(chooseFolder, &QPushButton::clicked, this, &CSavingModeDlg::ChooseFolder);
  // Both radios share optionGroup and are auto-exclusive, so sqlite_ toggles on every change of
  // target in either direction; this one connection covers the MDB radio too.
  connect(sqlite_, &QRadioButton::toggled, this, &CSavingModeDlg::ShowTargetNote);
  connect(sqlite_, &QRadioButton::toggled, this, &CSavingModeDlg::UpdateDefaultName);
  connect(version2_, &QCheckBox::toggled, this, &CSavingModeDlg::ShowTargetNote);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(optionGroup);
  layout->addWidget(fileGroup);
  layout->addWidget(note_);
  layout->addWidget(buttons);
  ShowTargetNote();
}

void CSavingModeDlg::ShowTargetNote() {
  if (mdb_->isChecked()) {
    note_->setText("The checked tables are saved in a new Access (MDB) database. "
                   "Access output holds tables only: indexes, views and triggers are not written.");
  } else if (Version2Chosen()) {
    note_->setText("The checked objects are saved in a new SQLite 2 database.");
  } else {
    note_->setText("The checked objects are saved in a new SQLite 3 database.");
  }
}

void CSavingModeDlg::UpdateDefaultName() {
  const QString name = fileName_->text().trimmed();
  // Only an untouched default is swapped, so a name the user typed, such as "access", stays as it
  // is.
  if (mdb_->isChecked() && name == sqliteDefaultName_) fileName_->setText(mdbDefaultName_);
  if (sqlite_->isChecked() && name == mdbDefaultName_) fileName_->setText(sqliteDefaultName_);
}

void CSavingModeDlg::ChooseFolder() {
  QString folder = QFileDialog::getExistingDirectory(this, "Save File Path:", folder_->text());
  // An empty result means the folder dialog was cancelled, so the old folder stays.
  if (!folder.isEmpty()) folder_->setText(QDir::toNativeSeparators(folder));
}

QString CSavingModeDlg::OutputPath() const {
  QString name = fileName_->text().trimmed();
  // For folder "/tmp" and name "access", the MDB target gives "/tmp/access.mdb"; "A.MDB" is kept
  // as it is because the test ignores case.
  if (mdb_->isChecked() && !name.endsWith(".mdb", Qt::CaseInsensitive)) name += ".mdb";
  return QDir(QDir::fromNativeSeparators(folder_->text())).filePath(name);
}

void CSavingModeDlg::accept() {
  QString name = fileName_->text().trimmed();
  // A whitespace-only name trims to empty. Returning without calling QDialog::accept keeps the
  // dialog open.
  if (name.isEmpty() || name.contains('/')) {
    frame_.Message(kMsgNoFileName, MessageIcon::Information);
    return;
  }
  // The file under recovery is never written to.
  QFileInfo output(OutputPath());
  QFileInfo input(inputPath_);
  // The first comparison catches an output path that does not exist yet. canonicalFilePath
  // resolves links but is empty for a missing file, hence the exists check before it.
  if (output.absoluteFilePath() == input.absoluteFilePath() ||
      (output.exists() && output.canonicalFilePath() == input.canonicalFilePath())) {
    frame_.Message(kMsgOutputIsInput, MessageIcon::Information);
    return;
  }
  QDialog::accept();
}

}  // namespace salvoran::app
