/*
 * Builds the main window and runs its commands around one worker thread at a time. The constructor
 * wires up the actions, ribbon, status bar, content stack and the two dock panes. A 100 ms timer
 * then keeps Stop enabled exactly while context_.running is set. Open, preview and save each start
 * a QThread through StartWorker. Open, Map Column, Save, Help and About first pass
 * RefuseWhileRunning, which refuses during a run or a wait and otherwise joins a worker left over
 * from Stop. The destructor and RequestClose join the worker before ResetRecovery frees the
 * context.
 */
#include "app/main_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <ctime>

#include "app/about_dlg.h"
#include "app/application_look.h"
#include "app/file_setting_dlg.h"
#include "app/saving_mode_dlg.h"
#include "app/svg_icon.h"
#include "parsers/parser_factory.h"
#include "recovery/messages.h"
#include "recovery/object_preview.h"
#include "recovery/sqlite_base.h"
#include "writers/access_output.h"

namespace salvoran::app {

namespace {

// Target and tooltip of the status-bar link; the second constant is the text the label shows.
constexpr const char* kMakerAddress = "https://www.corvanetools.example/";
constexpr const char* kMakerAddressText = "www.corvanetools.example";

// Shared by the record grid and the SQL text; the style hint lets Qt fall back to a sans-serif
// family when Arial is absent.
QFont ContentFont() {
  QFont font("Arial");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(16);
  return font;
}

// Folds a 64-bit count into the progress bar's int range: negatives become 0 and values above
// INT_MAX become INT_MAX, so 5000000000 gives 2147483647.
int ClampToInt(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, 0, INT_MAX)); }

}  // namespace

// Declaration order matters here: options_ comes before parserFactory_, so the fallback to
// MakeParserForFormat can read it, and tree_ and grid_ come before owner_, which is built from
// them.
CMainFrame::CMainFrame(FrameOptions options, QWidget* parent)
    : QMainWindow(parent),
      options_(std::move(options)),
      parserFactory_(options_.parserFactory ? options_.parserFactory : ParserFactory(MakeParserForFormat)),
      owner_(*this, tree_, grid_) {
  owner_.SetAnswerHook(options_.answerHook);
  // The models must exist before CreateContent and CreatePanes, which hand gridModel_ to the table
  // view and dereference treeModel_ for the tree view.
  treeModel_ = std::make_unique<ObjectTreeModel>(tree_);
  gridModel_ = std::make_unique<RecordGridModel>(grid_);
  setWindowTitle(kAppTitle);
  setWindowIcon(SvgIcon(":/icons/salvoran.svg"));

  // Order matters: the ribbon needs the actions and application menu, and ApplyLook and
  // SetCaptionText need ribbon_ and captionBar_. ShowProgressBar needs progress_ from the status
  // bar.
  CreateActions();
  CreateRibbon();
  CreateStatusBar();
  CreateContent();
  CreatePanes();
  // Besides styling, ApplyLook checks the matching menu entry and stores the id again.
  ApplyLook(StoredLook());
  SetCaptionText(kStartCaption);
  ShowProgressBar(false);
  UpdateCommandStates();

  // Stop follows the running flag, which the workers clear themselves.
  auto* poll = new QTimer(this);
  connect(poll, &QTimer::timeout, this, &CMainFrame::UpdateCommandStates);
  poll->start(100);

  resize(1100, 720);
  if (options_.showMaximized) showMaximized();
  OpenLogFile();
}

CMainFrame::~CMainFrame() {
  // A running worker is asked to wind down and then joined here, so nothing below is freed under
  // it.
  context_.stopRequested = true;
  WaitForWorker();
  // The models go before the core tree and grid they observe.
  treeView_->setModel(nullptr);
  gridView_->setModel(nullptr);
  treeModel_.reset();
  gridModel_.reset();
  // Last, after the worker is gone and no view refers to a model.
  ResetRecovery(context_);
}

