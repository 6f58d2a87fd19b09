#include "gui/dialog_controls.h"

#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>
#include <functional>

namespace brannoc::gui {

QString QText(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string StdText(const QString& text) { return text.toStdString(); }

WrapButton::WrapButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void WrapButton::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(1, 0, -1, 0);
  const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
  painter.drawItemText(room, flags, option.palette, isEnabled(), caption, QPalette::ButtonText);
}

QFont DialogFont(const QString& family, double points, bool bold) {
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

namespace {

// How many times its place's width a label needs to show its caption whole.
double WidthNeeded(const QLabel* label) {
  const QString text = label->text();
  const QRect room = label->contentsRect();
  if (text.isEmpty() || room.width() <= 0) return 1.0;
  const QFontMetrics metrics(label->font());
  if (!label->wordWrap()) return static_cast<double>(metrics.horizontalAdvance(text)) / room.width();
  double stretch = 1.0;
  const auto fits = [&] {
    const QRect wide(0, 0, static_cast<int>(room.width() * stretch), 10000);
    return metrics.boundingRect(wide, Qt::TextWordWrap, text).height() <= room.height();
  };
  while (!fits() && stretch < 4.0) stretch += 0.01;
  return stretch;
}

// The controls the dialog's code placed: its own children and those of its frames, not the
// inner parts of composite controls.
void ForEachPlacedControl(QWidget* container, const std::function<void(QWidget*)>& visit) {
  for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow()) continue;
    visit(child);
    if (qobject_cast<QGroupBox*>(child)) ForEachPlacedControl(child, visit);
  }
}

}  // namespace

void WidenToFitLabels(QDialog* dialog) {
  double stretch = 1.0;
  ForEachPlacedControl(dialog, [&](QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) stretch = std::max(stretch, WidthNeeded(label));
  });
  if (const QScreen* screen = dialog->screen()) {
    stretch = std::min(stretch, std::max(1.0, static_cast<double>(screen->availableGeometry().width()) / dialog->width()));
  }
  if (stretch <= 1.0) return;
  const auto scaled = [stretch](int x) { return static_cast<int>(std::lround(x * stretch)); };
  ForEachPlacedControl(dialog, [&](QWidget* control) {
    const QRect place = control->geometry();
    const int left = scaled(place.left());
    control->setGeometry(left, place.top(), scaled(place.left() + place.width()) - left, place.height());
  });
  dialog->setFixedSize(scaled(dialog->width()), dialog->height());
}

QLabel* PlaceLabel(QWidget* parent, const QString& caption, const QRect& place, Qt::Alignment alignment) {
  auto* label = new QLabel(caption, parent);
  label->setAlignment(alignment);
  label->setGeometry(place);
  return label;
}

QLineEdit* PlaceLineEdit(QWidget* parent, const QString& name, const QRect& place) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setGeometry(place);
  return box;
}

void SetLineText(QLineEdit* box, const QString& text) {
  box->setText(text);
  box->setCursorPosition(0);
}

QPlainTextEdit* PlaceTextBox(QWidget* parent, const QString& name, const QRect& place) {
  auto* box = new QPlainTextEdit(parent);
  box->setObjectName(name);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setTabChangesFocus(true);
  box->setGeometry(place);
  return box;
}

QGroupBox* PlaceFrame(QWidget* parent, const QString& name, const QString& caption, const QRect& place) {
  auto* frame = new QGroupBox(caption, parent);
  frame->setObjectName(name);
  frame->setGeometry(place);
  return frame;
}

WrapButton* PlaceButton(QWidget* parent, const QString& name, const QString& caption, const QRect& place) {
  auto* button = new WrapButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setGeometry(place);
  return button;
}

void MakeFixedDialog(QDialog* dialog, const QSize& clientSize) {
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint);
  dialog->setSizeGripEnabled(false);
  dialog->setFixedSize(clientSize);
}

void CentreOnScreen(QWidget* window) {
  const QWidget* owner = window->parentWidget();
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

void SetTextColours(QWidget* widget, const QColor& text, const QColor& background) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Window, background);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace brannoc::gui
