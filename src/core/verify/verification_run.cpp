#include "core/verify/verification_run.h"

#include <unordered_set>

#include "core/verify/check_support.h"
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

namespace {

// The combined list: copies of the four lists' rows, without key, sorted by text. Each list
// is sorted already, so merging them gives that order; on equal texts the earlier list comes
// first, as a stable sort of the lists one after another would have it.
void FillCombinedList(ReportLists& lists) {
  const std::array<const ReportList*, 4> parts = {&lists[ReportId::Report1A], &lists[ReportId::Report1B],
                                                  &lists[ReportId::Report2], &lists[ReportId::Report3]};
  std::array<std::size_t, 4> next{};
  ReportList& combined = lists[ReportId::Report];
  std::size_t total = combined.size();
  for (const ReportList* part : parts) total += part->size();
  combined.reserve(total);
  for (;;) {
    std::size_t best = parts.size();
    std::string_view bestText;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (next[p] == parts[p]->size()) continue;
      const std::string_view text = (*parts[p])[next[p]].text;
      if (best == parts.size() || text < bestText) {
        best = p;
        bestText = text;
      }
    }
    if (best == parts.size()) break;
    const ReportRow& row = (*parts[best])[next[best]++];
    ReportRow& copy = combined.emplace_back();
    copy.text = row.text;
    copy.icon = row.icon;
  }
}

}  // namespace

VerificationResult RunVerification(WorkingDatabase& db, const AskFunction& ask, const VerificationProgress& progress) {
  VerificationResult result;
  // The DOS names are final once the questions are over; the pair checks share their numbers.
  detail::ColumnIds dosIds;
  result.renames = detail::RenameDuplicateDosNames(db, ask, dosIds);

  for (int check = 0; check < kCheckCount; ++check) {
    if (progress.checkStarting) progress.checkStarting(check);
    CheckRun& run = result.checks[static_cast<std::size_t>(check)];
    run.list = CheckList(check);
    ReportList& list = result.lists[run.list];
    switch (check) {
      case 0: run.count = detail::FileCrcCheck(db, dosIds, list); break;
      case 1: run.count = detail::ZxNameCheck(db, dosIds, list); break;
      case 2: run.count = Chk_Lenght(db, list); break;
      default: run.count = detail::BasicCrcCheck(db, dosIds, result.lists[ReportId::Report1A], list); break;
    }
    run.appendOrder = SortReportList(list);
    if (progress.checkDone) progress.checkDone(check, run.count);
  }

  FillCombinedList(result.lists);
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
