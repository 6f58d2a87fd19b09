#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <string>
#include <string_view>

#include "gui/twips.h"

class QDialog;
class QGroupBox;

namespace brannoc::gui {

// UTF-8 text of the core as a QString, and back.
QString QText(std::string_view utf8);
std::string StdText(const QString& text);

// A button whose caption wraps onto several lines when it is wider than the button, as
// the design's narrow buttons show theirs. text() stays the caption as given.
class WrapButton : public QPushButton {
  Q_OBJECT

 public:
  WrapButton(const QString& caption, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A font by family, point size and weight, falling back to the platform's sans serif.
QFont DialogFont(const QString& family, double points, bool bold);

// The design's places were measured for a narrow bitmap font. Where the platform's font is
// wider, the dialog is widened, and every control's place with it, by the one factor that
// lets every label show its caption whole (on its lines, for a label that wraps) in the
// dialog's own font: the labels of a dialog share one font size.
void WidenToFitLabels(QDialog* dialog);

// The dialogs' small controls, each placed inside parent.
QLabel* PlaceLabel(QWidget* parent, const QString& caption, const QRect& place,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
QLineEdit* PlaceLineEdit(QWidget* parent, const QString& name, const QRect& place);
// Fills a one-line box so that it shows the start of a text longer than the box.
void SetLineText(QLineEdit* box, const QString& text);
// A multi-line box with a vertical scroll bar; Enter starts a new line, Tab moves on.
QPlainTextEdit* PlaceTextBox(QWidget* parent, const QString& name, const QRect& place);
QGroupBox* PlaceFrame(QWidget* parent, const QString& name, const QString& caption, const QRect& place);
// Never a default button: Enter in a one-line box presses nothing.
WrapButton* PlaceButton(QWidget* parent, const QString& name, const QString& caption, const QRect& place);

// A fixed-size dialog window without minimise and maximise buttons.
void MakeFixedDialog(QDialog* dialog, const QSize& clientSize);
// Centres a window on the screen that shows its owner (or the primary screen).
void CentreOnScreen(QWidget* window);

void SetTextColours(QWidget* widget, const QColor& text, const QColor& background);

}  // namespace brannoc::gui
