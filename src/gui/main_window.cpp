#include "gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <future>
#include <optional>

#include "core/collection/directory_scan.h"
#include "core/database/file_listing.h"
#include "core/database/list_commands.h"
#include "core/database/row_filter.h"
#include "core/zx81/paths.h"
#include "gui/database_model.h"
#include "gui/dialog_prompt.h"
#include "gui/directory_pane.h"
#include "gui/drive_list.h"
#include "gui/file_list_view.h"
#include "gui/file_pane.h"
#include "gui/dialog_controls.h"
#include "gui/icons.h"
#include "gui/input_blocker.h"
#include "gui/run_menu.h"
#include "gui/scan_options.h"
#include "gui/selected_rows.h"
#include "gui/wait_panel.h"

namespace brannoc::gui {

namespace {

using namespace Qt::StringLiterals;

constexpr int kMinResizeWidth = 4530;   // twips: below these the layout stays as it is
constexpr int kMinResizeHeight = 4290;
constexpr int kShape1Height = 525;
constexpr int kFrame1Height = 2235;
constexpr int kFrame2Height = 555;
constexpr int kDesignWidth = 10800;  // the window's outer size
constexpr int kDesignHeight = 5700;
constexpr int kDesignListWidth = 6900;  // the list's width when its columns are made
constexpr int kProgressIntervalMs = 40;
// From this many rows on, a sort shows the waiting panel while it runs.
constexpr std::size_t kLargeList = 100000;

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void SetColours(QWidget* widget, const QColor& background, const QColor& text = QColor()) {
  QPalette palette = widget->palette();
  if (background.isValid()) {
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Button, background);
    widget->setAutoFillBackground(true);
  }
  if (text.isValid()) {
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
  }
  widget->setPalette(palette);
}

// The design's captions were measured in a small bitmap font; where the platform's font
// is wider, a caption is drawn condensed, then smaller, until it fits its room.
QFont FittedFont(QFont font, const QString& text, int room) {
  const auto fits = [&] { return QFontMetrics(font).horizontalAdvance(text) <= room; };
  if (fits()) return font;
  font.setStretch(QFont::Condensed);
  while (!fits() && font.pointSizeF() > 6.0) font.setPointSizeF(font.pointSizeF() - 0.5);
  return font;
}

void FitCaption(QAbstractButton* control, int padding) {
  control->setFont(FittedFont(control->font(), control->text(), control->width() - padding));
}

// A filled shape of the design: a plain box in one colour, with an optional border.
QFrame* FilledShape(QWidget* parent, const QString& name, int index, const QRect& place, const QColor& fill,
                    const QColor& border = QColor()) {
  auto* shape = new QFrame(parent);
  shape->setObjectName(name);
  shape->setProperty("index", index);
  SetColours(shape, fill, border);
  if (border.isValid()) {
    shape->setFrameShape(QFrame::Box);
    shape->setFrameShadow(QFrame::Plain);
  }
  shape->setGeometry(place);
  return shape;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(RunningProgramPlaces(), parent) {}

MainWindow::MainWindow(ProgramPlaces places, QWidget* parent)
    : QMainWindow(parent),
      twips_(Twips::OfPrimaryScreen()),
      places_(std::move(places)),
      prompt_(std::make_unique<DialogPrompt>(this)) {
  setObjectName(u"FrmAudit"_s);
  setWindowTitle(u"Brannoc By Tolvenor."_s);
  setWindowIcon(AppIcon());
  model_ = new DatabaseModel(db_, this);
  BuildControls();
  BuildMenus();
  Form_Initialize();
  // Without a frame yet; FitDesignSize takes the frame off once the window manager has put
  // one around the window.
  resize(twips_.X(kDesignWidth), twips_.Y(kDesignHeight));
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(u"Client"_s);
  setCentralWidget(client);
  const Twips& t = twips_;
  client->setFont(DialogFont(u"MS Sans Serif"_s, 8, false));

  // Created from the bottom of the pile to its top: later siblings cover earlier ones.
  shape1_ = FilledShape(client, u"Shape1"_s, 0, t.Rect(-210, 60, 11475, 525), Qt::black);

  struct TitleCopy {
    double left, top, width, height;
    QColor colour;
  };
  const TitleCopy titles[] = {{240, 90, 4755, 420, QColor(0xFF, 0x00, 0x00)},
                              {225, 120, 6015, 480, QColor(0xC0, 0x00, 0x00)},
                              {210, 90, 5205, 480, QColor(0xFF, 0xE0, 0xC0)}};
  const QFont titleFont = DialogFont(u"Tahoma"_s, 15.75, true);
  int index = 0;
  for (const TitleCopy& copy : titles) {
    auto* label = new QLabel(u"Audit ZX81 programs files."_s, client);
    label->setObjectName(u"Label1"_s);
    label->setProperty("index", index++);
    label->setFont(titleFont);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetColours(label, QColor(), copy.colour);
    label->setGeometry(t.Rect(copy.left, copy.top, copy.width, copy.height));
  }

  itemCount_ = new QLabel(Q(ItemCountText(0)), client);
  itemCount_->setObjectName(u"Item_Count"_s);
  itemCount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  itemCount_->setFont(DialogFont(u"Arial"_s, 9.75, true));
  SetColours(itemCount_, QColor(0x40, 0x40, 0x40), QColor(0xC0, 0xC0, 0x00));
  itemCount_->setGeometry(t.Rect(7875, 120, 1515, 255));

  drive1_ = new DriveList(client);
  drive1_->setGeometry(t.Rect(0, 570, 1995, 315));
  dir1_ = new DirectoryPane(client);
  dir1_->setGeometry(t.Rect(-15, 915, 1995, 2340));

  frame1_ = new QGroupBox(client);
  frame1_->setObjectName(u"Frame1"_s);
  frame1_->setGeometry(t.Rect(0, 3270, 1995, kFrame1Height));
  doScan_ = new QPushButton(u"Grabb current directory."_s, frame1_);
  doScan_->setObjectName(u"Do_Scan"_s);
  SetColours(doScan_, QColor(0x00, 0xFF, 0x00));
  doScan_->setGeometry(t.Rect(60, 180, 1875, 345));
  add2db_ = new QCheckBox(u"Add to my database."_s, frame1_);
  add2db_->setObjectName(u"Add2DB"_s);
  add2db_->setGeometry(t.Rect(75, 555, 1845, 315));
  FilledShape(frame1_, u"Shape2"_s, 0, t.Rect(45, 885, 1905, 1275), QColor(0x80, 0x80, 0x80));
  auto* label3 = new QLabel(u"Files Filter:"_s, frame1_);
  label3->setObjectName(u"Label3"_s);
  SetColours(label3, QColor(), Qt::white);
  label3->setGeometry(t.Rect(120, 900, 1455, 285));
  filters_ = new QComboBox(frame1_);
  filters_->setObjectName(u"Filters"_s);
  filters_->setGeometry(t.Rect(90, 1110, 1815, 315));

  filePaneBox_ = FilledShape(client, u"Shape2"_s, 2, t.Rect(2010, 570, 1770, 4905), Qt::white,
                             QColor(0x80, 0x80, 0x80));
  scanDir_ = new FilePane(client);
  scanDir_->setGeometry(t.Rect(2010, 570, 1770, 4710));

  back_ = new WaitPanel(t, client);
  back_->setGeometry(t.Rect(3825, 555, 6945, 4575));
  fileList_ = new FileListView(sort_, client);
  fileList_->setModel(model_);
  fileList_->setGeometry(t.Rect(3840, 570, 6900, 4545));

  frame2_ = new QGroupBox(client);
  frame2_->setObjectName(u"Frame2"_s);
  frame2_->setGeometry(t.Rect(3840, 5160, 6945, kFrame2Height));
  FilledShape(frame2_, u"Shape2"_s, 1, t.Rect(0, 105, 5625, 405), Qt::black);
  const double separators[][4] = {{3450, 120, 75, 390}, {1350, 105, 75, 405}, {5520, 105, 75, 420}};
  index = 0;
  for (const auto& s : separators) {
    FilledShape(frame2_, u"Shape4"_s, index++, t.Rect(s[0], s[1], s[2], s[3]), QColor(0x40, 0x40, 0x40));
  }
  // The filter box takes the strip's free place left of the buttons.
  filterBox_ = new QLineEdit(frame2_);
  filterBox_->setObjectName(u"Filter_Box"_s);
  filterBox_->setPlaceholderText(u"Filter"_s);
  filterBox_->setToolTip(u"Ctrl+F: show only the rows whose DOS name, ZX name or comment holds this text, "
                         "or whose Crc32 starts with it. Escape clears it."_s);
  filterBox_->setGeometry(t.Rect(60, 135, 1230, 345));
  auto* clearFilter = new QAction(filterBox_);
  clearFilter->setShortcut(Qt::Key_Escape);
  clearFilter->setShortcutContext(Qt::WidgetShortcut);
  filterBox_->addAction(clearFilter);
  connect(clearFilter, &QAction::triggered, filterBox_, &QLineEdit::clear);
  auto* findRows = new QAction(this);
  findRows->setObjectName(u"Find_Rows"_s);
  findRows->setShortcut(QKeySequence::Find);
  findRows->setShortcutContext(Qt::WindowShortcut);
  addAction(findRows);
  connect(findRows, &QAction::triggered, this, [this] {
    filterBox_->setFocus(Qt::ShortcutFocusReason);
    filterBox_->selectAll();
  });
  connect(filterBox_, &QLineEdit::textChanged, this, [this](const QString& text) {
    model_->SetFilter(text.toStdString());
    RefreshItemCount();
  });

  const QColor orange(0xFF, 0x80, 0x00);
  command2_ = new QPushButton(u"Verify Database."_s, frame2_);
  command2_->setObjectName(u"Command2"_s);
  save_ = new QPushButton(u"Save Database ..."_s, frame2_);
  save_->setObjectName(u"Save"_s);
  for (QPushButton* button : {command2_, save_}) {
    SetColours(button, orange);
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setEnabled(false);  // until their windows are given
  }
  command2_->setGeometry(t.Rect(1620, 135, 1875, 345));
  save_->setGeometry(t.Rect(3630, 135, 1875, 345));
  command1_ = new QPushButton(u"Exit."_s, frame2_);
  command1_->setObjectName(u"Command1"_s);
  SetColours(command1_, QColor(0xFF, 0xC0, 0xFF));
  command1_->setGeometry(t.Rect(5760, 120, 1110, 375));

  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{doScan_, command2_, save_, command1_}) {
    FitCaption(button, t.X(150));
  }
  FitCaption(add2db_, t.X(360));

  // The focus sink: it must be able to hold the focus, so it is shown, but far away.
  kbBuffer_ = new QPushButton(client);
  kbBuffer_->setObjectName(u"KB_buffer"_s);
  kbBuffer_->setFocusPolicy(Qt::NoFocus);
  kbBuffer_->resize(1, 1);

  connect(drive1_, &DriveList::DriveChanged, this, [this](const QString& drive) { Drive1_Change(drive.toStdString()); });
  connect(filters_, &QComboBox::currentIndexChanged, this, [this] { Filters_Click(); });
  connect(doScan_, &QPushButton::clicked, this, [this] { Do_Scan_Click(); });
  connect(add2db_, &QCheckBox::clicked, this, [this] { ADD2DB_Click(); });
  connect(command1_, &QPushButton::clicked, this, &QWidget::close);
  connect(command2_, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(save_, &QPushButton::clicked, this, [this] {
    if (handlers_[static_cast<std::size_t>(Command::Save)]) handlers_[static_cast<std::size_t>(Command::Save)]();
  });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { FitLengthColumn(); });
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { FitLengthColumn(); });
  connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
    if (from.column() <= kLength && kLength <= to.column()) FitLengthColumn();
  });
  connect(back_->CancelButton(), &QPushButton::clicked, this, [this] { stopRequested_ = true; });
  connect(fileList_, &FileListView::RightButtonPressed, this, [this](const QPoint& at) { ShowPopup(at); });
  connect(fileList_, &FileListView::BackspacePressed, this, [this] { Delete_Selected(); });
  connect(fileList_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid() && handlers_[static_cast<std::size_t>(Command::Look)]) handlers_[static_cast<std::size_t>(Command::Look)]();
  });
  connect(fileList_->Header(), &QHeaderView::sectionClicked, this,
          [this](int logicalIndex) { File_List_ColumnClick(logicalIndex + 1); });
}

