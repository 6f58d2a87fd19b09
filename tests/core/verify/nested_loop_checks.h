#pragma once

// The checks written as plain nested passes over the working database, each list search a
// walk over the list: slow, but plainly the rules. The fast checks must agree with them.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/database/working_database.h"
#include "core/verify/name_checks.h"
#include "core/verify/report_row.h"

namespace brannoc::nested {

inline bool NamesDosName(const ReportList& list, const std::string& dosName) {
  return std::any_of(list.begin(), list.end(), [&](const ReportRow& row) { return row.dosName == dosName; });
}

inline ReportRow Row(const WorkingDatabase& db, int position, std::string text, std::string icon) {
  return {"K" + std::to_string(position), std::move(text), std::move(icon), db.Serial(position),
          db.GetField(position, kDosName)};
}

inline int Chk_CRC32_Files(WorkingDatabase& db, ReportList& report1A) {
  int count = 0;
  for (int i = 1; i <= db.ItemCount(); ++i) {
    for (int j = 1; j <= db.ItemCount(); ++j) {
      if (j == i || db.GetField(j, kCrc32Files) != db.GetField(i, kCrc32Files)) continue;
      if (NamesDosName(report1A, db.GetField(j, kDosName))) break;
      if (List_Has_Key("K" + std::to_string(j), report1A)) break;
      report1A.push_back(Row(db, j,
                             "CRC32=" + db.GetField(j, kCrc32Files) + " [" + db.GetField(j, kZxName) + " | " +
                                 db.GetField(j, kDosName) + "] allredy exist in the database.",
                             "DUP"));
      db.SetSmallIcon(j, "DUP");
      ++count;
    }
  }
  return count;
}

inline int Chk_CRC32_Basic(WorkingDatabase& db, const ReportList& report1A, ReportList& report1B) {
  int count = 0;
  for (int i = 1; i <= db.ItemCount(); ++i) {
    for (int j = 1; j <= db.ItemCount(); ++j) {
      if (j == i || db.GetField(j, kCrc32Basic) != db.GetField(i, kCrc32Basic)) continue;
      if (NamesDosName(report1B, db.GetField(j, kDosName))) break;
      if (List_Has_Key("K" + std::to_string(j), report1A)) break;
      if (db.GetField(j, kCrc32Basic).empty()) break;
      report1B.push_back(Row(db, j,
                             "BASIC_CRC32=" + db.GetField(j, kCrc32Basic) + " [" + db.GetField(j, kZxName) + " | " +
                                 db.GetField(j, kDosName) + " ] The basic program allredy exist in the database.",
                             "CORE"));
      db.SetSmallIcon(j, "CORE");
      ++count;
    }
  }
  return count;
}

inline int Chk_ZXNAME(WorkingDatabase& db, ReportList& report2) {
  int count = 0;
  for (int i = 1; i <= db.ItemCount(); ++i) {
    for (int j = 1; j <= db.ItemCount(); ++j) {
      if (j == i || db.GetField(j, kZxName) != db.GetField(i, kZxName)) continue;
      if (NamesDosName(report2, db.GetField(j, kDosName))) break;
      report2.push_back(Row(db, j,
                            db.GetField(j, kZxName) + " [" + db.GetField(j, kDosName) +
                                " | CRC32=" + db.GetField(j, kCrc32Files) + "] Same ZX81 name but another MS name.",
                            ""));
      db.SetSmallIcon(j, "CLONE");
      ++count;
    }
  }
  return count;
}

inline int Chk_Lenght(WorkingDatabase& db, ReportList& report3) {
  int count = 0;
  for (int i = 1; i <= db.ItemCount(); ++i) {
    const double value = LengthValue(db.GetField(i, kLength));
    if (value >= 121 && value <= 65536) continue;
    report3.push_back(Row(db, i,
                          db.GetField(i, kZxName) + "[" + db.GetField(i, kDosName) + " ] The file lenght is corrupt (" +
                              db.GetField(i, kLength) + " byte" + (value == 0 ? "" : "s") + ").",
                          "CUT"));
    db.SetSmallIcon(i, "CUT");
    ++count;
  }
  return count;
}

inline std::string Proposal(const WorkingDatabase& db, const std::string& name) {
  for (std::uint64_t number = 1;; ++number) {
    const std::size_t dot = name.find('.');
    const std::string candidate = dot == std::string::npos
                                      ? name + "[" + std::to_string(number) + "]"
                                      : name.substr(0, dot) + "[" + std::to_string(number) + "]" + name.substr(dot);
    bool taken = false;
    for (int k = 1; k <= db.ItemCount() && !taken; ++k) taken = db.GetField(k, kDosName) == candidate;
    if (!taken) return candidate;
  }
}

inline std::vector<DosRename> Chk_MS_Files(WorkingDatabase& db, const AskFunction& ask) {
  std::vector<DosRename> renames;
  for (int i = 1; i <= db.ItemCount(); ++i) {
    for (int j = 1; j <= db.ItemCount(); ++j) {
      if (j == i || db.GetField(j, kDosName) != db.GetField(i, kDosName)) continue;
      if (db.GetField(i, kDosName).empty()) continue;
      const std::string old = db.GetField(i, kDosName);
      const std::optional<std::string> answer = ask(DuplicateDosNamePrompt(old), "Duplicate Ms Dos name:", Proposal(db, old));
      if (answer && !answer->empty()) db.SetField(i, kDosName, *answer);
      renames.push_back({i, old, db.GetField(i, kDosName)});
    }
  }
  return renames;
}

struct Run {
  std::vector<DosRename> renames;
  ReportLists lists;                          // sorted
  std::array<ReportList, 4> appended;         // per check in run order, rows as appended
  std::array<int, 4> counts{};
};

inline Run Local_Main(WorkingDatabase& db, const AskFunction& ask) {
  Run run;
  run.renames = nested::Chk_MS_Files(db, ask);
  const auto sortByText = [](ReportList& list) {
    std::stable_sort(list.begin(), list.end(), [](const ReportRow& a, const ReportRow& b) { return a.text < b.text; });
  };
  run.counts[0] = nested::Chk_CRC32_Files(db, run.lists[ReportId::Report1A]);
  run.appended[0] = run.lists[ReportId::Report1A];
  sortByText(run.lists[ReportId::Report1A]);
  run.counts[1] = nested::Chk_ZXNAME(db, run.lists[ReportId::Report2]);
  run.appended[1] = run.lists[ReportId::Report2];
  sortByText(run.lists[ReportId::Report2]);
  run.counts[2] = nested::Chk_Lenght(db, run.lists[ReportId::Report3]);
  run.appended[2] = run.lists[ReportId::Report3];
  sortByText(run.lists[ReportId::Report3]);
  run.counts[3] = nested::Chk_CRC32_Basic(db, run.lists[ReportId::Report1A], run.lists[ReportId::Report1B]);
  run.appended[3] = run.lists[ReportId::Report1B];
  sortByText(run.lists[ReportId::Report1B]);
  for (const ReportId id : {ReportId::Report1A, ReportId::Report1B, ReportId::Report2, ReportId::Report3}) {
    for (const ReportRow& row : run.lists[id]) {
      ReportRow copy = row;
      copy.key.clear();
      copy.copiedFrom = id;
      run.lists[ReportId::Report].push_back(copy);
    }
  }
  sortByText(run.lists[ReportId::Report]);
  return run;
}

}  // namespace brannoc::nested
