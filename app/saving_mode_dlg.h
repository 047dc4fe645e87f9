// "Select Saving Mode": where and in which format the checked objects are
// saved. The SQLite target writes an SQLite 3 database at the chosen folder
// and file name (by default "Repaired_" and the input's name, beside the
// input), or, with "Version 2" checked, an SQLite 2 database: that option is
// enabled exactly when the input is an SQLite 2 file. The Access target
// writes the checked tables into an MDB file of that name (".mdb" added
// when missing; the default name then ends in ".mdb").
#ifndef SALVORAN_APP_SAVING_MODE_DLG_H_
#define SALVORAN_APP_SAVING_MODE_DLG_H_

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "recovery/owner_frame.h"

namespace salvoran::app {

inline constexpr const char* kMsgNoFileName = "Please enter the file name of the recovered database.";
inline constexpr const char* kMsgOutputIsInput =
    "The recovered database cannot replace the file being recovered. Please choose another file name.";

class CSavingModeDlg : public QDialog {
  Q_OBJECT

 public:
  // inputPath: the file under recovery, which the output may never be;
  // sqlite2Input: it is an SQLite 2 file.
  CSavingModeDlg(OwnerFrame& frame, const QString& inputPath, bool sqlite2Input = false,
                 QWidget* parent = nullptr);

  // The full path of the output, folder and file name joined (".mdb"
  // appended for the Access target when the name lacks it).
  QString OutputPath() const;
  bool AccessChosen() const { return mdb_->isChecked(); }
  // SQLite target in the SQLite 2 format.
  bool Version2Chosen() const { return sqlite_->isChecked() && version2_->isEnabled() && version2_->isChecked(); }

  QRadioButton* sqliteRadio() const { return sqlite_; }
  QRadioButton* mdbRadio() const { return mdb_; }
  QCheckBox* version2() const { return version2_; }
  QLineEdit* folderEdit() const { return folder_; }
  QLineEdit* fileNameEdit() const { return fileName_; }
  QLabel* noteLabel() const { return note_; }

 public slots:
  void accept() override;

 private:
  void ChooseFolder();
  void ShowTargetNote();
  // Follows the target with the default file name, unless the user typed one.
  void UpdateDefaultName();

  OwnerFrame& frame_;
  QString inputPath_;
  bool sqlite2Input_ = false;
  QString sqliteDefaultName_;
  QString mdbDefaultName_;
  QRadioButton* sqlite_ = nullptr;
  QRadioButton* mdb_ = nullptr;
  QCheckBox* version2_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QLineEdit* fileName_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace salvoran::app

#endif  // SALVORAN_APP_SAVING_MODE_DLG_H_
