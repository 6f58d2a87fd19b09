#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/database/row_origin.h"
#include "core/zx81/file_digests.h"

namespace brannoc {

// Column numbers of the working database, in the order of the main list.
enum Column : int {
  kDosName = 0,
  kZxName = 1,
  kLength = 2,
  kCrc32Files = 3,
  kCrc32Basic = 4,
  kComments = 5,
  kColumnCount = 6
};

// The icon keys that the verification puts on rows.
inline constexpr std::string_view kIconDup = "DUP";
inline constexpr std::string_view kIconCore = "CORE";
inline constexpr std::string_view kIconClone = "CLONE";
inline constexpr std::string_view kIconCut = "CUT";

// Field keys, as the list's columns are keyed.
inline constexpr std::array<std::string_view, kColumnCount> kFieldKeys = {
    "DOS_Name", "ZX_Name", "LENGTH", "CRC32FILES", "CRC32BASIC", "COMMENTS"};

// One catalogued file: six text fields and at most one small-icon key.
struct DatabaseItem {
  std::array<std::string, kColumnCount> fields;
  std::string icon;  // empty: no icon
  // Hidden identity, never shown: report rows name their item by it, so that a row
  // still names exactly its item after other rows were removed or moved.
  std::uint64_t serial = 0;
  // Where the row's bytes came from; empty for rows imported or typed in.
  RowOrigin origin;
  // The file's MD5 and SHA-1 where known (set only when one of them is); rows without
  // digests cost one empty pointer.
  std::shared_ptr<const FileDigests> digests;

  bool operator==(const DatabaseItem& other) const {
    const bool sameDigests = (digests == nullptr) == (other.digests == nullptr) && (!digests || *digests == *other.digests);
    return fields == other.fields && icon == other.icon && serial == other.serial && origin == other.origin &&
           sameDigests;
  }
};

// The ordered rows of the main list. Positions are 1-based, as the user sees them;
// callers pass only positions from 1 to ItemCount().
class WorkingDatabase {
 public:
  int ItemCount() const { return static_cast<int>(items_.size()); }

  // Appends a row with this DOS name, the other fields empty and no icon; returns
  // its position (the new ItemCount).
  int AppendItem(std::string dosName);
  // Appends a whole row (a scanned one, with its origin), giving it a new serial number.
  int AppendItem(DatabaseItem item);

  const std::string& GetField(int position, int column) const;
  void SetField(int position, int column, std::string text);

  void RemoveItem(int position);
  void ClearItems();

  // Removes every row for which remove() is true, in one pass; the rest keep their order.
  // Gives the number of rows removed.
  std::size_t RemoveIf(const std::function<bool(const DatabaseItem&)>& remove);
  // Removes the rows whose 0-based index is marked (marked holds one entry per row); the
  // rest keep their order. Gives the number of rows removed.
  std::size_t RemoveMarked(const std::vector<char>& marked);

  void SetOrigin(int position, RowOrigin origin);

  // Removes the rows whose 0-based index is marked (marked holds one entry per row); the
  // rest keep their order. Gives the removed rows, in their order.
  std::vector<DatabaseItem> TakeItems(const std::vector<char>& marked);

  void SetSmallIcon(int position, std::string key);
  const std::string& SmallIcon(int position) const;

  const DatabaseItem& Item(int position) const;
  std::uint64_t Serial(int position) const { return Item(position).serial; }

  // Whole-table access for the sort and the fast checks. Callers that reorder rows
  // must keep each item whole (serial included).
  const std::vector<DatabaseItem>& Items() const { return items_; }
  std::vector<DatabaseItem>& MutableItems() { return items_; }

  void Reserve(std::size_t rows) { items_.reserve(rows); }

  // The whole list taken out, leaving it empty: for a caller that fills the same rows again
  // in place, where their memory is already the process's, and gives them back.
  std::vector<DatabaseItem> TakeAllItems() { return std::exchange(items_, {}); }
  // Puts rows in place of the whole list, each keeping its serial (a list given back by the
  // undo history, whose report rows still name them); serials given later are above all of
  // them, so no new row ever takes one.
  void RestoreItems(std::vector<DatabaseItem> rows);
  // Puts rows in place of the whole list, giving each a new serial (a list read back from a
  // file).
  void ReplaceItems(std::vector<DatabaseItem> rows);

 private:
  std::size_t Index(int position) const;
  // After a removal of many rows, the memory they held goes back to the system.
  void AfterRemoval(std::size_t removed);

  std::vector<DatabaseItem> items_;
  std::uint64_t nextSerial_ = 1;
};

// Gives memory that was freed back to the system, as far as the allocator can; callers use
// it after they dropped much at once.
void ReturnFreeMemory();

// The size class that the scan appends to a comment, for a length in bytes.
std::string SizeClassText(std::uint64_t length);

// The text of the item-count label: the count in decimal and " Items. ".
std::string ItemCountText(int count);

}  // namespace brannoc
