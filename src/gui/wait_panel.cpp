#include "gui/wait_panel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <limits>

#include "gui/twips.h"

namespace brannoc::gui {

WaitPanel::WaitPanel(const Twips& twips, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Back"));
  setAutoFillBackground(true);
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  setPalette(grey);

  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(13.5);
  font.setBold(true);
  const QString text = QStringLiteral("Please wait ... Collect in progress...");
  // The shadow comes from the dark copy being centred and the white one not: it falls one
  // pixel right of and below the white text only when the text has the design's width. The
  // platform's font is sized and spaced to that width.
  const int wanted = twips.X(5475) - 2 * (twips.X(240) + 1);
  while (QFontMetrics(font).horizontalAdvance(text) > wanted && font.pointSizeF() > 6.0) {
    font.setPointSizeF(font.pointSizeF() - 0.25);
  }
  const int gaps = static_cast<int>(text.size());
  const qreal spread = static_cast<qreal>(wanted - QFontMetrics(font).horizontalAdvance(text)) / gaps;
  font.setLetterSpacing(QFont::AbsoluteSpacing, spread);
  // Two copies, the dark one under the white one, make the shadowed message.
  struct Copy {
    double left, top, width, height;
    QColor colour;
    Qt::Alignment alignment;
  };
  const Copy copies[] = {{0, 15, 5475, 405, QColor(0x40, 0x40, 0x40), Qt::AlignHCenter | Qt::AlignTop},
                         {240, 0, 5445, 405, QColor(0xFF, 0xFF, 0xFF), Qt::AlignLeft | Qt::AlignTop}};
  int index = 0;
  for (const Copy& copy : copies) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("Label2"));
    label->setProperty("index", index++);
    label->setFont(font);
    label->setAlignment(copy.alignment);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette colour = label->palette();
    colour.setColor(QPalette::WindowText, copy.colour);
    label->setPalette(colour);
    label->setGeometry(twips.Rect(copy.left, copy.top, copy.width, copy.height));
  }

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("ScanProgress"));
  progress_->setGeometry(twips.Rect(240, 600, 5000, 300));
  progress_->hide();

  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("Cancel_Scan"));
  cancel_->setFocusPolicy(Qt::NoFocus);
  cancel_->setGeometry(twips.Rect(5400, 570, 1200, 360));
  cancel_->hide();
}

void WaitPanel::SetProgress(std::uint64_t done, std::uint64_t total, bool share) {
  if (total == 0) {
    progress_->hide();
    cancel_->hide();
    return;
  }
  done = std::min(done, total);
  // The bar counts in int: a larger whole is shown in proportion.
  constexpr std::uint64_t kMost = std::numeric_limits<int>::max();
  if (total > kMost) {
    done = done / (total / kMost + 1);
    total = total / (total / kMost + 1);
  }
  progress_->setFormat(share ? QStringLiteral("%p%") : QStringLiteral("%v / %m"));
  progress_->setRange(0, static_cast<int>(total));
  progress_->setValue(static_cast<int>(done));
  progress_->show();
  cancel_->setVisible(cancellable_);
}

void WaitPanel::SetCancellable(bool cancellable) {
  cancellable_ = cancellable;
  if (!cancellable) cancel_->hide();
}

}  // namespace brannoc::gui
