#pragma once

// Stand-ins for the file dialogs, the message boxes and the user's clicks in modal windows,
// shared by the dialog tests.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/user_prompt.h"
#include "gui/file_dialogs.h"

namespace test_doubles {

// A window's child by its objectName; warns when there is none.
template <class T>
T* Child(QWidget* window, const QString& name) {
  T* child = window->findChild<T*>(name);
  if (!child) qWarning("no %s", qPrintable(name));
  return child;
}

// A clsCDEx whose dialog answers from a script: each answer is a chosen path, or nothing
// for a cancel. Every request is kept. With the script used up, it cancels.
class ScriptedFileDialog : public brannoc::gui::clsCDEx {
 public:
  std::deque<std::optional<std::string>> answers;
  std::vector<brannoc::gui::DialogRequest> requests;

 protected:
  std::optional<std::string> RunDialog(const brannoc::gui::DialogRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Records every message; answers the OK/Cancel questions from a script (Cancel once it is
// used up) and counts any other question as unexpected.
class RecordingPrompt : public brannoc::UserPrompt {
 public:
  struct Message {
    std::string title, text;
    brannoc::MessageIcon icon;
    bool operator==(const Message&) const = default;
  };
  std::vector<Message> told;
  std::vector<Message> asked;  // the OK/Cancel questions, icon None
  std::deque<bool> confirmAnswers;
  int unexpected = 0;

  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string&) override {
    ++unexpected;
    return std::nullopt;
  }
  void Tell(const std::string& title, const std::string& text, brannoc::MessageIcon icon) override {
    told.push_back({title, text, icon});
  }
  bool Confirm(const std::string& title, const std::string& text) override {
    asked.push_back({title, text, brannoc::MessageIcon::None});
    if (confirmAnswers.empty()) return false;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
  }
};

// Acts on modal windows as the user would: each newly shown modal window gets the next
// action of the script. A window shown once the script is used up is counted and closed,
// so that a test never waits for a click that no one gives.
class ModalScript : public QObject {
 public:
  using Action = std::function<void(QWidget* window)>;

  explicit ModalScript(std::vector<Action> actions) : actions_(actions.begin(), actions.end()) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
  }

  int Seen() const { return seen_; }
  int Unexpected() const { return unexpected_; }

 private:
  void Poll() {
    QWidget* window = QApplication::activeModalWidget();
    if (!window || !window->isVisible() || window->property("scripted").toBool()) return;
    window->setProperty("scripted", true);
    ++seen_;
    if (actions_.empty()) {
      ++unexpected_;
      if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->reject();
      return;
    }
    Action action = std::move(actions_.front());
    actions_.pop_front();
    action(window);
  }

  QTimer timer_;
  std::deque<Action> actions_;
  int seen_ = 0;
  int unexpected_ = 0;
};

inline std::string StdPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The bytes of a file, or nothing when it cannot be read.
inline QByteArray ReadBytes(const std::string& path) {
  QFile file(QFile::decodeName(path.c_str()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline void WriteBytes(const std::string& path, const QByteArray& bytes) {
  QFile file(QFile::decodeName(path.c_str()));
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace test_doubles
