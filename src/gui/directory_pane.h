#pragma once

#include <QListWidget>
#include <string>
#include <vector>

namespace brannoc::gui {

// The subdirectories of dir that a directory list shows: not hidden, symbolic links to
// directories included, in ascending order of name without regard to case. Gives false and
// the system's description when dir cannot be opened.
bool ListSubdirectories(const std::string& dir, std::vector<std::string>& names, std::string& error);

// The folders from the root down to path: "/", "/home", "/home/user" for "/home/user".
std::vector<std::string> AncestorPaths(const std::string& path);

// The folder path names, reached from the folder `from` when path is relative, with "." and
// ".." resolved by name and without a trailing "/": symbolic links on the way are kept, so
// the pane shows the path the user walked.
std::string WalkedPath(const std::string& path, const std::string& from);

// Dir1: a classic directory list. It shows the current directory's ancestors from the root
// down, each indented one step more than its parent, the current directory last among
// them, then its subdirectories one step further in; a double-click on an entry, or Enter
// on the selected one, makes it the current directory.
class DirectoryPane : public QListWidget {
  Q_OBJECT

 public:
  explicit DirectoryPane(QWidget* parent = nullptr);

  const std::string& Path() const { return path_; }

  // Makes path (as walked, see WalkedPath) the current directory; gives false with the
  // system's description, changing nothing, when it cannot be opened. PathChanged follows
  // only when the directory changed.
  bool SetPath(const std::string& path, std::string* error = nullptr);

  // Reads the current directory's subdirectories again.
  void Refresh();

  // The folder that entry row stands for.
  std::string EntryPath(int row) const;

 signals:
  void PathChanged(const QString& path);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool Fill(const std::string& path, std::string* error);
  void OpenEntry(const QListWidgetItem* entry);

  std::string path_;
};

}  // namespace brannoc::gui
