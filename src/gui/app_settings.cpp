#include "gui/app_settings.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/dat/file_bytes.h"
#include "core/visible_text.h"

namespace brannoc::gui {

namespace {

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

QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QVariant& value) { return value.toString().toStdString(); }

}  // namespace

QSettings UserSettings() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("brannoc"), QStringLiteral("brannoc"));
}

void KeepSetting(const QString& key, const QVariant& value, UserPrompt& prompt) {
  QSettings settings = UserSettings();
  settings.setValue(key, value);
  settings.sync();
  if (settings.status() == QSettings::NoError) return;
  const QString path = settings.fileName();
  prompt.Tell(kFileErrorTitle, VisibleText(QFile::encodeName(path).toStdString()) + "\r\n" + WhyNotWritten(path),
              MessageIcon::Error);
}

void RememberSavedCredits(const DatCredits& credits, UserPrompt& prompt) {
  QSettings settings = UserSettings();
  settings.beginGroup(QStringLiteral("lastSave"));
  settings.setValue(QStringLiteral("author"), Q(credits.author));
  settings.setValue(QStringLiteral("email"), Q(credits.email));
  settings.setValue(QStringLiteral("homePage"), Q(credits.homePage));
  settings.setValue(QStringLiteral("url"), Q(credits.url));
  settings.setValue(QStringLiteral("version"), Q(credits.version));
  settings.setValue(QStringLiteral("date"), Q(credits.date));
  settings.setValue(QStringLiteral("comment"), Q(credits.comment));
  settings.setValue(QStringLiteral("emulatorName"), Q(credits.emulatorName));
  settings.setValue(QStringLiteral("emulatorVersion"), Q(credits.emulatorVersion));
  settings.setValue(QStringLiteral("plugin"), Q(credits.plugin));
  settings.setValue(QStringLiteral("noTag"), credits.noTag);
  settings.endGroup();
  // The last key written goes through KeepSetting, which writes them all and tells a failure.
  KeepSetting(QStringLiteral("lastSave/saved"), true, prompt);
}

std::optional<DatCredits> LastSavedCredits() {
  QSettings settings = UserSettings();
  settings.beginGroup(QStringLiteral("lastSave"));
  if (!settings.value(QStringLiteral("saved"), false).toBool()) return std::nullopt;
  DatCredits credits;
  credits.author = S(settings.value(QStringLiteral("author")));
  credits.email = S(settings.value(QStringLiteral("email")));
  credits.homePage = S(settings.value(QStringLiteral("homePage")));
  credits.url = S(settings.value(QStringLiteral("url")));
  credits.version = S(settings.value(QStringLiteral("version")));
  credits.date = S(settings.value(QStringLiteral("date")));
  credits.comment = S(settings.value(QStringLiteral("comment")));
  credits.emulatorName = S(settings.value(QStringLiteral("emulatorName")));
  credits.emulatorVersion = S(settings.value(QStringLiteral("emulatorVersion")));
  credits.plugin = S(settings.value(QStringLiteral("plugin")));
  credits.noTag = settings.value(QStringLiteral("noTag"), false).toBool();
  return credits;
}

QString LastFolder(const QString& kind, const QString& fallback) {
  const QString folder = UserSettings().value(QStringLiteral("folders/") + kind).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

void RememberFolder(const QString& kind, const QString& path) {
  const QFileInfo info(path);
  QSettings settings = UserSettings();
  settings.setValue(QStringLiteral("folders/") + kind, info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

std::optional<int> ParseRunSeconds(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int seconds = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds = seconds * 10 + (c - '0');
  }
  if (seconds < kMinRunSeconds || seconds > kMaxRunSeconds) return std::nullopt;
  return seconds;
}

RunSettings UserRunSettings() {
  const QSettings settings = UserSettings();
  RunSettings run;
  bool number = false;
  const int seconds = settings.value(QString::fromLatin1(kRunSecondsKey)).toInt(&number);
  if (number && seconds >= kMinRunSeconds && seconds <= kMaxRunSeconds) run.seconds = seconds;
  const int kib = settings.value(QString::fromLatin1(kRunRamKey)).toInt(&number);
  if (number && IsZX81RamSize(kib)) run.ramKiB = kib;
  return run;
}

void KeepRunSeconds(int seconds, UserPrompt& prompt) { KeepSetting(QString::fromLatin1(kRunSecondsKey), seconds, prompt); }

void KeepRunRam(int kib, UserPrompt& prompt) { KeepSetting(QString::fromLatin1(kRunRamKey), kib, prompt); }

void KeepRomPath(const std::string& path, UserPrompt& prompt) {
  KeepSetting(QString::fromLatin1(kRomKey), Q(EncodeSettingPath(path)), prompt);
}

RunChoice UserRunChoice() { return {UserRunSettings(), ChooseZX81Rom({})}; }

QString PicturesFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

}  // namespace brannoc::gui
