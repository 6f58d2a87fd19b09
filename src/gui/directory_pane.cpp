#include "gui/directory_pane.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/database/file_listing.h"
#include "core/zx81/paths.h"
#include "gui/program_places.h"

namespace brannoc::gui {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndentPixels = 8;

// Shifts each entry right by its depth, as a directory list indents its tree.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem shifted(option);
    shifted.rect.adjust(index.data(kDepthRole).toInt() * kIndentPixels, 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += index.data(kDepthRole).toInt() * kIndentPixels;
    return size;
  }
};

}  // namespace

bool ListSubdirectories(const std::string& dir, std::vector<std::string>& names, std::string& error) {
  names.clear();
  struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
  if (!handle) {
    error = std::strerror(errno);
    return false;
  }
  const int dirFd = ::dirfd(handle.get());
  while (const dirent* entry = ::readdir(handle.get())) {
    const std::string_view name(entry->d_name);
    if (IsHiddenName(name)) continue;  // also "." and ".."
    bool directory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      directory = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    if (directory) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return NameLess(a, b); });
  return true;
}

std::vector<std::string> AncestorPaths(const std::string& path) {
  std::vector<std::string> paths = {"/"};
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) paths.push_back(path.substr(0, end));
    start = end + 1;
  }
  return paths;
}

DirectoryPane::DirectoryPane(QWidget* parent) : QListWidget(parent) {
  setObjectName(QStringLiteral("Dir1"));
  setItemDelegate(new IndentDelegate(this));
  setUniformItemSizes(true);
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { OpenEntry(item); });
}

void DirectoryPane::OpenEntry(const QListWidgetItem* entry) {
  // A folder that cannot be opened leaves the list where it is; this pane reports nothing.
  if (entry) SetPath(entry->data(kPathRole).toString().toStdString());
}

void DirectoryPane::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
    OpenEntry(currentItem());
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

std::string WalkedPath(const std::string& path, const std::string& from) {
  std::filesystem::path walked(path);
  if (walked.is_relative()) walked = std::filesystem::path(from) / walked;
  std::string normal = walked.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

bool DirectoryPane::SetPath(const std::string& path, std::string* error) {
  const std::string walked = WalkedPath(path, path_.empty() ? CurrentFolder() : path_);
  if (!Fill(walked, error)) return false;
  const bool changed = walked != path_;
  path_ = walked;
  if (changed) emit PathChanged(QString::fromStdString(path_));
  return true;
}

void DirectoryPane::Refresh() {
  if (!path_.empty()) Fill(path_, nullptr);
}

std::string DirectoryPane::EntryPath(int row) const {
  const QListWidgetItem* entry = item(row);
  return entry ? entry->data(kPathRole).toString().toStdString() : std::string();
}

bool DirectoryPane::Fill(const std::string& path, std::string* error) {
  std::vector<std::string> subdirectories;
  std::string failure;
  if (!ListSubdirectories(path, subdirectories, failure)) {
    if (error) *error = failure;
    return false;
  }
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  const auto add = [this](const QIcon& icon, const std::string& name, const std::string& entryPath, int depth) {
    auto* entry = new QListWidgetItem(icon, QString::fromStdString(name), this);
    entry->setData(kPathRole, QString::fromStdString(entryPath));
    entry->setData(kDepthRole, depth);
  };
  setUpdatesEnabled(false);
  clear();
  const std::vector<std::string> ancestors = AncestorPaths(path);
  for (std::size_t depth = 0; depth < ancestors.size(); ++depth) {
    const std::string& ancestor = ancestors[depth];
    add(open, depth == 0 ? ancestor : ancestor.substr(ancestor.rfind('/') + 1), ancestor, static_cast<int>(depth));
  }
  const int currentRow = count() - 1;
  for (const std::string& name : subdirectories) {
    add(closed, name, JoinPath(path, name), static_cast<int>(ancestors.size()));
  }
  setCurrentRow(currentRow);
  setUpdatesEnabled(true);
  return true;
}

}  // namespace brannoc::gui
