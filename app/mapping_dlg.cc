/*
 * Builds the column-mapping dialog and keeps its edits in the frame's MappingState. The
 * constructor empties the lists and fills the table from the tree's selected item when it sits
 * under the tables node. Column names come from the catalog's descriptor and types from
 * tableColumnTypes. A press on the list's viewport selects a row and loads its name and type into
 * the label and combo. Change Column type writes the combo's text into the state and the Mapping
 * column. Save Changes rebuilds the table's statement into accessTableSql. Names and types stay
 * index-aligned with the list's rows.
 */
#include "app/mapping_dlg.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include "recovery/sqlite_base.h"
#include "recovery/text.h"

namespace salvoran::app {

namespace {

// Column positions in the list, used with setItem.
constexpr int kColumnName = 0;
constexpr int kColumnDataType = 1;
constexpr int kColumnMapping = 2;

QTableWidgetItem* Cell(const std::string& text) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  // Enabled and selectable but not editable; the table takes ownership of the item once setItem
  // stores it.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

const std::vector<std::string>& MappingTypeNames() {
  // Built once; the combo's entries follow this order and findText matches these exact strings.
  static const std::vector<std::string> names = {"TEXT", "Memo",       "Number",   "INTEGER", "double", "CURRENCY",
                                                 "AUTONUMBER", "date", "OLEOBJECT", "time", "YesNO", "BINARY"};
  return names;
}

MappingDlg::MappingDlg(OwnerFrame& frame, ObjectTree& tree, RecoveredCatalog* catalog, MappingState& state,
                       QWidget* parent)
    : QDialog(parent), frame_(frame), tree_(tree), catalog_(catalog), state_(state) {
  setWindowTitle("Column Mapping");

  auto* group = new QGroupBox("Select column name  to change its mapping:", this);
  table_ = new QLineEdit(group);
  table_->setReadOnly(true);
  list_ = new QTableWidget(0, 0, group);
  list_->setShowGrid(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  // A viewport filter rather than a click signal also catches presses beside every row, which
  // indexAt reports as row -1.
  list_->viewport()->installEventFilter(this);
  // Room for the three 100-pixel columns and a vertical scroll bar.
  list_->setMinimumWidth(3 * 100 + 2 * list_->frameWidth() + list_->verticalScrollBar()->sizeHint().width());
  columnLabel_ = new QLabel("Column Name:", group);
  types_ = new QComboBox(group);
  for (const std::string& name : MappingTypeNames()) types_->addItem(QString::fromStdString(name));
  // No entry is selected at first, so currentText stays empty until a row click picks a type.
  types_->setCurrentIndex(-1);
  change_ = new QPushButton("Change Column type", group);
  // Enabled only once OnRowClicked lands on a row.
  change_->setEnabled(false);
  // Keeps Enter for OK, the default button.
  change_->setAutoDefault(false);
  save_ = new QPushButton("Save Changes", group);
  save_->setAutoDefault(false);
  ok_ = new QPushButton("OK", this);
  ok_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);

  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel("Selected Table:", group), 0, 0);
  grid->addWidget(table_, 0, 1, 1, 2);
  grid->addWidget(list_, 1, 0, 4, 2);
  grid->addWidget(columnLabel_, 1, 2);
  grid->addWidget(types_, 2, 2);
  grid->addWidget(change_, 3, 2);
  grid->addWidget(save_, 4, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);

