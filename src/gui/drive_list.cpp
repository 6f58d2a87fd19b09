#include "gui/drive_list.h"

#include <sys/stat.h>

#include <QSignalBlocker>
#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace brannoc::gui {

namespace {

// Kernel and service file systems: nothing a user keeps program files on.
constexpr std::array<std::string_view, 30> kPseudoTypes = {
    "proc",       "sysfs",     "tmpfs",     "devtmpfs",  "devpts",     "cgroup",
    "cgroup2",    "securityfs", "pstore",   "debugfs",   "tracefs",    "configfs",
    "fusectl",    "mqueue",    "hugetlbfs", "bpf",       "autofs",     "binfmt_misc",
    "efivarfs",   "rpc_pipefs", "nsfs",     "ramfs",     "selinuxfs",  "nfsd",
    "squashfs",   "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "overlay", "devfs"};

constexpr std::array<std::string_view, 6> kSystemTrees = {"/proc", "/sys", "/dev", "/run", "/snap", "/boot"};

bool Under(std::string_view path, std::string_view tree) {
  return path == tree || (path.size() > tree.size() && path.substr(0, tree.size()) == tree && path[tree.size()] == '/');
}

// The mounts table writes blanks, tabs, new lines and backslashes as octal escapes.
std::string Unescape(std::string_view field) {
  const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
        isOctal(field[i + 3])) {
      out.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(field[i]);
  }
  return out;
}

}  // namespace

std::vector<std::string> ListMountPoints(std::string_view mountsText,
                                         const std::function<bool(const std::string&)>& isDirectory) {
  std::vector<std::string> drives;
  std::istringstream lines{std::string(mountsText)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, mountPoint, type;
    if (!(fields >> device >> mountPoint >> type)) continue;
    mountPoint = Unescape(mountPoint);
    if (mountPoint.empty() || mountPoint.front() != '/') continue;
    if (mountPoint == "/") continue;
    if (std::find(kPseudoTypes.begin(), kPseudoTypes.end(), type) != kPseudoTypes.end()) continue;
    const bool systemTree = std::any_of(kSystemTrees.begin(), kSystemTrees.end(),
                                        [&](std::string_view tree) { return Under(mountPoint, tree); });
    if (systemTree && !Under(mountPoint, "/run/media")) continue;
    if (std::find(drives.begin(), drives.end(), mountPoint) != drives.end()) continue;
    if (isDirectory && !isDirectory(mountPoint)) continue;
    drives.push_back(mountPoint);
  }
  std::sort(drives.begin(), drives.end());
  // The root is always offered: every path lies on it when nothing else holds it.
  drives.insert(drives.begin(), "/");
  return drives;
}

std::string DriveOfPath(const std::vector<std::string>& drives, const std::string& path) {
  std::string best = "/";
  for (const std::string& drive : drives) {
    if (drive.size() > best.size() && Under(path, drive)) best = drive;
  }
  return best;
}

std::vector<std::string> SystemDrives() {
  std::ifstream mounts("/proc/self/mounts");
  std::stringstream text;
  text << mounts.rdbuf();
  return ListMountPoints(text.str(), [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  });
}

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("Drive1"));
  connect(this, &QComboBox::activated, this, [this](int index) { emit DriveChanged(itemText(index)); });
}

void DriveList::Fill(const std::vector<std::string>& drives, const std::string& path) {
  const QSignalBlocker quiet(this);
  clear();
  for (const std::string& drive : drives) addItem(QString::fromStdString(drive));
  setCurrentIndex(findText(QString::fromStdString(DriveOfPath(drives, path)), Qt::MatchExactly));
}

std::vector<std::string> DriveList::Drives() const {
  std::vector<std::string> drives;
  for (int i = 0; i < count(); ++i) drives.push_back(itemText(i).toStdString());
  return drives;
}

std::string DriveList::Drive() const { return currentText().toStdString(); }

}  // namespace brannoc::gui
