#include "gui/scan_options.h"

#include <QAction>
#include <QMenu>
#include <QSettings>

namespace brannoc::gui {

namespace {

QSettings UserSettings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("brannoc"), QStringLiteral("brannoc"));
}

QAction* AddOption(QMenu* menu, const QString& caption, const QString& objectName, const QString& key) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(objectName);
  action->setCheckable(true);
  action->setChecked(UserSettings().value(key, false).toBool());
  QObject::connect(action, &QAction::toggled, action, [key](bool checked) { UserSettings().setValue(key, checked); });
  return action;
}

}  // namespace

ScanOptionsMenu::ScanOptionsMenu(QMenu* tools, QObject* parent) : QObject(parent) {
  tools->addSeparator();
  subfolders_ = AddOption(tools, QStringLiteral("Include subfolders"), QStringLiteral("Mnu_Subfolders"),
                          QStringLiteral("scan/includeSubfolders"));
  inside_ = AddOption(tools, QStringLiteral("Look inside tape files and archives"), QStringLiteral("Mnu_Inside"),
                      QStringLiteral("scan/lookInside"));
}

ScanOptions ScanOptionsMenu::Options(std::string patterns) const {
  ScanOptions options;
  options.recursive = subfolders_->isChecked();
  options.lookInside = inside_->isChecked();
  options.patterns = std::move(patterns);
  return options;
}

}  // namespace brannoc::gui
