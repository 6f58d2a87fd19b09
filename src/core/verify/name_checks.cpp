#include "core/verify/name_checks.h"

#include <cmath>
#include <deque>
#include <set>
#include <unordered_map>

#include "core/database/list_commands.h"
#include "core/verify/check_support.h"

namespace brannoc {

std::string DuplicateDosNamePrompt(std::string_view dosName) {
  return "A duplicate Ms Dos was found : " + std::string(dosName) +
         "\r\n\r\n(perhaps a file scaned in another directory...)\r\n\r\nPlease rename this file to avoid any troubles.";
}

std::string ProposeDosName(std::string_view dosName, std::uint64_t number) {
  const std::size_t dot = dosName.find('.');
  const std::string_view stem = dosName.substr(0, dot);
  const std::string_view rest = dot == std::string_view::npos ? std::string_view() : dosName.substr(dot);
  return std::string(stem) + "[" + std::to_string(number) + "]" + std::string(rest);
}

namespace {

// Who holds which DOS name while the questions go on. Names only ever gain holders here: the
// item that is renamed always leaves its old name to the partner it clashed with.
class DosNameIndex {
 public:
  explicit DosNameIndex(const std::vector<DatabaseItem>& items) : names_(items.size()) {
    holders_.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) Add(items[i].fields[kDosName], static_cast<int>(i) + 1);
  }

  bool Taken(std::string_view name) const { return names_.Find(name) != detail::TextTable::kMissing; }

  // The first holder of the name after position `after`, other than `self`; 0 if none.
  int NextHolder(std::string_view name, int after, int self) const {
    const std::uint32_t found = names_.Find(name);
    if (found == detail::TextTable::kMissing || holders_[found].shared < 0) return 0;
    const std::set<int>& shared = shared_[static_cast<std::size_t>(holders_[found].shared)];
    for (auto it = shared.upper_bound(after); it != shared.end(); ++it) {
      if (*it != self) return *it;
    }
    return 0;
  }

  // name must outlive the index.
  void Add(std::string_view name, int position) {
    const auto fresh = static_cast<std::uint32_t>(holders_.size());
    const std::uint32_t found = names_.Insert(name, fresh);
    if (found == fresh) {
      holders_.push_back({position, -1});
      return;
    }
    Holders& holders = holders_[found];
    if (holders.shared < 0) {
      holders.shared = static_cast<int>(shared_.size());
      shared_.push_back({holders.only});
    }
    shared_[static_cast<std::size_t>(holders.shared)].insert(position);
  }

  void Remove(std::string_view name, int position) {
    // A renamed item's old name is shared by the partner it clashed with.
    const std::uint32_t found = names_.Find(name);
    if (found != detail::TextTable::kMissing && holders_[found].shared >= 0) {
      shared_[static_cast<std::size_t>(holders_[found].shared)].erase(position);
    }
  }

 private:
  struct Holders {
    int only;    // the first holder
    int shared;  // index into shared_ once a second item holds the name, else -1
  };
  detail::TextTable names_;       // name -> index into holders_
  std::vector<Holders> holders_;
  std::vector<std::set<int>> shared_;
};

}  // namespace

std::vector<DosRename> Chk_MS_Files(WorkingDatabase& db, const AskFunction& ask) {
  const std::vector<DatabaseItem>& items = db.Items();
  std::vector<DosRename> renames;
  DosNameIndex index(items);
  std::deque<std::string> answers;  // the new names, at stable addresses for the index
  std::unordered_map<std::string_view, std::uint64_t> firstUntried;  // per clashing name
  std::vector<std::pair<int, std::string_view>> finalNames;

  const int n = db.ItemCount();
  for (int i = 1; i <= n; ++i) {
    std::string_view name = items[static_cast<std::size_t>(i - 1)].fields[kDosName];
    if (name.empty()) continue;
    bool renamed = false;
    for (int j = index.NextHolder(name, 0, i); j != 0; j = index.NextHolder(name, j, i)) {
      // The numbers below the remembered one are all taken, and taken names stay taken.
      std::uint64_t& number = firstUntried.try_emplace(name, 1).first->second;
      std::string proposal = ProposeDosName(name, number);
      while (index.Taken(proposal)) proposal = ProposeDosName(name, ++number);

      const std::optional<std::string> answer =
          ask(DuplicateDosNamePrompt(name), std::string(kDuplicateDosNameTitle), proposal);
      std::string_view newName = name;
      if (answer && !answer->empty() && *answer != name) {
        newName = answers.emplace_back(*answer);
        index.Remove(name, i);
        index.Add(newName, i);
        renamed = true;
      }
      renames.push_back({i, std::string(name), std::string(newName)});
      name = newName;
    }
    if (renamed) finalNames.emplace_back(i, name);
  }
  // The items' own names are written last: the index looks at them until then.
  for (const auto& [position, name] : finalNames) db.SetField(position, kDosName, std::string(name));
  return renames;
}

std::vector<DosRename> Chk_MS_Files(WorkingDatabase& db, UserPrompt& prompt) {
  return Chk_MS_Files(db, [&](const std::string& text, const std::string& title, const std::string& defaultAnswer) {
    return prompt.Ask(text, title, defaultAnswer);
  });
}

std::string ZxNameRowText(const DatabaseItem& item) {
  return item.fields[kZxName] + " [" + item.fields[kDosName] + " | CRC32=" + item.fields[kCrc32Files] +
         "] Same ZX81 name but another MS name.";
}

double LengthValue(std::string_view lengthText) { return std::nearbyint(LeadingNumber(lengthText)); }

std::string LengthRowText(const DatabaseItem& item) {
  const bool none = LengthValue(item.fields[kLength]) == 0.0;
  return item.fields[kZxName] + "[" + item.fields[kDosName] + " ] The file lenght is corrupt (" +
         item.fields[kLength] + (none ? " byte" : " bytes") + ").";
}

int Chk_ZXNAME(WorkingDatabase& db, ReportList& report2) {
  std::vector<DatabaseItem>& items = db.MutableItems();
  const detail::ValueGroups groups = detail::GroupByColumn(items, kZxName);
  detail::ListedIndex listed(report2, items.size());
  int count = 0;
  detail::RunPairPasses(
      items, groups, listed, [](std::uint32_t) { return false; },
      [&](std::uint32_t j) {
        DatabaseItem& item = items[j];
        report2.push_back({ReportKey(static_cast<int>(j) + 1), ZxNameRowText(item), "", item.serial,
                           item.fields[kDosName]});
        item.icon = kIconClone;
        ++count;
      });
  return count;
}

int Chk_Lenght(WorkingDatabase& db, ReportList& report3) {
  std::vector<DatabaseItem>& items = db.MutableItems();
  int count = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    DatabaseItem& item = items[i];
    const double value = LengthValue(item.fields[kLength]);
    if (value >= 121 && value <= 65536) continue;
    report3.push_back({ReportKey(static_cast<int>(i) + 1), LengthRowText(item), std::string(kIconCut), item.serial,
                       item.fields[kDosName]});
    item.icon = kIconCut;
    ++count;
  }
  return count;
}

}  // namespace brannoc
