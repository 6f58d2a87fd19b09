#include "core/database/list_history.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace brannoc {

namespace {

// The texts of a row: its fields, then its icon.
constexpr std::size_t kTexts = kColumnCount + 1;
// Rows per block: small enough that an edit copies little, large enough that the table of
// blocks of a million rows stays short.
constexpr std::size_t kBlockRows = 1024;
// A block ends early past this many bytes of text, so that rows with long texts cost
// little more to copy again than short ones.
constexpr std::size_t kBlockText = std::size_t{1} << 20;

const std::string& Text(const DatabaseItem& row, std::size_t k) { return k < kColumnCount ? row.fields[k] : row.icon; }

const std::shared_ptr<const FileDigests> kNoDigests;

// What a text takes beside its string: nothing while it is held inside it.
std::size_t HeapBytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

}  // namespace

struct ListSnapshot::Block {
  std::vector<std::uint64_t> serials;
  std::vector<std::uint32_t> lengths;  // kTexts per row
  std::string text;                    // every row's texts, one after another
  std::vector<OriginLink> origins;     // one per row
  // The rows that have digests, by their index in the block, in order.
  std::vector<std::pair<std::uint32_t, std::shared_ptr<const FileDigests>>> digests;
  std::size_t bytes = 0;

  std::size_t Rows() const { return serials.size(); }
  // The rows from at on hold exactly these; rows holds at least Rows() from at.
  bool Holds(const std::vector<DatabaseItem>& rows, std::size_t at) const;
};

bool ListSnapshot::Block::Holds(const std::vector<DatabaseItem>& rows, std::size_t at) const {
  const char* next = text.data();
  std::size_t withDigests = 0;
  for (std::size_t r = 0; r < Rows(); ++r) {
    const DatabaseItem& row = rows[at + r];
    if (row.serial != serials[r] || row.origin.Link() != origins[r]) return false;
    const std::uint32_t* length = &lengths[r * kTexts];
    for (std::size_t k = 0; k < kTexts; ++k) {
      const std::string& own = Text(row, k);
      if (own.size() != length[k] || std::memcmp(own.data(), next, length[k]) != 0) return false;
      next += length[k];
    }
    const bool has = withDigests < digests.size() && digests[withDigests].first == r;
    if (row.digests != (has ? digests[withDigests].second : nullptr)) return false;
    if (has) ++withDigests;
  }
  return true;
}

namespace {

using Block = ListSnapshot::Block;

class BlockBuilder {
 public:
  bool Empty() const { return block_ == nullptr; }
  bool Full() const { return block_ && (block_->Rows() >= kBlockRows || block_->text.size() >= kBlockText); }

  void Add(const DatabaseItem& row) {
    if (!block_) {
      block_ = std::make_shared<Block>();
      block_->serials.reserve(kBlockRows);
      block_->lengths.reserve(kBlockRows * kTexts);
      block_->origins.reserve(kBlockRows);
    }
    Block& block = *block_;
    const auto index = static_cast<std::uint32_t>(block.Rows());
    for (std::size_t k = 0; k < kTexts; ++k) {
      const std::string& text = Text(row, k);
      if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a text of 4 GiB or more");
      block.lengths.push_back(static_cast<std::uint32_t>(text.size()));
      block.text += text;
    }
    block.serials.push_back(row.serial);
    block.origins.push_back(row.origin.Link());
    if (row.digests) block.digests.emplace_back(index, row.digests);
    if (row.origin.Link()) ownBytes_ += sizeof(OriginNode) + 16 + HeapBytes(row.origin.Link()->name);
    if (row.digests) ownBytes_ += sizeof(FileDigests) + 16;
  }

