#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_steps.h"
#include "core/user_prompt.h"

namespace brannoc::cli {

// Answers as a user who says yes to everything, and keeps what it is told: the last
// message of a failing step is the step's failure, any earlier ones become lines on
// standard error.
class CliPrompt : public UserPrompt {
 public:
  std::optional<std::string> Ask(const std::string&, const std::string&, const std::string& defaultAnswer) override {
    return defaultAnswer;
  }
  void Tell(const std::string& title, const std::string& text, MessageIcon) override {
    told_.emplace_back(title, text);
  }
  bool Confirm(const std::string&, const std::string&) override { return true; }

  // Drops what was told under title: the step says it otherwise.
  void Forget(const std::string& title) {
    std::erase_if(told_, [&title](const auto& message) { return message.first == title; });
  }

  StepResult Finish(CliContext& context, bool ok);

 private:
  std::vector<std::pair<std::string, std::string>> told_;
};

}  // namespace brannoc::cli
