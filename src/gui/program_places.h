#pragma once

#include <string>

namespace brannoc::gui {

// Where the program keeps its settings file, where its DAT file dialogs open and which
// folder its panes show at start. A program whose folder the user may write (a build tree,
// an unpacked folder) keeps everything beside itself; an installed one uses the user's own
// folders.
struct ProgramPlaces {
  bool installed = false;
  std::string settingsFile;    // Datainfos.ini
  std::string datasFolder;     // the "datas" folder DAT files are kept in; it may not exist
  std::string fallbackFolder;  // where the DAT file dialogs open while datasFolder does not exist
  std::string startFolder;     // what the directory and file panes show at start
};

// What the choice is made from; the system's values come from SystemPlaceInputs.
struct PlaceInputs {
  std::string programFolder;
  std::string configFolder;     // the user's configuration folder for this program
  std::string dataFolder;       // the user's data folder for this program
  std::string documentsFolder;  // empty when there is none
  std::string homeFolder;
  std::string currentFolder;
};

// Portable when the program's folder is writable by the user and the program is not part
// of an installation: the settings file and "datas" beside the program, both panes at the
// program's folder. Installed otherwise: the settings file in configFolder, "datas" in
// dataFolder, the dialogs falling back to the documents folder (when it exists) or home,
// both panes at the current folder.
ProgramPlaces ChoosePlaces(const PlaceInputs& inputs);

// Whether the program in programFolder is part of an installation: its desktop entry was
// installed beside it (programFolder/../share/applications/brannoc.desktop). So a program
// installed for everyone counts as installed for the administrator too, who may write its
// folder.
bool PartOfInstallation(const std::string& programFolder);

// The places of a program that lies in programFolder and keeps everything beside itself.
ProgramPlaces PlacesBeside(const std::string& programFolder);

// Whether the user may create files in folder, judged by its permission bits as well, so
// that a folder no one is meant to write counts as read-only for the administrator too.
bool FolderWritableByUser(const std::string& folder);

// The current folder as the user reached it: $PWD when it names the same folder as the
// process's working directory (so a path walked through a symbolic link is kept), else the
// working directory itself.
std::string CurrentFolder();

// The inputs of this run: the program's folder, the user's folders as the platform names
// them (the application name must be set before), the current folder.
PlaceInputs SystemPlaceInputs();

// The places of this run, chosen once.
const ProgramPlaces& RunningProgramPlaces();

// The folder a DAT file dialog opens in now: datasFolder when it exists, else fallbackFolder.
std::string DatDialogFolder(const ProgramPlaces& places);

}  // namespace brannoc::gui
