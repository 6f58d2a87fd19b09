#include "gui/audit_window.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QAbstractTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <numeric>

#include "core/audit/audit_report.h"
#include "core/audit/clean.h"
#include "core/audit/fixdat.h"
#include "core/audit/rebuild.h"
#include "core/dat/file_bytes.h"
#include "core/visible_text.h"
#include "gui/app_settings.h"
#include "gui/dialog_controls.h"
#include "gui/dialog_prompt.h"

namespace brannoc::gui {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kSerialRole = Qt::UserRole + 1;

QTableView* NewTable(const QString& name, QWidget* parent) {
  auto* table = new QTableView(parent);
  table->setObjectName(name);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  table->setWordWrap(false);
  table->setSortingEnabled(true);
  return table;
}

}  // namespace

// Compares case-folded texts with each run of digits taken as the number it writes, so that
// "game 9" comes before "game 10" whatever the system's locale.
int NaturalCompare(const QString& x, const QString& y) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < x.size() && j < y.size()) {
    if (x[i].isDigit() && y[j].isDigit()) {
      while (i < x.size() && x[i] == u'0') ++i;
      while (j < y.size() && y[j] == u'0') ++j;
      qsizetype endX = i;
      qsizetype endY = j;
      while (endX < x.size() && x[endX].isDigit()) ++endX;
      while (endY < y.size() && y[endY].isDigit()) ++endY;
      if (endX - i != endY - j) return endX - i < endY - j ? -1 : 1;
      for (; i < endX; ++i, ++j) {
        if (x[i] != y[j]) return x[i] < y[j] ? -1 : 1;
      }
      continue;
    }
    if (x[i] != y[j]) return x[i] < y[j] ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < x.size()) return 1;
  if (j < y.size()) return -1;
  return 0;
}

// One tab's rows: texts per column, a serial per row (0: no row of the list), sorted on
// request by one column: names without regard to case and with the numbers in them as
// numbers ("Game 9" before "game 10"), a column of CRC-32s as the hexadecimal it is. Whole
// texts show as tool tips.
class AuditListModel : public QAbstractTableModel {
 public:
  AuditListModel(QStringList headers, int hexColumn, QObject* parent)
      : QAbstractTableModel(parent), headers_(std::move(headers)), hexColumn_(hexColumn) {
  }

  void SetRows(std::vector<std::vector<std::string>> rows, std::vector<std::uint64_t> serials) {
    beginResetModel();
    rows_ = std::move(rows);
    serials_ = std::move(serials);
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(std::min<std::size_t>(rows_.size(), INT_MAX));
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const std::size_t row = order_[static_cast<std::size_t>(index.row())];
    if (role == kSerialRole) return QVariant::fromValue<qulonglong>(serials_[row]);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    return QText(rows_[row][static_cast<std::size_t>(index.column())]);
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return headers_.value(section);
  }
  void sort(int column, Qt::SortOrder order) override {
    if (column < 0 || column >= headers_.size()) return;
    emit layoutAboutToBeChanged();
    const auto c = static_cast<std::size_t>(column);
    // Each text's key is made once, not at every comparison.
    std::vector<QString> keys;
    if (column != hexColumn_) {
      keys.reserve(rows_.size());
      for (const auto& row : rows_) keys.push_back(QText(row[c]).toCaseFolded());
    }
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      if (order == Qt::DescendingOrder) std::swap(a, b);
      if (keys.empty()) return rows_[a][c] < rows_[b][c];
      const int compared = NaturalCompare(keys[a], keys[b]);
      return compared != 0 ? compared < 0 : rows_[a][c] < rows_[b][c];
    });
    // No persistent indexes are kept by the views here: one layout change says it all.
    emit layoutChanged();
  }

 private:
  QStringList headers_;
  int hexColumn_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::uint64_t> serials_;
  std::vector<std::size_t> order_;
};

namespace {

std::string TodayIso() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// Where an unknown row's file is: the folder of a loose file, the container and the place
// in it of a program inside one; nothing for a row imported or typed in.
std::string Where(const RowOrigin& origin) {
  const std::vector<const OriginNode*> chain = origin.Chain();
  if (chain.size() <= 2) return chain.empty() ? std::string() : chain.front()->name;
  return origin.Text();
}

// Columns as wide as their texts, but none wider than about half the view, so that every
// header stays in sight; the last takes what is left.
void FitColumns(QTableView* table) {
  table->resizeColumnsToContents();
  const int columns = table->model()->columnCount();
  const int cap = std::max(120, table->viewport()->width() * 9 / 20);
  for (int column = 0; column + 1 < columns; ++column) {
    if (table->columnWidth(column) > cap) table->setColumnWidth(column, cap);
  }
}

std::string CrcText(const std::optional<std::uint32_t>& crc) {
  if (!crc) return {};
  char text[9];
  std::snprintf(text, sizeof text, "%08X", *crc);
  return text;
}

}  // namespace

