#include "core/verify/report_rows.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace brannoc {

ReportItems::ReportItems(const WorkingDatabase& db)
    : db_(&db), count_(static_cast<std::uint32_t>(db.ItemCount())) {}

const DatabaseItem& ReportItems::Item(std::uint32_t index) const {
  if (where_.empty()) return db_->Items().at(index);
  const std::uint32_t where = where_.at(index);
  if ((where & kRemoved) != 0) return removed_[where & ~kRemoved];
  return db_->Items().at(where);
}

std::size_t ReportItems::Remove(WorkingDatabase& db, const std::vector<std::uint32_t>& indices) {
  if (&db != db_) throw std::invalid_argument("report rows name items of another working database");
  if (where_.empty()) {
    where_.resize(count_);
    std::iota(where_.begin(), where_.end(), 0U);
  }
  std::vector<char> marked(static_cast<std::size_t>(db.ItemCount()), 0);
  std::size_t count = 0;
  for (const std::uint32_t index : indices) {
    if (index >= count_ || (where_[index] & kRemoved) != 0 || marked.at(where_[index]) != 0) continue;
    marked[where_[index]] = 1;
    ++count;
  }
  if (count == 0) return 0;

  const auto base = static_cast<std::uint32_t>(removed_.size());
  std::vector<DatabaseItem> taken = db.TakeItems(marked);
  removed_.insert(removed_.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
  // Removals keep the order of the items left, so the items still in the database stand in
  // index order: one walk counts the removed items in front of each.
  std::uint32_t removedBefore = 0;
  std::uint32_t counted = 0;
  for (std::uint32_t& where : where_) {
    if ((where & kRemoved) != 0) continue;
    for (; counted < where; ++counted) removedBefore += static_cast<std::uint32_t>(marked[counted]);
    where = marked[where] != 0 ? kRemoved | (base + removedBefore) : where - removedBefore;
  }
  return count;
}

void ReportItems::Prefetch(std::uint32_t index) const {
  if (index >= count_) return;
  // The templates use every field but the comment, the last one: the cache lines from the
  // first field's start to the fifth field's end.
  const auto* fields = Item(index).fields.data();
  constexpr std::uintptr_t kLine = 64;
  const auto last = reinterpret_cast<std::uintptr_t>(fields + kComments) - 1;
  for (auto line = reinterpret_cast<std::uintptr_t>(fields) & ~(kLine - 1); line <= last; line += kLine) {
    __builtin_prefetch(reinterpret_cast<const void*>(line));
  }
}

ReportRow MakeReportRow(const DatabaseItem& item, RowRef ref, bool keyed) {
  std::string text = RowText(item, ref.kind).str();
  if (!keyed) {
    return {"", std::move(text), std::string(RowIcon(ref.kind)), item.serial, item.fields[kDosName], KindList(ref.kind)};
  }
  return {ReportKey(static_cast<int>(ref.item) + 1), std::move(text), std::string(RowIcon(ref.kind)), item.serial,
          item.fields[kDosName]};
}

std::string ReportRows::Key(std::size_t row) const { return keyed_ ? ReportKey(static_cast<int>(Ref(row).item) + 1) : ""; }

ReportRow ReportRows::operator[](std::size_t row) const { return MakeReportRow(ItemOf(row), Ref(row), keyed_); }

bool operator==(const ReportRows& a, const ReportRows& b) {
  if (a.size() != b.size()) return false;
  if (a.Items() == b.Items() && a.Keyed() == b.Keyed()) return a.Refs() == b.Refs();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool operator==(const ReportRows& a, const ReportList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool operator==(const std::array<ReportRows, kReportListCount>& a, const std::array<ReportList, kReportListCount>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

namespace {

// How many leading bytes every row of a kind shares.
std::size_t SharedOpening(RowKind kind) {
  switch (kind) {
    case RowKind::FileCrc: return 6;    // "CRC32="
    case RowKind::BasicCrc: return 12;  // "BASIC_CRC32="
    case RowKind::ZxName:
    case RowKind::Length: break;
  }
  return 0;
}

}  // namespace

TextHeads SortReportRows(ReportRows& list) {
  const std::size_t n = list.size();
  if (n == 0) return {};
  if (n > 0xffffffffU) throw std::length_error("report list too long");

  std::vector<RowRef>& refs = list.Refs();
  const ReportItems& items = *list.Items();
  const RowKind kind = refs.front().kind;
  const bool oneKind = std::all_of(refs.begin(), refs.end(), [&](const RowRef& ref) { return ref.kind == kind; });
  const std::size_t opening = oneKind ? SharedOpening(kind) : 0;

  // The items lie scattered over a table far larger than the caches: read in the order the
  // rows were appended, nearly every row would wait for memory. So the keys are read in the
  // items' own order, which the memory system sees coming.
  LargeVector<std::uint64_t> byItem(n);
  for (std::size_t row = 0; row < n; ++row) byItem[row] = (std::uint64_t{refs[row].item} << 32) | row;
  std::sort(byItem.begin(), byItem.end());

  // The sixteen bytes after the shared opening settle nearly every comparison without going
  // back to the items; the first sixteen bytes of the text are what the lists are merged on.
  struct Key {
    std::uint64_t high;
    std::uint64_t low;
    TextHead head;
    std::uint32_t row;  // the row's place before the sort: equal texts keep that order
    RowRef ref;
  };
  LargeVector<Key> keys;
  keys.reserve(n);
  for (const std::uint64_t entry : byItem) {
    const auto row = static_cast<std::uint32_t>(entry);
    const RowRef ref{static_cast<std::uint32_t>(entry >> 32), oneKind ? kind : refs[row].kind};
    const RowText text(items.Item(ref.item), ref.kind);
    keys.push_back({text.PrefixKey(opening), text.PrefixKey(opening + 8), {text.PrefixKey(0), text.PrefixKey(8)}, row, ref});
  }
  byItem = LargeVector<std::uint64_t>();  // gives the memory back: "= {}" would keep it
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return a.row < b.row;
  });

  // Each run of rows that agree in those bytes (the rows of one group, mostly) is then put in
  // order by the whole texts, its items fetched some rows ahead; a stable sort keeps rows with
  // equal texts in their order.
  const auto sameKey = [&](std::size_t a, std::size_t b) {
    return keys[a].high == keys[b].high && keys[a].low == keys[b].low;
  };
  const auto inRun = [&](std::size_t k) { return (k > 0 && sameKey(k - 1, k)) || (k + 1 < n && sameKey(k, k + 1)); };
  constexpr std::size_t kAhead = 16;
  std::vector<std::pair<RowText, Key>> run;
  std::size_t fetched = 0;
  for (std::size_t first = 0; first < n;) {
    std::size_t last = first + 1;
    while (last < n && sameKey(first, last)) ++last;
    for (; fetched < std::min(n, last + kAhead); ++fetched) {
      if (inRun(fetched)) items.Prefetch(keys[fetched].ref.item);
    }
    if (last - first > 1) {
      run.clear();
      for (std::size_t k = first; k < last; ++k) run.emplace_back(RowText(items.Item(keys[k].ref.item), keys[k].ref.kind), keys[k]);
      std::stable_sort(run.begin(), run.end(),
                       [](const auto& a, const auto& b) { return a.first.Compare(b.first) < 0; });
      for (std::size_t k = first; k < last; ++k) keys[k] = run[k - first].second;
    }
    first = last;
  }

  TextHeads heads(n);
  for (std::size_t k = 0; k < n; ++k) {
    refs[k] = keys[k].ref;
    heads[k] = keys[k].head;
  }
  return heads;
}

}  // namespace brannoc
