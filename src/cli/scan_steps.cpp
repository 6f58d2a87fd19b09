#include <memory>
#include <ostream>

#include "cli/cli_steps.h"
#include "core/collection/directory_scan.h"
#include "core/collection/scan_cache.h"
#include "core/database/file_listing.h"
#include "core/visible_text.h"

namespace brannoc::cli {

std::vector<StepDef> ScanSteps() {
  auto filter = std::make_shared<std::size_t>(kAllFilesFilter);

  std::string filterNames;
  for (const FilterEntry& entry : kFilters) filterNames += (filterNames.empty() ? "" : ", ") + std::string(entry.cliName);

  return {
      {"--filter", "NAME", "file filter for later scans: " + filterNames + " (default all)",
       [filter](CliContext&, const std::string& name) {
         for (std::size_t i = 0; i < kFilters.size(); ++i) {
           if (kFilters[i].cliName == name) {
             *filter = i;
             return StepResult::Ok();
           }
         }
         return StepResult::Failure("Unknown filter", VisibleText(name));
       },
       "", {"--scan"}},
      {"--no-cache", "",
       "later scans read every file and later runs emulate every program, neither using nor updating "
       "the caches (by default files unchanged since an earlier scan are not read again, and a program "
       "run before is not run again)",
       [](CliContext& context, const std::string&) {
         context.useCaches = false;
         return StepResult::Ok();
       },
       "", {"--scan", "--run", "--run-report", "--save-html", "--save-thumbnails"}},
      {"--scan", "DIR",
       "scan DIR with \"Add to my database.\" ticked: one row per listed file, and after --inside one per "
       "program inside it",
       [filter](CliContext& context, const std::string& dir) {
         ScanOptions options = context.scan;
         options.patterns = kFilters[*filter].pattern;
         options.cache = context.useCaches ? ScanCache::ForUser() : nullptr;
         std::vector<ScanWarning> warnings;
         std::string error;
         if (!ScanFolder(context.db, dir, true, options, warnings, error)) {
           return StepResult::Failure("Disk error:", VisibleText(dir) + ": " + error);
         }
         context.scannedFolders.push_back(dir);
         LineWriter lines(context.err);
         for (const ScanWarning& warning : warnings) {
           lines.Field("warning: ").Append(warning.Where()).Append(": ").Append(warning.message).EndLine();
         }
         return StepResult::Ok();
       }},
      {"--list", "", "print the working database, one line per row",
       [](CliContext& context, const std::string&) {
         for (const DatabaseItem& item : context.db.Items()) {
           std::vector<std::string> fields(item.fields.begin(), item.fields.end());
           fields.push_back(item.icon);
           WriteLine(context.out, fields);
         }
         return StepResult::Ok();
       }},
  };
}

}  // namespace brannoc::cli
