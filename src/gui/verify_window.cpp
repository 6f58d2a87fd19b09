#include "gui/verify_window.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QEventLoop>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "gui/dialog_prompt.h"
#include "gui/icons.h"
#include "gui/input_blocker.h"
#include "gui/selected_rows.h"

namespace brannoc::gui {

using namespace Qt::StringLiterals;

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kProgressRows = 5;
constexpr int kLedColumn = 0;
constexpr int kInfosColumn = 1;
constexpr int kStatColumn = 2;

struct TabInfo {
  QString caption;
  QString key;  // empty: the tab has none
  QString toolTip;
  ReportId list;
};

// The tab strip's five tabs, in order; each shows one report list.
const std::array<TabInfo, kReportListCount>& Tabs() {
  static const std::array<TabInfo, kReportListCount> tabs = {{
      {u"All Reports."_s, u"ALL"_s, u"All reports."_s, ReportId::Report},
      {u"CRC32 file Report."_s, u"REPORT1A"_s,
       u"Clones/Duplicates: All CRC32 are calculated and check if your files are cloned."_s, ReportId::Report1A},
      {u"CRC32 Basic Report."_s, u"REPORT1B"_s,
       u"VARIANTES: All Basic segment CRC32 are calculated and check if the BASIC programs  are cloned."_s,
       ReportId::Report1B},
      {u"Zx81 Name Report."_s, QString(),
       u"Real ZX81 Name read in the file: All ZX81 are scanned and read the SAVE\"NAME\" in the Basic program."_s,
       ReportId::Report2},
      {u"Illegal length"_s, QString(), u"Unsuitable lenght: Display 0Kb or upper 64Kb file lenght."_s,
       ReportId::Report3},
  }};
  return tabs;
}

// The control names of the report lists, by ReportId.
constexpr std::array<const char16_t*, kReportListCount> kReportNames = {u"Report", u"Report1A", u"Report1B",
                                                                       u"Report2", u"Report3"};

// The width the rows of a column need (QTreeView hides the measure that its base shows).
int ContentWidth(const QAbstractItemView* view, int column) { return view->sizeHintForColumn(column); }

QPixmap DrawLed(bool on) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF centre(8, 8);
  // A rim, then the lens; a lit LED glows from a bright spot.
  p.setPen(QPen(QColor(0x10, 0x30, 0x10), 1));
  p.setBrush(QColor(0x60, 0x60, 0x60));
  p.drawEllipse(centre, 6.5, 6.5);
  QRadialGradient lens(QPointF(6.5, 6.5), 6);
  if (on) {
    lens.setColorAt(0.0, QColor(0xE0, 0xFF, 0xE0));
    lens.setColorAt(0.35, QColor(0x40, 0xFF, 0x40));
    lens.setColorAt(1.0, QColor(0x00, 0xA0, 0x00));
  } else {
    lens.setColorAt(0.0, QColor(0x50, 0x80, 0x50));
    lens.setColorAt(0.35, QColor(0x10, 0x50, 0x10));
    lens.setColorAt(1.0, QColor(0x00, 0x28, 0x00));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(lens);
  p.drawEllipse(centre, 5, 5);
  return pixmap;
}

// A report list that tells of right-button presses after it has handled them as any press,
// so that the row under the pointer is the current one when the menu opens.
class ReportView : public QTreeView {
 public:
  using QTreeView::QTreeView;
  std::function<void(const QPoint& globalPos)> rightPressed;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::RightButton && rightPressed) rightPressed(event->globalPosition().toPoint());
  }
};

// The progress rows, all of one height: the five of them share the list's height.
class FixedRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  int rowHeight = 17;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), rowHeight};
  }
};

}  // namespace

