#include "core/verify/verification_run.h"

#include <unordered_set>

#include "core/verify/crc_checks.h"

namespace brannoc {

std::string_view CheckDescription(int checkIndex) {
  switch (checkIndex) {
    case 0: return "Check files clones/duplicate ( Same CRC32 tags in the database)";
    case 1: return "Check files names ( Same ZX81 names in the database)";
    case 2: return "Illegals lenght, lower than 121 bytes (systems values) or up to 64Kb.";
    case 3: return "Check Basic clones/variantes ( Same CRC32 tags on the BASIC segment [40D7h to D_FILE])";
    default: return "";
  }
}

ReportId CheckList(int checkIndex) {
  switch (checkIndex) {
    case 0: return ReportId::Report1A;
    case 1: return ReportId::Report2;
    case 2: return ReportId::Report3;
    default: return ReportId::Report1B;
  }
}

VerificationResult RunVerification(WorkingDatabase& db, const AskFunction& ask, const VerificationProgress& progress) {
  VerificationResult result;
  result.renames = Chk_MS_Files(db, ask);

  for (int check = 0; check < kCheckCount; ++check) {
    if (progress.checkStarting) progress.checkStarting(check);
    CheckRun& run = result.checks[static_cast<std::size_t>(check)];
    run.list = CheckList(check);
    ReportList& list = result.lists[run.list];
    switch (check) {
      case 0: run.count = Chk_CRC32_Files(db, list); break;
      case 1: run.count = Chk_ZXNAME(db, list); break;
      case 2: run.count = Chk_Lenght(db, list); break;
      default: run.count = Chk_CRC32_Basic(db, result.lists[ReportId::Report1A], list); break;
    }
    run.appendOrder = SortReportList(list);
    if (progress.checkDone) progress.checkDone(check, run.count);
  }

  ReportList& combined = result.lists[ReportId::Report];
  for (const ReportId id : {ReportId::Report1A, ReportId::Report1B, ReportId::Report2, ReportId::Report3}) {
    combined.reserve(combined.size() + result.lists[id].size());
    for (const ReportRow& row : result.lists[id]) combined.push_back({"", row.text, row.icon, 0, ""});
  }
  SortReportList(combined);
  return result;
}

VerificationResult RunVerification(WorkingDatabase& db, UserPrompt& prompt, const VerificationProgress& progress) {
  return RunVerification(
      db,
      [&](const std::string& text, const std::string& title, const std::string& defaultAnswer) {
        return prompt.Ask(text, title, defaultAnswer);
      },
      progress);
}

std::vector<const ReportRow*> RowsInAppendOrder(const VerificationResult& result, int checkIndex) {
  const CheckRun& run = result.checks.at(static_cast<std::size_t>(checkIndex));
  const ReportList& list = result.lists[run.list];
  std::vector<const ReportRow*> rows;
  rows.reserve(run.appendOrder.size());
  for (const std::size_t index : run.appendOrder) rows.push_back(&list.at(index));
  return rows;
}

std::size_t DeleteReportRows(WorkingDatabase& db, ReportList& list, const std::vector<std::size_t>& selectedRows) {
  std::vector<char> selected(list.size(), 0);
  std::unordered_set<std::uint64_t> doomed;
  for (const std::size_t index : selectedRows) {
    if (index >= list.size() || list[index].itemSerial == 0) continue;
    selected[index] = 1;
    doomed.insert(list[index].itemSerial);
  }
  if (doomed.empty()) return 0;

  std::size_t kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (selected[i] == 0) list[kept++] = std::move(list[i]);
  }
  list.resize(kept);
  return db.RemoveIf([&](const DatabaseItem& item) { return doomed.count(item.serial) != 0; });
}

}  // namespace brannoc
