#include "core/database/kept_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/dat/dat_test_support.h"

namespace brannoc {
namespace {

using testing::TempDir;

std::shared_ptr<const FileDigests> Digests(bool md5, bool sha1, std::uint8_t seed) {
  auto digests = std::make_shared<FileDigests>();
  for (std::size_t i = 0; md5 && i < digests->md5.size(); ++i) digests->md5[i] = static_cast<std::uint8_t>(seed + i);
  for (std::size_t i = 0; sha1 && i < digests->sha1.size(); ++i) digests->sha1[i] = static_cast<std::uint8_t>(seed * 3 + i);
  digests->hasMd5 = md5;
  digests->hasSha1 = sha1;
  return digests;
}

// Rows from every kind of place, with texts no line- or tab-based format could hold.
std::vector<DatabaseItem> HostileRows(bool withLongText) {
  const OriginLink folder = FolderOrigin("/games\twith\ntabs and\nlines");
  const RowOrigin zip = FileOrigin(folder, "set.zip");
  const RowOrigin tape = FileOrigin(folder, "tape.tzx");
  const RowOrigin nested = MemberOrigin(MemberOrigin(zip, 0, "inner.zip"), 4, "deep/tape.p");
  const RowOrigin recording = FileOrigin(FolderOrigin("/sound"), "side a.wav");
  const RowOrigin shared = FileOrigin(folder, "shared.p");
  const std::string nul("NUL\0inside", 10);
  const std::vector<RowOrigin> origins = {
      RowOrigin(),
      FileOrigin(folder, "A.P"),
      tape,
      ProgramOrigin(tape, 1, "FIRST"),
      ProgramOrigin(tape, 2, nul),
      MemberOrigin(zip, 3, "dir/B.P"),
      ProgramOrigin(nested, 1, "NESTED"),
      RecordedProgramOrigin(recording, 4, "REC", 192.5),
      RecordedProgramOrigin(recording, 5, "AT ZERO", 0),
      shared,
      RowOrigin(FolderOrigin("/only a folder")),
      shared,
      MemberOrigin(zip, 0xFFFFFFFFu, "\xff\xfe not UTF-8"),
  };
  std::vector<DatabaseItem> rows;
  for (std::size_t i = 0; i < origins.size(); ++i) {
    DatabaseItem row;
    row.fields[kDosName] = "ROW" + std::to_string(i) + ".P";
    row.fields[kZxName] = i % 2 == 0 ? nul : "\xc3 cut\xe2\x82";
    row.fields[kLength] = "\t\n\r";
    row.fields[kCrc32Files] = i % 3 == 0 ? "" : "0BADF00D";
    row.fields[kComments] = "line one\nline two\ttab";
    row.icon = i % 4 == 0 ? std::string(kIconClone) : std::string("\0\n", 2);
    row.origin = origins[i];
    if (i % 4 == 1) row.digests = Digests(true, false, static_cast<std::uint8_t>(i));
    if (i % 4 == 2) row.digests = Digests(false, true, static_cast<std::uint8_t>(i));
    if (i % 4 == 3) row.digests = Digests(true, true, static_cast<std::uint8_t>(i));
    rows.push_back(std::move(row));
  }
  if (withLongText) rows[1].fields[kComments] = std::string(100000, 'x') + nul;
  return rows;
}

ListSnapshot SnapshotOf(const std::vector<DatabaseItem>& rows) {
  WorkingDatabase db;
  for (const DatabaseItem& row : rows) db.AppendItem(row);
  return ListSnapshot::Take(db.Items());
}

// Everything but the serial, the recording times to the bit.
void ExpectSameRows(const std::vector<DatabaseItem>& got, const std::vector<DatabaseItem>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].fields, expected[i].fields) << i;
    EXPECT_EQ(got[i].icon, expected[i].icon) << i;
    EXPECT_TRUE(got[i].origin == expected[i].origin) << i << ": " << got[i].origin.Text();
    const auto gotChain = got[i].origin.Chain();
    const auto expectedChain = expected[i].origin.Chain();
    ASSERT_EQ(gotChain.size(), expectedChain.size()) << i;
    for (std::size_t k = 0; k < gotChain.size(); ++k) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(gotChain[k]->at), std::bit_cast<std::uint64_t>(expectedChain[k]->at));
    }
    ASSERT_EQ(got[i].digests == nullptr, expected[i].digests == nullptr) << i;
    if (got[i].digests) {
      EXPECT_TRUE(*got[i].digests == *expected[i].digests) << i;
    }
  }
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(KeptList, RoundTripKeepsEveryRowExactlyInAPrivateFile) {
  const TempDir dir;
  const std::string folder = dir.File("state/brannoc");
  const std::string path = folder + "/last-list";
  const std::vector<DatabaseItem> rows = HostileRows(true);
  const ListSnapshot snapshot = SnapshotOf(rows);

  const WriteResult written = WriteKeptList(path, snapshot);
  ASSERT_TRUE(written.ok) << written.error;
  EXPECT_EQ(Mode(dir.File("state")), 0700u);
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_EQ(Mode(path), 0600u);
  // Written piece by piece, the same bytes as encoded at once.
  EXPECT_EQ(Slurp(path), EncodeKeptList(snapshot));

  WorkingDatabase db;
  db.AppendItem("OLD.P");
  std::string why;
  ASSERT_TRUE(ReadKeptList(path, db, why)) << why;
  ExpectSameRows(db.Items(), rows);
  std::set<std::uint64_t> serials;
  for (const DatabaseItem& row : db.Items()) serials.insert(row.serial);
  EXPECT_EQ(serials.size(), rows.size());

  // A file that others could read is made the user's alone when it is replaced.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(WriteKeptList(path, SnapshotOf({})).ok);
  EXPECT_EQ(Mode(path), 0600u);
  ASSERT_TRUE(ReadKeptList(path, db, why)) << why;
  EXPECT_EQ(db.ItemCount(), 0);
}

