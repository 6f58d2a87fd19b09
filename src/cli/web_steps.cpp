#include "cli/cli_steps.h"
#include "core/collection/container_programs.h"
#include "core/program/web_catalogue.h"
#include "core/visible_text.h"

namespace brannoc::cli {

std::vector<StepDef> WebSteps() {
  return {
      {"--save-html", "DIR",
       "write the working database as a static web catalogue in DIR: index.html, a page per program with its "
       "screen and listing, the screens as PNG files",
       [](CliContext& context, const std::string& dir) {
         WebCatalogueOptions options;
         options.readProgram = ReadProgramOfRow;
         const WebCatalogueResult result = WriteWebCatalogue(context.db, dir, options);
         if (!result.ok) return StepResult::Failure("Disk error:", result.error);
         return StepResult::Ok();
       }},
  };
}

}  // namespace brannoc::cli