  connect(change_, &QPushButton::clicked, this, &MappingDlg::OnChangeColumnType);
  connect(save_, &QPushButton::clicked, this, &MappingDlg::OnSaveChanges);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  // Every dialog starts from the scanner's types. MappingTableName is set only when a table is
  // filled below.
  state_.MappingColumnNames.clear();
  state_.MappingColumnTypes.clear();
  state_.MappingSelectedRow = -1;
  FillFromSelectedTable();
}

void MappingDlg::FillFromSelectedTable() {
  const TreeItem item = tree_.GetSelectedItem();
  // Returns with an empty list unless the selection is a child of the tables node. Save Changes
  // then does nothing, since the list has no rows.
  if (item == kNoItem) return;
  const TreeItem parent = tree_.GetParentItem(item);
  if (parent == kNoItem || tree_.GetItemData(parent) != kTablesItemData) return;
  table_->setText(QString::fromStdString(tree_.GetItemText(item)));
  const int32_t index = tree_.GetItemData(item);
  // The table name is already shown; an index outside the catalog leaves the list empty.
  if (catalog_ == nullptr || index < 0 || static_cast<size_t>(index) >= catalog_->columnDescriptors.size()) return;
  const auto at = static_cast<size_t>(index);

  const ParsedDescriptor descriptor = ParseColumnDescriptor(catalog_->columnDescriptors[at]);
  list_->setColumnCount(3);
  list_->setHorizontalHeaderLabels({"Column Name", "Column DataType", "Column Mapping"});
  for (int c = 0; c < 3; ++c) list_->setColumnWidth(c, 100);
  list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  for (const std::string& column : descriptor.columns) {
    // The state keeps the sanitised, bracketed name for the statement, while the list shows the
    // raw name.
    state_.MappingColumnNames.push_back("[" + sqlite_base::SanitizeIdentifier(column) + "]");
    const int row = list_->rowCount();
    list_->insertRow(row);
    list_->setItem(row, kColumnName, Cell(column));
  }
  state_.MappingTableName = TrimWhitespace(descriptor.tableName);

  // Missing types become empty strings, so the type list still gets one entry per row.
  const std::vector<std::string>* types =
      at < catalog_->tableColumnTypes.size() ? &catalog_->tableColumnTypes[at] : nullptr;
  for (int row = 0; row < list_->rowCount(); ++row) {
    const auto r = static_cast<size_t>(row);
    const std::string type = types != nullptr && r < types->size() ? (*types)[r] : std::string();
    list_->setItem(row, kColumnDataType, Cell(type));
    list_->setItem(row, kColumnMapping, Cell(type));
    state_.MappingColumnTypes.push_back(type);
  }
}

bool MappingDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    // The event is passed on, so the table still performs its own row selection.
    OnRowClicked(list_->indexAt(press->position().toPoint()).row());
  }
  return QDialog::eventFilter(watched, event);
}

void MappingDlg::OnRowClicked(int row) {
  // Stored even for -1, which makes OnChangeColumnType do nothing until a row is clicked.
  state_.MappingSelectedRow = row;
  if (list_->rowCount() == 0) return;
  const bool onRow = row >= 0 && row < list_->rowCount() &&
                     static_cast<size_t>(row) < state_.MappingColumnNames.size() &&
                     static_cast<size_t>(row) < state_.MappingColumnTypes.size();
  if (onRow) {
    const auto r = static_cast<size_t>(row);
    columnLabel_->setText(QString::fromStdString(state_.MappingColumnNames[r]));
    // Selected when it is one of the entries; otherwise nothing is.
    types_->setCurrentIndex(types_->findText(QString::fromStdString(state_.MappingColumnTypes[r])));
  }
  change_->setEnabled(onRow);
}

void MappingDlg::OnChangeColumnType() {
  const int row = state_.MappingSelectedRow;
  if (row < 0 || static_cast<size_t>(row) >= state_.MappingColumnTypes.size()) return;
  const std::string type = types_->currentText().toStdString();
  // Only an empty or one-character text is refused; every offered name has at least four
  // characters.
  if (type.size() < 2) {
    frame_.Message(kMsgSelectColumnType);
    return;
  }
  state_.MappingColumnTypes[static_cast<size_t>(row)] = type;
  list_->setItem(row, kColumnMapping, Cell(type));
}

void MappingDlg::OnSaveChanges() {
  if (list_->rowCount() == 0 || catalog_ == nullptr) return;
  // Reads the tree's current selection again rather than an index kept from FillFromSelectedTable.
  const int32_t index = tree_.GetItemData(tree_.GetSelectedItem());
  std::string name;
  for (char c : state_.MappingTableName) {
    // Strips every bracket, so "[my table]" becomes "my table"; BuildMappedCreateTable adds them
    // back after sanitising.
    if (c != '[' && c != ']') name.push_back(c);
  }
  state_.MappingTableName = name;
  if (index >= 0 && static_cast<size_t>(index) < catalog_->accessTableSql.size()) {
    catalog_->accessTableSql[static_cast<size_t>(index)] = BuildMappedCreateTable();
  }
  // Shown whenever rows and a catalog exist, even when the index falls outside accessTableSql.
  frame_.Message(kMsgChangesDone);
}

std::string MappingDlg::BuildMappedCreateTable() const {
  // One column "[a]" typed double gives "Create Table [t] ([a] double )". With no columns it gives
  // "Create Table [t] ( )". A missing type leaves the name followed by a space.
  std::string statement = "Create Table [" + sqlite_base::SanitizeIdentifier(state_.MappingTableName) + "] (";
  for (size_t i = 0; i < state_.MappingColumnNames.size(); ++i) {
    if (i > 0) statement += " , ";
    const std::string type = i < state_.MappingColumnTypes.size() ? state_.MappingColumnTypes[i] : std::string();
    statement += state_.MappingColumnNames[i] + " " + type;
  }
  return statement + " )";
}

}  // namespace salvoran::app
