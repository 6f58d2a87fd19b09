#include <QApplication>
#include <QStyleFactory>

#include <csignal>

#include "gui/commands.h"
#include "gui/icons.h"
#include "gui/main_window.h"

int main(int argc, char* argv[]) {
  // A write past the file-size limit then fails with EFBIG, which the save reports,
  // instead of ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("brannoc"));
  QApplication::setApplicationDisplayName(QStringLiteral("Brannoc"));
  QApplication::setDesktopFileName(QStringLiteral("brannoc"));
  // The window's coloured buttons and panels are drawn from their palettes, which the
  // Fusion style honours on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setWindowIcon(brannoc::gui::AppIcon());

  brannoc::gui::MainWindow window;
  brannoc::gui::WireCommands(window);
  window.show();
  return QApplication::exec();
}
