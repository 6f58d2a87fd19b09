#include "core/verify/name_checks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/collection/container_programs.h"
#include "core/database/list_commands.h"
#include "core/verify/check_support.h"
#include "core/visible_text.h"

namespace brannoc {

std::string DuplicateDosNamePrompt(std::string_view dosName) {
  return "A duplicate Ms Dos was found : " + VisibleText(dosName) +
         "\r\n\r\n(perhaps a file scaned in another directory...)\r\n\r\nPlease rename this file to avoid any troubles.";
}

std::string ProposeDosName(std::string_view dosName, std::uint64_t number) {
  const std::size_t dot = dosName.find('.');
  const std::string_view stem = dosName.substr(0, dot);
  const std::string_view rest = dot == std::string_view::npos ? std::string_view() : dosName.substr(dot);
  return std::string(stem) + "[" + std::to_string(number) + "]" + std::string(rest);
}

namespace {

// Who holds which DOS name while the questions go on, by name number. An item holds the name
// its entry in idOf gives, which the caller keeps up to date; a name's holders are found among
// the items that held it at the start and those that took it since, as those that still hold
// it. Most names have one holder, and a renamed item mostly takes a name no one had.
class DosNameHolders {
 public:
  DosNameHolders(const std::vector<std::uint32_t>& idOf, std::uint32_t count)
      : idOf_(idOf), initialCount_(count), start_(std::size_t{count} + 1, 0), members_(idOf.size()) {
    for (const std::uint32_t id : idOf) ++start_[std::size_t{id} + 1];
    for (std::uint32_t id = 0; id < count; ++id) start_[id + 1] += start_[id];
    firstLive_.assign(start_.begin(), start_.end() - 1);
    std::vector<std::uint32_t> fill = firstLive_;
    for (std::size_t i = 0; i < idOf.size(); ++i) members_[fill[idOf[i]]++] = static_cast<int>(i) + 1;
  }

  // Whether more than one item may hold the name.
  bool Shared(std::uint32_t name) const {
    return (name < initialCount_ && start_[name + 1] - start_[name] > 1) || joined_.count(name) != 0;
  }

  // The first holder of the name after position `after`, other than `skipped`; 0 if none.
  int NextHolder(std::uint32_t name, int after, int skipped) {
    int best = 0;
    const auto consider = [&](int position) {
      if (position > after && position != skipped && Holds(position, name) && (best == 0 || position < best)) {
        best = position;
      }
    };
    if (name < initialCount_) {
      // Items that left the name at the front are passed over once and for all.
      std::uint32_t& live = firstLive_[name];
      const std::uint32_t end = start_[name + 1];
      while (live < end && !Holds(members_[live], name)) ++live;
      auto member = std::upper_bound(members_.begin() + live, members_.begin() + end, after);
      for (; member != members_.begin() + end; ++member) {
        if (*member != skipped && Holds(*member, name)) break;
      }
      if (member != members_.begin() + end) consider(*member);
    } else {
      consider(founders_[name - initialCount_]);
    }
    const auto joined = joined_.find(name);
    if (joined != joined_.end()) {
      for (auto it = joined->second.upper_bound(after); it != joined->second.end(); ++it) {
        if (*it != skipped && Holds(*it, name)) {
          consider(*it);
          break;
        }
      }
    }
    return best;
  }

  // The item at position now holds the name (idOf already says so).
  void Add(std::uint32_t name, int position) {
    if (name == initialCount_ + founders_.size()) {
      founders_.push_back(position);
    } else {
      joined_[name].insert(position);
    }
  }

 private:
  bool Holds(int position, std::uint32_t name) const { return idOf_[static_cast<std::size_t>(position - 1)] == name; }

