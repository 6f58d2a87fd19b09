#include "cli/cli_steps.h"

namespace brannoc::cli {

std::vector<StepDef> CollectionSteps() {
  return {
      {"--recursive", "", "later scans also walk every subfolder (\"Include subfolders\")",
       [](CliContext& context, const std::string&) {
         context.scan.recursive = true;
         return StepResult::Ok();
       },
       "", {"--scan"}},
      {"--inside", "",
       "later scans also add a row per program inside tape files and archives (\"Look inside tape "
       "files and archives\")",
       [](CliContext& context, const std::string&) {
         context.scan.lookInside = true;
         return StepResult::Ok();
       },
       "", {"--scan"}},
      {"--hashes", "",
       "later scans also compute each row's MD5 and SHA-1 (\"Compute MD5 and SHA-1\"), from the same read "
       "as its CRC-32",
       [](CliContext& context, const std::string&) {
         context.scan.hashes = true;
         return StepResult::Ok();
       },
       "", {"--scan"}},
      {"--digests", "",
       "print per row its DOS name, length, CRC-32, MD5 and SHA-1 (lower-case hexadecimal; empty where not "
       "computed)",
       [](CliContext& context, const std::string&) {
         LineWriter lines(context.out);
         for (const DatabaseItem& item : context.db.Items()) {
           lines.Field(item.fields[kDosName]).Field(item.fields[kLength]).Field(item.fields[kCrc32Files]);
           lines.Field(item.digests ? item.digests->Md5Text() : std::string());
           lines.Field(item.digests ? item.digests->Sha1Text() : std::string());
           lines.EndLine();
         }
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
