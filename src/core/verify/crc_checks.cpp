#include "core/verify/crc_checks.h"

#include "core/verify/check_support.h"

namespace brannoc {

std::string FileCrcRowText(const DatabaseItem& item) { return RowText(item, RowKind::FileCrc).str(); }

std::string BasicCrcRowText(const DatabaseItem& item) { return RowText(item, RowKind::BasicCrc).str(); }

int Chk_CRC32_Files(WorkingDatabase& db, ReportList& report1A) {
  const detail::ColumnIds dosIds = detail::IdsOfColumn(db.Items(), kDosName);
  detail::ListedIndex listed(report1A, db.Items(), dosIds);
  const std::vector<std::uint32_t> appended = detail::FileCrcCheck(db, listed);
  detail::AppendRows(db, appended, RowKind::FileCrc, report1A);
  return static_cast<int>(appended.size());
}

int Chk_CRC32_Basic(WorkingDatabase& db, const ReportList& report1A, ReportList& report1B) {
  const detail::ColumnIds dosIds = detail::IdsOfColumn(db.Items(), kDosName);
  detail::ListedIndex listed(report1B, db.Items(), dosIds);
  const std::vector<std::uint32_t> appended =
      detail::BasicCrcCheck(db, detail::KeyedPositions(report1A, db.Items().size()), listed);
  detail::AppendRows(db, appended, RowKind::BasicCrc, report1B);
  return static_cast<int>(appended.size());
}

namespace detail {

std::vector<std::uint32_t> FileCrcCheck(WorkingDatabase& db, ListedIndex& listed) {
  std::vector<DatabaseItem>& items = db.MutableItems();
  const ValueGroups groups = GroupByColumn(items, kCrc32Files);
  std::vector<std::uint32_t> appended = RunPairPasses(
      items.size(), groups, listed, [&](std::uint32_t j) { return listed.HasPosition(std::size_t{j} + 1); });
  MarkItems(items, appended, kIconDup);
  return appended;
}

std::vector<std::uint32_t> BasicCrcCheck(WorkingDatabase& db, const std::vector<char>& inFileReport,
                                         ListedIndex& listed) {
  std::vector<DatabaseItem>& items = db.MutableItems();
  const ColumnIds basicIds = IdsOfColumn(items, kCrc32Basic);
  const ValueGroups groups = GroupByIds(basicIds);
  std::vector<std::uint32_t> appended = RunPairPasses(items.size(), groups, listed, [&](std::uint32_t j) {
    return inFileReport[std::size_t{j} + 1] != 0 || basicIds.idOf[j] == basicIds.emptyId;
  });
  MarkItems(items, appended, kIconCore);
  return appended;
}

}  // namespace detail

}  // namespace brannoc
