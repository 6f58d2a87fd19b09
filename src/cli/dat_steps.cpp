#include <memory>
#include <ostream>
#include <utility>

#include "cli/cli_steps.h"
#include "core/dat/dat_format.h"
#include "core/dat/dat_import.h"
#include "core/dat/save_database.h"

namespace brannoc::cli {
namespace {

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

  StepResult Finish(CliContext& context, bool ok) {
    if (!ok && told_.empty()) told_.emplace_back("Error", "The step failed.");
    const std::size_t shown = ok ? told_.size() : told_.size() - 1;
    for (std::size_t i = 0; i < shown; ++i) context.err << told_[i].first << ": " << told_[i].second << '\n';
    if (ok) return StepResult::Ok();
    return StepResult::Failure(told_.back().first, told_.back().second);
  }

 private:
  std::vector<std::pair<std::string, std::string>> told_;
};

StepDef CreditStep(const std::shared_ptr<DatCredits>& credits, const char* name, std::string DatCredits::*field,
                   const char* what) {
  return {name, "T", std::string(what) + " for later saves",
          [credits, field](CliContext&, const std::string& text) {
            (*credits).*field = text;
            return StepResult::Ok();
          }};
}

}  // namespace

std::vector<StepDef> DatSteps() {
  // The save dialog's values at opening, changed by the credit steps.
  auto credits = std::make_shared<DatCredits>(DefaultDatCredits());

  return {
      {"--import", "FILE", "merge the DAT file FILE: append its entry lines",
       [](CliContext& context, const std::string& path) {
         CliPrompt prompt;
         const ImportResult result = ImportDatFile(path, context.db, prompt);
         return prompt.Finish(context, result.status == ImportStatus::Imported);
       }},
      CreditStep(credits, "--author", &DatCredits::author, "author"),
      CreditStep(credits, "--email", &DatCredits::email, "e-mail address"),
      CreditStep(credits, "--homepage", &DatCredits::homePage, "home page"),
      CreditStep(credits, "--url", &DatCredits::url, "web address"),
      CreditStep(credits, "--version", &DatCredits::version, "version"),
      CreditStep(credits, "--date", &DatCredits::date, "date (default: today)"),
      CreditStep(credits, "--comment", &DatCredits::comment, "comment"),
      CreditStep(credits, "--emulator", &DatCredits::emulatorName, "emulator name"),
      CreditStep(credits, "--emulator-version", &DatCredits::emulatorVersion, "emulator version"),
      {"--no-tag", "", "leave the tag block out of later saves",
       [credits](CliContext&, const std::string&) {
         credits->noTag = true;
         return StepResult::Ok();
       }},
      {"--save", "FILE", "write the working database as the DAT file FILE (overwrites unless protected)",
       [credits](CliContext& context, const std::string& path) {
         CliPrompt prompt;
         // The command line keeps no settings file.
         const SaveOutcome outcome = SaveDatabaseAs(path, "", *credits, context.db, prompt);
         return prompt.Finish(context, outcome.status == SaveStatus::Saved);
       }},
  };
}

}  // namespace brannoc::cli