AuditWindow::AuditWindow(const WorkingDatabase& db, AuditSeams seams, QWidget* owner)
    : QDialog(owner), db_(db), seams_(std::move(seams)) {
  setObjectName(u"FrmAudit"_s);
  setWindowTitle(u"Compare with a catalogue"_s);
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  catalogue_ = new QLabel(u"Choose a catalogue: a file, or a folder of them."_s, this);
  catalogue_->setObjectName(u"Audit_Catalogue"_s);
  catalogue_->setTextFormat(Qt::PlainText);
  catalogue_->setWordWrap(true);
  openFile_ = new QPushButton(u"Catalogue file..."_s, this);
  openFile_->setObjectName(u"Audit_OpenFile"_s);
  openFolder_ = new QPushButton(u"Catalogue folder..."_s, this);
  openFolder_->setObjectName(u"Audit_OpenFolder"_s);
  top->addWidget(catalogue_, 1);
  top->addWidget(openFile_);
  top->addWidget(openFolder_);
  layout->addLayout(top);

  auto* working = new QHBoxLayout;
  progress_ = new QProgressBar(this);
  progress_->setObjectName(u"Audit_Progress"_s);
  cancel_ = new QPushButton(u"Cancel"_s, this);
  cancel_->setObjectName(u"Audit_Cancel"_s);
  working->addWidget(progress_, 1);
  working->addWidget(cancel_);
  layout->addLayout(working);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(u"Audit_Tabs"_s);
  have_ = NewTable(u"Audit_Have"_s, this);
  missing_ = NewTable(u"Audit_Missing"_s, this);
  unknown_ = NewTable(u"Audit_Unknown"_s, this);
  haveModel_ = new AuditListModel({u"Game"_s, u"ROM"_s, u"DOS name"_s}, -1, this);
  missingModel_ = new AuditListModel({u"Game"_s, u"ROM"_s, u"Size"_s, u"CRC-32"_s}, 3, this);
  unknownModel_ = new AuditListModel({u"DOS name"_s, u"Where"_s, u"Length"_s, u"CRC-32"_s}, 3, this);
  have_->setModel(haveModel_);
  missing_->setModel(missingModel_);
  unknown_->setModel(unknownModel_);
  tabs_->addTab(have_, u"Have"_s);
  tabs_->addTab(missing_, u"Missing"_s);
  tabs_->addTab(unknown_, u"Unknown"_s);
  layout->addWidget(tabs_, 1);
  explain_ = new QLabel(this);
  explain_->setObjectName(u"Audit_Explain"_s);
  explain_->setWordWrap(true);
  layout->addWidget(explain_);
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { Explain(); });
  Explain();

  auto* buttons = new QHBoxLayout;
  saveFixdat_ = new QPushButton(u"Save missing as Logiqx XML..."_s, this);
  saveFixdat_->setObjectName(u"Audit_SaveFixdat"_s);
  rebuild_ = new QPushButton(u"Copy found programs under catalogue names..."_s, this);
  rebuild_->setObjectName(u"Audit_Rebuild"_s);
  rebuildZips_ = new QCheckBox(u"One zip per game"_s, this);
  rebuildZips_->setObjectName(u"Audit_RebuildZips"_s);
  rebuildZips_->setToolTip(
      u"Copy into one zip per catalogue game, written the TorrentZip way: the same set gives the same bytes."_s);
  saveReport_ = new QPushButton(u"Save report..."_s, this);
  saveReport_->setObjectName(u"Audit_SaveReport"_s);
  moveUnknown_ = new QPushButton(u"Move unknown files..."_s, this);
  moveUnknown_->setObjectName(u"Audit_MoveUnknown"_s);
  moveUnknown_->setToolTip(
      u"Move the scanned files that match no ROM of the catalogue into a folder you choose, with their paths; "
      "nothing is deleted or replaced, and moved.tsv there lists every move."_s);
  close_ = new QPushButton(u"Close"_s, this);
  close_->setObjectName(u"Audit_Close"_s);
  buttons->addWidget(saveFixdat_);
  buttons->addWidget(rebuild_);
  buttons->addWidget(rebuildZips_);
  buttons->addWidget(saveReport_);
  buttons->addWidget(moveUnknown_);
  buttons->addStretch(1);
  buttons->addWidget(close_);
  layout->addLayout(buttons);

  connect(openFile_, &QPushButton::clicked, this, [this] { ChooseAndCompare(false); });
  connect(openFolder_, &QPushButton::clicked, this, [this] { ChooseAndCompare(true); });
  connect(cancel_, &QPushButton::clicked, this, [this] { cancelRequested_ = true; });
  connect(saveFixdat_, &QPushButton::clicked, this, [this] { SaveFixdat(); });
  connect(rebuild_, &QPushButton::clicked, this, [this] { Rebuild(); });
  connect(saveReport_, &QPushButton::clicked, this, [this] { SaveReport(); });
  connect(moveUnknown_, &QPushButton::clicked, this, [this] { MoveUnknown(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::close);
  for (QTableView* table : {have_, unknown_}) {
    connect(table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { OpenRow(index); });
  }
  SetWorking(false);
  ShowResult();
  resize(760, 480);
}

AuditWindow::~AuditWindow() = default;

UserPrompt& AuditWindow::Prompt() {
  if (seams_.prompt != nullptr) return *seams_.prompt;
  if (!ownPrompt_) ownPrompt_ = std::make_unique<DialogPrompt>(this);
  return *ownPrompt_;
}

void AuditWindow::reject() {
  if (working_) {
    cancelRequested_ = true;
    return;
  }
  QDialog::reject();
}

void AuditWindow::SetWorking(bool working) {
  working_ = working;
  progress_->setVisible(working);
  cancel_->setVisible(working);
  const std::initializer_list<QWidget*> afterAudit = {saveFixdat_, rebuild_, rebuildZips_, saveReport_, moveUnknown_};
  for (QWidget* control : std::initializer_list<QWidget*>{openFile_, openFolder_, tabs_, close_}) {
    control->setEnabled(!working);
  }
  const bool audited = !working && !result_.catalogue.files.empty();
  for (QWidget* control : afterAudit) control->setEnabled(audited);
}

void AuditWindow::ChooseAndCompare(bool folder) {
  const QString kind = QString::fromLatin1(kCatalogueFolder);
  const QString start = LastFolder(kind, QDir::homePath());
  std::string path;
  if (folder) {
    path = seams_.chooseCatalogueFolder ? seams_.chooseCatalogueFolder(this, start)
                                        : StdText(QFileDialog::getExistingDirectory(this, u"Catalogue folder"_s, start));
  } else {
    path = seams_.chooseCatalogueFile
               ? seams_.chooseCatalogueFile(this, start)
               : StdText(QFileDialog::getOpenFileName(this, u"Catalogue file"_s, start,
                                                      u"Catalogues (*.dat *.xml);;All files (*)"_s));
  }
  if (path.empty()) return;
  RememberFolder(kind, QText(path));
  Compare(path);
}

void AuditWindow::Compare(const std::string& path) {
  result_ = {};
  cancelRequested_ = false;
  catalogue_->setText(QText(path));
  SetWorking(true);
  progress_->setRange(0, 0);
  QCoreApplication::processEvents();
  Catalogue catalogue;
  if (ReadCatalogue(path, catalogue, Prompt())) {
    progress_->setRange(0, static_cast<int>(std::min<std::size_t>(catalogue.roms.size(), INT_MAX)));
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    // The window answers between ROMs, often enough to take a click on Cancel.
    result_ = RunAudit(db_, std::move(catalogue), [&](std::size_t done, std::size_t) {
      if (sinceEvents.elapsed() >= 50) {
        progress_->setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
        QCoreApplication::processEvents();
        sinceEvents.restart();
      }
      return !cancelRequested_;
    });
    if (result_.cancelled) result_ = {};
  }
  SetWorking(false);
  ShowResult();
}

void AuditWindow::ShowResult() {
  const AuditResult& audit = result_;
  std::vector<std::vector<std::string>> have;
  std::vector<std::uint64_t> haveSerials;
  std::vector<std::vector<std::string>> missing;
  for (std::size_t r = 0; r < audit.found.size(); ++r) {
    const CatalogueRom& rom = audit.catalogue.roms[r];
    if (audit.found[r]) {
      have.push_back({rom.game, rom.name, audit.found[r]->dosName});
      haveSerials.push_back(audit.found[r]->serial);
    } else {
      missing.push_back({rom.game, rom.name, rom.size ? std::to_string(*rom.size) : std::string(), CrcText(rom.crc)});
    }
  }
  std::vector<std::vector<std::string>> unknown;
  std::vector<std::uint64_t> unknownSerials;
  for (const AuditedRow& row : audit.unknown) {
    if (row.container) continue;
    unknown.push_back({row.dosName, Where(row.origin), row.length, row.crc});
    unknownSerials.push_back(row.serial);
  }
  const std::size_t haveCount = have.size();
  const std::size_t missingCount = missing.size();
  haveModel_->SetRows(std::move(have), std::move(haveSerials));
  missingModel_->SetRows(std::move(missing), std::vector<std::uint64_t>(missingCount, 0));
  unknownModel_->SetRows(std::move(unknown), std::move(unknownSerials));
  for (QTableView* table : {have_, missing_, unknown_}) {
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    FitColumns(table);
  }
  tabs_->setTabText(0, u"Have (%1)"_s.arg(haveCount));
  tabs_->setTabText(1, u"Missing (%1)"_s.arg(missingCount));
  tabs_->setTabText(2, u"Unknown (%1)"_s.arg(audit.UnknownCount()));
}

void AuditWindow::Explain() {
  static const char* const kTexts[] = {
      "Have: the catalogue's programs found in your list. \"Copy found programs under catalogue names...\" "
      "copies them into a folder (or one zip per game); a double-click shows one.",
      "Missing: the catalogue's programs your list does not hold. \"Save missing as Logiqx XML...\" writes them "
      "for other tools to hunt for.",
      "Unknown: programs and files of your list that the catalogue does not name (a tape's, archive's or "
      "recording's programs count one by one). A double-click shows one; \"Move unknown files...\" takes them "
      "out of the collection."};
  const int tab = std::clamp(tabs_->currentIndex(), 0, 2);
  explain_->setText(QString::fromUtf8(kTexts[tab]));
}

void AuditWindow::OpenRow(const QModelIndex& index) {
  if (!index.isValid() || !seams_.openProgram) return;
  if (!seams_.openProgram(index.data(kSerialRole).toULongLong())) {
    Prompt().Tell("Compare with a catalogue", "This row is no longer in the list.", MessageIcon::Information);
  }
}

void AuditWindow::Written(const std::string& path, const WriteResult& written, const QString& kind) {
  if (!written.ok) {
    Prompt().Tell(kFileErrorTitle, VisibleText(path) + "\r\n" + written.error, MessageIcon::Error);
    return;
  }
  RememberFolder(kind, QText(path));
}

void AuditWindow::SaveFixdat() {
  if (result_.MissingCount() == 0) {
    Prompt().Tell("Save missing as Logiqx XML",
                  "Nothing of " + VisibleText(result_.catalogue.name) + " is missing: no file was written.",
                  MessageIcon::Information);
    return;
  }
  const QString kind = QString::fromLatin1(kFixdatFolder);
  const QString start = QDir(LastFolder(kind, QDir::homePath())).filePath(QText(result_.catalogue.name + " (missing).xml"));
  const std::string path =
      seams_.chooseFixdatFile ? seams_.chooseFixdatFile(this, start)
                              : StdText(QFileDialog::getSaveFileName(this, u"Save missing as Logiqx XML"_s, start,
                                                                     u"Logiqx XML datafiles (*.xml);;All files (*)"_s));
  if (path.empty()) return;
  Written(path, WriteFixdat(path, result_, TodayIso()), kind);
}

void AuditWindow::Rebuild() {
  const QString kind = QString::fromLatin1(kRebuildFolder);
  const QString start = LastFolder(kind, QDir::homePath());
  const std::string dir =
      seams_.chooseRebuildFolder
          ? seams_.chooseRebuildFolder(this, start)
          : StdText(QFileDialog::getExistingDirectory(this, u"Copy found programs under catalogue names"_s, start));
  if (dir.empty()) return;
  // A folder typed in the dialog that is not there yet is made once the user says so.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 &&
      !Prompt().Confirm("Copy found programs under catalogue names",
                        "The folder " + VisibleText(dir) + " does not exist. Make it?")) {
    return;
  }
  std::size_t copied = 0;
  std::size_t there = 0;
  std::size_t conflicts = 0;
  std::size_t unread = 0;
  // What was copied where, and what was left alone and why: the first few of each.
  constexpr std::size_t kListed = 20;
  std::vector<std::string> copiedLines;
  std::vector<std::string> leftLines;
  std::string error;
  const bool zips = rebuildZips_->isChecked();
  const auto rebuild = zips ? RebuildIntoZips : RebuildUnderCatalogueNames;
  const bool ok = rebuild(result_, dir, [&](const RebuildStep& step) {
    const std::string source = VisibleText(step.source) + (step.place.empty() ? "" : " > " + VisibleText(step.place));
    const std::string target = VisibleText(step.target) + (step.member.empty() ? "" : " > " + VisibleText(step.member));
    std::string left;
    switch (step.outcome) {
      case RebuildOutcome::Copied:
        if (++copied <= kListed) copiedLines.push_back(source + " -> " + target);
        break;
      case RebuildOutcome::Exists: ++there; break;
      case RebuildOutcome::Conflict:
        ++conflicts;
        left = source + ": " + target + " holds something else, left alone";
        break;
      case RebuildOutcome::Unread:
        ++unread;
        left = source + ": could not be read (" + VisibleText(step.error) + ")";
        break;
    }
    if (!left.empty() && leftLines.size() < kListed) leftLines.push_back(left);
    return true;
  }, error);
  if (!ok) {
    Prompt().Tell(kFileErrorTitle, VisibleText(error), MessageIcon::Error);
    return;
  }
  // Remembered once it is made: a folder that does not exist is never offered.
  RememberFolder(kind, QText(dir));
  std::string text = std::to_string(copied) + " copied, " + std::to_string(there) + " already there, " +
                     std::to_string(conflicts) + " left alone (another file of that name), " + std::to_string(unread) +
                     " could not be read.";
  const auto list = [&](const char* heading, const std::vector<std::string>& lines, std::size_t count) {
    if (lines.empty()) return;
    text += std::string("\r\n\r\n") + heading;
    for (const std::string& line : lines) text += "\r\n" + line;
    if (count > lines.size()) text += "\r\n... and " + std::to_string(count - lines.size()) + " more";
  };
  list("Copied:", copiedLines, copied);
  list("Left alone:", leftLines, conflicts + unread);
  Prompt().Tell("Copy found programs under catalogue names", text, MessageIcon::Information);
}