  const std::vector<std::uint32_t>& idOf_;
  std::uint32_t initialCount_;
  // The positions that held each name at the start, in order: those of name k are
  // members_[start_[k]] .. members_[start_[k + 1] - 1].
  std::vector<std::uint32_t> start_;
  std::vector<int> members_;
  std::vector<std::uint32_t> firstLive_;  // per name: the first of its members that may still hold it
  std::vector<int> founders_;             // per name made by a rename: the item that took it first
  std::map<std::uint32_t, std::set<int>> joined_;  // items that took a name someone held already
};

}  // namespace

std::vector<DosRename> Chk_MS_Files(WorkingDatabase& db, const SeriesAskFunction& ask) {
  detail::ColumnIds finalIds;
  return detail::RenameDuplicateDosNames(db, ask, finalIds);
}

std::vector<DosRename> Chk_MS_Files(WorkingDatabase& db, const AskFunction& ask) {
  return Chk_MS_Files(db, detail::EachShown(ask));
}

namespace detail {

SeriesAskFunction EachShown(const AskFunction& ask) {
  return [&ask](const std::string& prompt, const std::string& title, const std::string& defaultAnswer) {
    return SeriesAnswer{ask(prompt, title, defaultAnswer), LaterAnswers::Ask};
  };
}

std::vector<DosRename> RenameDuplicateDosNames(WorkingDatabase& db, const SeriesAskFunction& ask,
                                               ColumnIds& finalIds) {
  const std::vector<DatabaseItem>& items = db.Items();
  std::vector<DosRename> renames;
  // Every name in the table is held by some item from first to last (taken names stay
  // taken), so the table also answers whether a proposal is free.
  TextIds names(items.size());
  std::vector<std::uint32_t> idOf = names.InsertColumn(items, kDosName);
  const std::uint32_t emptyId = names.Find("");
  DosNameHolders holders(idOf, names.Count());
  TextArena answers;                         // the new names, at stable addresses for the table
  std::vector<std::uint32_t> firstUntried;   // per name number: the first proposal number not known taken, 0 for 1
  std::vector<std::pair<int, std::string_view>> finalNames;
  LaterAnswers later = LaterAnswers::Ask;

  const int n = db.ItemCount();
  for (int i = 1; i <= n; ++i) {
    std::uint32_t& id = idOf[static_cast<std::size_t>(i - 1)];
    if (id == emptyId || !holders.Shared(id)) continue;
    std::string_view name = items[static_cast<std::size_t>(i - 1)].fields[kDosName];
    bool renamed = false;
    for (int j = holders.NextHolder(id, 0, i); j != 0; j = holders.NextHolder(id, j, i)) {
      std::optional<std::string> answer;
      if (later != LaterAnswers::Keep) {
        // The numbers below the remembered one are all taken, and taken names stay taken.
        if (id >= firstUntried.size()) firstUntried.resize(names.Count(), 0);
        std::uint32_t number = std::max<std::uint32_t>(firstUntried[id], 1);
        std::string proposal = ProposeDosName(name, number);
        while (names.Find(proposal) != TextIds::kMissing) proposal = ProposeDosName(name, ++number);
        firstUntried[id] = number;
        if (later == LaterAnswers::Proposal) {
          answer = std::move(proposal);
        } else {
          SeriesAnswer reply = ask(DuplicateDosNamePrompt(name), std::string(kDuplicateDosNameTitle), proposal);
          answer = std::move(reply.text);
          later = reply.later;
        }
      }
      std::string_view newName = name;
      if (answer && !answer->empty() && *answer != name) {
        newName = answers.Keep(*answer);
        id = names.Insert(newName);
        holders.Add(id, i);
        renamed = true;
      }
      renames.push_back({i, std::string(name), std::string(newName)});
      name = newName;
    }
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
  return Chk_MS_Files(db, SeriesAskFunction([&](const std::string& text, const std::string& title,
                                                const std::string& defaultAnswer) {
                        return prompt.AskSeries(text, title, defaultAnswer);
                      }));
}

std::string ZxNameRowText(const DatabaseItem& item) { return RowText(item, RowKind::ZxName).str(); }

double LengthValue(std::string_view lengthText) { return std::nearbyint(LeadingNumber(lengthText)); }

std::string LengthRowText(const DatabaseItem& item) { return RowText(item, RowKind::Length).str(); }

int Chk_ZXNAME(WorkingDatabase& db, ReportList& report2) {
  const detail::ColumnIds dosIds = detail::IdsOfColumn(db.Items(), kDosName);
  detail::ListedIndex listed(report2, db.Items(), dosIds);
  const std::vector<std::uint32_t> appended = detail::ZxNameCheck(db, listed);
  detail::AppendRows(db, appended, RowKind::ZxName, report2);
  return static_cast<int>(appended.size());
}

int Chk_Lenght(WorkingDatabase& db, ReportList& report3) {
  const std::vector<std::uint32_t> appended = detail::LengthCheck(db);
  detail::AppendRows(db, appended, RowKind::Length, report3);
  return static_cast<int>(appended.size());
}

namespace detail {

std::vector<std::uint32_t> ZxNameCheck(WorkingDatabase& db, ListedIndex& listed) {
  std::vector<DatabaseItem>& items = db.MutableItems();
  const ValueGroups groups = GroupByColumn(items, kZxName);
  std::vector<std::uint32_t> appended =
      RunPairPasses(items.size(), groups, listed, [](std::uint32_t) { return false; });
  MarkItems(items, appended, kIconClone);
  return appended;
}

std::vector<std::uint32_t> LengthCheck(WorkingDatabase& db) {
  std::vector<DatabaseItem>& items = db.MutableItems();
  std::vector<std::uint32_t> appended;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const double value = LengthValue(items[i].fields[kLength]);
    if (value >= 121 && value <= 65536) continue;
    // A tape's, archive's or recording's own row, as the scan read it, is no program: its
    // programs are rows of their own and are checked. A row without a scan's origin (from a
    // DAT file, typed in) is checked whatever its name.
    if (IsContainerRow(items[i])) continue;
    appended.push_back(static_cast<std::uint32_t>(i));
  }
  MarkItems(items, appended, kIconCut);
  return appended;
}

}  // namespace detail

}  // namespace brannoc
