#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "core/database/working_database.h"

namespace brannoc {

// One row of a snapshot, its texts viewed where the snapshot keeps them.
struct ListRowView {
  std::array<std::string_view, kColumnCount> fields;
  std::string_view icon;
  std::uint64_t serial = 0;
  const OriginNode* origin = nullptr;     // null: the row has none
  const FileDigests* digests = nullptr;  // null: none known
};

// The rows of the list at one moment, immutable, so that another thread may read them while
// the list goes on changing. The rows are kept packed in blocks of about a thousand, and a
// snapshot taken like an earlier one shares that one's blocks wherever the rows are the
// same (serial, texts, and the very same origin and digests): after an edit, a removal or
// an append, a snapshot of a million rows costs a comparison and the few blocks that
// changed. Copies share everything.
class ListSnapshot {
 public:
  struct Block;

  ListSnapshot() = default;

  static ListSnapshot Take(const std::vector<DatabaseItem>& rows);
  // The rows, sharing like's blocks where they hold the same rows.
  static ListSnapshot Take(const std::vector<DatabaseItem>& rows, const ListSnapshot& like);

  std::size_t RowCount() const { return rows_; }
  // What its blocks take in memory, estimated: the texts, the tables that hold them, and
  // each row's own origin link and digests (the links above a row's own are shared by many
  // rows, and left out).
  std::size_t Bytes() const;

  // The rows, each with its serial.
  std::vector<DatabaseItem> Rows() const;
  // Makes rows the snapshot's rows, overwriting those it holds: their memory serves again.
  void RowsInto(std::vector<DatabaseItem>& rows) const;
  // Calls visit for every row, in order.
  void ForEachRow(const std::function<void(const ListRowView&)>& visit) const;

 private:
  friend class ListHistory;

  std::vector<std::shared_ptr<const Block>> blocks_;
  std::size_t rows_ = 0;
};

// The way back through the changes of the list: Record is called with the list as it is
// before each change, Undo puts it back as it was before the last change and Redo makes
// that change again. A change recorded after an Undo drops what could have been redone.
//
// The states are snapshots that share what did not change, held within a budget of bytes
// (ListSnapshot::Bytes, counted once for what states share): beyond it the oldest steps go
// first, then the farthest redo steps. A list that alone takes more than the budget is not
// kept at all: Record then says so and forgets every step, as nothing before that change
// could be reached without undoing it.
class ListHistory {
 public:
  static constexpr std::size_t kDefaultBudget = std::size_t{256} << 20;

  explicit ListHistory(std::size_t budget = kDefaultBudget) : budget_(budget) {}

  // Records before as the list before a change called what ("Clear Database."). False when
  // before is too large for the budget: that change then has no undo, and no earlier one
  // either.
  bool Record(const WorkingDatabase& before, std::string what);
  // Puts db back as it was before the last recorded change, keeping it as it is for Redo;
  // false (db unchanged) when there is nothing to undo.
  bool Undo(WorkingDatabase& db);
  // Makes the last undone change again; false (db unchanged) when there is none.
  bool Redo(WorkingDatabase& db);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // The name of the change that Undo or Redo would take back or make again; empty when none.
  std::string UndoText() const { return undo_.empty() ? std::string() : undo_.back().what; }
  std::string RedoText() const { return redo_.empty() ? std::string() : redo_.back().what; }
  std::size_t UndoSteps() const { return undo_.size(); }
  std::size_t RedoSteps() const { return redo_.size(); }

  // A snapshot of db that shares what it can with the history's states, for the kept list;
  // the next Record of the same list then costs little more than a comparison.
  ListSnapshot Snapshot(const WorkingDatabase& db);

  // Forgets every step.
  void Clear();

  std::size_t Budget() const { return budget_; }
  // Drops the oldest steps at once when the history holds more than the new budget.
  void SetBudget(std::size_t bytes);
  // What the history holds, by the estimate that the budget counts in.
  std::size_t Bytes() const { return bytes_; }

 private:
  struct Change {
    std::string what;
    ListSnapshot state;
  };

  // The states are counted through these: a block counts once, however many hold it.
  void Hold(const ListSnapshot& state);
  void Release(const ListSnapshot& state);
  // Makes the latest snapshot the one later snapshots are compared with.
  void SetLatest(ListSnapshot state);
  ListSnapshot TakeLike(const WorkingDatabase& db) const;
  // Puts db back as from's last state, which it leaves for to's.
  bool Move(std::deque<Change>& from, std::deque<Change>& to, WorkingDatabase& db);
  void Fit();

  std::deque<Change> undo_;  // back(): the next to undo
  std::deque<Change> redo_;  // back(): the next to redo
  // The last state taken or put back: the list as it most likely still is.
  ListSnapshot latest_;
  absl::flat_hash_map<const ListSnapshot::Block*, std::size_t> holders_;
  std::size_t bytes_ = 0;
  std::size_t budget_;
};

}  // namespace brannoc
