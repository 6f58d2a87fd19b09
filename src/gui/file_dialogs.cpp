#include "gui/file_dialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "core/zx81/paths.h"

namespace brannoc::gui {

namespace {

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string FolderOrApp(const std::string& folder) { return folder.empty() ? GetAppPath() : folder; }

// The platform dialog reads its patterns from the parentheses that end a filter's text.
// A description that already ends with its own patterns is shown as it stands, so that
// "RomCenter database files  (*.dat)" is not followed by a second "(*.dat)".
// A description that ends with its patterns as the filter string writes them (";" between
// several) gets them in the dialog's form instead, never twice.
QString NameFilter(const std::string& description, const std::string& pattern) {
  QString patterns = Text(pattern);
  patterns.replace(u';', u' ');
  QString text = Text(description);
  if (text.endsWith(u'(' + patterns + u')')) return text;
  const QString written = u'(' + Text(pattern) + u')';
  if (text.endsWith(written)) return text.chopped(written.size()) + u'(' + patterns + u')';
  return text + u" (" + patterns + u')';
}

}  // namespace

std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (filter.empty()) return pairs;
  std::vector<std::string> items;
  std::string::size_type start = 0;
  for (;;) {
    const auto bar = filter.find('|', start);
    items.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) pairs.emplace_back(items[i], items[i + 1]);
  return pairs;
}

DialogRequest clsCDEx::Prepare_Dialog(DialogRequest::Kind kind) const {
  DialogRequest request;
  request.kind = kind;
  request.owner = owner_;
  request.flags = flags_ & ~kOfnHookBits;
  request.defaultExt = defaultExt_;
  request.initialDir = FolderOrApp(initDir_);
  request.fileName = filename_;
  request.filters = SplitFilter(filter_);
  request.filterIndex = filterIndex_;
  request.title = dialogTitle_;
  return request;
}

void clsCDEx::ShowOpen() { Show(DialogRequest::Kind::Open); }

void clsCDEx::ShowSave() { Show(DialogRequest::Kind::Save); }

void clsCDEx::Show(DialogRequest::Kind kind) {
  const std::optional<std::string> chosen = RunDialog(Prepare_Dialog(kind));
  if (chosen && !chosen->empty()) {
    filename_ = *chosen;
    const auto slash = chosen->rfind('/');
    fileTitle_ = slash == std::string::npos ? *chosen : chosen->substr(slash + 1);
    return;
  }
  if (cancelError_) filename_.clear();
}

std::optional<std::string> clsCDEx::RunDialog(const DialogRequest& request) {
  const bool save = request.kind == DialogRequest::Kind::Save;
  QFileDialog dialog(request.owner, Text(request.title), QFile::decodeName(request.initialDir.c_str()));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(!save && (request.flags & kOfnFileMustExist) ? QFileDialog::ExistingFile
                                                                  : QFileDialog::AnyFile);
  // The commands ask their own overwrite question.
  if (save && !(request.flags & kOfnOverwritePrompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);

  QStringList names;
  for (const auto& [description, pattern] : request.filters) names.append(NameFilter(description, pattern));
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    const int chosen = request.filterIndex > 0 ? request.filterIndex - 1 : 0;
    dialog.selectNameFilter(names.at(chosen < names.size() ? chosen : 0));
  }
  QString suffix = Text(request.defaultExt);
  while (suffix.startsWith(u'.')) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (!request.fileName.empty()) dialog.selectFile(QFile::decodeName(request.fileName.c_str()));

  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return QFile::encodeName(files.first()).toStdString();
}

void PrepareDatDialog(clsCDEx& dialog, const std::string& title, QWidget* owner, const ProgramPlaces& places) {
  dialog.SetCancelError(true);
  dialog.SetDialogTitle(title);
  dialog.SetFilename(kProposedDatName);
  dialog.SethOwner(owner);
  dialog.SetFilter(kDatFilter);
  dialog.SetSelDir(places.datasFolder);
  dialog.SetInitDir(DatDialogFolder(places));
}

}  // namespace brannoc::gui