void MainWindow::BuildMenus() {
  // Mnemonics (Alt+F, Alt+T, Alt+V, Alt+H, Alt+Q) leave the captions as they read.
  QMenu* files = menuBar()->addMenu(u"&Files"_s);
  files->setObjectName(u"Mnufiles"_s);
  mnuNewDb_ = files->addAction(u"Clear Database."_s, this, [this] { Mnu_New_DB_Click(); });
  mnuNewDb_->setObjectName(u"Mnu_New_DB"_s);
  mnuImport_ = files->addAction(u"Import a data file."_s);
  mnuImport_->setObjectName(u"Mnu_import"_s);
  mnuImport_->setEnabled(false);
  mnuExportXml_ = files->addAction(u"Export Logiqx XML..."_s);
  mnuExportXml_->setObjectName(u"Mnu_ExportXml"_s);
  mnuExportXml_->setEnabled(false);
  mnuExportHtml_ = files->addAction(u"Export web catalogue..."_s);
  mnuExportHtml_->setObjectName(u"Mnu_ExportHtml"_s);
  mnuExportHtml_->setEnabled(false);
  mnuAudit_ = files->addAction(u"Compare with a catalogue..."_s);
  mnuAudit_->setObjectName(u"Mnu_Audit"_s);
  mnuAudit_->setEnabled(false);

  QMenu* tools = menuBar()->addMenu(u"&Tools"_s);
  tools->setObjectName(u"Mnu_Tools"_s);
  mnuZlen_ = tools->addAction(u"Erase empty files (zero lenght)."_s, this, [this] { Mnu_Zlen_Click(); });
  mnuZlen_->setObjectName(u"Mnu_Zlen"_s);
  munEzxname_ = tools->addAction(u"Erase items with empty empty Zx names."_s, this, [this] { Mun_Ezxname_Click(); });
  munEzxname_->setObjectName(u"Mun_Ezxname"_s);
  scanOptions_ = new ScanOptionsMenu(tools, this, *prompt_);
  runMenu_ = new RunMenu(tools, *this);

  QMenu* view = menuBar()->addMenu(u"&View"_s);
  view->setObjectName(u"Mnu_View"_s);
  mnuScreens_ = view->addAction(u"Screens"_s);
  mnuScreens_->setObjectName(u"Mnu_Screens"_s);
  mnuScreens_->setEnabled(false);

  QMenu* help = menuBar()->addMenu(u"&Help"_s);
  help->setObjectName(u"Mnu_Help"_s);
  mnuAbout_ = help->addAction(u"About Brannoc"_s, this, [this] { ShowAbout(); });
  mnuAbout_->setObjectName(u"Mnu_About"_s);
  mnuAbout_->setShortcut(QKeySequence::HelpContents);
  mnuAbout_->setShortcutContext(Qt::ApplicationShortcut);

  mnuQuit_ = menuBar()->addAction(u"&Quit..."_s, this, &QWidget::close);
  mnuQuit_->setObjectName(u"Mnu_Quit"_s);
  mnuQuit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  mnuQuit_->setShortcutContext(Qt::ApplicationShortcut);

  // The list's context menu, never shown in the menu bar.
  popup1_ = new QMenu(u"Popup"_s, this);
  popup1_->setObjectName(u"Popup1"_s);
  popupDel_ = popup1_->addAction(u"Delete selected entry."_s, this, [this] { Delete_Selected(); });
  popupDel_->setObjectName(u"Popup_Del"_s);
  popupEdit_ = popup1_->addAction(u"Edit this Entry..."_s, this, [this] {
    if (handlers_[static_cast<std::size_t>(Command::Edit)]) handlers_[static_cast<std::size_t>(Command::Edit)]();
  });
  popupEdit_->setObjectName(u"Popup_edit"_s);
  popAdd_ = popup1_->addAction(u"Add an Item..."_s, this, [this] {
    if (handlers_[static_cast<std::size_t>(Command::Add)]) handlers_[static_cast<std::size_t>(Command::Add)]();
  });
  popAdd_->setObjectName(u"Pop_Add"_s);
  popLook_ = popup1_->addAction(u"Look at this program..."_s, this, [this] {
    if (handlers_[static_cast<std::size_t>(Command::Look)]) handlers_[static_cast<std::size_t>(Command::Look)]();
  });
  popLook_->setObjectName(u"Pop_Look"_s);
  connect(mnuImport_, &QAction::triggered, this, [this] {
    if (handlers_[static_cast<std::size_t>(Command::Import)]) handlers_[static_cast<std::size_t>(Command::Import)]();
  });
  connect(mnuExportXml_, &QAction::triggered, this, [this] {
    if (handlers_[static_cast<std::size_t>(Command::ExportXml)]) handlers_[static_cast<std::size_t>(Command::ExportXml)]();
  });
  connect(mnuAudit_, &QAction::triggered, this, [this] {
    if (handlers_[static_cast<std::size_t>(Command::Audit)]) handlers_[static_cast<std::size_t>(Command::Audit)]();
  });
  connect(mnuExportHtml_, &QAction::triggered, this, [this] {
    if (handlers_[static_cast<std::size_t>(Command::ExportHtml)]) handlers_[static_cast<std::size_t>(Command::ExportHtml)]();
  });
  connect(mnuScreens_, &QAction::triggered, this, [this] {
    if (handlers_[static_cast<std::size_t>(Command::Screens)]) handlers_[static_cast<std::size_t>(Command::Screens)]();
  });
}