// One report list as a single column "List": the row's text and its small icon. A row's text
// is put together when the view asks for it, so that a list of many thousand rows is never
// copied into the view.
class ReportListModel : public QAbstractTableModel {
 public:
  ReportListModel(const ReportRows& rows, ReportId id, QObject* parent)
      : QAbstractTableModel(parent), rows_(rows), id_(id) {}

  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.column() != 0 || index.row() >= rowCount()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return QString::fromStdString(rows_.Text(row).str());
      case Qt::DecorationRole: {
        const QPixmap picture = SmallIconPixmap(rows_.Icon(row));
        return picture.isNull() ? BlankIcon() : picture;
      }
      case kKeyRole:
        return QString::fromStdString(rows_.Key(row));
      case kIconRole:
        return Q(rows_.Icon(row));
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section != 0) return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) return u"List"_s;
    if (role == kKeyRole) return Q(ListName(id_));
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
  }

  // The row's key ("K12"; empty in the combined list) and icon key, for whoever reads the list.
  static constexpr int kKeyRole = Qt::UserRole;
  static constexpr int kIconRole = Qt::UserRole + 1;

 private:
  const ReportRows& rows_;
  ReportId id_;
};

QPixmap LedPixmap(std::string_view key) {
  static const QPixmap on = DrawLed(true);
  static const QPixmap off = DrawLed(false);
  if (key == "ON") return on;
  if (key == "OFF") return off;
  return {};
}

Verify_database::Verify_database(WorkingDatabase& db, VerifyHooks hooks, QWidget* owner)
    : QDialog(owner), db_(db), hooks_(std::move(hooks)), twips_(Twips::OfPrimaryScreen()) {
  setObjectName(u"Verify_database"_s);
  setWindowTitle(u"Verify you DataBase."_s);
  // A fixed dialog border with a close box only: no minimise, maximise or help button.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setFixedSize(twips_.X(8565), twips_.Y(5175));
  // The places were designed around a small bitmap font; the platform's nearest takes its place.
  QFont font(u"MS Sans Serif"_s);
  font.setPointSizeF(8);
  setFont(font);
  BuildControls();
}

// The report views read their rows from result_, which goes before the QDialog base that
// would hide them: they are hidden while the rows are still there.
Verify_database::~Verify_database() { hide(); }

void Verify_database::BuildControls() {
  const Twips& t = twips_;

  testPfiles_ = new QTreeWidget(this);
  testPfiles_->setObjectName(u"TestPfiles"_s);
  testPfiles_->setGeometry(t.Rect(45, 105, 8535, 1395));
  Init_TestPfiles();

  tabStrip1_ = new QTabBar(this);
  tabStrip1_->setObjectName(u"TabStrip1"_s);
  tabStrip1_->setExpanding(false);
  tabStrip1_->setDrawBase(false);
  for (const TabInfo& tab : Tabs()) {
    const int index = tabStrip1_->addTab(tab.caption);
    if (!tab.key.isEmpty()) tabStrip1_->setTabData(index, tab.key);
    tabStrip1_->setTabToolTip(index, tab.toolTip);
  }
  tabStrip1_->setGeometry(t.Rect(60, 1560, 8475, 345));

  QPalette silver;
  silver.setColor(QPalette::Base, QColor(192, 192, 192));
  silver.setColor(QPalette::AlternateBase, QColor(192, 192, 192));
  silver.setColor(QPalette::Text, Qt::black);
  for (int i = 0; i < kReportListCount; ++i) {
    const auto id = static_cast<ReportId>(i);
    auto* view = new ReportView(this);
    view->setObjectName(QString::fromUtf16(kReportNames[static_cast<std::size_t>(i)]));
    models_[static_cast<std::size_t>(i)] = new ReportListModel(result_.lists[id], id, view);
    view->setModel(models_[static_cast<std::size_t>(i)]);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);  // so that a list of many rows is laid out without measuring each
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTextElideMode(Qt::ElideNone);
    view->setPalette(silver);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    view->header()->resizeSection(0, t.X(8150));
    // All five lie at the same place; the tab strip decides which one shows.
    view->setGeometry(t.Rect(60, 1890, 8535, 2745));
    view->hide();
    view->rightPressed = [this, id](const QPoint& globalPos) { Report_MouseDown(id, globalPos); };
    // Rows longer than the column widen it as they come into view, so that the horizontal
    // scroll bar reaches their ends; each row's whole text is its tool tip as well.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view, [this, view] { WidenReportColumn(view); });
    reports_[static_cast<std::size_t>(i)] = view;
  }

  command1_ = new QPushButton(u"Exit."_s, this);
  command1_->setObjectName(u"Command1"_s);
  command1_->setAutoDefault(false);
  command1_->setGeometry(t.Rect(3810, 4710, 1260, 435));

  popup1_ = new QMenu(this);
  popup1_->setObjectName(u"Popup1"_s);
  popupDel_ = popup1_->addAction(u"Delete selected."_s);
  popupDel_->setObjectName(u"PoPup_del"_s);

  WidenToFitTexts();
  FitTabCaptions();
  FitProgressRows();

  connect(tabStrip1_, &QTabBar::currentChanged, this, [this] { TabStrip1_Click(); });
  connect(command1_, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(popupDel_, &QAction::triggered, this, [this] { PoPup_del_Click(); });
  command1_->setFocus();
}

