#include "gui/run_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <unordered_set>

#include "core/visible_text.h"
#include "core/zx81/crc32.h"
#include "gui/app_settings.h"
#include "gui/file_dialogs.h"
#include "gui/main_window.h"
#include "gui/program_runs.h"

namespace brannoc::gui {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(40);

}  // namespace

void RunTally::Add(const RowRun& run) {
  // Rows without a program (imported ones, tapes' own rows, files of other kinds) count for
  // nothing; a program whose file went does.
  if (!run.run) {
    if (run.unreadable) ++unreadable;
    return;
  }
  switch (run.run->outcome.kind) {
    case RunKind::kRunning: ++running; break;
    case RunKind::kStopped: ++stopped; break;
    case RunKind::kLost: ++lost; break;
    case RunKind::kLoadError: ++loadErrors; break;
  }
}

std::string RunTally::Text(const std::string& cacheError) const {
  const std::size_t run = running + stopped + lost + loadErrors;
  std::string text = "Programs run: " + std::to_string(run) + ".\r\n\r\nStill running: " + std::to_string(running) +
                     "\r\nStopped with a report: " + std::to_string(stopped) + "\r\nLost: " + std::to_string(lost) +
                     "\r\nNot loaded (load error): " + std::to_string(loadErrors);
  if (unreadable > 0) text += "\r\nPrograms whose file could not be read: " + std::to_string(unreadable);
  if (notRun > 0) text += "\r\n\r\nStopped: " + std::to_string(notRun) + " rows were not run.";
  if (!cacheError.empty()) text += "\r\n\r\nThe runs could not be kept for later: " + VisibleText(cacheError);
  return text;
}

RunMenu::RunMenu(QMenu* tools, MainWindow& window)
    : QObject(&window), window_(window), fileDialog_(std::make_unique<clsCDEx>()) {
  setObjectName(u"Run_Menu"_s);
  tools->addSeparator();
  QAction* rom = tools->addAction(u"ZX81 ROM..."_s, this, [this] { Mnu_Rom_Click(); });
  rom->setObjectName(u"Mnu_Rom"_s);
  QAction* seconds = tools->addAction(u"Run seconds..."_s, this, [this] { Mnu_RunSeconds_Click(); });
  seconds->setObjectName(u"Mnu_RunSeconds"_s);

  QMenu* ram = tools->addMenu(u"ZX81 RAM"_s);
  ram->setObjectName(u"Mnu_RunRam"_s);
  ram_ = new QActionGroup(this);
  ram_->setExclusive(true);
  const int chosen = UserRunSettings().ramKiB;
  for (const int kib : kRunRamSizes) {
    QAction* size = ram->addAction(u"%1 KiB"_s.arg(kib));
    size->setObjectName(u"Mnu_RunRam_%1"_s.arg(kib));
    size->setCheckable(true);
    size->setChecked(kib == chosen);
    ram_->addAction(size);
    connect(size, &QAction::triggered, this, [this, kib] { Mnu_RunRam_Click(kib); });
  }

  QAction* all = tools->addAction(u"Run every program"_s, this, [this] { Mnu_RunAll_Click(); });
  all->setObjectName(u"Mnu_RunAll"_s);
}

RunMenu::~RunMenu() = default;

void RunMenu::SetFileDialog(std::unique_ptr<clsCDEx> dialog) { fileDialog_ = std::move(dialog); }

void RunMenu::Mnu_Rom_Click() {
  clsCDEx& dialog = *fileDialog_;
  dialog.SetCancelError(true);
  dialog.SetDialogTitle(kRomTitle);
  dialog.SetFilter("ZX81 ROM files (*.rom;*.bin;*.zip)|*.rom;*.bin;*.zip|Other files (*.*)|*.*");
  dialog.SetFilterIndex(1);
  dialog.SetFilename({});
  dialog.Setflags(kOfnFileMustExist);
  dialog.SethOwner(&window_);
  dialog.SetInitDir(QFile::encodeName(LastFolder(QString::fromLatin1(kRomFolder), QDir::homePath())).toStdString());
  dialog.ShowOpen();
  const std::string path = dialog.Filename();
  if (path.empty()) return;
  const RomReading reading = ReadZX81Rom(path);
  if (!reading.rom) {
    window_.Prompt().Tell(kRomTitle, VisibleText(reading.error), MessageIcon::Error);
    return;
  }
  KeepRomPath(path, window_.Prompt());
  RememberFolder(QString::fromLatin1(kRomFolder), QFile::decodeName(path.c_str()));
  emit RunChoiceSignals::Instance().Changed();
  window_.Prompt().Tell(kRomTitle,
                        "Programs now run on the ZX81 ROM of CRC-32 " + CrcText(reading.rom->crc) + ", read from " +
                            VisibleText(reading.rom->source) + ".",
                        MessageIcon::Information);
}

