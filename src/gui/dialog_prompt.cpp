#include "gui/dialog_prompt.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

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

SeriesAnswer DialogPrompt::AskSeries(const std::string& prompt, const std::string& title,
                                     const std::string& defaultAnswer) {
  if (promptOverride) return promptOverride->AskSeries(prompt, title, defaultAnswer);
  QDialog dialog(owner_);
  dialog.setObjectName(QStringLiteral("Rename_Dialog"));
  dialog.setWindowTitle(Q(title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(Q(prompt), &dialog);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  auto* text = new QLineEdit(Q(defaultAnswer), &dialog);
  text->setObjectName(QStringLiteral("Rename_Text"));
  text->selectAll();
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(&dialog);
  layout->addWidget(buttons);

  LaterAnswers later = LaterAnswers::Ask;
  const auto addButton = [&](const char* name, const QString& caption, QDialogButtonBox::ButtonRole role,
                             LaterAnswers choice) {
    QPushButton* button = buttons->addButton(caption, role);
    button->setObjectName(QString::fromLatin1(name));
    QObject::connect(button, &QPushButton::clicked, &dialog, [&later, choice] { later = choice; });
    return button;
  };
  addButton("Rename_OK", QStringLiteral("OK"), QDialogButtonBox::AcceptRole, LaterAnswers::Ask)->setDefault(true);
  addButton("Rename_Cancel", QStringLiteral("Cancel"), QDialogButtonBox::RejectRole, LaterAnswers::Ask);
  addButton("Rename_All_Proposals", Q(std::string(kProposalForTheRestCaption)), QDialogButtonBox::AcceptRole,
            LaterAnswers::Proposal);
  addButton("Rename_Keep_All", Q(std::string(kKeepTheOthersCaption)), QDialogButtonBox::AcceptRole,
            LaterAnswers::Keep);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

  if (dialog.exec() != QDialog::Accepted) return {std::nullopt, LaterAnswers::Ask};
  return {text->text().toStdString(), later};
}

void DialogPrompt::Tell(const std::string& title, const std::string& text, MessageIcon icon) {
  if (promptOverride) {
    promptOverride->Tell(title, text, icon);
    return;
  }
  QMessageBox box(BoxIcon(icon), Q(title), Q(text), QMessageBox::Ok, owner_);
  // Names in the text are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool DialogPrompt::Confirm(const std::string& title, const std::string& text) {
  if (promptOverride) return promptOverride->Confirm(title, text);
  QMessageBox box(QMessageBox::NoIcon, Q(title), Q(text), QMessageBox::Ok | QMessageBox::Cancel, owner_);
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace brannoc::gui
