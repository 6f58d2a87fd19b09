#include "cli/cli_steps.h"

namespace brannoc::cli {

std::vector<StepDef> CollectionSteps() {
  return {
      {"--recursive", "", "later scans also walk every subfolder (\"Include subfolders\")",
       [](CliContext& context, const std::string&) {
         context.scan.recursive = true;
         return StepResult::Ok();
       }},
      {"--inside", "",
       "later scans also add a row per program inside tape files and archives (\"Look inside tape "
       "files and archives\")",
       [](CliContext& context, const std::string&) {
         context.scan.lookInside = true;
         return StepResult::Ok();
       }},
      {"--sources", "", "print per row its DOS name, the path of its file and its place inside that file",
       [](CliContext& context, const std::string&) {
         for (const DatabaseItem& item : context.db.Items()) {
           WriteLine(context.out, {item.fields[kDosName], item.origin.Path(), item.origin.Place()});
         }
         return StepResult::Ok();
       }},
  };
}

}  // namespace brannoc::cli
