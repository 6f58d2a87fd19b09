#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "core/database/working_database.h"
#include "core/user_prompt.h"
#include "core/verify/name_checks.h"
#include "core/verify/report_row.h"

namespace brannoc {

// The four report checks, in the order they run.
inline constexpr int kCheckCount = 4;

// The description the progress list shows for a check (0 to 3, in run order).
std::string_view CheckDescription(int checkIndex);

// The list a check (0 to 3, in run order) fills: REPORT1A, REPORT2, REPORT3, REPORT1B.
ReportId CheckList(int checkIndex);

struct CheckRun {
  ReportId list = ReportId::Report1A;
  int count = 0;
  // appendOrder[k] is the index, in the sorted list, of the k-th row the check appended.
  std::vector<std::size_t> appendOrder;
};

struct VerificationResult {
  std::vector<DosRename> renames;  // the DOS-name questions, in the order asked
  ReportLists lists;               // the five lists as the window shows them, each sorted by text
  std::array<CheckRun, kCheckCount> checks;
};

// Hooks for the progress list: a check is about to run (its LED goes on), a check has run.
struct VerificationProgress {
  std::function<void(int checkIndex)> checkStarting;
  std::function<void(int checkIndex, int count)> checkDone;
};

// What opening the verification window does: the DOS-name questions, then the file CRC-32,
// ZX81 name, length and BASIC CRC-32 checks on fresh lists, each list sorted once filled,
// then the combined list (copies of every row without key, sorted). Items listed by several
// checks keep the last check's icon.
VerificationResult RunVerification(WorkingDatabase& db, const AskFunction& ask,
                                   const VerificationProgress& progress = {});
VerificationResult RunVerification(WorkingDatabase& db, UserPrompt& prompt,
                                   const VerificationProgress& progress = {});

// The rows a check appended, in the order it appended them.
std::vector<const ReportRow*> RowsInAppendOrder(const VerificationResult& result, int checkIndex);

// "Delete selected." on one report list: removes from the working database exactly the items
// that the selected rows (0-based indices into the list) were written for, wherever those
// items stand now, and removes those rows from the list. A row whose item is already gone
// only leaves the list. The combined list's rows name no item: there the command changes
// nothing. Other lists, counts and icons are left as they are. Gives the number of items
// removed from the working database.
std::size_t DeleteReportRows(WorkingDatabase& db, ReportList& list, const std::vector<std::size_t>& selectedRows);

}  // namespace brannoc
