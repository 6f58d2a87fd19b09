#pragma once

#include <QFrame>
#include <cstddef>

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

  // Files done of files listed; total 0 hides the bar and the button.
  void SetProgress(std::size_t done, std::size_t total);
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