template <typename T>
void PutLittle(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>(value >> (8 * i));
}

// Records by hand: a chain of links, each below the one before, and a row at the last.
std::string Chain(std::uint32_t links) {
  std::string records;
  PutLittle<std::uint64_t>(records, 1);
  for (std::uint32_t i = 0; i < links; ++i) {
    records += '\x01';
    PutLittle<std::uint32_t>(records, i);
    records += '\x02';
    PutLittle<std::uint32_t>(records, 0);
    PutLittle<std::uint32_t>(records, 1);
    records += 'm';
  }
  records += '\x02';
  PutLittle<std::uint32_t>(records, links);
  for (int text = 0; text <= kColumnCount; ++text) PutLittle<std::uint32_t>(records, 0);
  records += '\x00';
  return records;
}

TEST(KeptList, DamagedForeignOrOtherVersionFilesAreRefusedWhole) {
  const std::string file = EncodeKeptList(SnapshotOf(HostileRows(false)));
  std::vector<std::pair<std::string, std::string>> refused = {
      {"empty", ""},
      {"foreign", "Some other file\n" + file.substr(16)},
      {"link that is not there yet", SealKeptList(Chain(2).replace(8 + 1, 1, "\x05"))},
      {"row after the count", SealKeptList(Chain(1) + Chain(1).substr(8))},
      {"chain deeper than any scan", SealKeptList(Chain(300))},
  };
  std::string otherVersion = file.substr(0, file.size() - 8);
  otherVersion[kKeptListMagic.size()] = 2;
  PutLittle<std::uint64_t>(otherVersion, XXH3_64bits(otherVersion.data(), otherVersion.size()));
  refused.emplace_back("other version", otherVersion);
  for (std::size_t size = 0; size < file.size(); ++size) refused.emplace_back("cut at " + std::to_string(size), file.substr(0, size));
  for (std::size_t bit = 0; bit < 8 * file.size(); ++bit) {
    std::string flipped = file;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    refused.emplace_back("bit " + std::to_string(bit) + " flipped", std::move(flipped));
  }

  std::vector<DatabaseItem> rows;
  std::string why;
  ASSERT_TRUE(DecodeKeptList(file, rows, why)) << why;
  ASSERT_TRUE(DecodeKeptList(SealKeptList(Chain(3)), rows, why)) << why;
  EXPECT_EQ(rows.size(), 1u);
  for (const auto& [name, bytes] : refused) {
    why.clear();
    EXPECT_FALSE(DecodeKeptList(bytes, rows, why)) << name;
    EXPECT_TRUE(rows.empty()) << name;
    EXPECT_FALSE(why.empty()) << name;
  }
  DecodeKeptList(otherVersion, rows, why);
  EXPECT_NE(why.find("another version"), std::string::npos) << why;

  // On the disk: the list in use stays as it was.
  const TempDir dir;
  const std::string path = dir.File("last-list");
  WorkingDatabase db;
  db.AppendItem("IN USE.P");
  const std::vector<DatabaseItem> inUse = db.Items();
  EXPECT_FALSE(ReadKeptList(path, db, why));
  EXPECT_NE(why.find("no list was kept"), std::string::npos) << why;
  Spill(path, file.substr(0, file.size() / 2));
  EXPECT_FALSE(ReadKeptList(path, db, why));
  EXPECT_NE(why.find(path), std::string::npos) << why;
  EXPECT_TRUE(db.Items() == inUse);
  // Nor is a link followed to a file someone else may have put there.
  Spill(dir.File("elsewhere"), file);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), path.c_str()), 0);
  EXPECT_FALSE(ReadKeptList(path, db, why));
  EXPECT_TRUE(db.Items() == inUse);
}

