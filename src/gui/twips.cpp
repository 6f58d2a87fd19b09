#include "gui/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace brannoc::gui {

Twips Twips::OfPrimaryScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return Twips();
  return Twips(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
}

}  // namespace brannoc::gui