void CMainFrame::CreateActions() {
  // Each action's tooltip doubles as its status tip, so hovering shows the same text in the status
  // bar.
  auto make = [this](const char* label, const char* tip, const char* icon, void (CMainFrame::*slot)()) {
    auto* action = new QAction(SvgIcon(icon), label, this);
    action->setToolTip(tip);
    action->setStatusTip(tip);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  open_ = make("Open", "Open database file", ":/icons/open.svg", &CMainFrame::OnOpen);
  stop_ = make("Stop", "Stop running process", ":/icons/stop.svg", &CMainFrame::OnStop);
  mapColumn_ = make("Map Column", "Map Column", ":/icons/map-column.svg", &CMainFrame::OnMapColumn);
  save_ = make("Save", "Save recovered data", ":/icons/save.svg", &CMainFrame::OnSave);
  help_ = make("Help", "Help for CorvaneTools Salvoran", ":/icons/help.svg", &CMainFrame::OnHelp);
  about_ = make("About", "About CorvaneTools Salvoran", ":/icons/about.svg", &CMainFrame::OnAbout);
  open_->setShortcut(QKeySequence::Open);

  applicationMenu_ = new QMenu(this);
  applicationMenu_->addAction(open_);
  applicationMenu_->addAction(save_);
  QMenu* lookMenu = applicationMenu_->addMenu("Application Look");
  // A QActionGroup is exclusive by default, so one look shows as checked. Each action's data
  // carries its look id, which ApplyLook compares to set the check.
  looks_ = new QActionGroup(this);
  for (const ApplicationLook& look : ApplicationLooks()) {
    QAction* action = lookMenu->addAction(look.name);
    action->setCheckable(true);
    action->setData(look.id);
    looks_->addAction(action);
    // The id is copied into the slot so it does not refer to the loop's element after the loop
    // ends.
    int id = look.id;
    connect(action, &QAction::triggered, this, [this, id] { ApplyLook(id); });
  }
  applicationMenu_->addSeparator();
  QAction* exit = applicationMenu_->addAction("Exit");
  // Exit and the window's close button share RequestClose and its guards.
  connect(exit, &QAction::triggered, this, &CMainFrame::RequestClose);
}

void CMainFrame::CreateRibbon() {
  // Takes applicationMenu_, so CreateActions must already have run.
  ribbon_ = new RibbonBar("Salvoran", applicationMenu_, this);
  ribbon_->AddPanel("Salvoran", {open_, stop_, mapColumn_, save_});
  ribbon_->AddPanel("Help", {help_, about_});
  setMenuWidget(ribbon_);
}

void CMainFrame::CreateStatusBar() {
  // Activation goes through OpenUrl, so the openUrl hook in FrameOptions also catches this link.
  auto* link = new QLabel(QString("<a href=\"%1\">%2</a>").arg(kMakerAddress, kMakerAddressText), this);
  link->setObjectName("StatusLink");
  link->setTextFormat(Qt::RichText);
  link->setToolTip(kMakerAddress);
  connect(link, &QLabel::linkActivated, this, [this](const QString& url) { OpenUrl(QUrl(url)); });
  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  // Starts at 0 to 100; SetProgressRange replaces the upper bound once a worker reports its size.
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(17);
  progress_->setRange(0, 100);
  auto* titlePane = new QLabel(kAppTitle, this);
  titlePane->setObjectName("TitlePane");
  statusBar()->addWidget(link);
  statusBar()->addWidget(separator);
  // Stretch 1 lets the bar take the space between the link and the permanent title pane.
  statusBar()->addWidget(progress_, 1);
  statusBar()->addPermanentWidget(titlePane);
}

void CMainFrame::CreateContent() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  captionBar_ = new QLabel(central);
  captionBar_->setObjectName("CaptionBar");
  captionBar_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  captionBar_->setMargin(5);
  captionBar_->setTextFormat(Qt::PlainText);
  layout->addWidget(captionBar_);

  // Holds exactly two pages, the record grid and the SQL text; ShowGrid switches between them.
  content_ = new QStackedWidget(central);
  content_->setObjectName("CCorvaneStatic");
  gridView_ = new QTableView(content_);
  gridView_->setModel(gridModel_.get());
  gridView_->setFont(ContentFont());
  gridView_->setShowGrid(true);
  gridView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridView_->setSelectionMode(QAbstractItemView::SingleSelection);
  gridView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridView_->setWordWrap(false);
  gridView_->verticalHeader()->hide();
  // Fixed row heights keep a million-row table as quick as a small one.
  gridView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Row height is the font's line height plus 6 pixels; a 19-pixel line gives 25-pixel rows.
  gridView_->verticalHeader()->setDefaultSectionSize(gridView_->fontMetrics().height() + 6);
  gridView_->horizontalHeader()->setDefaultSectionSize(120);
  gridView_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  gridView_->horizontalHeader()->setStretchLastSection(true);
  sqlText_ = new QPlainTextEdit(content_);
  sqlText_->setReadOnly(true);
  sqlText_->setFont(ContentFont());
  sqlText_->setLineWrapMode(QPlainTextEdit::NoWrap);
  content_->addWidget(gridView_);
  content_->addWidget(sqlText_);
  // The SQL text page is shown first; a preview switches to the grid through ShowGrid.
  content_->setCurrentWidget(sqlText_);
  layout->addWidget(content_, 1);
  setCentralWidget(central);
}

