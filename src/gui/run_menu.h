#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/machine/program_runner.h"
#include "core/program/web_catalogue.h"

class QActionGroup;
class QMenu;

namespace brannoc::gui {

class MainWindow;
class clsCDEx;

inline constexpr const char* kRunSecondsTitle = "Run seconds";
inline constexpr const char* kRunAllTitle = "Run every program";

// What "Run every program" found, row by row.
struct RunTally {
  std::size_t running = 0;
  std::size_t stopped = 0;
  std::size_t lost = 0;
  std::size_t loadErrors = 0;
  std::size_t unreadable = 0;  // rows whose file could no longer be read
  std::size_t notRun = 0;          // left when the work was stopped

  void Add(const RowRun& run);
  // The closing message: the counts, what was left, and a cache that could not be written.
  std::string Text(const std::string& cacheError) const;
};

// What running rows behind the waiting panel came to.
struct RowsRun {
  std::size_t done = 0;     // rows run before the work ended or was stopped
  std::string failure;      // why the work could not go on
  std::string cacheError;   // why the runs could not be kept
};

// Runs the rows' programs on every core beside the event loop, behind the main window's
// waiting panel with its progress and "Cancel" (Escape does the same); done takes each row's
// result, one at a time, on the threads. The runs are kept in the run cache.
RowsRun RunRowsBehindWaitPanel(MainWindow& window, const ProgramRunner& runner, const std::vector<DatabaseItem>& rows,
                               const std::function<void(std::size_t, const RowRun&)>& done);

// The running screens of the web export: every row's program is run first, behind the
// waiting panel, and the pages then take the runs from the cache. None without a ROM or a
// cache.
RunningScreenReader PrepareRunningScreens(MainWindow& window);

// The Tools menu's entries for running programs: "ZX81 ROM..." (Mnu_Rom), "Run seconds..."
// (Mnu_RunSeconds), the RAM submenu "ZX81 RAM" (Mnu_RunRam, its entries Mnu_RunRam_1,
// Mnu_RunRam_2, Mnu_RunRam_16, Mnu_RunRam_32) and "Run every program" (Mnu_RunAll). The
// choices are kept in brannoc.ini, where brannoc-cli finds the ROM too; the windows that
// show runs hear of every change.
class RunMenu : public QObject {
  Q_OBJECT

 public:
  RunMenu(QMenu* tools, MainWindow& window);
  ~RunMenu() override;

  // The open dialog of "ZX81 ROM..."; tests give one that answers from a script.
  void SetFileDialog(std::unique_ptr<clsCDEx> dialog);

 private:
  void Mnu_Rom_Click();
  void Mnu_RunSeconds_Click();
  void Mnu_RunRam_Click(int kib);
  void Mnu_RunAll_Click();

  MainWindow& window_;
  std::unique_ptr<clsCDEx> fileDialog_;
  QActionGroup* ram_ = nullptr;
};

}  // namespace brannoc::gui
