#include "cli/cli_steps.h"
#include "core/collection/container_programs.h"
#include "core/program/web_catalogue.h"
#include "core/visible_text.h"

namespace brannoc::cli {

std::vector<StepDef> WebSteps() {
  return {
      {"--save-html", "DIR",
       "write the working database as a static web catalogue in DIR: index.html, a page per program with its "
       "saved and running screens and its listing, the screens as PNG files",
       [](CliContext& context, const std::string& dir) {
         WebCatalogueOptions options;
         options.readProgram = ReadProgramOfRow;
         std::string noRunner;
         const std::optional<ProgramRunner> runner = MakeRunner(context, noRunner);
         if (runner) {
           // The runs first, on every core, into the cache; the pages then take them from it.
           if (runner->Cache() != nullptr) runner->RunRows(context.db.Items(), [](std::size_t, RowRun) {});
           options.runningScreen = [&runner](const DatabaseItem& row) -> std::optional<RunningScreen> {
             RowRun run = runner->RunRow(row);
             if (!run.run) return std::nullopt;
             return RunningScreen{std::move(run.run->picture), RunOutcomeText(run.run->outcome), run.run->hiRes};
           };
         } else {
           context.err << "warning: no running screens: " << VisibleText(noRunner) << '\n';
         }
         const WebCatalogueResult result = WriteWebCatalogue(context.db, dir, options);
         if (runner) SaveRunCache(context, *runner);
         if (!result.ok) return StepResult::Failure("Disk error:", result.error);
         return StepResult::Ok();
       }},
  };
}

}  // namespace brannoc::cli
