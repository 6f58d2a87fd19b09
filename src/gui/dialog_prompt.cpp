#include "gui/dialog_prompt.h"

#include <QInputDialog>
#include <QMessageBox>

namespace brannoc::gui {

namespace {

UserPrompt* promptOverride = nullptr;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void SetPromptOverride(UserPrompt* prompt) { promptOverride = prompt; }

std::optional<std::string> DialogPrompt::Ask(const std::string& prompt, const std::string& title,
                                             const std::string& defaultAnswer) {
  if (promptOverride) return promptOverride->Ask(prompt, title, defaultAnswer);
  bool ok = false;
  const QString answer =
      QInputDialog::getText(owner_, Q(title), Q(prompt), QLineEdit::Normal, Q(defaultAnswer), &ok);
  if (!ok) return std::nullopt;
  return answer.toStdString();
}

void DialogPrompt::Tell(const std::string& title, const std::string& text, MessageIcon icon) {
  if (promptOverride) {
    promptOverride->Tell(title, text, icon);
    return;
  }
  QMessageBox box(BoxIcon(icon), Q(title), Q(text), QMessageBox::Ok, owner_);
  box.exec();
}

bool DialogPrompt::Confirm(const std::string& title, const std::string& text) {
  if (promptOverride) return promptOverride->Confirm(title, text);
  QMessageBox box(QMessageBox::NoIcon, Q(title), Q(text), QMessageBox::Ok | QMessageBox::Cancel, owner_);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace brannoc::gui
