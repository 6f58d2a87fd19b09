#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "cli/cli_prompt.h"
#include "cli/cli_steps.h"
#include "core/dat/dat_format.h"
#include "core/dat/catalogue_import.h"
#include "core/dat/save_database.h"

namespace brannoc::cli {
namespace {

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
      {"--import", "FILE", "merge the data file FILE (RomCenter DAT, Logiqx XML or clrmamepro catalogue): append its rows",
       [](CliContext& context, const std::string& path) {
         CliPrompt prompt;
         const ImportResult result = ImportDataFile(path, context.db, prompt);
         StepResult step = prompt.Finish(context, result.status == ImportStatus::Imported);
         if (result.status == ImportStatus::Refused) {
           step.text += "\nThe first missing section is [" + result.missingSection + "].";
         }
         return step;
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
         // The window's one message about changed values becomes a warning line per row.
         prompt.Forget(kChangedValuesTitle);
         for (const ChangedRow& row : outcome.changes.rows) {
           context.err << "warning: row " << row.position << ": " << EscapeField(row.dosName)
                       << ": changed in the DAT file: " << ValueChangesText(row.changes) << '\n';
         }
         if (outcome.changes.credits.Any()) {
           context.err << "warning: credits: changed in the DAT file: " << ValueChangesText(outcome.changes.credits)
                       << '\n';
         }
         return prompt.Finish(context, outcome.status == SaveStatus::Saved);
       }},
      SaveXmlStep(credits),
  };
}

}  // namespace brannoc::cli
