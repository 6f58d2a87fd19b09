#include "gui/application.h"

#include <QApplication>
#include <QStyleFactory>

#include "gui/icons.h"

namespace brannoc::gui {

void ConfigureApplication() {
  QApplication::setApplicationName(QStringLiteral("brannoc"));
  QApplication::setApplicationVersion(QStringLiteral(BRANNOC_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("brannoc"));
  // The window's coloured buttons and panels are drawn from their palettes, which the
  // Fusion style honours on every desktop.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setWindowIcon(AppIcon());
}

}  // namespace brannoc::gui
