#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string_view>
#include <vector>

#include "core/database/working_database.h"
#include "core/user_prompt.h"
#include "core/verify/name_checks.h"
#include "core/verify/report_row.h"
#include "core/verify/report_rows.h"

namespace brannoc {

// The four report checks, in the order they run.
inline constexpr int kCheckCount = 4;

// The description the progress list shows for a check (0 to 3, in run order).
std::string_view CheckDescription(int checkIndex);

// The list a check (0 to 3, in run order) fills: REPORT1A, REPORT2, REPORT3, REPORT1B.
ReportId CheckList(int checkIndex);

// The kind of rows a check (0 to 3, in run order) writes.
RowKind CheckRowKind(int checkIndex);

struct CheckRun {
  ReportId list = ReportId::Report1A;
  int count = 0;
  // The items the check listed, by their 0-based index when the checks ran, in the order it
  // appended their rows.
  std::vector<std::uint32_t> appended;
};

struct VerificationResult {
  std::vector<DosRename> renames;  // the DOS-name questions, in the order asked
  Reports lists;                   // the five lists as the window shows them, each sorted by text
  std::array<CheckRun, kCheckCount> checks;
};

// Hooks for the progress list: a check is about to run (its LED goes on), a check has run.
struct VerificationProgress {
  std::function<void(int checkIndex)> checkStarting;
  std::function<void(int checkIndex, int count)> checkDone;
  // Between the parts of a long check (its index built, its rows found): the run is still at
  // work, and a window may redraw meanwhile.
  std::function<void(int checkIndex)> checkWorking;
};

// How the report lists are left. AsAppended is for a caller that shows only the checks' own
// rows in the order the checks appended them (brannoc-cli): each check list keeps that order
// and the combined list stays empty, which spares the sorts, a quarter of a large run.
enum class ReportOrder { Sorted, AsAppended };

// What opening the verification window does: the DOS-name questions, then the file CRC-32,
// ZX81 name, length and BASIC CRC-32 checks on fresh lists, each list sorted once filled,
// then the combined list (copies of every row without key, sorted). Items listed by several
// checks keep the last check's icon.
VerificationResult RunVerification(WorkingDatabase& db, const SeriesAskFunction& ask,
                                   const VerificationProgress& progress = {},
                                   ReportOrder order = ReportOrder::Sorted);
VerificationResult RunVerification(WorkingDatabase& db, const AskFunction& ask,
                                   const VerificationProgress& progress = {});
VerificationResult RunVerification(WorkingDatabase& db, UserPrompt& prompt,
                                   const VerificationProgress& progress = {});

// Rows with their texts put together, held here; walking them gives a pointer to each.
class PlainRows {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = const ReportRow*;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = const ReportRow*;

    const_iterator() = default;
    explicit const_iterator(std::vector<ReportRow>::const_iterator at) : at_(at) {}
    const ReportRow* operator*() const { return &*at_; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(at_++); }
    bool operator==(const const_iterator&) const = default;

   private:
    std::vector<ReportRow>::const_iterator at_;
  };

  explicit PlainRows(std::vector<ReportRow> rows) : rows_(std::move(rows)) {}
  const_iterator begin() const { return const_iterator(rows_.begin()); }
  const_iterator end() const { return const_iterator(rows_.end()); }
  std::size_t size() const { return rows_.size(); }

 private:
  std::vector<ReportRow> rows_;
};

// The rows a check appended, with their texts, in the order it appended them.
PlainRows RowsInAppendOrder(const VerificationResult& result, int checkIndex);

// "Delete selected." on one check list: removes from the working database exactly the items
// that the selected rows (0-based indices into the list) were written for, wherever those
// items stand now, and removes those rows from the list. A row whose item is already gone
// only leaves the list. Other lists, counts and icons are left as they are. Gives the number
// of items removed from the working database; the combined list changes nothing here.
// db must be the database the verification ran on.
std::size_t DeleteReportRows(WorkingDatabase& db, ReportRows& list, const std::vector<std::size_t>& selectedRows);
// The same on a list of rows with their texts, whose items are found by their serials.
std::size_t DeleteReportRows(WorkingDatabase& db, ReportList& list, const std::vector<std::size_t>& selectedRows);

// "Delete selected." on the report list target: DeleteReportRows on that list. On the
// combined list each selected row also takes with it the row of the check list it was
// copied from, so that the combined list still holds exactly the rows of the four.
std::size_t DeleteSelectedReportRows(WorkingDatabase& db, Reports& lists, ReportId target,
                                     const std::vector<std::size_t>& selectedRows);

}  // namespace brannoc
