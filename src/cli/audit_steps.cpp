#include <ctime>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/cli_prompt.h"
#include "cli/cli_steps.h"
#include "core/audit/audit.h"
#include "core/audit/audit_report.h"
#include "core/audit/clean.h"
#include "core/audit/fixdat.h"
#include "core/audit/rebuild.h"
#include "core/dat/file_bytes.h"
#include "core/visible_text.h"

namespace brannoc::cli {

namespace {

std::string TodayIso() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

const char* OutcomeWord(RebuildOutcome outcome) {
  switch (outcome) {
    case RebuildOutcome::Copied: return "copy";
    case RebuildOutcome::Exists: return "exists";
    case RebuildOutcome::Conflict: return "conflict";
    case RebuildOutcome::Unread: break;
  }
  return "unread";
}

// One line per file moved or left: "moved", from, to; or "left", from, why.
bool WriteMoveStep(LineWriter& lines, const MoveStep& step) {
  if (step.moved) lines.Field("moved").Field(step.from).Field(step.to);
  else lines.Field("left").Field(step.from).Field(step.why);
  lines.EndLine();
  return true;
}

}  // namespace

std::vector<StepDef> AuditSteps() {
  // The last audit, for the fixdat and the rebuild after it.
  auto last = std::make_shared<std::optional<AuditResult>>();
  // --zip: later rebuilds write a TorrentZip archive per game.
  auto zip = std::make_shared<bool>(false);

  return {
      {"--audit", "FILE",
       "compare the working database with the catalogue FILE (any format --import reads; a folder: all its "
       "*.dat and *.xml files as one) without merging it",
       [last](CliContext& context, const std::string& path) {
         CliPrompt prompt;
         Catalogue catalogue;
         if (!ReadCatalogue(path, catalogue, prompt)) return prompt.Finish(context, false);
         *last = RunAudit(context.db, std::move(catalogue));
         const AuditResult& audit = **last;
         context.lastAudit = &audit;
         LineWriter lines(context.out);
         for (std::size_t r = 0; r < audit.found.size(); ++r) {
           const CatalogueRom& rom = audit.catalogue.roms[r];
           if (audit.found[r]) lines.Field("have").Field(rom.game).Field(rom.name).Field(audit.found[r]->dosName);
           else lines.Field("missing").Field(rom.game).Field(rom.name);
           lines.EndLine();
         }
         for (const AuditedRow& row : audit.unknown) {
           if (row.container) continue;
           lines.Field("unknown").Field(row.dosName);
           lines.EndLine();
         }
         lines.Field("summary")
             .Field(std::to_string(audit.HaveCount()))
             .Field(std::to_string(audit.MissingCount()))
             .Field(std::to_string(audit.UnknownCount()));
         lines.EndLine();
         return prompt.Finish(context, true);
       },
       ""},
      {"--save-fixdat", "FILE",
       "write the ROMs the last --audit found missing as a Logiqx XML datafile (nothing missing: no file)",
       [last](CliContext& context, const std::string& path) {
         const AuditResult& audit = **last;
         if (audit.MissingCount() == 0) {
           context.err << "brannoc-cli: nothing of " << VisibleText(audit.catalogue.name)
                       << " is missing: no fixdat written\n";
           return StepResult::Ok();
         }
         const WriteResult written = WriteFixdat(path, audit, TodayIso());
         if (!written.ok) return StepResult::Failure(kFileErrorTitle, VisibleText(path) + "\n" + written.error);
         return StepResult::Ok();
       },
       "--audit"},
      {"--zip", "",
       "later --rebuild steps write one zip per catalogue game (GAME.zip, its ROMs under their names, the TorrentZip "
       "way: the same set gives the same bytes) instead of loose files",
       [zip](CliContext&, const std::string&) {
         *zip = true;
         return StepResult::Ok();
       }},
      {"--rebuild", "DIR",
       "copy each program the last --audit found into DIR under its catalogue name (after --zip: into its game's "
       "zip); nothing is moved or replaced",
       [last, zip](CliContext& context, const std::string& dir) {
         LineWriter lines(context.out);
         std::string error;
         const auto rebuild = *zip ? RebuildIntoZips : RebuildUnderCatalogueNames;
         const bool ok = rebuild(**last, dir, [&](const RebuildStep& step) {
           if (step.outcome == RebuildOutcome::Unread) {
             lines.Flush();
             LineWriter warning(context.err);
             warning.Field("warning: ").Append(step.source).Append(step.place.empty() ? "" : " > ")
                 .Append(step.place).Append(": ").Append(step.error);
             warning.EndLine();
             return true;
           }
           lines.Field(OutcomeWord(step.outcome)).Field(step.source).Field(step.place).Field(step.target);
           if (*zip) lines.Field(step.member);
           lines.EndLine();
           return true;
         }, error);
         if (!ok) return StepResult::Failure(kFileErrorTitle, VisibleText(error));
         return StepResult::Ok();
       },
       "--audit"},
      {"--audit-report", "FILE",
       "write the last --audit as CSV: status, game, ROM, size, CRC-32, MD5, SHA-1, DOS name, origin",
       [last](CliContext&, const std::string& path) {
         const WriteResult written = WriteAuditReport(path, **last);
         if (!written.ok) return StepResult::Failure(kFileErrorTitle, VisibleText(path) + "\n" + written.error);
         return StepResult::Ok();
       },
       "--audit"},
      {"--clean", "DIR",
       "move the loose files the last --audit found unknown into DIR, under their paths below the scanned "
       "folder (a tape, archive or recording whose programs are all unknown as one file), listed in "
       "DIR/moved.tsv; nothing is deleted or replaced",
       [last](CliContext& context, const std::string& dir) {
         LineWriter lines(context.out);
         std::string error;
         const bool ok = MoveUnknownFiles(**last, context.scannedFolders, dir,
                                          [&](const MoveStep& step) { return WriteMoveStep(lines, step); }, error);
         if (!ok) return StepResult::Failure(kFileErrorTitle, VisibleText(error));
         return StepResult::Ok();
       },
       "--audit"},
      {"--unclean", "DIR", "move the files DIR/moved.tsv lists back to where --clean took them from, replacing nothing",
       [](CliContext& context, const std::string& dir) {
         LineWriter lines(context.out);
         std::string error;
         if (!MoveBackFiles(dir, [&](const MoveStep& step) { return WriteMoveStep(lines, step); }, error)) {
           return StepResult::Failure(kFileErrorTitle, VisibleText(error));
         }
         return StepResult::Ok();
       }},
  };
}

}  // namespace brannoc::cli
