#include "core/verify/report_row.h"

#include <algorithm>
#include <numeric>

namespace brannoc {

std::string_view ListName(ReportId id) {
  switch (id) {
    case ReportId::Report: return "REPORT";
    case ReportId::Report1A: return "REPORT1A";
    case ReportId::Report1B: return "REPORT1B";
    case ReportId::Report2: return "REPORT2";
    case ReportId::Report3: return "REPORT3";
  }
  return "";
}

std::string ReportKey(int position) {
  std::string key = std::to_string(position);
  key.insert(key.begin(), 'K');
  return key;
}

int KeyPosition(std::string_view key) {
  if (key.size() < 2 || key.size() > 11 || key[0] != 'K' || key[1] == '0') return 0;
  long long value = 0;
  for (std::size_t i = 1; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return 0;
    value = value * 10 + (key[i] - '0');
  }
  return value > 0x7fffffff ? 0 : static_cast<int>(value);
}

bool List_Has_Key(std::string_view key, const ReportList& list) {
  return std::any_of(list.begin(), list.end(), [&](const ReportRow& row) { return row.key == key; });
}

std::vector<std::size_t> SortReportList(ReportList& list) {
  std::vector<std::size_t> order(list.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return list[a].text < list[b].text; });
  ReportList sorted;
  sorted.reserve(list.size());
  std::vector<std::size_t> newIndex(list.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    newIndex[order[i]] = i;
    sorted.push_back(std::move(list[order[i]]));
  }
  list = std::move(sorted);
  return newIndex;
}

}  // namespace brannoc
