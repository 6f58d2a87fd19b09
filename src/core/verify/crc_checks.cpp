#include "core/verify/crc_checks.h"

#include "core/verify/check_support.h"

namespace brannoc {

namespace {

ReportRow RowFor(const DatabaseItem& item, std::uint32_t index, std::string text, std::string_view icon) {
  return {ReportKey(static_cast<int>(index) + 1), std::move(text), std::string(icon), item.serial,
          item.fields[kDosName]};
}

}  // namespace

std::string FileCrcRowText(const DatabaseItem& item) {
  return detail::JoinText({"CRC32=", item.fields[kCrc32Files], " [", item.fields[kZxName], " | ",
                           item.fields[kDosName], "] allredy exist in the database."});
}

std::string BasicCrcRowText(const DatabaseItem& item) {
  return detail::JoinText({"BASIC_CRC32=", item.fields[kCrc32Basic], " [", item.fields[kZxName], " | ",
                           item.fields[kDosName], " ] The basic program allredy exist in the database."});
}

int Chk_CRC32_Files(WorkingDatabase& db, ReportList& report1A) {
  const detail::ColumnIds dosIds = detail::IdsOfColumn(db.Items(), kDosName);
  return detail::FileCrcCheck(db, dosIds, report1A);
}

int Chk_CRC32_Basic(WorkingDatabase& db, const ReportList& report1A, ReportList& report1B) {
  const detail::ColumnIds dosIds = detail::IdsOfColumn(db.Items(), kDosName);
  return detail::BasicCrcCheck(db, dosIds, report1A, report1B);
}

namespace detail {

int FileCrcCheck(WorkingDatabase& db, const ColumnIds& dosIds, ReportList& report1A) {
  std::vector<DatabaseItem>& items = db.MutableItems();
  const ValueGroups groups = GroupByColumn(items, kCrc32Files);
  ListedIndex listed(report1A, items, dosIds);
  const std::vector<std::uint32_t> appended = RunPairPasses(
      items.size(), groups, listed, [&](std::uint32_t j) { return listed.HasPosition(std::size_t{j} + 1); });
  report1A.reserve(report1A.size() + appended.size());
  ForEachAppended(items, appended, [&](DatabaseItem& item, std::uint32_t j) {
    report1A.push_back(RowFor(item, j, FileCrcRowText(item), kIconDup));
    item.icon = kIconDup;
  });
  return static_cast<int>(appended.size());
}

int BasicCrcCheck(WorkingDatabase& db, const ColumnIds& dosIds, const ReportList& report1A, ReportList& report1B) {
  std::vector<DatabaseItem>& items = db.MutableItems();
  const ColumnIds basicIds = IdsOfColumn(items, kCrc32Basic);
  const ValueGroups groups = GroupByIds(basicIds);
  const std::vector<char> inFileReport = KeyedPositions(report1A, items.size());
  ListedIndex listed(report1B, items, dosIds);
  const std::vector<std::uint32_t> appended =
      RunPairPasses(items.size(), groups, listed, [&](std::uint32_t j) {
        return inFileReport[std::size_t{j} + 1] != 0 || basicIds.idOf[j] == basicIds.emptyId;
      });
  report1B.reserve(report1B.size() + appended.size());
  ForEachAppended(items, appended, [&](DatabaseItem& item, std::uint32_t j) {
    report1B.push_back(RowFor(item, j, BasicCrcRowText(item), kIconCore));
    item.icon = kIconCore;
  });
  return static_cast<int>(appended.size());
}

}  // namespace detail

}  // namespace brannoc
