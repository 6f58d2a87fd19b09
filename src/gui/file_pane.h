#pragma once

#include <QListWidget>
#include <string>
#include <vector>

namespace brannoc::gui {

// Scan_Dir: the file pane. It lists what the core's file listing gives for its directory
// and pattern, the very names the scan then reads.
class FilePane : public QListWidget {
  Q_OBJECT

 public:
  explicit FilePane(QWidget* parent = nullptr);

  void SetDirectory(std::string dir) { directory_ = std::move(dir); }
  const std::string& Directory() const { return directory_; }
  void SetPattern(std::string pattern) { pattern_ = std::move(pattern); }
  const std::string& Pattern() const { return pattern_; }

  // Lists the directory again, at once.
  void Refresh();

  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::string directory_;
  std::string pattern_ = "*.*";
  std::vector<std::string> names_;
};

}  // namespace brannoc::gui
