#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brannoc {

enum class MessageIcon { None, Error, Question, Information };

// How the later questions of a series are answered once one of them has been.
enum class LaterAnswers {
  Ask,       // each is shown
  Proposal,  // each takes its proposal, unseen
  Keep,      // each is answered as Cancel answers it, unseen
};

struct SeriesAnswer {
  std::optional<std::string> text;  // as Ask gives it
  LaterAnswers later = LaterAnswers::Ask;
};

// The captions of the two choices that AskSeries offers beside OK and Cancel.
inline constexpr std::string_view kProposalForTheRestCaption = "Use the proposal for all the rest";
inline constexpr std::string_view kKeepTheOthersCaption = "Keep all the other names";

// How the core asks or tells the user something. The desktop program passes dialogs,
// brannoc-cli and the tests pass plain implementations; the core never shows anything.
class UserPrompt {
 public:
  virtual ~UserPrompt() = default;

  // A modal question with a text field holding defaultAnswer. Gives the confirmed text,
  // or nothing when the user cancelled.
  virtual std::optional<std::string> Ask(const std::string& prompt, const std::string& title,
                                         const std::string& defaultAnswer) = 0;

  // Ask for a question that may come many times over in one run, with two more choices:
  // "Use the proposal for all the rest" and "Keep all the other names". Both confirm this
  // question's text as OK does; the later questions of the run then take their proposals,
  // or keep what they ask about, without being shown. By default every question is shown.
  virtual SeriesAnswer AskSeries(const std::string& prompt, const std::string& title,
                                 const std::string& defaultAnswer) {
    return {Ask(prompt, title, defaultAnswer), LaterAnswers::Ask};
  }

  // A message box with an OK button.
  virtual void Tell(const std::string& title, const std::string& text, MessageIcon icon) = 0;

  // A message box with OK and Cancel; true for OK.
  virtual bool Confirm(const std::string& title, const std::string& text) = 0;
};

}  // namespace brannoc