TEST(KeptListWriter, WritesTheLatestListInTheBackgroundOnFlushAndAtTheEnd) {
  const TempDir dir;
  const std::string path = dir.File("last-list");
  std::vector<DatabaseItem> first = HostileRows(false);
  std::vector<DatabaseItem> second = first;
  second.resize(3);
  std::vector<DatabaseItem> third = first;
  third[0].fields[kComments] = "third";

  std::vector<DatabaseItem> read;
  std::string why;
  {
    // Long enough that nothing is written until asked for.
    KeptListWriter writer(path, std::chrono::hours(1));
    EXPECT_TRUE(writer.Flush().ok);
    writer.Keep(SnapshotOf(first));
    writer.Keep(SnapshotOf(second));
    EXPECT_FALSE(std::filesystem::exists(path));
    const WriteResult flushed = writer.Flush();
    ASSERT_TRUE(flushed.ok) << flushed.error;
    ASSERT_TRUE(DecodeKeptList(Slurp(path), read, why)) << why;
    ExpectSameRows(read, second);
    writer.Keep(SnapshotOf(third));
  }
  ASSERT_TRUE(DecodeKeptList(Slurp(path), read, why)) << why;
  ExpectSameRows(read, third);

  // A write that cannot be made is told, not thrown.
  ASSERT_EQ(::mkdir(dir.File("real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(dir.File("real").c_str(), dir.File("link").c_str()), 0);
  KeptListWriter refused(dir.File("link/last-list"), std::chrono::milliseconds(0));
  refused.Keep(SnapshotOf(first));
  const WriteResult failed = refused.Flush();
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.error.find("symbolic link"), std::string::npos) << failed.error;
  EXPECT_FALSE(refused.LastResult().ok);
  EXPECT_FALSE(std::filesystem::exists(dir.File("real/last-list")));
}

TEST(KeptList, PathFollowsTheStateFolder) {
  const struct {
    const char* stateHome;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/xdg/state", "/home/u", "/xdg/state/brannoc/last-list"},
      {"relative/state", "/home/u", "/home/u/.local/state/brannoc/last-list"},
      {nullptr, "/home/u", "/home/u/.local/state/brannoc/last-list"},
      {nullptr, nullptr, ""},
  };
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const std::optional<std::string> stateHome = saved("XDG_STATE_HOME");
  const std::optional<std::string> home = saved("HOME");
  const auto set = [](const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  };
  for (const auto& c : cases) {
    set("XDG_STATE_HOME", c.stateHome);
    set("HOME", c.home);
    EXPECT_EQ(KeptListPath(), c.expected) << (c.stateHome ? c.stateHome : "(unset)");
  }
  set("XDG_STATE_HOME", stateHome ? stateHome->c_str() : nullptr);
  set("HOME", home ? home->c_str() : nullptr);
}

}  // namespace
}  // namespace brannoc
