#include "core/database/list_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace brannoc {
namespace {

// Rows as a scan gives them: each from a file of one folder, every third with a program
// inside it, every fifth with digests, some with icons.
WorkingDatabase MakeList(int rows) {
  WorkingDatabase db;
  const OriginLink folder = FolderOrigin("/games");
  for (int i = 0; i < rows; ++i) {
    DatabaseItem row;
    row.fields[kDosName] = "GAME" + std::to_string(i) + ".P";
    row.fields[kZxName] = "GAME " + std::to_string(i % 97);
    row.fields[kLength] = std::to_string(1000 + i % 5000);
    row.fields[kCrc32Files] = std::to_string(i * 2654435761U);
    row.fields[kComments] = "(16Kb)";
    if (i % 7 == 0) row.icon = std::string(kIconDup);
    row.origin = FileOrigin(folder, row.fields[kDosName]);
    if (i % 3 == 0) row.origin = ProgramOrigin(row.origin, 1, "PROG");
    if (i % 5 == 0) {
      auto digests = std::make_shared<FileDigests>();
      digests->md5[0] = static_cast<std::uint8_t>(i);
      digests->hasMd5 = true;
      row.digests = digests;
    }
    db.AppendItem(std::move(row));
  }
  return db;
}

std::vector<char> EveryThird(const WorkingDatabase& db) {
  std::vector<char> marked(db.Items().size());
  for (std::size_t i = 0; i < marked.size(); i += 3) marked[i] = 1;
  return marked;
}

struct Change {
  const char* what;
  std::function<void(WorkingDatabase&)> make;
};

// Each kind of change the list goes through, on a list of a few blocks.
const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"Edit", [](WorkingDatabase& db) { db.SetField(1500, kComments, "edited"); }},
      {"Delete", [](WorkingDatabase& db) { db.RemoveItem(10); }},
      {"Import", [](WorkingDatabase& db) { db.AppendItem("NEW.P"); }},
      {"Erase", [](WorkingDatabase& db) { db.RemoveMarked(EveryThird(db)); }},
      {"Sort", [](WorkingDatabase& db) { std::reverse(db.MutableItems().begin(), db.MutableItems().end()); }},
      {"Verify", [](WorkingDatabase& db) { db.SetSmallIcon(5, std::string(kIconCore)); }},
      {"Locate", [](WorkingDatabase& db) { db.SetOrigin(6, FileOrigin(FolderOrigin("/elsewhere"), "X.P")); }},
      {"Hash", [](WorkingDatabase& db) {
         auto digests = std::make_shared<FileDigests>();
         digests->hasSha1 = true;
         db.MutableItems()[7].digests = digests;
       }},
      {"Forget digests", [](WorkingDatabase& db) {
         auto& rows = db.MutableItems();
         std::find_if(rows.begin(), rows.end(), [](const DatabaseItem& row) { return row.digests != nullptr; })
             ->digests = nullptr;
       }},
      {"Clear Database.", [](WorkingDatabase& db) { db.ClearItems(); }},
      {"Scan", [](WorkingDatabase& db) { db.AppendItem("SCANNED.P"); }},
  };
  return changes;
}

TEST(ListHistory, UndoAndRedoWalkThroughEveryChangeExactly) {
  WorkingDatabase db = MakeList(3000);
  ListHistory history;
  std::vector<std::vector<DatabaseItem>> states = {db.Items()};
  for (const Change& change : Changes()) {
    ASSERT_TRUE(history.Record(db, change.what));
    change.make(db);
    states.push_back(db.Items());
  }
  std::uint64_t highest = 0;
  for (const auto& state : states) {
    for (const DatabaseItem& row : state) highest = std::max(highest, row.serial);
  }

  for (std::size_t i = Changes().size(); i > 0; --i) {
    EXPECT_EQ(history.UndoText(), Changes()[i - 1].what);
    ASSERT_TRUE(history.Undo(db));
    // Serials included: report rows still name their items.
    EXPECT_TRUE(db.Items() == states[i - 1]) << "undoing " << Changes()[i - 1].what;
  }
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.Undo(db));
  EXPECT_TRUE(db.Items() == states.front());

  for (std::size_t i = 0; i < Changes().size(); ++i) {
    EXPECT_EQ(history.RedoText(), Changes()[i].what);
    ASSERT_TRUE(history.Redo(db));
    EXPECT_TRUE(db.Items() == states[i + 1]) << "redoing " << Changes()[i].what;
  }
  EXPECT_FALSE(history.CanRedo());
  EXPECT_FALSE(history.Redo(db));

  // A row added once the list went back takes no serial any state had.
  ASSERT_TRUE(history.Undo(db));
  ASSERT_TRUE(history.Undo(db));
  db.AppendItem("LATER.P");
  EXPECT_GT(db.Items().back().serial, highest);
}

