#include "gui/scan_options.h"

#include <unistd.h>

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/dat/file_bytes.h"
#include "core/visible_text.h"

namespace brannoc::gui {

namespace {

QSettings UserSettings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("brannoc"), QStringLiteral("brannoc"));
}

// Why the settings file at path could not be written, as far as the system tells: QSettings
// only says that it could not. A file made and removed in its folder gives the folder's reason.
std::string WhyNotWritten(const QString& path) {
  std::string probe = QFile::encodeName(QFileInfo(path).absolutePath()).toStdString() + "/.brannoc-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  if (QFileInfo::exists(path) && ::access(QFile::encodeName(path).constData(), W_OK) != 0) return std::strerror(errno);
  return "The settings could not be written.";
}

QAction* AddOption(QMenu* menu, const QString& caption, const QString& objectName, const QString& key,
                   UserPrompt& prompt) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(objectName);
  action->setCheckable(true);
  action->setChecked(UserSettings().value(key, false).toBool());
  // An option that cannot be kept is told as a settings file that cannot be written is.
  QObject::connect(action, &QAction::toggled, action, [key, &prompt](bool checked) {
    QSettings settings = UserSettings();
    settings.setValue(key, checked);
    settings.sync();
    if (settings.status() == QSettings::NoError) return;
    const QString path = settings.fileName();
    prompt.Tell(kFileErrorTitle, VisibleText(QFile::encodeName(path).toStdString()) + "\r\n" + WhyNotWritten(path),
                MessageIcon::Error);
  });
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
  options.patterns = std::move(patterns);
  return options;
}

}  // namespace brannoc::gui
