#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/user_prompt.h"

namespace brannoc::gui {

// While the list is hidden the main window takes no input, so a message box shown then could
// never be answered: messages wait here until Replay, once the list is back. Questions pass
// on at once: the work asks them before the list goes.
class DeferredTells : public UserPrompt {
 public:
  explicit DeferredTells(UserPrompt& target) : target_(target) {}

  std::optional<std::string> Ask(const std::string& prompt, const std::string& title,
                                 const std::string& defaultAnswer) override {
    return target_.Ask(prompt, title, defaultAnswer);
  }
  void Tell(const std::string& title, const std::string& text, MessageIcon icon) override {
    told_.push_back({title, text, icon});
  }
  bool Confirm(const std::string& title, const std::string& text) override { return target_.Confirm(title, text); }

  void Replay() {
    for (const Told& message : told_) target_.Tell(message.title, message.text, message.icon);
    told_.clear();
  }

 private:
  struct Told {
    std::string title, text;
    MessageIcon icon;
  };
  UserPrompt& target_;
  std::vector<Told> told_;
};

}  // namespace brannoc::gui
