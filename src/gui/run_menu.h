#pragma once

#include <QObject>
#include <cstddef>
#include <memory>
#include <string>

#include "core/machine/program_runner.h"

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
