#include "core/verify/verification_run.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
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

RowKind CheckRowKind(int checkIndex) {
  switch (checkIndex) {
    case 0: return RowKind::FileCrc;
    case 1: return RowKind::ZxName;
    case 2: return RowKind::Length;
    default: return RowKind::BasicCrc;
  }
}

namespace {

// The combined list: the four lists' rows without key, sorted by text. Each list is sorted
// already, so merging them gives that order; on equal texts the earlier list comes first, as
// a stable sort of the lists one after another would have it. Rows are compared on the first
// sixteen bytes of their texts (heads, by list, as the sort gave them), and only where those
// agree on the whole texts.
void FillCombinedList(Reports& lists, const std::array<const TextHeads*, kReportListCount>& heads) {
  constexpr std::array<ReportId, 4> kParts = {ReportId::Report1A, ReportId::Report1B, ReportId::Report2,
                                              ReportId::Report3};
  std::vector<RowRef>& combined = lists[ReportId::Report].Refs();
  std::size_t total = combined.size();
  for (const ReportId part : kParts) total += lists[part].size();
  combined.reserve(total);
  std::array<std::size_t, kParts.size()> next{};
  // The whole text of a list's next row, read once it is needed.
  std::array<std::optional<RowText>, kParts.size()> texts;
  const auto text = [&](std::size_t p) -> const RowText& {
    if (!texts[p]) texts[p].emplace(lists[kParts[p]].Text(next[p]));
    return *texts[p];
  };
  const auto before = [&](std::size_t p, std::size_t q) {
    const TextHead& a = (*heads[static_cast<std::size_t>(kParts[p])])[next[p]];
    const TextHead& b = (*heads[static_cast<std::size_t>(kParts[q])])[next[q]];
    if (a != b) return a < b;
    return text(p).Compare(text(q)) < 0;
  };
  for (;;) {
    std::size_t best = kParts.size();
    for (std::size_t p = 0; p < kParts.size(); ++p) {
      if (next[p] < lists[kParts[p]].size() && (best == kParts.size() || before(p, best))) best = p;
    }
    if (best == kParts.size()) break;
    texts[best].reset();
    combined.push_back(lists[kParts[best]].Ref(next[best]++));
  }
}

// Flags per 1-based position for these items (0-based indices).
std::vector<char> ListedPositions(const std::vector<std::uint32_t>& items, std::size_t itemCount) {
  std::vector<char> positions(itemCount + 1, 0);
  for (const std::uint32_t item : items) positions[std::size_t{item} + 1] = 1;
  return positions;
}

}  // namespace

VerificationResult RunVerification(WorkingDatabase& db, const SeriesAskFunction& ask,
                                   const VerificationProgress& progress, ReportOrder order) {
  VerificationResult result;
  // The DOS names are final once the questions are over; the pair checks share their numbers.
  detail::ColumnIds dosIds;
  result.renames = detail::RenameDuplicateDosNames(db, ask, dosIds);

  const auto items = std::make_shared<ReportItems>(db);
  for (ReportRows& list : result.lists.lists) list = ReportRows(items, true);
  result.lists[ReportId::Report] = ReportRows(items, false);

  const ReportList none;  // what the lists hold before their check runs
  // Each list is sorted on a thread of its own while the later checks run: the sort reads only
  // the fields of the items, which no check changes (a check marks the items' icons). The
  // sorts run one after another, so that no more than one sort's keys are held at a time.
  // Declared after result: leaving early waits here for the sorts still at work on its lists.
  std::array<std::shared_future<TextHeads>, kReportListCount> sorted;
  std::shared_future<TextHeads> previousSort;
  for (int check = 0; check < kCheckCount; ++check) {
    if (progress.checkStarting) progress.checkStarting(check);
    CheckRun& run = result.checks[static_cast<std::size_t>(check)];
    run.list = CheckList(check);
    ReportRows& list = result.lists[run.list];
    std::vector<std::uint32_t> appended;
    const auto working = [&] {
      if (progress.checkWorking) progress.checkWorking(check);
    };
    if (check == 2) {
      appended = detail::LengthCheck(db);
    } else {
      detail::ListedIndex listed(none, db.Items(), dosIds);
      working();
      if (check == 0) {
        appended = detail::FileCrcCheck(db, listed);
      } else if (check == 1) {
        appended = detail::ZxNameCheck(db, listed);
      } else {
        // The file-CRC list's rows, from the check's own record: the list itself may be in
        // its sort.
        appended = detail::BasicCrcCheck(db, ListedPositions(result.checks[0].appended, db.Items().size()), listed);
      }
    }
    working();
    run.count = static_cast<int>(appended.size());
    const RowKind kind = CheckRowKind(check);
    list.Refs().reserve(appended.size());
    for (const std::uint32_t index : appended) list.Refs().push_back({index, kind});
    run.appended = std::move(appended);
    if (order == ReportOrder::Sorted) {
      previousSort = sorted[static_cast<std::size_t>(run.list)] =
          std::async(std::launch::async, [&list, previousSort] {
            if (previousSort.valid()) previousSort.wait();
            return SortReportRows(list);
          }).share();
    }
    if (progress.checkDone) progress.checkDone(check, run.count);
  }

  if (order == ReportOrder::AsAppended) return result;
  // A window redraws while the last sorts finish.
  while (previousSort.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (progress.checkWorking) progress.checkWorking(kCheckCount - 1);
  }
  std::array<const TextHeads*, kReportListCount> heads{};
  for (std::size_t id = 0; id < sorted.size(); ++id) {
    if (sorted[id].valid()) heads[id] = &sorted[id].get();
  }
  FillCombinedList(result.lists, heads);
  return result;
}