void CMainFrame::CreatePanes() {
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
  auto makePane = [this](const char* title, const char* name) {
    auto* pane = new QDockWidget(title, this);
    pane->setObjectName(name);
    // Movable to any side, never floating, no close button.
    pane->setFeatures(QDockWidget::DockWidgetMovable);
    pane->setAllowedAreas(Qt::AllDockWidgetAreas);
    return pane;
  };
  QDockWidget* objects = makePane("SQLite Database Objects", "CFileView");
  // Built on *treeModel_, which the constructor created before calling CreatePanes.
  treeView_ = new CXHtmlTree(*treeModel_, objects);
  objects->setWidget(treeView_);
  objects->setFocusProxy(treeView_);
  addDockWidget(Qt::LeftDockWidgetArea, objects);
  // Queued, so OnPreviewRequest runs after the tree's click handling has returned rather than
  // inside it. OnPreviewRequest can pump events and reselect a tree item.
  connect(treeView_, &CXHtmlTree::nameClicked, this, &CMainFrame::OnPreviewRequest, Qt::QueuedConnection);

  QDockWidget* output = makePane("Output", "COutputWnd");
  logList_ = new QListWidget(output);
  logList_->setObjectName("CCorvaneListCtrl");
  logList_->setSelectionMode(QAbstractItemView::SingleSelection);
  logList_->setContextMenuPolicy(Qt::PreventContextMenu);
  logList_->setUniformItemSizes(true);
  output->setWidget(logList_);
  addDockWidget(Qt::BottomDockWidgetArea, output);
  // Initial sizes: the object pane is 280 pixels wide and the output pane 150 pixels high.
  resizeDocks({objects}, {280}, Qt::Horizontal);
  resizeDocks({output}, {150}, Qt::Vertical);
}

QString CMainFrame::DesktopFolder() {
  // Falls back to ~/Desktop when Qt reports no desktop location.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (folder.isEmpty()) folder = QDir::homePath() + "/Desktop";
  return folder;
}

void CMainFrame::OpenLogFile() {
  // A logFolder from FrameOptions overrides the desktop.
  QString folder = options_.logFolder.isEmpty() ? DesktopFolder() : options_.logFolder;
  // Without a log file the program still runs; the pane keeps the log.
  logFile_.Open(folder.toStdString(), std::time(nullptr));
}