void Verify_database::Init_TestPfiles() {
  const Twips& t = twips_;
  testPfiles_->setColumnCount(3);
  testPfiles_->setHeaderLabels({u"LED"_s, u"Infos"_s, u"Stat"_s});
  testPfiles_->headerItem()->setData(kLedColumn, Qt::UserRole, u"LED_Icons"_s);
  testPfiles_->headerItem()->setData(kInfosColumn, Qt::UserRole, u"Infos"_s);
  testPfiles_->headerItem()->setData(kStatColumn, Qt::UserRole, u"Stat"_s);
  testPfiles_->headerItem()->setTextAlignment(kStatColumn, Qt::AlignCenter);
  testPfiles_->header()->setStretchLastSection(false);
  testPfiles_->header()->setSectionsMovable(false);
  // The LED column is narrower than a header's usual least width: it only holds the LED.
  testPfiles_->header()->setMinimumSectionSize(t.X(320));
  testPfiles_->header()->resizeSection(kLedColumn, t.X(320));
  testPfiles_->header()->resizeSection(kInfosColumn, t.X(7300));
  testPfiles_->header()->resizeSection(kStatColumn, t.X(800));
  testPfiles_->setRootIsDecorated(false);
  testPfiles_->setItemsExpandable(false);
  testPfiles_->setIndentation(0);
  testPfiles_->setTextElideMode(Qt::ElideNone);
  testPfiles_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  testPfiles_->setItemDelegate(new FixedRowDelegate(testPfiles_));
  testPfiles_->setUniformRowHeights(true);
  // A fixed panel: its columns fill its width, and the fifth row holds nothing to scroll to.
  testPfiles_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  testPfiles_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // White on black; the cells that hold text are drawn on grey.
  QPalette dark = testPfiles_->palette();
  dark.setColor(QPalette::Base, Qt::black);
  dark.setColor(QPalette::AlternateBase, Qt::black);
  dark.setColor(QPalette::Window, Qt::black);
  dark.setColor(QPalette::Text, Qt::white);
  testPfiles_->setPalette(dark);
  const QBrush textBack(QColor(128, 128, 128));

  for (int row = 0; row < kProgressRows; ++row) {
    auto* item = new QTreeWidgetItem(testPfiles_);
    item->setText(kInfosColumn, Q(CheckDescription(row)));
    item->setTextAlignment(kInfosColumn, Qt::AlignLeft | Qt::AlignVCenter);
    item->setTextAlignment(kStatColumn, Qt::AlignCenter);
    for (const int column : {kInfosColumn, kStatColumn}) {
      item->setBackground(column, textBack);
      item->setForeground(column, QBrush(Qt::white));
    }
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
  }
  for (int row = 0; row < kProgressRows; ++row) SetLed(row, "OFF");
  testPfiles_->clearSelection();
  testPfiles_->setCurrentItem(nullptr);
}

