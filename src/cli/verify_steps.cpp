#include <memory>
#include <ostream>
#include <string>

#include "cli/cli_steps.h"
#include "core/database/list_commands.h"
#include "core/database/sorting.h"
#include "core/verify/verification_run.h"
#include "core/visible_text.h"

namespace brannoc::cli {

std::vector<StepDef> VerifySteps() {
  auto sortState = std::make_shared<SortState>();

  return {
      {"--sort", "N", "one click on column header N (1 to 6)",
       [sortState](CliContext& context, const std::string& argument) {
         const bool digit = argument.size() == 1 && argument[0] >= '1' && argument[0] <= '6';
         if (!digit) return StepResult::Failure("Sort", "column number 1 to 6 expected, not '" + VisibleText(argument) + "'");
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
         // Every question takes its proposal: the first says so for all the rest, which then
         // need no prompt text.
         const SeriesAskFunction acceptProposal = [](const std::string&, const std::string&,
                                                     const std::string& proposal) {
           return SeriesAnswer{proposal, LaterAnswers::Proposal};
         };
         const VerificationResult result = RunVerification(context.db, acceptProposal, {}, ReportOrder::AsAppended);
         LineWriter lines(context.out);
         for (const DosRename& rename : result.renames) {
           lines.Field("rename").Field(std::to_string(rename.position)).Field(rename.oldName).Field(rename.newName);
           lines.EndLine();
         }
         for (int check = 0; check < kCheckCount; ++check) {
           const CheckRun& run = result.checks[static_cast<std::size_t>(check)];
           const std::string_view listName = ListName(run.list);
           lines.Field("check").Field(listName).Field(std::to_string(run.count)).EndLine();
           // The rows in the order the check appended them; texts are put together as written.
           const ReportItems& items = *result.lists[run.list].Items();
           const RowKind kind = CheckRowKind(check);
           for (std::size_t k = 0; k < run.appended.size(); ++k) {
             if (k + 16 < run.appended.size()) items.Prefetch(run.appended[k + 16]);
             const std::uint32_t item = run.appended[k];
             lines.Field("row").Field(listName).Field(ReportKey(static_cast<int>(item) + 1)).Field(RowIcon(kind));
             lines.Field("");
             for (const std::string_view part : RowText(items.Item(item), kind)) lines.Append(part);
             lines.EndLine();
           }
         }
         return StepResult::Ok();
       }},
  };
}

}  // namespace brannoc::cli
