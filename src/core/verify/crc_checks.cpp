#include "core/verify/crc_checks.h"

#include "core/verify/check_support.h"

namespace brannoc {

namespace {

ReportRow RowFor(const DatabaseItem& item, int position, std::string text, std::string_view icon) {
  return {ReportKey(position), std::move(text), std::string(icon), item.serial, item.fields[kDosName]};
}

}  // namespace

std::string FileCrcRowText(const DatabaseItem& item) {
  return "CRC32=" + item.fields[kCrc32Files] + " [" + item.fields[kZxName] + " | " + item.fields[kDosName] +
         "] allredy exist in the database.";
}

std::string BasicCrcRowText(const DatabaseItem& item) {
  return "BASIC_CRC32=" + item.fields[kCrc32Basic] + " [" + item.fields[kZxName] + " | " + item.fields[kDosName] +
         " ] The basic program allredy exist in the database.";
}

int Chk_CRC32_Files(WorkingDatabase& db, ReportList& report1A) {
  std::vector<DatabaseItem>& items = db.MutableItems();
  const detail::ValueGroups groups = detail::GroupByColumn(items, kCrc32Files);
  detail::ListedIndex listed(report1A, items.size());
  int count = 0;
  detail::RunPairPasses(
      items, groups, listed, [&](std::uint32_t j) { return listed.HasPosition(static_cast<int>(j) + 1); },
      [&](std::uint32_t j) {
        DatabaseItem& item = items[j];
        report1A.push_back(RowFor(item, static_cast<int>(j) + 1, FileCrcRowText(item), kIconDup));
        item.icon = kIconDup;
        ++count;
      });
  return count;
}

int Chk_CRC32_Basic(WorkingDatabase& db, const ReportList& report1A, ReportList& report1B) {
  std::vector<DatabaseItem>& items = db.MutableItems();
  const detail::ValueGroups groups = detail::GroupByColumn(items, kCrc32Basic);
  const detail::ListedIndex inFileReport(report1A, items.size());
  detail::ListedIndex listed(report1B, items.size());
  int count = 0;
  detail::RunPairPasses(
      items, groups, listed,
      [&](std::uint32_t j) {
        return inFileReport.HasPosition(static_cast<int>(j) + 1) || items[j].fields[kCrc32Basic].empty();
      },
      [&](std::uint32_t j) {
        DatabaseItem& item = items[j];
        report1B.push_back(RowFor(item, static_cast<int>(j) + 1, BasicCrcRowText(item), kIconCore));
        item.icon = kIconCore;
        ++count;
      });
  return count;
}

}  // namespace brannoc
