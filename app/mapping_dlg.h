// MappingDlg: "Column Mapping", the Access column types of the table
// selected in the object tree.
//
// The dialog lists the table's columns with the Access type each gets in
// an MDB output and lets the user pick another type per column from a
// fixed list. "Save Changes" rewrites the table's Access CREATE TABLE
// statement in the catalog (accessTableSql) from the chosen names and
// types; the Access output creates the table with that statement. OK and
// Cancel only close the dialog. Nothing else reads the chosen types: a new
// dialog shows the scanner's types again.
//
// The mapping lists belong to the main frame (MappingState); the dialog
// start and every preview empty them.
#ifndef SALVORAN_APP_MAPPING_DLG_H_
#define SALVORAN_APP_MAPPING_DLG_H_

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "recovery/catalog.h"
#include "recovery/object_tree.h"
#include "recovery/owner_frame.h"

namespace salvoran::app {

inline constexpr const char* kMsgSelectColumnType = "please select column type from combo box";
inline constexpr const char* kMsgChangesDone = "Changes Done";

// The Access type names the dialog offers, in this order.
const std::vector<std::string>& MappingTypeNames();

// What the dialog works on, kept by the main frame.
struct MappingState {
  std::vector<std::string> MappingColumnNames;  // "[" + sanitised name + "]"
  std::vector<std::string> MappingColumnTypes;  // the Access type per column
  int32_t MappingSelectedRow = -1;
  std::string MappingTableName;

  void Clear() { *this = MappingState(); }
};

class MappingDlg : public QDialog {
  Q_OBJECT

 public:
  // catalog: the current recovery's, or null when nothing was scanned.
  MappingDlg(OwnerFrame& frame, ObjectTree& tree, RecoveredCatalog* catalog, MappingState& state,
             QWidget* parent = nullptr);

  // "Create Table [t] ([a] INTEGER , [b] TEXT )" from the mapping lists.
  std::string BuildMappedCreateTable() const;

  // The row clicked, -1 for a click beside every row.
  void OnRowClicked(int row);
  void OnChangeColumnType();
  void OnSaveChanges();

  QLineEdit* tableEdit() const { return table_; }
  QTableWidget* columnList() const { return list_; }
  QLabel* columnLabel() const { return columnLabel_; }
  QComboBox* typeCombo() const { return types_; }
  QPushButton* changeButton() const { return change_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillFromSelectedTable();

  OwnerFrame& frame_;
  ObjectTree& tree_;
  RecoveredCatalog* catalog_;
  MappingState& state_;
  QLineEdit* table_ = nullptr;
  QTableWidget* list_ = nullptr;
  QLabel* columnLabel_ = nullptr;
  QComboBox* types_ = nullptr;
  QPushButton* change_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace salvoran::app

#endif  // SALVORAN_APP_MAPPING_DLG_H_
