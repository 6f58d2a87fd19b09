#include "gui/dialog_controls.h"

#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>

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

void FitLabel(QLabel* label) {
  QFont font = label->parentWidget() ? label->parentWidget()->font() : label->font();
  const QString text = label->text();
  const QRect room = label->contentsRect();
  const auto fits = [&] {
    const QFontMetrics metrics(font);
    if (!label->wordWrap()) return metrics.horizontalAdvance(text) <= room.width();
    return metrics.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, text).height() <= room.height();
  };
  if (!fits()) {
    font.setStretch(QFont::Condensed);
    while (!fits() && font.pointSizeF() > 6.0) font.setPointSizeF(font.pointSizeF() - 0.25);
  }
  label->setFont(font);
}

QLabel* PlaceLabel(QWidget* parent, const QString& caption, const QRect& place, Qt::Alignment alignment) {
  auto* label = new QLabel(caption, parent);
  label->setAlignment(alignment);
  label->setGeometry(place);
  if (!caption.isEmpty()) FitLabel(label);
  return label;
}

QLineEdit* PlaceLineEdit(QWidget* parent, const QString& name, const QRect& place) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setGeometry(place);
  return box;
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
