/*
 * Shared helpers for the app tests. MakeDatabase and Query build and read SQLite files through the
 * sqlite3 library, and Query turns each value into text. TestFrame wraps a main frame whose hooks
 * replace every dialog, message box, URL opener and process exit. Messages are recorded and
 * answered from the answers queue, and the file and save dialogs are filled from openPath,
 * saveFolder, saveName and the save flags. Open, Preview and Save set those fields, call the
 * frame's command, then WaitIdle.
 */
#include "app/tests/support/app_test_support.h"

#include <sqlite3.h>

#include <QTest>
#include <cmath>
#include <cstdio>

#include "app/file_setting_dlg.h"
#include "app/saving_mode_dlg.h"

namespace salvoran::app::testing {

bool MakeDatabase(const std::string& path, const std::vector<std::string>& statements, std::string* error,
                  int pageSize, const char* encoding) {
  std::remove(path.c_str());
  ::sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // sqlite3_open may return a handle even when it fails, so the handle is closed either way.
    sqlite3_close(db);
    return false;
  }
  std::string setup = "PRAGMA page_size=" + std::to_string(pageSize) + "; PRAGMA encoding='" + encoding + "';";
  // All statements run in one transaction. The first statement that fails stops the script, and
  // its message goes to error.
  std::string script = setup + "BEGIN;";
  for (const std::string& statement : statements) script += statement + ";";
  script += "COMMIT;";
  char* message = nullptr;
  bool ok = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
  if (!ok && error != nullptr) *error = message ? message : "unknown error";
  sqlite3_free(message);
  sqlite3_close(db);
  return ok;
}

namespace {

// Tries 1 to 17 significant digits and keeps the first text that parses back to the same double;
// 7.25 needs three digits, giving "7.25". Seventeen digits always round-trip a finite double.
std::string ShortestReal(double value) {
  char buffer[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
}

std::string TextOf(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL: return "NULL";
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: return ShortestReal(sqlite3_column_double(statement, column));
    case SQLITE_BLOB: {
      // Blobs become lower-case hex in x'..' form, so bytes 0x01 0xab give x'01ab'.
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
      std::string text = "x'";
      char hex[3];
      for (int i = 0; i < sqlite3_column_bytes(statement, column); ++i) {
        std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
        text += hex;
      }
      return text + "'";
    }
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      // The length comes from sqlite3_column_bytes, so text with embedded zero bytes is kept
      // whole.
      return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement, column)));
    }
  }
}

}  // namespace

Rows Query(const std::string& path, const std::string& sql) {
  Rows rows;
  ::sqlite3* db = nullptr;
  // Opened read-only. A failed open or prepare returns no rows, and sqlite3_finalize accepts the
  // null statement.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
    // Each row becomes a vector of texts, so "SELECT count(*) FROM orders" gives {{"30"}}.
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) row.push_back(TextOf(statement, c));
      rows.push_back(std::move(row));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

TestFrame::TestFrame() {
  FrameOptions options;
  options.logFolder = folder_.path() + "/Desktop";
  options.showMaximized = false;
  options.manualPath = SALVORAN_BUILT_MANUAL;
  // Every request is recorded. Boxes with only an OK button get Ok; others take the next queued
  // answer, or No when the queue is empty.
  options.answerHook = [this](const MessageRequest& request) {
    messages.push_back(request);
    if (request.buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    if (answers.empty()) return MessageAnswer::No;
    MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  };
  options.runFileDialog = [this](CCorvaneFileSettingDlg& dialog) {
    dialog.BrowseTo(QString::fromStdString(openPath));
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  };
  options.runSavingDialog = [this](CSavingModeDlg& dialog) {
    // The name is set last because checking the MDB radio may swap in the default name, which
    // would otherwise replace saveName.
    if (!saveFolder.empty()) dialog.folderEdit()->setText(QString::fromStdString(saveFolder));
    if (saveInMdb) dialog.mdbRadio()->setChecked(true);
    if (saveVersion2) dialog.version2()->setChecked(true);
    if (!saveName.empty()) dialog.fileNameEdit()->setText(QString::fromStdString(saveName));
    dialog.accept();
    lastSaveDialogAccepted = dialog.result() == QDialog::Accepted;
    return lastSaveDialogAccepted;
  };
  options.runAboutDialog = [](CCorvaneAboutDlg&) {};
  options.runMappingDialog = [this](MappingDlg& dialog) {
    if (mappingDialog) mappingDialog(dialog);
  };
  options.openUrl = [this](const QUrl& url) {
    openedUrls.push_back(url);
    return true;
  };
  // Exit codes are recorded instead of ending the test process.
  options.exitProcess = [this](int code) { exitCodes.push_back(code); };
  frame_ = std::make_unique<CMainFrame>(std::move(options));
  frame_->show();
}

// Destroys the frame first, while the fields its hooks reach through this are still alive.
TestFrame::~TestFrame() { frame_.reset(); }

void TestFrame::Open(const std::string& path) {
  openPath = path;
  frame_->OnOpen();
  WaitIdle();
}

void TestFrame::Preview(TreeItem item) {
  frame_->OnPreviewRequest(item);
  WaitIdle();
}

void TestFrame::Save(const std::string& folder, const std::string& name) {
  saveFolder = folder;
  saveName = name;
  frame_->OnSave();
  WaitIdle();
}

// Returns the first space-separated word of the trimmed text, so "a b" matches a search for "a".
std::string NameOf(const std::string& itemText) {
  QString text = QString::fromStdString(itemText).trimmed();
  return text.section(' ', 0, 0).toStdString();
}

TreeItem TestFrame::FindItem(const std::string& text) const {
  ObjectTree& tree = frame_->tree();
  // Depth-first over a stack, starting from the top-level items. The first item whose full text or
  // first word matches wins, and kNoItem means that none did.
  std::vector<TreeItem> pending = tree.Children(kNoItem);
  while (!pending.empty()) {
    TreeItem item = pending.back();
    pending.pop_back();
    std::string itemText = tree.GetItemText(item);
    if (itemText == text || NameOf(itemText) == text) return item;
    for (TreeItem child : tree.Children(item)) pending.push_back(child);
  }
  return kNoItem;
}

std::vector<std::string> TestFrame::MessageTexts() const {
  std::vector<std::string> texts;
  for (const MessageRequest& request : messages) texts.push_back(request.text);
  return texts;
}

bool TestFrame::Shown(const std::string& text) const {
  for (const MessageRequest& request : messages) {
    if (request.text == text) return true;
  }
  return false;
}

std::vector<std::string> TestFrame::LogListLines() const {
  std::vector<std::string> lines;
  QListWidget* list = frame_->logList();
  for (int row = 0; row < list->count(); ++row) lines.push_back(list->item(row)->text().toStdString());
  return lines;
}

}  // namespace salvoran::app::testing
