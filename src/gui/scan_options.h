#pragma once

#include <QObject>

#include "core/collection/scan_file.h"
#include "core/user_prompt.h"

class QAction;
class QMenu;

namespace brannoc::gui {

// The Tools menu's scan options, "Include subfolders", "Look inside tape files and
// archives" and "Compute MD5 and SHA-1": checkable entries whose state is kept in the
// user's settings (brannoc.ini in the user's configuration folder, apart from
// Datainfos.ini) from one run to the next.
class ScanOptionsMenu : public QObject {
  Q_OBJECT

 public:
  // Adds the entries to tools, checked as last remembered. A change that cannot be kept is
  // told through prompt, which must outlive the menu.
  ScanOptionsMenu(QMenu* tools, QObject* parent, UserPrompt& prompt);

  // The options as checked now, for a scan with the filter's patterns, with the user's
  // scan cache.
  ScanOptions Options(std::string patterns) const;

 private:
  QAction* subfolders_ = nullptr;
  QAction* inside_ = nullptr;
  QAction* hashes_ = nullptr;
};

}  // namespace brannoc::gui
