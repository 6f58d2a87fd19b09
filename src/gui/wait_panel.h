#pragma once

#include <QFrame>
#include <cstddef>

class QProgressBar;

namespace brannoc::gui {

class Twips;

// Back: the grey panel under File_List. It shows only while the list is hidden for a bulk
// change, with the shadowed "Please wait ... Collect in progress..." and, for a scan, how
// many of the listed files are done.
class WaitPanel : public QFrame {
  Q_OBJECT

 public:
  WaitPanel(const Twips& twips, QWidget* parent);

  // Files done of files listed; total 0 hides the bar.
  void SetProgress(std::size_t done, std::size_t total);
  QProgressBar* ProgressBar() const { return progress_; }

 private:
  QProgressBar* progress_;
};

}  // namespace brannoc::gui