void CMainFrame::ApplyLook(int id) {
  // Every path below reaches restoreOverrideCursor, since there is no early return.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const ApplicationLook& look = LookFor(id);
  // Fusion is forced so the palette applies the same way everywhere; the style is replaced only
  // when it is not Fusion already.
  if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0) {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
  }
  QApplication::setPalette(PaletteFor(look));
  ribbon_->setStyleSheet(RibbonStyleSheet(look));
  captionBar_->setStyleSheet(QString("#CaptionBar { background: %1; color: %2; border-bottom: 1px solid %3; }")
                                 .arg(look.ribbonBottom.name(), look.ribbonText.name(), look.panelBorder.name()));
  // Records look.id, the id of the look LookFor returned, rather than the requested id.
  look_ = look.id;
  for (QAction* action : looks_->actions()) action->setChecked(action->data().toInt() == look_);
  StoreLook(look_);
  QApplication::restoreOverrideCursor();
}

// Called by the timer, by each worker's finished signal, by StartWorker and by OnStop.
void CMainFrame::UpdateCommandStates() { stop_->setEnabled(context_.running); }

bool CMainFrame::WorkerAlive() const { return worker_ != nullptr && !worker_->isFinished(); }

// True when no worker is left, false at once when another wait is already under way. This re-entry
// is possible because processEvents can run a command that waits too.
bool CMainFrame::WaitForWorker() {
  if (worker_ == nullptr) return true;
  if (waiting_) return false;
  waiting_ = true;
  // Alternates 20 ms of event processing with a 5 ms join attempt until the thread reports
  // finished.
  while (!worker_->isFinished()) {
    // The worker may be waiting for a call on this thread.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker_->wait(5);
  }
  // A full join before delete. WaitForWorker is the only place that frees and clears worker_.
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  waiting_ = false;
  return true;
}

void CMainFrame::StartWorker(std::function<void()> work) {
  // Overwrites worker_, so callers first make sure any earlier worker was joined and cleared by
  // WaitForWorker.
  worker_ = QThread::create(std::move(work));
  // finished is emitted on the worker thread; because the frame lives on this thread, the slot
  // runs queued here.
  connect(worker_, &QThread::finished, this, &CMainFrame::UpdateCommandStates);
  worker_->start();
  UpdateCommandStates();
}

// True means the command is refused and the message has been shown.
bool CMainFrame::RefuseWhileRunning(const char* message) {
  if (context_.running || waiting_) {
    owner_.Message(message, MessageIcon::Information);
    return true;
  }
  // A worker told to stop may still be finishing: let it end first.
  if (!WaitForWorker()) {
    owner_.Message(message, MessageIcon::Information);
    return true;
  }
  return false;
}

void CMainFrame::OnOpen() {
  if (RefuseWhileRunning(kMsgWaitForRunning)) return;
  CCorvaneFileSettingDlg dialog(owner_, this);
  bool accepted = options_.runFileDialog ? options_.runFileDialog(dialog) : dialog.exec() == QDialog::Accepted;
  if (!accepted) return;
  // Zeroing the count makes InsertLogLine put the new recovery's lines at the top.
  logLineCount_ = 0;
  previewItem_ = kNoItem;
  // Prepares context_ from the dialog's settings on this thread before the scan thread reads it.
  BeginRecovery(context_, owner_, dialog.settings());
  StartWorker([this] { RunScanWorker(context_, owner_, parserFactory_); });
}

void CMainFrame::OnStop() {
  // Nothing to do when no worker is running.
  if (!context_.running) return;
  if (!owner_.AskYesNo(kMsgConfirmStop, MessageIcon::Question)) return;
  // The worker may have ended while the question was open.
  if (!context_.running) return;
  // running is cleared at once so the commands reopen; the worker still finishing is handled by
  // the waits in those commands.
  context_.stopRequested = true;
  context_.running = false;
  UpdateCommandStates();
}

