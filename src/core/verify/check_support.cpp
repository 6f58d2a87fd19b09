#include "core/verify/check_support.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <sys/mman.h>

namespace brannoc::detail {

namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

std::size_t TableCapacity(std::size_t expected) {
  std::size_t capacity = 16;
  while (capacity < expected * 2) capacity *= 2;
  return capacity;
}

}  // namespace

void AdviseHugePages(void* start, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = 2U << 20;
  if (bytes < 2 * kHuge) return;
  const auto from = (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(kHuge - 1);
#ifdef MADV_HUGEPAGE
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)from;
  (void)to;
#endif
}

std::uint64_t HashText(std::string_view text) {
  std::uint64_t hash = (text.size() + 1) * kGolden;
  const char* at = text.data();
  std::size_t left = text.size();
  while (left >= 8) {
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    hash = (hash ^ word) * kGolden;
    hash ^= hash >> 32;
    at += 8;
    left -= 8;
  }
  if (left > 0) {
    // The tail is read in whole words (overlapping bytes already hashed where the text is long
    // enough): byte-wise copies into a word stall on store forwarding.
    std::uint64_t word;
    if (text.size() >= 8) {
      std::memcpy(&word, text.data() + text.size() - 8, 8);
    } else if (left >= 4) {
      std::uint32_t low;
      std::uint32_t high;
      std::memcpy(&low, at, 4);
      std::memcpy(&high, at + left - 4, 4);
      word = (static_cast<std::uint64_t>(high) << 32) | low;
    } else {
      word = (static_cast<std::uint64_t>(static_cast<unsigned char>(at[0])) << 16) |
             (static_cast<std::uint64_t>(static_cast<unsigned char>(at[left / 2])) << 8) |
             static_cast<unsigned char>(at[left - 1]);
    }
    hash = (hash ^ word) * kGolden;
    hash ^= hash >> 32;
  }
  hash ^= hash >> 30;
  hash *= 0xBF58476D1CE4E5B9ULL;
  hash ^= hash >> 27;
  hash *= 0x94D049BB133111EBULL;
  hash ^= hash >> 31;
  return hash;
}

ValueTable::ValueTable(std::size_t expected) : capacity_(TableCapacity(expected)) {
  slots_.Allocate(capacity_);
  shift_ = 64;
  for (std::size_t c = capacity_; c > 1; c /= 2) --shift_;
}

std::uint32_t ValueTable::Insert(std::uint32_t key, std::uint32_t value) {
  const std::size_t mask = capacity_ - 1;
  for (std::size_t at = Home(key);; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.valuePlus1 == 0) {
      slot = {key, value + 1};
      if (++size_ * 2 > capacity_) Grow();
      return value;
    }
    if (slot.key == key) return slot.valuePlus1 - 1;
  }
}

std::uint32_t ValueTable::Find(std::uint32_t key) const {
  const std::size_t mask = capacity_ - 1;
  for (std::size_t at = Home(key);; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.valuePlus1 == 0) return kMissing;
    if (slot.key == key) return slot.valuePlus1 - 1;
  }
}

void ValueTable::Grow() {
  CallocArray<Slot> old;
  old.data = std::move(slots_.data);
  const std::size_t oldCapacity = capacity_;
  capacity_ *= 2;
  --shift_;
  slots_.Allocate(capacity_);
  const std::size_t mask = capacity_ - 1;
  for (std::size_t k = 0; k < oldCapacity; ++k) {
    const Slot& slot = old[k];
    if (slot.valuePlus1 == 0) continue;
    std::size_t at = Home(slot.key);
    while (slots_[at].valuePlus1 != 0) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

bool CrcValue(std::string_view text, std::uint32_t& value) {
  if (text.size() != 8) return false;
  std::uint32_t result = 0;
  for (const char c : text) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else return false;
    result = (result << 4) | digit;
  }
  value = result;
  return true;
}

TextIds::TextIds(std::size_t expected, Hasher hasher)
    : hasher_(hasher), expected_(expected), capacity_(TableCapacity(expected)), mask_(capacity_ - 1),
      values_(expected) {
  slots_.Allocate(capacity_);
}

void TextIds::Clear() {
  capacity_ = TableCapacity(expected_);
  mask_ = capacity_ - 1;
  slots_.Allocate(capacity_);
  texts_.clear();
  values_ = ValueTable(expected_);
  count_ = 0;
}

std::uint32_t TextIds::Find(std::string_view text) const {
  std::uint32_t value;
  if (CrcValue(text, value)) return values_.Find(value);
  const std::uint64_t hash = hasher_(text);
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.idPlus1 == 0) return kMissing;
    if (slot.hash == hash && texts_[slot.text] == text) return slot.idPlus1 - 1;
  }
}

