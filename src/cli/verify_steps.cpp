#include <memory>
#include <ostream>
#include <string>

#include "cli/cli_steps.h"
#include "core/database/list_commands.h"
#include "core/database/sorting.h"
#include "core/verify/verification_run.h"

namespace brannoc::cli {

std::vector<StepDef> VerifySteps() {
  auto sortState = std::make_shared<SortState>();

  return {
      {"--sort", "N", "one click on column header N (1 to 6)",
       [sortState](CliContext& context, const std::string& argument) {
         const bool digit = argument.size() == 1 && argument[0] >= '1' && argument[0] <= '6';
         if (!digit) return StepResult::Failure("Sort", "column number 1 to 6 expected, not '" + argument + "'");
         Sort_By_Column(context.db, *sortState, argument[0] - '0');
         return StepResult::Ok();
       }},
      {"--clear", "", "\"Clear Database.\"",
       [](CliContext& context, const std::string&) {
         ClearDatabase(context.db);
         return StepResult::Ok();
       }},
      {"--erase-empty", "", "\"Erase empty files (zero lenght).\"",
       [](CliContext& context, const std::string&) {
         EraseEmptyFiles(context.db);
         return StepResult::Ok();
       }},
      {"--erase-no-name", "", "\"Erase items with empty empty Zx names.\"",
       [](CliContext& context, const std::string&) {
         EraseEmptyZxNames(context.db);
         return StepResult::Ok();
       }},
      {"--verify", "", "verify the database, every DOS-name question answered with its proposal",
       [](CliContext& context, const std::string&) {
         const AskFunction acceptProposal = [](const std::string&, const std::string&, const std::string& proposal) {
           return std::optional<std::string>(proposal);
         };
         const VerificationResult result = RunVerification(context.db, acceptProposal);
         for (const DosRename& rename : result.renames) {
           WriteLine(context.out, {"rename", std::to_string(rename.position), rename.oldName, rename.newName});
         }
         for (int check = 0; check < kCheckCount; ++check) {
           const CheckRun& run = result.checks[static_cast<std::size_t>(check)];
           const std::string listName(ListName(run.list));
           WriteLine(context.out, {"check", listName, std::to_string(run.count)});
           for (const ReportRow* row : RowsInAppendOrder(result, check)) {
             WriteLine(context.out, {"row", listName, row->key, row->icon, row->text});
           }
         }
         return StepResult::Ok();
       }},
  };
}

}  // namespace brannoc::cli
