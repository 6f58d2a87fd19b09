// The kept list's reader on arbitrary bytes, two ways: as a whole file, and as the records of
// one behind a header and checksum that fit them (so that the checksum lets them through).
// A file is refused whole or taken whole, and whatever it takes is what the writer would
// write: the rows taken, written again and read back, are the same to the bit, and so are
// they when taken through a snapshot of the undo history.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/kept_list.h"
#include "core/database/list_history.h"

namespace {

using namespace brannoc;

bool SameOrigin(const RowOrigin& a, const RowOrigin& b) {
  const OriginNode* x = a.Link().get();
  const OriginNode* y = b.Link().get();
  for (; x != nullptr && y != nullptr; x = x->parent.get(), y = y->parent.get()) {
    if (x->kind != y->kind || x->index != y->index || x->name != y->name ||
        std::bit_cast<std::uint64_t>(x->at) != std::bit_cast<std::uint64_t>(y->at)) {
      return false;
    }
  }
  return x == nullptr && y == nullptr;
}

bool SameRows(const std::vector<DatabaseItem>& a, const std::vector<DatabaseItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const DatabaseItem& x = a[i];
    const DatabaseItem& y = b[i];
    if (x.fields != y.fields || x.icon != y.icon || !SameOrigin(x.origin, y.origin)) return false;
    if ((x.digests == nullptr) != (y.digests == nullptr) || (x.digests && !(*x.digests == *y.digests))) return false;
  }
  return true;
}

void Check(std::string_view file) {
  std::vector<DatabaseItem> rows;
  std::string why;
  if (!DecodeKeptList(file, rows, why)) {
    if (!rows.empty() || why.empty()) std::abort();
    return;
  }
  WorkingDatabase db;
  db.ReplaceItems(rows);
  ListHistory history;
  const ListSnapshot snapshot = history.Snapshot(db);
  if (!SameRows(snapshot.Rows(), rows)) std::abort();
  std::vector<DatabaseItem> again;
  if (!DecodeKeptList(EncodeKeptList(snapshot), again, why) || !SameRows(again, rows)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Check(input);
  Check(SealKeptList(input));
  return 0;
}