void Verify_database::WidenToFitTexts() {
  // The places were designed around a narrow bitmap font. Where the platform's font needs
  // more room for a header or a check's description, the window is widened, and every
  // control and column with it, by the one factor that shows them all whole, as far as the
  // screen allows.
  const QHeaderView* header = testPfiles_->header();
  double stretch = 1.0;
  for (int column = 0; column < testPfiles_->columnCount(); ++column) {
    const int needed = std::max(header->sectionSizeHint(column), ContentWidth(testPfiles_, column));
    stretch = std::max(stretch, static_cast<double>(needed) / header->sectionSize(column));
  }
  if (const QScreen* screen = this->screen()) {
    stretch = std::min(stretch, std::max(1.0, static_cast<double>(screen->availableGeometry().width()) / width()));
  }
  if (stretch <= 1.0) return;
  const auto scaled = [stretch](int x) { return static_cast<int>(std::ceil(x * stretch)); };
  for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control->isWindow()) continue;
    const QRect place = control->geometry();
    const int left = scaled(place.left());
    control->setGeometry(left, place.top(), scaled(place.left() + place.width()) - left, place.height());
  }
  for (int column = 0; column < testPfiles_->columnCount(); ++column) {
    testPfiles_->header()->resizeSection(column, scaled(header->sectionSize(column)));
  }
  for (QTreeView* view : reports_) view->header()->resizeSection(0, scaled(view->header()->sectionSize(0)));
  setFixedSize(scaled(width()), height());
}

void Verify_database::FitTabCaptions() {
  // The five captions were measured in a small bitmap font; where the platform's font is
  // wider, they are drawn condensed, then smaller, so that every tab shows without scrolling.
  QFont tabFont = font();
  const auto fits = [&] {
    tabStrip1_->setFont(tabFont);
    return tabStrip1_->sizeHint().width() <= tabStrip1_->width();
  };
  if (!fits()) {
    tabFont.setStretch(QFont::Condensed);
    while (!fits() && tabFont.pointSizeF() > 6.0) tabFont.setPointSizeF(tabFont.pointSizeF() - 0.5);
  }
}

void Verify_database::WidenReportColumn(QTreeView* view) {
  // Only the rows in view (and a bounded number around them) are measured: a list of a
  // million rows costs no more than a short one. The column never narrows while a list
  // stands, so that the scroll bar does not jump.
  const int needed = ContentWidth(view, 0);
  if (needed > view->header()->sectionSize(0)) view->header()->resizeSection(0, needed);
}

void Verify_database::FitProgressRows() {
  // All five rows show whole: they share the room under the header, the LED shrinking to
  // the row when it must. Where a row of text needs more room than that, the list grows,
  // and the controls below it and the window move down with it.
  auto* rows = static_cast<FixedRowDelegate*>(testPfiles_->itemDelegate());
  const int frame = 2 * testPfiles_->frameWidth();
  const int room = testPfiles_->height() - frame - testPfiles_->header()->sizeHint().height();
  const int textRow = testPfiles_->fontMetrics().height() + 1;
  rows->rowHeight = std::max(room / kProgressRows, textRow);
  const int led = std::min(16, rows->rowHeight - 1);
  testPfiles_->setIconSize(QSize(led, led));
  const int grow = kProgressRows * rows->rowHeight - room;
  if (grow > 0) {
    const int below = testPfiles_->geometry().bottom();
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!control->isWindow() && control->y() > below) control->move(control->x(), control->y() + grow);
    }
    testPfiles_->resize(testPfiles_->width(), testPfiles_->height() + grow);
    setFixedSize(width(), height() + grow);
  }
}

void Verify_database::SetLed(int row, std::string_view key) {
  QTreeWidgetItem* item = testPfiles_->topLevelItem(row);
  item->setIcon(kLedColumn, QIcon(LedPixmap(key)));
  item->setData(kLedColumn, Qt::UserRole, Q(key));
}

void Verify_database::Redraw() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void Verify_database::ResetReports(const std::function<void()>& change) {
  for (ReportListModel* model : models_) model->BeginReset();
  change();
  for (ReportListModel* model : models_) model->EndReset();
  // Only the current tab's list: measuring one lays it out whole, which for a list of a
  // million rows takes a while; the others are measured when their tab shows them.
  const int tab = tabStrip1_->currentIndex();
  if (tab >= 0 && tab < kReportListCount) {
    WidenReportColumn(reports_[static_cast<std::size_t>(Tabs()[static_cast<std::size_t>(tab)].list)]);
  }
}

