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
  // The question in a dialog of its own: prompt, text field and the buttons OK, Cancel,
  // "Use the proposal for all the rest" and "Keep all the other names" (objectNames
  // Rename_OK, Rename_Cancel, Rename_All_Proposals, Rename_Keep_All; the field Rename_Text).
  SeriesAnswer AskSeries(const std::string& prompt, const std::string& title,
                         const std::string& defaultAnswer) override;
  void Tell(const std::string& title, const std::string& text, MessageIcon icon) override;
  bool Confirm(const std::string& title, const std::string& text) override;

 private:
  QPointer<QWidget> owner_;
};

// nullptr restores the dialogs. The override is not owned.
void SetPromptOverride(UserPrompt* prompt);

}  // namespace brannoc::gui