  std::shared_ptr<const Block> Finish() {
    Block& block = *block_;
    // Text grows by doubling; a block is kept long enough for its spare room to matter.
    if (block.text.capacity() > block.text.size() + block.text.size() / 4) block.text.shrink_to_fit();
    if (block.Rows() < kBlockRows / 2) {
      block.serials.shrink_to_fit();
      block.lengths.shrink_to_fit();
      block.origins.shrink_to_fit();
    }
    block.bytes = sizeof(Block) + 16 + block.serials.capacity() * sizeof(std::uint64_t) +
                  block.lengths.capacity() * sizeof(std::uint32_t) + block.text.capacity() +
                  block.origins.capacity() * sizeof(OriginLink) + block.digests.capacity() * sizeof(block.digests[0]) +
                  ownBytes_;
    ownBytes_ = 0;
    return std::exchange(block_, nullptr);
  }

 private:
  std::shared_ptr<Block> block_;
  std::size_t ownBytes_ = 0;
};

// What a snapshot of so many blocks takes besides them.
std::size_t TableBytes(std::size_t blocks) { return blocks * sizeof(std::shared_ptr<const Block>); }

}  // namespace

ListSnapshot ListSnapshot::Take(const std::vector<DatabaseItem>& rows) { return Take(rows, ListSnapshot()); }

ListSnapshot ListSnapshot::Take(const std::vector<DatabaseItem>& rows, const ListSnapshot& like) {
  // Each block of like is looked for where a row of its first serial stands, and tried
  // once at most: however the rows moved, the comparisons cost no more than one pass.
  absl::flat_hash_map<std::uint64_t, const std::shared_ptr<const Block>*> starts;
  starts.reserve(like.blocks_.size());
  for (const auto& block : like.blocks_) starts.emplace(block->serials.front(), &block);

  ListSnapshot snapshot;
  BlockBuilder building;
  const std::size_t count = rows.size();
  std::size_t at = 0;
  while (at < count) {
    if (!starts.empty()) {
      const auto found = starts.find(rows[at].serial);
      if (found != starts.end()) {
        const std::shared_ptr<const Block>& block = *found->second;
        starts.erase(found);
        if (block->Rows() <= count - at && block->Holds(rows, at)) {
          if (!building.Empty()) snapshot.blocks_.push_back(building.Finish());
          snapshot.blocks_.push_back(block);
          at += block->Rows();
          continue;
        }
      }
    }
    building.Add(rows[at++]);
    if (building.Full()) snapshot.blocks_.push_back(building.Finish());
  }
  if (!building.Empty()) snapshot.blocks_.push_back(building.Finish());
  snapshot.rows_ = count;
  return snapshot;
}

std::size_t ListSnapshot::Bytes() const {
  std::size_t bytes = 0;
  for (const auto& block : blocks_) bytes += block->bytes;
  return bytes;
}

std::vector<DatabaseItem> ListSnapshot::Rows() const {
  std::vector<DatabaseItem> rows;
  RowsInto(rows);
  return rows;
}

void ListSnapshot::RowsInto(std::vector<DatabaseItem>& rows) const {
  rows.resize(rows_);
  auto row = rows.begin();
  for (const auto& block : blocks_) {
    const char* next = block->text.data();
    std::size_t withDigests = 0;
    for (std::size_t r = 0; r < block->Rows(); ++r, ++row) {
      const std::uint32_t* length = &block->lengths[r * kTexts];
      for (std::size_t k = 0; k < kTexts; ++k) {
        (k < kColumnCount ? row->fields[k] : row->icon).assign(next, length[k]);
        next += length[k];
      }
      row->serial = block->serials[r];
      if (row->origin.Link() != block->origins[r]) row->origin = RowOrigin(block->origins[r]);
      const bool has = withDigests < block->digests.size() && block->digests[withDigests].first == r;
      const std::shared_ptr<const FileDigests>& digests = has ? block->digests[withDigests++].second : kNoDigests;
      if (row->digests != digests) row->digests = digests;
    }
  }
}

void ListSnapshot::ForEachRow(const std::function<void(const ListRowView&)>& visit) const {
  ListRowView view;
  for (const auto& block : blocks_) {
    const char* next = block->text.data();
    std::size_t withDigests = 0;
    for (std::size_t r = 0; r < block->Rows(); ++r) {
      const std::uint32_t* length = &block->lengths[r * kTexts];
      for (std::size_t k = 0; k < kTexts; ++k) {
        (k < kColumnCount ? view.fields[k] : view.icon) = std::string_view(next, length[k]);
        next += length[k];
      }
      view.serial = block->serials[r];
      view.origin = block->origins[r].get();
      const bool has = withDigests < block->digests.size() && block->digests[withDigests].first == r;
      view.digests = has ? block->digests[withDigests++].second.get() : nullptr;
      visit(view);
    }
  }
}

