#pragma once

#include <QComboBox>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brannoc::gui {

// The mount points a user would pick as a drive, from the text of a mounts table
// (/proc/self/mounts): the root and real file systems, no pseudo file systems, nothing
// under /proc, /sys, /dev or /run (but removable media under /run/media), no mount of a
// single file. The root comes first, the others in ascending order, each once.
// isDirectory tells whether a mount point is a directory that can be looked at.
std::vector<std::string> ListMountPoints(std::string_view mountsText,
                                         const std::function<bool(const std::string&)>& isDirectory);

// The mount point among drives that holds path: the longest one that is path or one of
// its ancestors; "/" when none does.
std::string DriveOfPath(const std::vector<std::string>& drives, const std::string& path);

// Drive1: the drive list, named by mount point.
class DriveList : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveList(QWidget* parent = nullptr);

  // Fills the list from the system's mounts table; shows the drive of path, quietly.
  void Fill(const std::vector<std::string>& drives, const std::string& path);
  std::vector<std::string> Drives() const;
  std::string Drive() const;

 signals:
  // The user chose a drive.
  void DriveChanged(const QString& drive);
};

// The mounts of this system, as ListMountPoints gives them.
std::vector<std::string> SystemDrives();

}  // namespace brannoc::gui