TEST(ListHistory, NewChangeAfterUndoDropsRedo) {
  WorkingDatabase db = MakeList(10);
  ListHistory history;
  ASSERT_TRUE(history.Record(db, "Delete"));
  db.RemoveItem(1);
  ASSERT_TRUE(history.Record(db, "Edit"));
  db.SetField(1, kZxName, "EDITED");
  ASSERT_TRUE(history.Undo(db));
  ASSERT_TRUE(history.CanRedo());
  const std::vector<DatabaseItem> beforeImport = db.Items();

  ASSERT_TRUE(history.Record(db, "Import"));
  db.AppendItem("IMPORTED.P");
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(history.RedoText(), "");
  EXPECT_FALSE(history.Redo(db));
  EXPECT_EQ(history.UndoText(), "Import");
  ASSERT_TRUE(history.Undo(db));
  EXPECT_TRUE(db.Items() == beforeImport);
  EXPECT_EQ(history.UndoText(), "Delete");
}

TEST(ListHistory, BudgetDropsOldestStepsAndRefusesAListLargerThanIt) {
  WorkingDatabase db = MakeList(20000);
  ListHistory history;
  ASSERT_TRUE(history.Record(db, "step 0"));
  const std::size_t oneState = history.Bytes();
  ASSERT_GT(oneState, 20000u * 50);
  // Room for two lists of which no row is the same.
  history.SetBudget(oneState * 5 / 2);

  std::vector<std::vector<DatabaseItem>> states;
  for (int step = 1; step <= 5; ++step) {
    for (int position = 1; position <= db.ItemCount(); ++position) {
      db.SetField(position, kComments, "version " + std::to_string(step));
    }
    states.push_back(db.Items());
    ASSERT_TRUE(history.Record(db, "step " + std::to_string(step)));
    EXPECT_LE(history.Bytes(), history.Budget());
  }
  db.SetField(1, kComments, "last");
  EXPECT_EQ(history.UndoSteps(), 2u);
  ASSERT_TRUE(history.Undo(db));
  EXPECT_TRUE(db.Items() == states[4]);
  EXPECT_EQ(history.UndoText(), "step 4");
  ASSERT_TRUE(history.Undo(db));
  EXPECT_TRUE(db.Items() == states[3]);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_LE(history.Bytes(), history.Budget());

  // A list larger than the whole budget has no undo, and leaves none before it.
  history.SetBudget(oneState / 2);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.CanRedo());
  EXPECT_FALSE(history.Record(db, "too large"));
  EXPECT_FALSE(history.CanUndo());
  EXPECT_EQ(history.Bytes(), 0u);
  WorkingDatabase small = MakeList(5);
  EXPECT_TRUE(history.Record(small, "small"));
  EXPECT_TRUE(history.CanUndo());
}

// A change of a few rows costs the blocks that hold them, not the whole list again.
TEST(ListHistory, StatesShareTheRowsThatDidNotChange) {
  WorkingDatabase db = MakeList(100000);
  ListHistory history;
  const Change changes[] = {
      {"Edit", [](WorkingDatabase& list) { list.SetField(70000, kZxName, "EDITED"); }},
      {"Delete", [](WorkingDatabase& list) { list.RemoveItem(50000); }},
      {"Import", [](WorkingDatabase& list) { list.AppendItem("NEW.P"); }},
  };
  std::vector<std::vector<DatabaseItem>> states = {db.Items()};
  std::size_t whole = 0;
  for (const Change& change : changes) {
    const std::size_t before = history.Bytes();
    ASSERT_TRUE(history.Record(db, change.what));
    if (whole == 0) {
      whole = history.Bytes();
    } else {
      EXPECT_LT(history.Bytes() - before, whole / 20) << change.what;
    }
    change.make(db);
    states.push_back(db.Items());
  }
  const std::size_t beforeSnapshot = history.Bytes();
  const ListSnapshot snapshot = history.Snapshot(db);
  EXPECT_TRUE(snapshot.Rows() == db.Items());
  EXPECT_LT(history.Bytes() - beforeSnapshot, whole / 20);

  for (std::size_t i = std::size(changes); i > 0; --i) {
    ASSERT_TRUE(history.Undo(db));
    EXPECT_TRUE(db.Items() == states[i - 1]) << changes[i - 1].what;
  }
  EXPECT_FALSE(history.CanUndo());
}

}  // namespace
}  // namespace brannoc
