#pragma once

#include <QFrame>
#include <cstdint>

class QProgressBar;
class QPushButton;

namespace brannoc::gui {

class Twips;

// Back: the grey panel under File_List. It shows only while the list is hidden for a bulk
// change, with the shadowed "Please wait ... Collect in progress..." and, for a scan, how
// many of the listed files are done and a "Cancel" button beside that bar.
class WaitPanel : public QFrame {
  Q_OBJECT

 public:
  WaitPanel(const Twips& twips, QWidget* parent);

  // Files done of files listed, or with share a part of a whole shown in per cent (bytes
  // of a file); total 0 hides the bar and the button.
  void SetProgress(std::uint64_t done, std::uint64_t total, bool share = false);
  // Whether the work shown can be stopped: the button shows with the bar.
  void SetCancellable(bool cancellable);
  QProgressBar* ProgressBar() const { return progress_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  QProgressBar* progress_;
  QPushButton* cancel_;
  bool cancellable_ = false;
};

}  // namespace brannoc::gui
