#pragma once

#include <QRect>
#include <cmath>

namespace brannoc::gui {

// The window's places and sizes are designed in twips (1/1440 inch); a Twips converts them
// with the screen's logical resolution, so that 15 twips make one pixel at 96 DPI.
class Twips {
 public:
  explicit Twips(double dpiX = 96.0, double dpiY = 96.0) : dpiX_(dpiX), dpiY_(dpiY) {}

  // The screen the program starts on.
  static Twips OfPrimaryScreen();

  int X(double twips) const { return static_cast<int>(std::lround(twips * dpiX_ / 1440.0)); }
  int Y(double twips) const { return static_cast<int>(std::lround(twips * dpiY_ / 1440.0)); }
  QRect Rect(double left, double top, double width, double height) const {
    return {X(left), Y(top), X(width), Y(height)};
  }

  double FromX(int pixels) const { return pixels * 1440.0 / dpiX_; }
  double FromY(int pixels) const { return pixels * 1440.0 / dpiY_; }

 private:
  double dpiX_;
  double dpiY_;
};

}  // namespace brannoc::gui
