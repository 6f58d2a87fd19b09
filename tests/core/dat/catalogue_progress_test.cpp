// Every catalogue format tells how far its reading got, so that the desktop program can
// show it and keep its window drawn during a long import.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/dat/catalogue_import.h"
#include "core/dat/clrmamepro.h"
#include "core/dat/dat_import.h"
#include "core/dat/logiqx_xml.h"
#include "dat_test_support.h"

namespace brannoc {
namespace {

using testing::RecordingPrompt;
using testing::TempDir;
using testing::WriteBytes;

constexpr int kRows = 300;
constexpr std::size_t kChunk = 500;

std::string LogiqxFile(const std::string& path) {
  WorkingDatabase db;
  for (int i = 0; i < kRows; ++i) {
    const int p = db.AppendItem("GAME" + std::to_string(i) + ".P");
    db.SetField(p, kZxName, "GAME" + std::to_string(i));
    db.SetField(p, kLength, "1000");
    db.SetField(p, kCrc32Files, "0A1B2C3D");
  }
  EXPECT_TRUE(WriteLogiqxXmlFile(path, DefaultDatCredits(), db).ok);
  return testing::ReadBytes(path);
}

std::string ClrMameProFile(const std::string& path) {
  std::string text = "clrmamepro (\n\tname \"ZX81\"\n)\n";
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    text += "game (\n\tname \"G" + n + "\"\n\tdescription \"G" + n + "\"\n\trom ( name g" + n +
            ".p size 1000 crc 0A1B2C3D )\n)\n";
  }
  WriteBytes(path, text);
  return text;
}

std::string RomCenterFile(const std::string& path) {
  std::string text = "[CREDITS]\r\n[DAT]\r\n[GAMES]\r\n";
  for (int i = 0; i < kRows; ++i) text += "\xAC" "NAME" + std::to_string(i) + "\xAC" "C\xAC\xAC\xAC" "N.P\xAC\r\n";
  WriteBytes(path, text);
  return text;
}

using Reader = std::function<ImportResult(const std::string&, WorkingDatabase&, UserPrompt&, const ImportProgress&)>;

struct Case {
  const char* name;
  std::string (*write)(const std::string& path);
  Reader read;  // in chunks of kChunk bytes
  std::uint64_t passes;  // how many times the reader goes through the file
};

const Case kCases[] = {
    {"logiqx", LogiqxFile,
     [](const std::string& p, WorkingDatabase& db, UserPrompt& u, const ImportProgress& t) {
       return ImportLogiqxXmlFile(p, db, u, kChunk, t);
     },
     1},
    {"clrmamepro", ClrMameProFile,
     [](const std::string& p, WorkingDatabase& db, UserPrompt& u, const ImportProgress& t) {
       return ImportClrMameProFile(p, db, u, kChunk, t);
     },
     1},
    {"romcenter", RomCenterFile,
     [](const std::string& p, WorkingDatabase& db, UserPrompt& u, const ImportProgress& t) {
       return ImportDatFile(p, db, u, kChunk, t);
     },
     2},
};

// After each chunk the count rises, never past the total, which stays the same; the last
// call says all is done; and ImportDataFile, which chooses the reader, passes progress on.
TEST(CatalogueProgress, EachFormatTellsHowFarItGot) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("catalogue");
    const std::string bytes = c.write(path);
    ASSERT_GT(bytes.size(), 10 * kChunk);
    const std::uint64_t total = c.passes * bytes.size();

    WorkingDatabase db;
    RecordingPrompt prompt;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
    const ImportProgress record = [&](std::uint64_t done, std::uint64_t all) { told.emplace_back(done, all); };
    EXPECT_EQ(c.read(path, db, prompt, record).status, ImportStatus::Imported);
    EXPECT_EQ(db.ItemCount(), kRows);
    EXPECT_TRUE(prompt.told.empty());
    ASSERT_GE(told.size(), bytes.size() / kChunk);  // at least one per chunk of a reading
    for (std::size_t i = 0; i < told.size(); ++i) {
      EXPECT_EQ(told[i].second, total) << i;
      EXPECT_LE(told[i].first, total) << i;
      if (i > 0) {
        EXPECT_GT(told[i].first, told[i - 1].first) << i;
      }
    }
    EXPECT_EQ(told.back().first, total);

    told.clear();
    WorkingDatabase again;
    EXPECT_EQ(ImportDataFile(path, again, prompt, record).status, ImportStatus::Imported);
    EXPECT_EQ(again.ItemCount(), kRows);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::make_pair(total, total));
  }
}

}  // namespace
}  // namespace brannoc
