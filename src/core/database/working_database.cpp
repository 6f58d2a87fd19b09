#include "core/database/working_database.h"

#include <algorithm>
#include <stdexcept>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brannoc {

namespace {

// Below this many rows removed at once, the memory is left for the rows to come.
constexpr std::size_t kLargeRemoval = 10000;

}  // namespace

void ReturnFreeMemory() {
#if defined(__GLIBC__)
  // The allocator keeps freed small blocks for reuse; a large removal would otherwise leave
  // the process as big as it was.
  ::malloc_trim(0);
#endif
}

std::size_t WorkingDatabase::Index(int position) const {
  if (position < 1 || position > ItemCount()) {
    throw std::out_of_range("row position " + std::to_string(position) + " outside 1.." +
                            std::to_string(ItemCount()));
  }
  return static_cast<std::size_t>(position - 1);
}

int WorkingDatabase::AppendItem(std::string dosName) {
  DatabaseItem item;
  item.fields[kDosName] = std::move(dosName);
  return AppendItem(std::move(item));
}

int WorkingDatabase::AppendItem(DatabaseItem item) {
  item.serial = nextSerial_++;
  items_.push_back(std::move(item));
  return ItemCount();
}

const std::string& WorkingDatabase::GetField(int position, int column) const {
  return items_[Index(position)].fields.at(static_cast<std::size_t>(column));
}

void WorkingDatabase::SetField(int position, int column, std::string text) {
  items_[Index(position)].fields.at(static_cast<std::size_t>(column)) = std::move(text);
}

void WorkingDatabase::RemoveItem(int position) {
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Index(position)));
}

void WorkingDatabase::ClearItems() {
  const std::size_t removed = items_.size();
  // An empty list keeps no room.
  std::vector<DatabaseItem>().swap(items_);
  AfterRemoval(removed);
}

std::size_t WorkingDatabase::RemoveIf(const std::function<bool(const DatabaseItem&)>& remove) {
  const auto first = std::remove_if(items_.begin(), items_.end(), remove);
  const auto removed = static_cast<std::size_t>(items_.end() - first);
  items_.erase(first, items_.end());
  AfterRemoval(removed);
  return removed;
}

std::size_t WorkingDatabase::RemoveMarked(const std::vector<char>& marked) {
  if (marked.size() != items_.size()) throw std::invalid_argument("one mark per row expected");
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (marked[i] != 0) continue;
    if (kept != i) items_[kept] = std::move(items_[i]);
    ++kept;
  }
  const std::size_t removed = items_.size() - kept;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(kept), items_.end());
  AfterRemoval(removed);
  return removed;
}

void WorkingDatabase::AfterRemoval(std::size_t removed) {
  if (removed < kLargeRemoval) return;
  // The table's spare room is given back when it is more than the rows left; the rest of
  // the table is moved once for that.
  if (items_.capacity() > 2 * items_.size()) items_.shrink_to_fit();
  ReturnFreeMemory();
}

void WorkingDatabase::RestoreItems(std::vector<DatabaseItem> rows) {
  for (const DatabaseItem& row : rows) nextSerial_ = std::max(nextSerial_, row.serial + 1);
  // Room for many more rows than given (fewer rows written over a longer list) goes back too.
  const std::size_t removed = std::max(items_.size(), rows.capacity() - rows.size());
  items_ = std::move(rows);
  AfterRemoval(removed);
}

void WorkingDatabase::ReplaceItems(std::vector<DatabaseItem> rows) {
  for (DatabaseItem& row : rows) row.serial = nextSerial_++;
  const std::size_t removed = items_.size();
  items_ = std::move(rows);
  AfterRemoval(removed);
}

void WorkingDatabase::SetOrigin(int position, RowOrigin origin) { items_[Index(position)].origin = std::move(origin); }

std::vector<DatabaseItem> WorkingDatabase::TakeItems(const std::vector<char>& marked) {
  if (marked.size() != items_.size()) throw std::invalid_argument("one mark per row expected");
  std::vector<DatabaseItem> taken;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (marked[i] != 0) {
      taken.push_back(std::move(items_[i]));
    } else if (kept++ != i) {
      items_[kept - 1] = std::move(items_[i]);
    }
  }
  items_.resize(kept);
  AfterRemoval(taken.size());
  return taken;
}

void WorkingDatabase::SetSmallIcon(int position, std::string key) {
  items_[Index(position)].icon = std::move(key);
}

const std::string& WorkingDatabase::SmallIcon(int position) const {
  return items_[Index(position)].icon;
}

const DatabaseItem& WorkingDatabase::Item(int position) const { return items_[Index(position)]; }

std::string SizeClassText(std::uint64_t length) {
  if (length <= 1024) return "(1Kb)";
  if (length <= 2048) return "(TS1000 or 16Kb)";
  if (length <= 16384) return "(16Kb)";
  if (length <= 32768) return "(32Kb)";
  if (length <= 65536) return "(64Kb)";
  return "";
}

std::string ItemCountText(int count) { return std::to_string(count) + " Items. "; }

}  // namespace brannoc