void CMainFrame::OnMapColumn() {
  // The dialog reads the catalog and Save Changes writes it: not while a
  // scan fills it or a save reads it.
  if (RefuseWhileRunning(kMsgWaitForRunning)) return;
  // The catalog is null when no parser exists yet, that is, before any scan.
  MappingDlg dialog(owner_, tree_, context_.parser ? &context_.parser->catalog() : nullptr, mapping_, this);
  if (options_.runMappingDialog) {
    options_.runMappingDialog(dialog);
  } else {
    dialog.exec();
  }
}

void CMainFrame::OnPreviewRequest(TreeItem item) {
  // Joins a stopped worker only when nothing runs and no wait is under way.
  if (!context_.running && !waiting_) WaitForWorker();
  if (WorkerAlive()) {
    // Still finishing after a Stop: refuse like a running operation.
    if (previewItem_ != kNoItem) tree_.SelectItem(previewItem_);
    owner_.Message(kMsgWaitForRunning, MessageIcon::Information);
    return;
  }
  // Clears a stop left over from an earlier Stop, so the new preview is not cut short at once.
  if (!context_.running) context_.stopRequested = false;
  // Each preview empties the mapping lists.
  mapping_.Clear();
  // Nothing starts when the item cannot be previewed; on success previewItem_ is updated.
  if (!StartObjectPreview(context_, owner_, item, &previewItem_)) return;
  StartWorker([this] { ObjectPreviewWorker(context_, owner_); });
}

void CMainFrame::OnSave() {
  if (RefuseWhileRunning(kMsgWaitForRunning)) return;
  if (!context_.parser) {
    owner_.Message(kMsgOpenFirst, MessageIcon::Information);
    return;
  }
  // The scan has set formatVersion back to 0; the settings it ran with
  // still say which format the parser reads.
  CSavingModeDlg dialog(owner_, QString::fromStdString(context_.inputPath),
                        context_.settings.formatVersion == kFormatSqlite2, this);
  bool accepted =
      options_.runSavingDialog ? options_.runSavingDialog(dialog) : dialog.exec() == QDialog::Accepted;
  if (!accepted) return;
  const std::string path = dialog.OutputPath().toStdString();
  const bool access = dialog.AccessChosen();
  // These fields are set on this thread before the worker starts. SaveWorker clears running again
  // when it ends.
  context_.outputPath = path;
  context_.sqlite2Output = dialog.Version2Chosen();
  context_.accessOutput = false;
  context_.stopRequested = false;
  context_.running = true;
  ShowProgressBar(true);
  SetProgressPosition(0);
  // path is captured by value, so the worker keeps its own copy of the chosen file name.
  StartWorker([this, access, path] { SaveWorker(access, path); });
}

// Runs on the worker thread. owner_ carries its calls out on the user-interface thread.
// WaitForWorker's event pumping lets those calls complete while the frame waits.
void CMainFrame::SaveWorker(bool access, const std::string& chosenPath) {
  // The Access database is created, filled and closed on this thread.
  bool saved = access ? SaveToAccess(context_, *context_.parser, owner_, chosenPath)
                      : context_.parser->CreateRecoveredDatabase(context_.inputPath);
  // The report's path names the file the save actually wrote, which is not always chosenPath.
  const std::string& path = context_.saveReport.outputPath;
  std::string message;
  // A failure without outputUnwritable leaves message empty, so nothing is logged or shown.
  if (saved && context_.stopRequested) {
    message = kMsgSaveStopped + path;
  } else if (saved) {
    message = kMsgSaved + path;
  } else if (context_.saveReport.outputUnwritable) {
    message = kMsgSaveFailed + path;
  }
  owner_.ShowProgress(false);
  if (!message.empty()) {
    owner_.LogLine(message);
    owner_.Message(message, MessageIcon::Information);
  }
  // Clearing running lets the 100 ms timer disable Stop and lets the guards accept commands again.
  context_.stopRequested = false;
  context_.running = false;
}

