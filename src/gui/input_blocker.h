#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <utility>

namespace brannoc::gui {

// Swallows the user's clicks and keys while work runs that must not be interrupted, also
// those that arrive while a panel is redrawn, so that none of them runs afterwards.
// Install it on the application for as long as the work runs. Work that can be stopped
// names the one button that still takes clicks and what Escape does.
class InputBlocker : public QObject {
 public:
  using QObject::QObject;

  void AllowStop(QWidget* stopButton, std::function<void()> onEscape) {
    stopButton_ = stopButton;
    onEscape_ = std::move(onEscape);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        // A window passes its clicks on to the widget under the pointer, where they are
        // judged: only the stop button takes them.
        if (stopButton_ && (watched->isWindowType() || watched == stopButton_.data())) {
          return QObject::eventFilter(watched, event);
        }
        return true;
      case QEvent::KeyPress:
        if (onEscape_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) onEscape_();
        return true;
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  QPointer<QWidget> stopButton_;
  std::function<void()> onEscape_;
};

}  // namespace brannoc::gui
