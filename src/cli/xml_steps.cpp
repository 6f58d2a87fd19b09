#include <utility>

#include "cli/cli_prompt.h"
#include "cli/cli_steps.h"
#include "core/dat/save_database.h"

namespace brannoc::cli {

StepDef SaveXmlStep(std::shared_ptr<const DatCredits> credits) {
  return {"--save-xml", "FILE", "write the working database as the Logiqx XML datafile FILE (overwrites unless protected)",
          [credits = std::move(credits)](CliContext& context, const std::string& path) {
            CliPrompt prompt;
            const SaveOutcome outcome = ExportLogiqxXmlAs(path, *credits, context.db, prompt);
            return prompt.Finish(context, outcome.status == SaveStatus::Saved);
          }};
}

}  // namespace brannoc::cli
