#pragma once

#include <QPointer>
#include <QWidget>

#include "core/user_prompt.h"

namespace brannoc::gui {

// The desktop program's way of asking and telling: message boxes and a text question,
// owned by a window. Tests put a plain UserPrompt in place of every dialog with
// SetPromptOverride, so that no message box ever waits for a click.
class DialogPrompt : public UserPrompt {
 public:
  explicit DialogPrompt(QWidget* owner) : owner_(owner) {}

  std::optional<std::string> Ask(const std::string& prompt, const std::string& title,
                                 const std::string& defaultAnswer) override;
  void Tell(const std::string& title, const std::string& text, MessageIcon icon) override;
  bool Confirm(const std::string& title, const std::string& text) override;

 private:
  QPointer<QWidget> owner_;
};

// nullptr restores the dialogs. The override is not owned.
void SetPromptOverride(UserPrompt* prompt);

}  // namespace brannoc::gui