void MainWindow::Form_Initialize() {
  // 1. The focus sink goes to the far corner of the screen, out of every view.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize screenSize = screen ? screen->geometry().size() : QSize(4096, 4096);
  kbBuffer_->move(screenSize.width(), screenSize.height());

  // 2. and 3. The filters, "All files." chosen; its choice sets the pane's pattern.
  for (const FilterEntry& filter : kFilters) filters_->addItem(Q(filter.caption));
  filters_->setCurrentIndex(static_cast<int>(kAllFilesFilter));

  // 4.
  Init_File_List();

  // 5. The drive list, the directory pane and the file pane all start at one folder, so
  // that the first scan reads the folder the directory pane shows: the program's own in a
  // portable program, the current one in an installed program. ScanDirectory stays empty
  // until the user changes the directory pane.
  std::string start = places_.startFolder;
  if (start.empty() || !dir1_->SetPath(start)) {
    start = "/";
    dir1_->SetPath(start);
  }
  drive1_->Fill(SystemDrives(), dir1_->Path());
  connect(dir1_, &DirectoryPane::PathChanged, this, [this] { Dir1_Change(); });
  scanDir_->SetDirectory(dir1_->Path());
  scanDir_->Refresh();
}

void MainWindow::Init_File_List() {
  // The widths follow the list's designed width, once; afterwards only the sort widens.
  const double w = kDesignListWidth;
  const double widths[kColumnCount] = {1800, 1800, 850, w / 6 + 50, w / 6 + 50, w / 7 * 2 + 250};
  for (int column = 0; column < kColumnCount; ++column) {
    fileList_->setColumnWidth(column, twips_.X(widths[column]));
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  Form_Resize();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FitDesignSize();
  Form_Resize();
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  FitDesignSize();
}

// The design's size is the window's outer size, title bar and frame included. The frame is
// known only once the window manager has framed the window, which is when the size is
// fitted, once.
void MainWindow::FitDesignSize() {
  if (designSizeFitted_ || !isVisible()) return;
  const QSize frame = frameGeometry().size() - size();
  if (frame.width() <= 0 && frame.height() <= 0) return;
  designSizeFitted_ = true;
  resize(twips_.X(kDesignWidth) - frame.width(), twips_.Y(kDesignHeight) - frame.height());
}

void MainWindow::Form_Resize() {
  const QRect outer = frameGeometry();
  const double W = twips_.FromX(outer.width());
  const double H = twips_.FromY(outer.height());
  if (W < kMinResizeWidth || H < kMinResizeHeight) return;
  const Twips& t = twips_;
  scanDir_->setGeometry(t.Rect(2010, 570, 1770, H - 1420));
  frame1_->move(0, t.Y(H - kShape1Height - kFrame1Height - 300));
  frame2_->move(t.X(3840), t.Y(H - kShape1Height - kFrame2Height - 300));
  fileList_->setGeometry(t.Rect(3810, 540, W - 3930, H - kFrame2Height - kShape1Height - 780));
  dir1_->setGeometry(t.Rect(-15, 915, 1995, H - 915 - kFrame1Height - 850));
  filePaneBox_->setGeometry(t.Rect(2010, 570, 1770, H - kShape1Height - 850));
  shape1_->setGeometry(0, 0, t.X(W), shape1_->height());
  itemCount_->move(t.X(W - 1650), t.Y(120));
  back_->setGeometry(t.Rect(3810, 540, W - 3930, H - kFrame2Height - kShape1Height - 780));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A bulk change runs to its end; the window closes only between commands.
  if (busy_) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void MainWindow::Drive1_Change(const std::string& drive) {
  const std::string dir = drive;
  std::string error;
  if (!dir1_->SetPath(dir, &error)) {
    prompt_->Tell("Disk error:", error, MessageIcon::Error);
    return;
  }
  scanDir_->SetDirectory(dir1_->Path());
  scanDir_->Refresh();
  dir1_->Refresh();
}

void MainWindow::Dir1_Change() {
  scanDirectory_ = dir1_->Path();
  scanDir_->SetDirectory(scanDirectory_);
  scanDir_->Refresh();
}

void MainWindow::Filters_Click() {
  const int chosen = filters_->currentIndex();
  if (chosen >= 0 && static_cast<std::size_t>(chosen) < kFilters.size()) {
    scanDir_->SetPattern(std::string(kFilters[static_cast<std::size_t>(chosen)].pattern));
  }
  scanDir_->Refresh();
}

void MainWindow::Do_Scan_Click() {
  TurnAutoSortOff(sort_);
  RunBulkChange(
      [this] {
        // Before the directory pane is first changed, the scan reads what the file pane shows.
        const std::string dir = scanDirectory_.empty() ? scanDir_->Directory() : scanDirectory_;
        if (!add2db_->isChecked()) scannedFolders_.clear();
        if (std::find(scannedFolders_.begin(), scannedFolders_.end(), dir) == scannedFolders_.end()) {
          scannedFolders_.push_back(dir);
        }
        scanDir_->SetDirectory(dir);
        scanDir_->Refresh();
        // A stop comes between two files, so every row is whole.
        const ScanProgress progress = [this](std::size_t done, std::size_t total) {
          if (scanFileHook_) scanFileHook_(done);
          ShowProgress(done, total);
          return !stopRequested_;
        };
        // A file that cannot be read keeps the row with what could be taken; the scan tells
        // nothing.
        const ScanOptions options = scanOptions_->Options(scanDir_->Pattern());
        if (!options.recursive && !options.lookInside) {
          // The bar and its "Cancel" button show before the first file, which may be slow.
          ShowProgress(0, scanDir_->Names().size(), true);
          Scan_Rom_Path(db_, dir, scanDir_->Names(), add2db_->isChecked(), options, progress);
        } else {
          std::vector<ScanWarning> warnings;
          std::string error;
          ScanFolder(db_, dir, add2db_->isChecked(), options, warnings, error, progress);
        }
      },
      true);
  // A new list starts at its top, not where the last one was scrolled to.
  if (!add2db_->isChecked()) fileList_->scrollToTop();
  RefreshItemCount();
}

void MainWindow::ADD2DB_Click() {
  const QModelIndex current = fileList_->currentIndex();
  if (db_.ItemCount() == 0 || !current.isValid()) return;
  fileList_->scrollTo(current);
  fileList_->setFocus();
}

void MainWindow::Command2_Click() {
  // An Enter key that reaches the window afterwards must press no visible button.
  kbBuffer_->setFocus();
  if (handlers_[static_cast<std::size_t>(Command::Verify)]) handlers_[static_cast<std::size_t>(Command::Verify)]();
}

void MainWindow::ShowPopup(const QPoint& globalPos) {
  const bool current = fileList_->currentIndex().isValid();
  popupDel_->setEnabled(current);
  popupEdit_->setEnabled(current && handlers_[static_cast<std::size_t>(Command::Edit)] != nullptr);
  popAdd_->setEnabled(handlers_[static_cast<std::size_t>(Command::Add)] != nullptr);
  popLook_->setEnabled(current && handlers_[static_cast<std::size_t>(Command::Look)] != nullptr);
  popup1_->popup(globalPos);
}

void MainWindow::Delete_Selected() {
  const std::vector<int> selected = SelectedPositions();
  RunBulkChange([&] { brannoc::Delete_Selected(db_, selected); });
  RefreshItemCount();
}

void MainWindow::Mnu_New_DB_Click() {
  model_->ResetWith([this] { ClearDatabase(db_); });
  RefreshItemCount();
}

// The two erase commands refresh the count as well, so that the label never shows a
// number of rows the list does not have.
void MainWindow::Mnu_Zlen_Click() {
  RunBulkChange([this] { EraseEmptyFiles(db_); });
  RefreshItemCount();
}

void MainWindow::Mun_Ezxname_Click() {
  RunBulkChange([this] { EraseEmptyZxNames(db_); });
  RefreshItemCount();
}

void MainWindow::File_List_ColumnClick(int column) {
  // The rows stay in the model, so the selection and the current row follow them.
  if (db_.Items().size() >= kLargeList) {
    RunBehindWaitPanel(
        [&] {
          if (!AdvanceSortState(sort_, column)) return;
          // The order is found beside the event loop, which keeps the window drawn; the
          // database only changes when the rows are put in that order, here.
          auto order = std::async(std::launch::async, [this] {
            return SortedOrder(db_.Items(), sort_.sortColumn, sort_.order);
          });
          while (order.wait_for(std::chrono::milliseconds(kProgressIntervalMs)) != std::future_status::ready) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
          }
          model_->ApplySort(order.get());
        },
        false, false);
  } else {
    model_->SortByColumn(sort_, column);
  }
  fileList_->Header()->ShowMarks();
  Fit_Sort_Column();
  const QModelIndex current = fileList_->currentIndex();
  if (current.isValid()) fileList_->scrollTo(current);
}

// Lengths are digits, all of one width in the list's font: the longest text is the widest.
// Like the sort's fit, this never narrows the column.
void MainWindow::FitLengthColumn() {
  const std::vector<DatabaseItem>& items = db_.Items();
  const int rows = model_->rowCount();
  int longest = -1;
  std::size_t longestSize = 0;
  for (int row = 0; row < rows; ++row) {
    const std::size_t size = items[static_cast<std::size_t>(model_->PositionOfRow(row) - 1)].fields[kLength].size();
    if (longest < 0 || size > longestSize) {
      longest = row;
      longestSize = size;
    }
  }
  if (longest < 0) return;
  const int needed = fileList_->sizeHintForIndex(model_->index(longest, kLength)).width();
  if (needed > fileList_->columnWidth(kLength)) fileList_->setColumnWidth(kLength, needed);
}

void MainWindow::Fit_Sort_Column() {
  const int column = sort_.sortColumn;
  const QString caption = Q(kColumnHeaders[static_cast<std::size_t>(column)]);
  // Measured in the list's own font, not the window's.
  const double captionTwips = twips_.FromX(QFontMetrics(fileList_->font()).horizontalAdvance(caption));
  const double columnTwips = twips_.FromX(fileList_->columnWidth(column));
  const double fitted = FitSortColumnWidth(captionTwips, columnTwips);
  if (fitted > columnTwips) fileList_->setColumnWidth(column, std::max(twips_.X(fitted), fileList_->columnWidth(column)));
}

void MainWindow::RunBulkChange(const std::function<void()>& change, bool stoppable) {
  RunBehindWaitPanel(change, stoppable, true);
}

class MainWindow::BusyScope {
 public:
  BusyScope(MainWindow& window, bool stoppable, bool reset) : window_(window) {
    window_.busy_ = true;
    window_.stopRequested_ = false;
    if (stoppable) {
      blocker_.AllowStop(window_.back_->CancelButton(), [this] { window_.stopRequested_ = true; });
      window_.back_->SetCancellable(true);
    }
    qApp->installEventFilter(&blocker_);
    QApplication::setOverrideCursor(stoppable ? Qt::BusyCursor : Qt::WaitCursor);
    window_.HideList(reset);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
  // The list comes back and the window listens again even when the work throws.
  ~BusyScope() {
    window_.ShowList();
    // Input that arrived meanwhile is taken from the queue and dropped by the blocker.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(&blocker_);
    window_.back_->SetCancellable(false);
    window_.busy_ = false;
  }

 private:
  MainWindow& window_;
  InputBlocker blocker_;
};

void MainWindow::RunBehindWaitPanel(const std::function<void()>& change, bool stoppable, bool reset) {
  if (busy_) {
    change();
    return;
  }
  const BusyScope busy(*this, stoppable, reset);
  change();
}

void MainWindow::RunStoppableRead(const std::function<void()>& work) { RunBehindWaitPanel(work, true, false); }

void MainWindow::RunLongRead(const std::function<void(const WriteProgress&)>& work) {
  const bool nested = busy_;
  std::optional<BusyScope> busy;
  work([&](std::uint64_t done, std::uint64_t total) {
    if (total < kLargeList) return;
    const bool first = !nested && !busy;
    if (first) busy.emplace(*this, false, false);
    ShowProgress(done, total, first);
  });
}

void MainWindow::HideList(bool reset) {
  if (hiddenDepth_++ > 0) return;
  resetOpen_ = reset;
  if (reset) model_->BeginReset();
  // Hidden with the focus, the list would hand it on to a neighbour and keep only its current
  // row selected: the focus waits in the sink.
  listHadFocus_ = fileList_->hasFocus();
  if (listHadFocus_) kbBuffer_->setFocus();
  fileList_->hide();
  back_->SetProgress(0, 0);
  // Once, so that the waiting panel is drawn before the work starts.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  progressClock_.start();
}

void MainWindow::ShowList() {
  if (hiddenDepth_ == 0 || --hiddenDepth_ > 0) return;
  if (resetOpen_) model_->EndReset();
  resetOpen_ = false;
  back_->SetProgress(0, 0);
  fileList_->show();
  if (listHadFocus_) fileList_->setFocus();
}

void MainWindow::ShowProgress(std::size_t done, std::size_t total, bool force) {
  ShowProgressOf(done, total, force, false);
}

void MainWindow::ShowShare(std::uint64_t done, std::uint64_t total) { ShowProgressOf(done, total, false, true); }

void MainWindow::ShowProgressOf(std::uint64_t done, std::uint64_t total, bool force, bool share) {
  if (hiddenDepth_ == 0) return;
  if (!force && done < total && progressClock_.isValid() && progressClock_.elapsed() < kProgressIntervalMs) return;
  back_->SetProgress(done, total, share);
  // The blocker keeps every input away but the stop, when there is one.
  QCoreApplication::processEvents(back_->CancelButton()->isVisible() ? QEventLoop::AllEvents
                                                                      : QEventLoop::ExcludeUserInputEvents);
  progressClock_.restart();
}

void MainWindow::ClearFilter() { filterBox_->clear(); }

void MainWindow::RefreshItemCount() {
  const QString text = Q(model_->Filtered() ? FilteredCountText(model_->rowCount(), db_.ItemCount())
                                            : ItemCountText(db_.ItemCount()));
  itemCount_->setText(text);
  // Large counts stay whole in the label's designed place.
  itemCount_->setFont(FittedFont(DialogFont(u"Arial"_s, 9.75, true), text, itemCount_->width() - 2));
}

std::vector<int> MainWindow::SelectedPositions() const {
  std::vector<int> positions;
  const QItemSelectionModel* selection = fileList_->selectionModel();
  if (!selection) return positions;
  // Rows shown through a filter stand for their own positions, which keep the list's order.
  const std::vector<std::size_t> rows = SelectedRows(*selection, static_cast<std::size_t>(model_->rowCount()));
  positions.reserve(rows.size());
  for (const std::size_t row : rows) positions.push_back(model_->PositionOfRow(static_cast<int>(row)));
  return positions;
}

int MainWindow::CurrentPosition() const {
  const QModelIndex current = fileList_->currentIndex();
  return current.isValid() ? model_->PositionOfRow(current.row()) : 0;
}

void MainWindow::ShowAbout() {
  prompt_->Tell("About Brannoc",
                std::string("Brannoc ") + BRANNOC_VERSION +
                    "\r\nA catalogue of ZX81 program files (Sinclair ZX81, TS1000, TK85).\r\n\r\n"
                    "Copyright 2026 The Brannoc developers. Brannoc is free software: you may redistribute it "
                    "and/or modify it under the terms of the GNU General Public License, version 3 or (at your "
                    "option) any later version. It comes with no warranty.\r\n\r\n"
                    "Installed from the Debian package \"brannoc\", its copyright and documentation are in "
                    "/usr/share/doc/brannoc; \"man brannoc\" and \"man brannoc-cli\" describe the programs.",
                MessageIcon::Information);
}

void MainWindow::SetCommandHandler(Command command, std::function<void()> handler) {
  const bool given = handler != nullptr;
  handlers_[static_cast<std::size_t>(command)] = std::move(handler);
  switch (command) {
    case Command::Verify:
      command2_->setEnabled(given);
      break;
    case Command::Save:
      save_->setEnabled(given);
      break;
    case Command::Import:
      mnuImport_->setEnabled(given);
      break;
    case Command::ExportXml:
      mnuExportXml_->setEnabled(given);
      break;
    case Command::Audit:
      mnuAudit_->setEnabled(given);
      break;
    case Command::ExportHtml:
      mnuExportHtml_->setEnabled(given);
      break;
    case Command::Screens:
      mnuScreens_->setEnabled(given);
      break;
    case Command::Edit:
    case Command::Add:
    case Command::Look:
      break;  // the popup decides when it opens
  }
}

}  // namespace brannoc::gui