std::uint32_t TextIds::Insert(std::string_view text) {
  std::uint32_t value;
  if (CrcValue(text, value)) {
    const std::uint32_t fresh = count_;
    const std::uint32_t id = values_.Insert(value, fresh);
    if (id == fresh) ++count_;
    return id;
  }
  return InsertHashed(text, hasher_(text), true, nullptr);
}

std::uint32_t TextIds::InsertHashed(std::string_view text, std::uint64_t hash, bool exact, std::uint32_t* textIndex) {
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    Slot& slot = slots_[at];
    if (slot.idPlus1 == 0) {
      const std::uint32_t id = count_++;
      slot = {hash, id + 1, static_cast<std::uint32_t>(texts_.size())};
      if (textIndex != nullptr) *textIndex = slot.text;
      texts_.push_back(text);
      if (texts_.size() * 2 > capacity_) Grow();
      return id;
    }
    if (slot.hash == hash && (!exact || texts_[slot.text] == text)) {
      if (textIndex != nullptr) *textIndex = slot.text;
      return slot.idPlus1 - 1;
    }
  }
}

void TextIds::Grow() {
  CallocArray<Slot> old;
  old.data = std::move(slots_.data);
  const std::size_t oldCapacity = capacity_;
  capacity_ *= 2;
  mask_ = capacity_ - 1;
  slots_.Allocate(capacity_);
  for (std::size_t k = 0; k < oldCapacity; ++k) {
    const Slot& slot = old[k];
    if (slot.idPlus1 == 0) continue;
    std::size_t at = slot.hash & mask_;
    while (slots_[at].idPlus1 != 0) at = (at + 1) & mask_;
    slots_[at] = slot;
  }
}

std::vector<std::uint32_t> TextIds::NumberColumn(const std::vector<DatabaseItem>& items, int column, bool exact,
                                                 std::vector<std::uint32_t>* textOf) {
  // Each insertion lands on a random slot of a table far larger than the cache; working out
  // the keys some items ahead and prefetching their slots lets those misses overlap.
  constexpr std::size_t kAhead = 16;
  constexpr std::size_t kRing = 32;
  struct Pending {
    std::string_view text;
    std::uint64_t key;
    bool isValue;
  };
  std::array<Pending, kRing> ring{};
  const std::size_t n = items.size();
  const auto load = [&](std::size_t i) {
    // The items are far apart in memory; their texts are fetched further ahead still.
    if (i + kAhead < n) __builtin_prefetch(&items[i + kAhead].fields[static_cast<std::size_t>(column)]);
    Pending& pending = ring[i % kRing];
    pending.text = items[i].fields[static_cast<std::size_t>(column)];
    std::uint32_t value;
    pending.isValue = CrcValue(pending.text, value);
    if (pending.isValue) {
      pending.key = value;
      values_.Prefetch(value);
    } else {
      pending.key = hasher_(pending.text);
      Prefetch(pending.key);
    }
  };

  std::vector<std::uint32_t> ids(n);
  for (std::size_t i = 0; i < std::min(n, kAhead); ++i) load(i);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) load(i + kAhead);
    const Pending& pending = ring[i % kRing];
    if (pending.isValue) {
      const std::uint32_t fresh = count_;
      ids[i] = values_.Insert(static_cast<std::uint32_t>(pending.key), fresh);
      if (ids[i] == fresh) ++count_;
    } else {
      ids[i] = InsertHashed(pending.text, pending.key, exact, textOf != nullptr ? &(*textOf)[i] : nullptr);
    }
  }
  return ids;
}

std::vector<std::uint32_t> TextIds::InsertColumn(const std::vector<DatabaseItem>& items, int column) {
  // Comparing each text with the first one of its hash while numbering would wait on two
  // random reads per repeated text. Numbering by hash alone and then checking every text
  // against the first one of its number, with those reads prefetched, gives the same numbers
  // unless two different texts share a 64-bit hash; then the column is numbered again,
  // comparing texts as it goes.
  const std::size_t n = items.size();
  std::vector<std::uint32_t> textOf(n, kNoText);
  std::vector<std::uint32_t> ids = NumberColumn(items, column, false, &textOf);

  constexpr std::size_t kAhead = 8;
  bool collided = false;
  for (std::size_t i = 0; i < n && !collided; ++i) {
    if (i + 2 * kAhead < n && textOf[i + 2 * kAhead] != kNoText) __builtin_prefetch(&texts_[textOf[i + 2 * kAhead]]);
    if (i + kAhead < n && textOf[i + kAhead] != kNoText) __builtin_prefetch(texts_[textOf[i + kAhead]].data());
    if (textOf[i] == kNoText) continue;
    const std::string_view first = texts_[textOf[i]];
    const std::string& text = items[i].fields[static_cast<std::size_t>(column)];
    collided = first.data() != text.data() && first != text;
  }
  if (!collided) return ids;
  Clear();
  return NumberColumn(items, column, true, nullptr);
}

