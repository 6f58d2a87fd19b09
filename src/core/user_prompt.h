#pragma once

#include <optional>
#include <string>

namespace brannoc {

enum class MessageIcon { None, Error, Question, Information };

// How the core asks or tells the user something. The desktop program passes dialogs,
// brannoc-cli and the tests pass plain implementations; the core never shows anything.
class UserPrompt {
 public:
  virtual ~UserPrompt() = default;

  // A modal question with a text field holding defaultAnswer. Gives the confirmed text,
  // or nothing when the user cancelled.
  virtual std::optional<std::string> Ask(const std::string& prompt, const std::string& title,
                                         const std::string& defaultAnswer) = 0;

  // A message box with an OK button.
  virtual void Tell(const std::string& title, const std::string& text, MessageIcon icon) = 0;

  // A message box with OK and Cancel; true for OK.
  virtual bool Confirm(const std::string& title, const std::string& text) = 0;
};

}  // namespace brannoc
