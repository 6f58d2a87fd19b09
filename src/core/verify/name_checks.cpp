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

// Who holds which DOS name while the questions go on, by name number. Names only ever gain
// holders here: the item that is renamed always leaves its old name to the partner it
// clashed with. Most names have one holder and need no more than a number.
class DosNameHolders {
 public:
  explicit DosNameHolders(const std::vector<std::uint32_t>& idOf, std::uint32_t count) : holders_(count, {0, -1}) {
    for (std::size_t i = 0; i < idOf.size(); ++i) Add({idOf[i], static_cast<int>(i) + 1});
  }

  bool Shared(std::uint32_t id) const { return holders_[id].shared >= 0; }

  // An item holding a name: the name's number and the item's position.
  struct Holding {
    std::uint32_t name;
    int position;
  };

  // The first holder of a name after the given holding's position, other than that item
  // itself; 0 if none.
  int NextHolder(Holding after, int skipped) const {
    if (holders_[after.name].shared < 0) return 0;
    const std::set<int>& shared = shared_[static_cast<std::size_t>(holders_[after.name].shared)];
    for (auto it = shared.upper_bound(after.position); it != shared.end(); ++it) {
      if (*it != skipped) return *it;
    }
    return 0;
  }

  void Add(Holding holding) {
    if (holding.name == holders_.size()) holders_.push_back({0, -1});
    Holders& holders = holders_[holding.name];
    const int position = holding.position;
    if (holders.only == 0) {
      holders.only = position;
      return;
    }
    if (holders.shared < 0) {
      holders.shared = static_cast<int>(shared_.size());
      shared_.push_back({holders.only});
    }
    shared_[static_cast<std::size_t>(holders.shared)].insert(position);
  }

  void Remove(Holding holding) {
    // A renamed item's old name is shared by the partner it clashed with.
    const int shared = holders_[holding.name].shared;
    if (shared >= 0) shared_[static_cast<std::size_t>(shared)].erase(holding.position);
  }

 private:
  struct Holders {
    int only;    // the first holder, 0 while none
    int shared;  // index into shared_ once a second item holds the name, else -1
  };
  std::vector<Holders> holders_;
  std::vector<std::set<int>> shared_;
};

}  // namespace

std::vector<DosRename> Chk_MS_Files(WorkingDatabase& db, const AskFunction& ask) {
  detail::ColumnIds finalIds;
  return detail::RenameDuplicateDosNames(db, ask, finalIds);
}

namespace detail {

std::vector<DosRename> RenameDuplicateDosNames(WorkingDatabase& db, const AskFunction& ask, ColumnIds& finalIds) {
  const std::vector<DatabaseItem>& items = db.Items();
  std::vector<DosRename> renames;
  // Every name in the table is held by some item from first to last (taken names stay
  // taken), so the table also answers whether a proposal is free.
  TextIds names(items.size());
  std::vector<std::uint32_t> idOf = names.InsertColumn(items, kDosName);
  const std::uint32_t emptyId = names.Find("");
  DosNameHolders index(idOf, names.Count());
  std::deque<std::string> answers;  // the new names, at stable addresses for the table
  std::unordered_map<std::uint32_t, std::uint64_t> firstUntried;  // per clashing name
  std::vector<std::pair<int, std::string_view>> finalNames;

  const int n = db.ItemCount();
  for (int i = 1; i <= n; ++i) {
    std::uint32_t id = idOf[static_cast<std::size_t>(i - 1)];
    if (id == emptyId || !index.Shared(id)) continue;
    std::string_view name = items[static_cast<std::size_t>(i - 1)].fields[kDosName];
    bool renamed = false;
    for (int j = index.NextHolder({id, 0}, i); j != 0; j = index.NextHolder({id, j}, i)) {
      // The numbers below the remembered one are all taken, and taken names stay taken.
      std::uint64_t& number = firstUntried.try_emplace(id, 1).first->second;
      std::string proposal = ProposeDosName(name, number);
      while (names.Find(proposal) != TextIds::kMissing) proposal = ProposeDosName(name, ++number);

      const std::optional<std::string> answer =
          ask(DuplicateDosNamePrompt(name), std::string(kDuplicateDosNameTitle), proposal);
      std::string_view newName = name;
      if (answer && !answer->empty() && *answer != name) {
        newName = answers.emplace_back(*answer);
        index.Remove({id, i});
        id = names.Insert(newName);
        index.Add({id, i});
        renamed = true;
      }
      renames.push_back({i, std::string(name), std::string(newName)});
      name = newName;
    }
    idOf[static_cast<std::size_t>(i - 1)] = id;
    if (renamed) finalNames.emplace_back(i, name);
  }
  // The items' own names are written last: the table looks at them until then.
  for (const auto& [position, name] : finalNames) db.SetField(position, kDosName, std::string(name));
  finalIds.idOf = std::move(idOf);
  finalIds.count = names.Count();
  finalIds.emptyId = emptyId;
  return renames;
}

}  // namespace detail

std::vector<DosRename> Chk_MS_Files(WorkingDatabase& db, UserPrompt& prompt) {
  return Chk_MS_Files(db, [&](const std::string& text, const std::string& title, const std::string& defaultAnswer) {
    return prompt.Ask(text, title, defaultAnswer);
  });
}

std::string ZxNameRowText(const DatabaseItem& item) {
  return detail::JoinText({item.fields[kZxName], " [", item.fields[kDosName], " | CRC32=", item.fields[kCrc32Files],
                           "] Same ZX81 name but another MS name."});
}

double LengthValue(std::string_view lengthText) { return std::nearbyint(LeadingNumber(lengthText)); }

std::string LengthRowText(const DatabaseItem& item) {
  const bool none = LengthValue(item.fields[kLength]) == 0.0;
  return detail::JoinText({item.fields[kZxName], "[", item.fields[kDosName], " ] The file lenght is corrupt (",
                           item.fields[kLength], none ? " byte" : " bytes", ")."});
}

int Chk_ZXNAME(WorkingDatabase& db, ReportList& report2) {
  const detail::ColumnIds dosIds = detail::IdsOfColumn(db.Items(), kDosName);
  return detail::ZxNameCheck(db, dosIds, report2);
}

namespace detail {

int ZxNameCheck(WorkingDatabase& db, const ColumnIds& dosIds, ReportList& report2) {
  std::vector<DatabaseItem>& items = db.MutableItems();
  const ValueGroups groups = GroupByColumn(items, kZxName);
  ListedIndex listed(report2, items, dosIds);
  const std::vector<std::uint32_t> appended =
      RunPairPasses(items.size(), groups, listed, [](std::uint32_t) { return false; });
  report2.reserve(report2.size() + appended.size());
  ForEachAppended(items, appended, [&](DatabaseItem& item, std::uint32_t j) {
    report2.push_back({ReportKey(static_cast<int>(j) + 1), ZxNameRowText(item), "", item.serial, item.fields[kDosName]});
    item.icon = kIconClone;
  });
  return static_cast<int>(appended.size());
}

}  // namespace detail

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
