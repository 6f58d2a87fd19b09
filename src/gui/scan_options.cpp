#include "gui/scan_options.h"

#include <QAction>
#include <QMenu>

#include "core/collection/scan_cache.h"
#include "gui/app_settings.h"

namespace brannoc::gui {

namespace {

QAction* AddOption(QMenu* menu, const QString& caption, const QString& objectName, const QString& key,
                   UserPrompt& prompt) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(objectName);
  action->setCheckable(true);
  action->setChecked(UserSettings().value(key, false).toBool());
  // An option that cannot be kept is told as a settings file that cannot be written is.
  QObject::connect(action, &QAction::toggled, action,
                   [key, &prompt](bool checked) { KeepSetting(key, checked, prompt); });
  return action;
}

}  // namespace

ScanOptionsMenu::ScanOptionsMenu(QMenu* tools, QObject* parent, UserPrompt& prompt) : QObject(parent) {
  tools->addSeparator();
  subfolders_ = AddOption(tools, QStringLiteral("Include subfolders"), QStringLiteral("Mnu_Subfolders"),
                          QStringLiteral("scan/includeSubfolders"), prompt);
  inside_ = AddOption(tools, QStringLiteral("Look inside tape files and archives"), QStringLiteral("Mnu_Inside"),
                      QStringLiteral("scan/lookInside"), prompt);
  hashes_ = AddOption(tools, QStringLiteral("Compute MD5 and SHA-1"), QStringLiteral("Mnu_Hashes"),
                      QStringLiteral("scan/hashes"), prompt);
}

ScanOptions ScanOptionsMenu::Options(std::string patterns) const {
  ScanOptions options;
  options.recursive = subfolders_->isChecked();
  options.lookInside = inside_->isChecked();
  options.hashes = hashes_->isChecked();
  // Files unchanged since an earlier scan, of this window or another run, are not read again.
  options.cache = ScanCache::ForUser();
  options.patterns = std::move(patterns);
  return options;
}

}  // namespace brannoc::gui
