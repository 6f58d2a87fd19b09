#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/program_places.h"

namespace brannoc::gui {

// The filter that both DAT commands offer (two blanks before "(*.dat)").
inline constexpr const char* kDatFilter = "RomCenter database files  (*.dat)|*.dat|Other files (*.*)|*.*";
// The name both DAT commands propose.
inline constexpr const char* kProposedDatName = "My_Database.dat";
// The import reads Logiqx XML datafiles as well.
inline constexpr const char* kImportFilter =
    "RomCenter or Logiqx database files  (*.dat;*.xml)|*.dat;*.xml|Other files (*.*)|*.*";

// Option bits of the file dialogs that Brannoc's commands use.
inline constexpr std::uint32_t kOfnOverwritePrompt = 0x2;   // the save dialog asks before overwriting
inline constexpr std::uint32_t kOfnFileMustExist = 0x1000;  // the open dialog takes only existing files
// Bits that would give the dialog a hook procedure or a custom template: never passed on.
inline constexpr std::uint32_t kOfnHookBits = 0x20 | 0x40 | 0x80;

// What a file dialog is asked to show: the properties of clsCDEx as Prepare_Dialog turns
// them into one request.
struct DialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  QWidget* owner = nullptr;
  // Description and pattern pairs, in order; patterns as written (";" between several).
  std::vector<std::pair<std::string, std::string>> filters;
  int filterIndex = 0;  // counted from 1; 0 selects the first
  std::string fileName;  // the proposal
  std::string initialDir;
  std::string title;
  std::uint32_t flags = 0;  // without kOfnHookBits
  std::string defaultExt;
};

// The pairs of a filter string "description|pattern|description|pattern"; a description
// without its pattern is dropped, the empty string gives none.
std::vector<std::pair<std::string, std::string>> SplitFilter(const std::string& filter);

// The open and save file dialogs behind a set of properties. Texts are UTF-8; file names
// and folders are the file system's own bytes. The dialog itself runs in RunDialog, which
// tests override to answer without a window.
class clsCDEx {
 public:
  virtual ~clsCDEx() = default;

  const std::string& Filename() const { return filename_; }
  void SetFilename(std::string value) { filename_ = std::move(value); }
  const std::string& FileTitle() const { return fileTitle_; }
  void SetFileTitle(std::string value) { fileTitle_ = std::move(value); }
  const std::string& DialogTitle() const { return dialogTitle_; }
  void SetDialogTitle(std::string value) { dialogTitle_ = std::move(value); }
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string value) { filter_ = std::move(value); }
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int value) { filterIndex_ = value; }
  const std::string& InitDir() const { return initDir_; }
  void SetInitDir(std::string value) { initDir_ = std::move(value); }
  // Kept for the caller; the dialogs do not look at it.
  const std::string& SelDir() const { return selDir_; }
  void SetSelDir(std::string value) { selDir_ = std::move(value); }
  const std::string& DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(std::string value) { defaultExt_ = std::move(value); }
  std::uint32_t flags() const { return flags_; }
  void Setflags(std::uint32_t value) { flags_ = value; }
  bool CancelError() const { return cancelError_; }
  void SetCancelError(bool value) { cancelError_ = value; }
  QWidget* hOwner() const { return owner_; }
  void SethOwner(QWidget* value) { owner_ = value; }

  // Show the dialog modally and return when it closes. A confirmed file sets Filename to
  // its full path and FileTitle to its name; a cancel empties Filename when CancelError is
  // set and leaves it otherwise.
  void ShowOpen();
  void ShowSave();

  // The request the properties give; an empty InitDir means the program's folder.
  DialogRequest Prepare_Dialog(DialogRequest::Kind kind) const;

 protected:
  // Runs the dialog: the chosen full path, or nothing when the user cancelled.
  virtual std::optional<std::string> RunDialog(const DialogRequest& request);

 private:
  void Show(DialogRequest::Kind kind);

  std::string filename_;
  std::string fileTitle_;
  std::string dialogTitle_;
  std::string filter_;
  int filterIndex_ = 0;
  std::string initDir_;
  std::string selDir_;
  std::string defaultExt_;
  std::uint32_t flags_ = 0;
  bool cancelError_ = false;
  QPointer<QWidget> owner_;
};

// Sets the properties both DAT commands rely on before each use: CancelError, the title,
// the proposal "My_Database.dat", the owner, the filter, SelDir (the "datas" folder) and the
// initial folder: the "datas" folder when it exists, else the places' fallback.
void PrepareDatDialog(clsCDEx& dialog, const std::string& title, QWidget* owner, const ProgramPlaces& places);

}  // namespace brannoc::gui
