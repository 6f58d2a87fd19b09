#include "gui/program_places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "core/dat/datainfos.h"
#include "core/zx81/paths.h"

namespace brannoc::gui {

namespace {

constexpr const char* kDatasName = "datas";

bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

bool InGroup(gid_t group) {
  if (group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  }
  return false;
}

std::string StdPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

bool FolderWritableByUser(const std::string& folder) {
  struct stat status {};
  if (folder.empty() || ::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  mode_t bit = S_IWOTH;
  if (status.st_uid == ::geteuid()) {
    bit = S_IWUSR;
  } else if (InGroup(status.st_gid)) {
    bit = S_IWGRP;
  }
  return (status.st_mode & bit) != 0;
}

ProgramPlaces PlacesBeside(const std::string& programFolder) {
  ProgramPlaces places;
  places.settingsFile = JoinPath(programFolder, kDatainfosName);
  places.datasFolder = JoinPath(programFolder, kDatasName);
  places.fallbackFolder = programFolder;
  places.startFolder = programFolder;
  return places;
}

bool PartOfInstallation(const std::string& programFolder) {
  return FileExists(JoinPath(programFolder, "../share/applications/brannoc.desktop"));
}

ProgramPlaces ChoosePlaces(const PlaceInputs& inputs) {
  const bool portable = FolderWritableByUser(inputs.programFolder) && !PartOfInstallation(inputs.programFolder);
  if (portable) return PlacesBeside(inputs.programFolder);
  ProgramPlaces places;
  places.installed = true;
  places.settingsFile = JoinPath(inputs.configFolder, kDatainfosName);
  places.datasFolder = JoinPath(inputs.dataFolder, kDatasName);
  places.fallbackFolder = IsFolder(inputs.documentsFolder) ? inputs.documentsFolder : inputs.homeFolder;
  places.startFolder = inputs.currentFolder.empty() ? inputs.homeFolder : inputs.currentFolder;
  return places;
}

std::string CurrentFolder() {
  std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
  const std::string physical = here ? std::string(here.get()) : std::string();
  const char* pwd = std::getenv("PWD");
  struct stat walked {};
  struct stat actual {};
  if (pwd && pwd[0] == '/' && !physical.empty() && ::stat(pwd, &walked) == 0 &&
      ::stat(physical.c_str(), &actual) == 0 && walked.st_dev == actual.st_dev && walked.st_ino == actual.st_ino) {
    return pwd;
  }
  return physical;
}

PlaceInputs SystemPlaceInputs() {
  PlaceInputs inputs;
  inputs.programFolder = GetAppPath();
  inputs.configFolder = StdPath(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
  inputs.dataFolder = StdPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  inputs.documentsFolder = StdPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  inputs.homeFolder = StdPath(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
  inputs.currentFolder = CurrentFolder();
  return inputs;
}

const ProgramPlaces& RunningProgramPlaces() {
  static const ProgramPlaces places = ChoosePlaces(SystemPlaceInputs());
  return places;
}

std::string DatDialogFolder(const ProgramPlaces& places) {
  return IsFolder(places.datasFolder) ? places.datasFolder : places.fallbackFolder;
}

}  // namespace brannoc::gui