ColumnIds IdsOfColumn(const std::vector<DatabaseItem>& items, int column, TextIds::Hasher hasher) {
  TextIds table(items.size(), hasher);
  ColumnIds ids;
  ids.idOf = table.InsertColumn(items, column);
  ids.count = table.Count();
  ids.emptyId = table.Find("");
  return ids;
}

ValueGroups GroupByIds(const ColumnIds& ids) {
  const std::size_t n = ids.idOf.size();
  ValueGroups groups;
  groups.groupOf.assign(n, ValueGroups::kAlone);

  std::vector<std::uint32_t> holders(ids.count, 0);
  for (const std::uint32_t id : ids.idOf) ++holders[id];

  // Only values held by two items or more make groups; each group's members are laid out
  // in position order by one counting pass.
  std::vector<std::uint32_t> groupOfValue(ids.count, ValueGroups::kAlone);
  groups.start.push_back(0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t value = ids.idOf[i];
    if (holders[value] < 2 || groupOfValue[value] != ValueGroups::kAlone) continue;
    groupOfValue[value] = static_cast<std::uint32_t>(groups.start.size() - 1);
    groups.start.push_back(groups.start.back() + holders[value]);
  }
  groups.members.resize(groups.start.back());
  std::vector<std::uint32_t> fill(groups.start.begin(), groups.start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t group = groupOfValue[ids.idOf[i]];
    if (group == ValueGroups::kAlone) continue;
    groups.groupOf[i] = group;
    groups.members[fill[group]++] = static_cast<std::uint32_t>(i);
  }
  return groups;
}

ValueGroups GroupByColumn(const std::vector<DatabaseItem>& items, int column) {
  return GroupByIds(IdsOfColumn(items, column));
}

ListedIndex::ListedIndex(const ReportList& list, const std::vector<DatabaseItem>& items, const ColumnIds& dosIds)
    : dosIds_(dosIds), names_(dosIds.count, 0), positions_(KeyedPositions(list, items.size())) {
  if (list.empty()) return;
  // The rows' DOS names are looked up among the items' names, numbered afresh and then
  // translated into the shared numbers.
  TextIds byName(items.size());
  const std::vector<std::uint32_t> local = byName.InsertColumn(items, kDosName);
  std::vector<std::uint32_t> shared(byName.Count());
  for (std::size_t i = 0; i < items.size(); ++i) shared[local[i]] = dosIds.idOf[i];
  for (const ReportRow& row : list) {
    const std::uint32_t id = byName.Find(row.dosName);
    if (id != TextIds::kMissing) names_[shared[id]] = 1;
  }
}

std::vector<char> KeyedPositions(const ReportList& list, std::size_t itemCount) {
  std::vector<char> positions(itemCount + 1, 0);
  for (const ReportRow& row : list) {
    const int position = KeyPosition(row.key);
    if (position >= 1 && static_cast<std::size_t>(position) <= itemCount) positions[static_cast<std::size_t>(position)] = 1;
  }
  return positions;
}

void MarkItems(std::vector<DatabaseItem>& items, const std::vector<std::uint32_t>& appended, std::string_view icon) {
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = 0; k < appended.size(); ++k) {
    if (k + kAhead < appended.size()) __builtin_prefetch(&items[appended[k + kAhead]].icon);
    items[appended[k]].icon = icon;
  }
}

void AppendRows(const WorkingDatabase& db, const std::vector<std::uint32_t>& appended, RowKind kind,
                ReportList& list) {
  list.reserve(list.size() + appended.size());
  for (const std::uint32_t index : appended) {
    const DatabaseItem& item = db.Items()[index];
    list.push_back({ReportKey(static_cast<int>(index) + 1), RowText(item, kind).str(), std::string(RowIcon(kind)),
                    item.serial, item.fields[kDosName]});
  }
}

}  // namespace brannoc::detail