VerificationResult RunVerification(WorkingDatabase& db, const AskFunction& ask, const VerificationProgress& progress) {
  return RunVerification(db, detail::EachShown(ask), progress);
}

VerificationResult RunVerification(WorkingDatabase& db, UserPrompt& prompt, const VerificationProgress& progress) {
  return RunVerification(db,
                         SeriesAskFunction([&](const std::string& text, const std::string& title,
                                               const std::string& defaultAnswer) {
                           return prompt.AskSeries(text, title, defaultAnswer);
                         }),
                         progress);
}

PlainRows RowsInAppendOrder(const VerificationResult& result, int checkIndex) {
  const CheckRun& run = result.checks.at(static_cast<std::size_t>(checkIndex));
  const ReportItems& items = *result.lists[run.list].Items();
  std::vector<ReportRow> rows;
  rows.reserve(run.appended.size());
  for (const std::uint32_t index : run.appended) {
    rows.push_back(MakeReportRow(items.Item(index), {index, CheckRowKind(checkIndex)}, true));
  }
  return PlainRows(std::move(rows));
}

namespace {

// Removes the selected rows of list and the items they were written for. With originals
// given (list is their combined list), each row's original in the check list it was copied
// from goes too.
std::size_t RemoveSelectedRows(WorkingDatabase& db, ReportRows& list, const std::vector<std::size_t>& selectedRows,
                               Reports* originals) {
  if (list.Items() == nullptr) return 0;
  std::vector<char> selected(list.size(), 0);
  std::vector<std::uint32_t> doomed;
  std::array<std::vector<std::uint32_t>, kReportListCount> copied;
  for (const std::size_t index : selectedRows) {
    if (index >= list.size() || selected[index] != 0) continue;
    selected[index] = 1;
    const RowRef& ref = list.Ref(index);
    doomed.push_back(ref.item);
    if (originals != nullptr) copied[static_cast<std::size_t>(KindList(ref.kind))].push_back(ref.item);
  }
  if (doomed.empty()) return 0;

  for (int id = 1; originals != nullptr && id < kReportListCount; ++id) {
    std::vector<std::uint32_t>& items = copied[static_cast<std::size_t>(id)];
    if (items.empty()) continue;
    std::sort(items.begin(), items.end());
    std::erase_if((*originals)[static_cast<ReportId>(id)].Refs(),
                  [&](const RowRef& ref) { return std::binary_search(items.begin(), items.end(), ref.item); });
  }
  std::vector<RowRef>& refs = list.Refs();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (selected[i] == 0) refs[kept++] = refs[i];
  }
  refs.resize(kept);
  return list.Items()->Remove(db, doomed);
}

}  // namespace

std::size_t DeleteReportRows(WorkingDatabase& db, ReportRows& list, const std::vector<std::size_t>& selectedRows) {
  return list.Keyed() ? RemoveSelectedRows(db, list, selectedRows, nullptr) : 0;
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
    if (selected[i] != 0) continue;
    // A row moved onto itself would lose its text.
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.resize(kept);
  return db.RemoveIf([&](const DatabaseItem& item) { return doomed.count(item.serial) != 0; });
}

std::size_t DeleteSelectedReportRows(WorkingDatabase& db, Reports& lists, ReportId target,
                                     const std::vector<std::size_t>& selectedRows) {
  ReportRows& list = lists[target];
  return RemoveSelectedRows(db, list, selectedRows, list.Keyed() ? nullptr : &lists);
}

}  // namespace brannoc
