#include <QApplication>

#include <csignal>

#include "gui/application.h"
#include "gui/commands.h"
#include "gui/main_window.h"

int main(int argc, char* argv[]) {
  // A write past the file-size limit then fails with EFBIG, which the save reports,
  // instead of ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  brannoc::gui::ConfigureApplication();
  brannoc::gui::MainWindow window;
  brannoc::gui::WireCommands(window);
  window.show();
  return QApplication::exec();
}