void Verify_database::Form_Load() {
  running_ = true;
  show();
  // Drawn once, so that the questions come over a window that is there.
  Redraw();
  for (QTreeView* view : reports_) view->hide();
  if (hooks_.hideMainList) hooks_.hideMainList();

  // The run goes on a thread of its own while this thread keeps the windows drawn: the
  // questions and the progress are shown here, where the widgets live, and the run waits for
  // each. Nothing else may touch the database meanwhile: input is refused from the start, but
  // for a question's own dialog, and the main list is hidden.
  InputBlocker blocker;
  qApp->installEventFilter(&blocker);
  bool waitCursor = false;

  VerificationProgress progress;
  progress.checkStarting = [&](int check) {
    if (!waitCursor) {
      // The questions are over: from here on the window only shows how far the run got.
      QApplication::setOverrideCursor(Qt::WaitCursor);
      waitCursor = true;
    }
    SetLed(check, "ON");
  };
  progress.checkDone = [&](int check, int count) {
    testPfiles_->topLevelItem(check)->setText(kStatColumn, QString::number(count));
  };
  const auto here = [this](const std::function<void()>& step) {
    QMetaObject::invokeMethod(this, step, Qt::BlockingQueuedConnection);
  };
  VerificationProgress relayed;
  relayed.checkStarting = [&](int check) { here([&] { progress.checkStarting(check); }); };
  relayed.checkDone = [&](int check, int count) { here([&] { progress.checkDone(check, count); }); };

  DialogPrompt ownPrompt(this);
  UserPrompt& prompt = hooks_.prompt ? *hooks_.prompt : static_cast<UserPrompt&>(ownPrompt);
  const SeriesAskFunction ask = [&](const std::string& text, const std::string& title, const std::string& answer) {
    SeriesAnswer reply;
    here([&] {
      qApp->removeEventFilter(&blocker);
      reply = prompt.AskSeries(text, title, answer);
      qApp->installEventFilter(&blocker);
    });
    return reply;
  };

  QEventLoop loop;
  VerificationResult found;
  std::thread run([&] {
    found = RunVerification(db_, ask, relayed);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  run.join();
  ResetReports([&] { result_ = std::move(found); });

  if (hooks_.showMainList) hooks_.showMainList();
  // Input that arrived during the run is taken from the queue and dropped.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  qApp->removeEventFilter(&blocker);
  if (waitCursor) QApplication::restoreOverrideCursor();
  running_ = false;

  tabStrip1_->setCurrentIndex(0);
  TabStrip1_Click();
}

void Verify_database::closeEvent(QCloseEvent* event) {
  // A close request during the run waits: the run owns the lists it is filling.
  if (running_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// The window has no cancel button, so Escape closes nothing: "Exit." and the close box do.
void Verify_database::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void Verify_database::TabStrip1_Click() {
  for (QTreeView* view : reports_) view->hide();
  const int tab = tabStrip1_->currentIndex();
  if (tab < 0 || tab >= kReportListCount) return;
  QTreeView* view = reports_[static_cast<std::size_t>(Tabs()[static_cast<std::size_t>(tab)].list)];
  view->show();
  WidenReportColumn(view);
}

void Verify_database::Report_MouseDown(ReportId list, const QPoint& globalPos) {
  targetReport_ = list;
  if (!reports_[static_cast<std::size_t>(list)]->currentIndex().isValid()) return;
  popup1_->popup(globalPos);
}

void Verify_database::PoPup_del_Click() {
  const auto target = static_cast<std::size_t>(targetReport_);
  QTreeView* view = reports_[target];
  const std::vector<std::size_t> selected =
      SelectedRows(*view->selectionModel(), static_cast<std::size_t>(view->model()->rowCount()));
  if (selected.empty()) return;

  // A deletion from the combined list also takes rows from the check lists.
  ResetReports([&] {
    const auto removal = [&] { DeleteSelectedReportRows(db_, result_.lists, targetReport_, selected); };
    if (hooks_.removeItems) {
      hooks_.removeItems(removal);
    } else {
      removal();
    }
  });
}

void Verify_database::Command1_Click() {
  // The lists go with their room and the items they kept after deletions.
  ResetReports([this] {
    for (ReportRows& list : result_.lists.lists) list = ReportRows(nullptr, list.Keyed());
  });
  ReturnFreeMemory();
  accept();
}

void RunVerifyDialog(QWidget* owner, WorkingDatabase& db, const VerifyHooks& hooks) {
  Verify_database window(db, hooks, owner);
  window.Form_Load();
  window.exec();
}

}  // namespace brannoc::gui
