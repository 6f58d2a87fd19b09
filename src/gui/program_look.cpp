#include "gui/program_look.h"

#include <QItemSelectionModel>

#include <algorithm>

#include "core/collection/container_programs.h"
#include "core/collection/row_program.h"
#include "core/program/basic_listing.h"
#include "core/program/zx81_characters.h"
#include "gui/database_model.h"
#include "gui/dialog_controls.h"
#include "gui/file_list_view.h"
#include "gui/main_window.h"

namespace brannoc::gui {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::size_t kToolTipLines = 12;
constexpr std::size_t kToolTipColumns = 64;

QString ToolTipChar(const ListingChar& c) {
  if (c.unknown) return u"<span style=\"color:#808080\">"_s + QText(ZX81HexEscape(c.code)).toHtmlEscaped() + u"</span>"_s;
  const QString text = QText(ZX81UnicodeText(c.code)).toHtmlEscaped();
  if (!IsZX81Inverse(c.code) || ZX81UnicodeShowsInversion(c.code)) return text;
  return u"<span style=\"background-color:#000000; color:#ffffff\">"_s + text + u"</span>"_s;
}

}  // namespace

ProgramRow ProgramRowOf(const DatabaseItem& item) {
  ProgramRow row;
  row.fields = item.fields;
  row.serial = item.serial;
  row.origin = item.origin;
  if (IsContainerRow(item)) {
    row.container = true;
    ReadContainerRows(item, row.inner, row.innerProblems, row.noBytesReason);
    return row;
  }
  // A recording is decoded again by the window, off its thread: a long one takes a while.
  if (item.origin.IsRecordedProgram()) {
    row.recorded = true;
    row.noBytesReason = "Reading the recording...";
    return row;
  }
  std::vector<std::uint8_t> bytes;
  if (ReadRowProgram(item.origin, bytes, row.noBytesReason)) row.bytes = std::move(bytes);
  return row;
}

namespace {

bool HoldsSerial(const WorkingDatabase& db, std::uint64_t serial) {
  const std::vector<DatabaseItem>& items = db.Items();
  return std::any_of(items.begin(), items.end(), [serial](const DatabaseItem& item) { return item.serial == serial; });
}

}  // namespace

void Look_Click(MainWindow& window) {
  const int position = window.CurrentPosition();
  if (position == 0) return;
  auto* frm = window.findChild<FrmProgram*>(u"FrmProgram"_s);
  if (frm == nullptr) {
    frm = new FrmProgram(window.Prompt(), &window);
    // Rows move and go under the window (sorts, deletions): it shows the current row as it
    // is whenever that changes, and keeps the last one while there is none.
    QObject::connect(window.FileList().selectionModel(), &QItemSelectionModel::currentRowChanged, frm,
                     [&window, frm](const QModelIndex& current) {
                       if (!frm->isVisible() || !current.isValid()) return;
                       frm->ShowRow(ProgramRowOf(window.Database().Item(window.Model().PositionOfRow(current.row()))));
                     });
    // A row that goes from the list (a deletion, "Clear Database.") goes from the window.
    auto forgetGone = [&window, frm] {
      if (frm->Serial() != 0 && !HoldsSerial(window.Database(), frm->Serial())) {
        frm->ShowNothing("The row is no longer in the list.");
      }
    };
    QObject::connect(&window.Model(), &QAbstractItemModel::modelReset, frm, forgetGone);
    QObject::connect(&window.Model(), &QAbstractItemModel::rowsRemoved, frm, forgetGone);
    frm->ShowRow(ProgramRowOf(window.Database().Item(position)));
    frm->FitIntoScreen();
  } else {
    frm->ShowRow(ProgramRowOf(window.Database().Item(position)));
  }
  frm->show();
  frm->raise();
  frm->activateWindow();
}

QString ListingToolTip(const DatabaseItem& item) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (item.origin.Empty() || !ReadRowProgram(item.origin, bytes, error)) return {};
  const BasicListing listing = ListBasicProgram(bytes);
  if (listing.lines.empty()) return {};
  QString html = u"<pre>"_s;
  for (std::size_t i = 0; i < std::min(listing.lines.size(), kToolTipLines); ++i) {
    const std::vector<ListingChar>& chars = listing.lines[i].chars;
    for (std::size_t k = 0; k < std::min(chars.size(), kToolTipColumns); ++k) html += ToolTipChar(chars[k]);
    if (chars.size() > kToolTipColumns) html += u"…"_s;
    html += u'\n';
  }
  if (listing.lines.size() > kToolTipLines) html += u"…\n"_s;
  html.chop(1);
  return html + u"</pre>"_s;
}

}  // namespace brannoc::gui