QString CMainFrame::ManualPath() {
  // Checked in order: beside the executable, then the relative directory one level up, then the
  // install directory. The first file that exists wins.
  const QStringList candidates = {
      QDir(QCoreApplication::applicationDirPath()).filePath(kManualFileName),
      // Installed under another prefix than the one configured.
      QDir(QCoreApplication::applicationDirPath() + "/../" SALVORAN_MANUAL_RELATIVE_DIR).filePath(kManualFileName),
      QDir(SALVORAN_MANUAL_INSTALL_DIR).filePath(kManualFileName),
  };
  for (const QString& candidate : candidates) {
    if (QFileInfo::exists(candidate)) return candidate;
  }
  return {};
}

bool CMainFrame::OpenUrl(const QUrl& url) {
  // The hook in FrameOptions takes precedence over the desktop's handler.
  return options_.openUrl ? options_.openUrl(url) : QDesktopServices::openUrl(url);
}

void CMainFrame::OnHelp() {
  if (RefuseWhileRunning(kMsgStopToContinue)) return;
  // An override path is still checked for existence below, like a found one.
  QString manual = options_.manualPath.isEmpty() ? ManualPath() : options_.manualPath;
  if (manual.isEmpty() || !QFileInfo::exists(manual)) {
    owner_.Message(std::string(kMsgManualMissing) + kManualFileName, MessageIcon::Information);
    return;
  }
  OpenUrl(QUrl::fromLocalFile(manual));
}

void CMainFrame::OnAbout() {
  if (RefuseWhileRunning(kMsgStopToContinue)) return;
  CCorvaneAboutDlg dialog(this);
  if (options_.runAboutDialog) {
    options_.runAboutDialog(dialog);
  } else {
    dialog.exec();
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // The window never closes through the event itself; RequestClose leaves the event loop instead.
  event->ignore();
  RequestClose();
}

void CMainFrame::RequestClose() {
  // Refused during a run and during a wait, since the context must not be reset under a worker.
  if (context_.running || waiting_) {
    owner_.Message(kMsgStopToClose, MessageIcon::Information);
    return;
  }
  if (!owner_.AskYesNo(kMsgConfirmClose, MessageIcon::Question)) return;
  // Covers a worker that is still finishing after Stop, so the join below ends quickly.
  context_.stopRequested = true;
  // Nothing is freed under a worker that is still finishing.
  WaitForWorker();
  ResetRecovery(context_);
  // Closed before its path is shown, so the file is complete when the user reads the message.
  logFile_.Close();
  owner_.Message("Log file path: " + logFile_.path(), MessageIcon::Information);
  // Both paths end with exit code -1.
  if (options_.exitProcess) {
    options_.exitProcess(-1);
  } else {
    QCoreApplication::exit(-1);
  }
}

void CMainFrame::InsertLogLine(const QString& text) {
  // A new recovery's lines go in from the top, above the earlier ones.
  int row = std::clamp(logLineCount_, 0, logList_->count());
  logList_->insertItem(row, text);
  ++logLineCount_;
}

// The upper bound lands in 0 to INT_MAX. With 0, the minimum equals the maximum, which
// QProgressBar shows as a busy indicator.
void CMainFrame::SetProgressRange(int64_t upper) { progress_->setRange(0, std::max(ClampToInt(upper), 0)); }

void CMainFrame::SetProgressPosition(int64_t position) {
  // Capped at the current maximum, so 150 against a maximum of 100 sets 100.
  progress_->setValue(std::min(ClampToInt(position), progress_->maximum()));
}

void CMainFrame::ShowProgressBar(bool visible) { progress_->setVisible(visible); }

void CMainFrame::SetCaptionText(const QString& text) {
  captionBar_->setText(text);
  captionBar_->update();
}

void CMainFrame::SetSqlText(const QString& text) { sqlText_->setPlainText(text); }

// The cast gives both branches of the conditional the same pointer type.
void CMainFrame::ShowGrid(bool grid) { content_->setCurrentWidget(grid ? static_cast<QWidget*>(gridView_) : sqlText_); }

}  // namespace salvoran::app