void ListHistory::Hold(const ListSnapshot& state) {
  bytes_ += TableBytes(state.blocks_.size());
  for (const auto& block : state.blocks_) {
    if (++holders_[block.get()] == 1) bytes_ += block->bytes;
  }
}

void ListHistory::Release(const ListSnapshot& state) {
  bytes_ -= TableBytes(state.blocks_.size());
  for (const auto& block : state.blocks_) {
    const auto held = holders_.find(block.get());
    if (--held->second > 0) continue;
    bytes_ -= block->bytes;
    holders_.erase(held);
  }
}

void ListHistory::SetLatest(ListSnapshot state) {
  Release(latest_);
  latest_ = std::move(state);
  Hold(latest_);
}

ListSnapshot ListHistory::TakeLike(const WorkingDatabase& db) const { return ListSnapshot::Take(db.Items(), latest_); }

bool ListHistory::Record(const WorkingDatabase& before, std::string what) {
  ListSnapshot state;
  try {
    state = TakeLike(before);
  } catch (const std::length_error&) {
    Clear();
    return false;
  }
  // Held twice, as the step and as the latest state, whose blocks are the same.
  if (state.Bytes() + 2 * TableBytes(state.blocks_.size()) > budget_) {
    Clear();
    return false;
  }
  for (const Change& change : redo_) Release(change.state);
  redo_.clear();
  Hold(state);
  undo_.push_back({std::move(what), state});
  SetLatest(std::move(state));
  Fit();
  return true;
}

bool ListHistory::Move(std::deque<Change>& from, std::deque<Change>& to, WorkingDatabase& db) {
  if (from.empty()) return false;
  // The list as it is, for the way back; none when it cannot be kept.
  ListSnapshot now;
  bool keepNow = true;
  try {
    now = TakeLike(db);
  } catch (const std::length_error&) {
    keepNow = false;
  }
  // The rows are written over those the list holds, which are mostly the same.
  std::vector<DatabaseItem> rows = db.TakeAllItems();
  try {
    from.back().state.RowsInto(rows);
  } catch (...) {
    if (keepNow) {
      now.RowsInto(rows);
      db.RestoreItems(std::move(rows));
    }
    throw;
  }
  Change change = std::move(from.back());
  from.pop_back();
  db.RestoreItems(std::move(rows));
  if (keepNow) {
    Hold(now);
    to.push_back({change.what, std::move(now)});
  } else {
    for (const Change& step : to) Release(step.state);
    to.clear();
  }
  SetLatest(change.state);
  Release(change.state);
  Fit();
  return true;
}

bool ListHistory::Undo(WorkingDatabase& db) { return Move(undo_, redo_, db); }

bool ListHistory::Redo(WorkingDatabase& db) { return Move(redo_, undo_, db); }

ListSnapshot ListHistory::Snapshot(const WorkingDatabase& db) {
  ListSnapshot snapshot = TakeLike(db);
  SetLatest(snapshot);
  // Taking a snapshot never costs a step: one that does not fit beside them is not kept.
  if (bytes_ > budget_) SetLatest({});
  return snapshot;
}

void ListHistory::Clear() {
  undo_.clear();
  redo_.clear();
  latest_ = {};
  holders_.clear();
  bytes_ = 0;
}

void ListHistory::SetBudget(std::size_t bytes) {
  budget_ = bytes;
  Fit();
}

void ListHistory::Fit() {
  while (bytes_ > budget_ && !undo_.empty()) {
    Release(undo_.front().state);
    undo_.pop_front();
  }
  while (bytes_ > budget_ && !redo_.empty()) {
    Release(redo_.front().state);
    redo_.pop_front();
  }
  if (bytes_ > budget_) SetLatest({});
}

}  // namespace brannoc