void AuditWindow::SaveReport() {
  const QString kind = QString::fromLatin1(kReportFolder);
  const QString start = QDir(LastFolder(kind, QDir::homePath())).filePath(QText(result_.catalogue.name + " (audit).csv"));
  const std::string path =
      seams_.chooseReportFile ? seams_.chooseReportFile(this, start)
                              : StdText(QFileDialog::getSaveFileName(this, u"Save report"_s, start,
                                                                     u"CSV tables (*.csv);;All files (*)"_s));
  if (path.empty()) return;
  Written(path, WriteAuditReport(path, result_), kind);
}

void AuditWindow::MoveUnknown() {
  const QString kind = QString::fromLatin1(kCleanFolder);
  const QString start = LastFolder(kind, QDir::homePath());
  const std::string dir =
      seams_.chooseCleanFolder
          ? seams_.chooseCleanFolder(this, start)
          : StdText(QFileDialog::getExistingDirectory(this, u"Move unknown files into"_s, start));
  if (dir.empty()) return;
  std::size_t moved = 0;
  std::vector<std::string> left;
  std::string error;
  const std::vector<std::string> roots = seams_.scannedFolders ? seams_.scannedFolders() : std::vector<std::string>{};
  const bool ok = MoveUnknownFiles(result_, roots, dir, [&](const MoveStep& step) {
    if (step.moved) ++moved;
    else left.push_back(VisibleText(step.from) + ": " + VisibleText(step.why));
    return true;
  }, error);
  if (!ok) {
    Prompt().Tell(kFileErrorTitle, VisibleText(error), MessageIcon::Error);
    return;
  }
  RememberFolder(kind, QText(dir));
  std::string text = std::to_string(moved) + (moved == 1 ? " file" : " files") + " moved into " + VisibleText(dir) +
                     ", listed in " + kMovedListName + " there.";
  // The first few that stayed, and why; the rest counted.
  constexpr std::size_t kToldLeft = 10;
  if (!left.empty()) text += "\r\n\r\n" + std::to_string(left.size()) + " left where they are:";
  for (std::size_t i = 0; i < left.size() && i < kToldLeft; ++i) text += "\r\n" + left[i];
  if (left.size() > kToldLeft) text += "\r\n...";
  Prompt().Tell("Move unknown files", text, MessageIcon::Information);
}

}  // namespace brannoc::gui