void RunMenu::Mnu_RunSeconds_Click() {
  const int now = static_cast<int>(UserRunSettings().seconds);
  const std::optional<std::string> answer =
      window_.Prompt().Ask("Emulated seconds a run lasts once the program has started (" +
                               std::to_string(kMinRunSeconds) + " to " + std::to_string(kMaxRunSeconds) + "):",
                           kRunSecondsTitle, std::to_string(now));
  if (!answer) return;
  const std::optional<int> seconds = ParseRunSeconds(*answer);
  if (!seconds) {
    window_.Prompt().Tell(kRunSecondsTitle,
                          VisibleText(*answer) + " is no number of seconds from " + std::to_string(kMinRunSeconds) +
                              " to " + std::to_string(kMaxRunSeconds) + ".",
                          MessageIcon::Error);
    return;
  }
  if (*seconds == now) return;
  KeepRunSeconds(*seconds, window_.Prompt());
  emit RunChoiceSignals::Instance().Changed();
}

void RunMenu::Mnu_RunRam_Click(int kib) {
  if (kib == UserRunSettings().ramKiB) return;
  KeepRunRam(kib, window_.Prompt());
  emit RunChoiceSignals::Instance().Changed();
}

RowsRun RunRowsBehindWaitPanel(MainWindow& window, const ProgramRunner& runner, const std::vector<DatabaseItem>& rows,
                               const std::function<void(std::size_t, const RowRun&)>& done) {
  RowsRun end;
  std::atomic<std::size_t> shownDone{0};
  std::atomic<bool> stop{false};
  window.RunStoppableRead([&] {
    window.ShowProgress(0, rows.size(), true);
    // A stop that came while the panel was drawn is heeded from the first rows on.
    if (window.StopRequested()) stop = true;
    // The rows run on every core beside the event loop, which keeps the window drawn and
    // takes the stop.
    auto work = std::async(std::launch::async, [&] {
      try {
        runner.RunRows(
            rows,
            [&](std::size_t index, RowRun run) {
              done(index, run);
              shownDone = ++end.done;
            },
            [&stop] { return !stop.load(); });
      } catch (const std::exception& e) {
        end.failure = e.what();
      }
      runner.SaveCache(end.cacheError);
    });
    while (work.wait_for(kProgressInterval) != std::future_status::ready) {
      if (window.StopRequested()) stop = true;
      window.ShowProgress(shownDone.load(), rows.size(), true);
    }
    work.get();
  });
  return end;
}

RunningScreenReader PrepareRunningScreens(MainWindow& window) {
  const RunnerChoice choice = UserProgramRunner();
  // Without a cache every page would run its program again, on the window's thread.
  if (!choice.runner || choice.runner->Cache() == nullptr) return {};
  const std::vector<DatabaseItem>& rows = window.Database().Items();
  auto ran = std::make_shared<std::unordered_set<std::uint64_t>>();
  const RowsRun end = RunRowsBehindWaitPanel(window, *choice.runner, rows, [&](std::size_t index, const RowRun& run) {
    if (run.run) ran->insert(rows[index].serial);
  });
  if (!end.failure.empty() || !choice.runner->Cache()->Problem().empty()) return {};
  // The pages take the runs from the cache; a row not run (the work was stopped) keeps its
  // saved screen alone.
  return [runner = choice.runner, ran](const DatabaseItem& row) -> std::optional<RunningScreen> {
    if (!ran->contains(row.serial)) return std::nullopt;
    RowRun run = runner->RunRow(row);
    if (!run.run) return std::nullopt;
    return RunningScreen{std::move(run.run->picture), RunOutcomeText(run.run->outcome), run.run->hiRes};
  };
}

void RunMenu::Mnu_RunAll_Click() {
  UserPrompt& prompt = window_.Prompt();
  const RunnerChoice choice = UserProgramRunner();
  if (!choice.runner) {
    prompt.Tell(kRomTitle, VisibleText(choice.error), MessageIcon::Error);
    return;
  }
  const std::vector<DatabaseItem>& rows = window_.Database().Items();
  RunTally tally;
  const RowsRun end =
      RunRowsBehindWaitPanel(window_, *choice.runner, rows, [&tally](std::size_t, const RowRun& run) { tally.Add(run); });
  tally.notRun = rows.size() - end.done;
  if (!end.failure.empty()) {
    prompt.Tell(kRunAllTitle, "The programs could not be run: " + end.failure, MessageIcon::Error);
    return;
  }
  prompt.Tell(kRunAllTitle, tally.Text(end.cacheError), MessageIcon::Information);
}

}  // namespace brannoc::gui
