#include "gui/icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace brannoc::gui {

namespace {

constexpr int kSide = 16;

QPixmap Blank(int side = kSide) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// Two overlapping sheets: the same file twice.
QPixmap DrawDup() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x00, 0x30, 0x80), 1));
  p.setBrush(QColor(0xA0, 0xC8, 0xFF));
  p.drawRect(QRectF(1.5, 1.5, 8, 10));
  p.setBrush(QColor(0x30, 0x70, 0xE0));
  p.drawRect(QRectF(6.5, 4.5, 8, 10));
  p.setPen(QPen(Qt::white, 1));
  for (int y = 7; y <= 12; y += 2) p.drawLine(QPointF(8.5, y + 0.5), QPointF(12.5, y + 0.5));
  return pixmap;
}

// A fruit cut open on its core: the same BASIC program inside different files.
QPixmap DrawCore() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x80, 0x40, 0x00), 1));
  p.setBrush(QColor(0xFF, 0xA0, 0x20));
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  p.setBrush(QColor(0xFF, 0xE8, 0x80));
  p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x60, 0x20, 0x00));
  p.drawEllipse(QRectF(6.5, 6.5, 3, 3));
  return pixmap;
}

// Two equal figures side by side: one ZX81 name worn by two rows.
QPixmap DrawClone() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x40, 0x00, 0x60), 1));
  for (const double x : {1.0, 8.0}) {
    p.setBrush(QColor(0xB0, 0x50, 0xE0));
    p.drawEllipse(QRectF(x + 1.5, 1.5, 4, 4));
    p.drawRoundedRect(QRectF(x + 0.5, 6.5, 6, 8), 2, 2);
  }
  return pixmap;
}

// Scissors: a length outside the accepted bounds.
QPixmap DrawCut() {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5, 10), QPointF(14, 1.5));
  p.drawLine(QPointF(11, 10), QPointF(2, 1.5));
  p.setPen(QPen(QColor(0xD0, 0x00, 0x00), 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(1.5, 10, 5, 5));
  p.drawEllipse(QRectF(9.5, 10, 5, 5));
  return pixmap;
}

QPixmap DrawArrow(bool up) {
  QPixmap pixmap = Blank();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xC0, 0xC0, 0xC0));
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2, 2);
  const QPolygonF head = up ? QPolygonF({QPointF(8, 2), QPointF(14, 9), QPointF(2, 9)})
                            : QPolygonF({QPointF(8, 14), QPointF(14, 7), QPointF(2, 7)});
  p.setPen(QPen(QColor(0x80, 0x00, 0x00), 1));
  p.setBrush(QColor(0xFF, 0x00, 0x00));
  p.drawPolygon(head);
  p.setPen(Qt::NoPen);
  p.drawRect(up ? QRectF(6, 9, 4, 5) : QRectF(6, 2, 4, 5));
  return pixmap;
}

}  // namespace

QPixmap SmallIconPixmap(std::string_view key) {
  // Drawn once per key: the list asks for a row's picture every time it paints the row.
  static const QHash<QString, QPixmap> pictures = {
      {QStringLiteral("DUP"), DrawDup()},
      {QStringLiteral("CORE"), DrawCore()},
      {QStringLiteral("CLONE"), DrawClone()},
      {QStringLiteral("CUT"), DrawCut()},
  };
  return pictures.value(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
}

QPixmap SortArrowPixmap(SortOrder order) {
  static const QPixmap up = DrawArrow(true);
  static const QPixmap down = DrawArrow(false);
  return order == SortOrder::Ascending ? up : down;
}

const QPixmap& BlankIcon() {
  static const QPixmap blank = [] {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    return pixmap;
  }();
  return blank;
}

QIcon AppIcon() {
  QIcon icon;
  for (const int side : {16, 32, 48, 64, 128}) {
    QPixmap pixmap = Blank(side);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 64.0, side / 64.0);
    // A black ZX81-like case with a red stripe, and a magnifier that audits it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x20, 0x20));
    p.drawRoundedRect(QRectF(4, 14, 48, 36), 4, 4);
    p.setBrush(QColor(0xE0, 0x10, 0x10));
    p.drawRect(QRectF(4, 20, 48, 4));
    p.setBrush(QColor(0x70, 0x70, 0x70));
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 6; ++col) p.drawRect(QRectF(9 + col * 7, 29 + row * 6, 5, 4));
    }
    p.setPen(QPen(QColor(0xFF, 0xE0, 0xC0), 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(50, 50), QPointF(60, 60));
    p.setPen(QPen(QColor(0xFF, 0xE0, 0xC0), 4));
    p.setBrush(QColor(0x80, 0xC0, 0xFF, 0x90));
    p.drawEllipse(QPointF(42, 42), 11, 11);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace brannoc::gui
