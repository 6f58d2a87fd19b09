#include <QApplication>

#include <chrono>
#include <csignal>

#include "gui/application.h"
#include "gui/commands.h"
#include "gui/main_window.h"
#include "gui/program_runs.h"

int main(int argc, char* argv[]) {
  // A write past the file-size limit then fails with EFBIG, which the save reports,
  // instead of ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  brannoc::gui::ConfigureApplication();
  int status = 0;
  {
    brannoc::gui::MainWindow window;
    brannoc::gui::WireCommands(window);
    window.show();
    status = QApplication::exec();
  }
  // The windows are gone and ask for no more runs; those under way end and are kept.
  brannoc::gui::WaitForBackgroundRuns(std::chrono::seconds(5));
  return status;
}
