// Scans that compute MD5 and SHA-1: each row's digests are those of the bytes its CRC-32
// was worked out from, whether the file was held in memory, streamed, or found inside
// another; and a scan without the option computes none.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/collection/container_builders.h"
#include "core/collection/container_limits.h"
#include "core/collection/directory_scan.h"
#include "core/database/open_counter.h"
#include "core/zx81/digests.h"
#include "core/zx81/reference_crc.h"
#include "core/zx81/zx81_analysis.h"

namespace brannoc {
namespace {

using namespace testing;  // NOLINT: the test helpers' small vocabulary
using Bytes = std::vector<std::uint8_t>;

// Bytes that no run of the counting pattern hides: the digests of a piece cut in the wrong
// place differ.
Bytes Noise(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245U + 12345U;
    bytes[i] = static_cast<std::uint8_t>(seed >> 16);
  }
  return bytes;
}

struct Tree {
  TempDir dir;
  // The bytes behind each row, by DOS name.
  std::map<std::string, Bytes> expected;

  void Put(const std::string& name, const Bytes& bytes) {
    WriteFile(dir / name, bytes);
    expected[name] = bytes;
  }
};

// A loose program, a loose file streamed for its size, a tape and a small archive held in
// memory, and a large archive read from the open file, with a tape inside it.
void MakeTree(Tree& tree) {
  const Bytes frog = ProgramImage("FROG");
  const Bytes crush = ProgramImage("CRUSH");
  const Bytes revenge = ProgramImage("REVENGE", 30);
  tree.Put("Frog.p", frog);
  const Bytes large = Noise(3 * 64 * 1024 + 1234, 1);  // several pieces of the stream, the last one short
  ASSERT_GT(large.size(), kMaxZX81ImageLength);
  tree.Put("Large.bin", large);
  tree.Put("Demo.t81", T81File({{"CRUSH", crush}, {"REVENGE", revenge}}));
  tree.expected["Demo.t81 (CRUSH).p"] = crush;
  tree.expected["Demo.t81 (REVENGE).p"] = revenge;
  const Bytes tape = P81File({{"CRUSH", crush}});
  tree.Put("Small.zip", ZipFile({{"Frog.p", frog}, {"tapes/Two.p81", tape}}));
  tree.expected["Small.zip (Frog).p"] = frog;
  tree.expected["Small.zip (Two).p81"] = tape;
  tree.expected["Small.zip (Two).p81 (CRUSH).p"] = crush;
  std::vector<ZipMember> members = {{"Two.p81", tape}};
  for (int i = 0; i < 6; ++i) {
    members.push_back({"noise" + std::to_string(i) + ".p", Noise(20000, 100 + static_cast<std::uint32_t>(i))});
    tree.expected["Big.zip (noise" + std::to_string(i) + ").p"] = members.back().bytes;
  }
  tree.expected["Big.zip (Two).p81"] = tape;
  tree.expected["Big.zip (Two).p81 (CRUSH).p"] = crush;
  const Bytes big = ZipFile(members);
  ASSERT_GT(big.size(), kMaxZX81ImageLength);
  tree.Put("Big.zip", big);
}

ScanOptions Options(bool hashes) {
  ScanOptions options;
  options.lookInside = true;
  options.hashes = hashes;
  return options;
}

WorkingDatabase ScanTree(const Tree& tree, const ScanOptions& options) {
  WorkingDatabase db;
  std::vector<ScanWarning> warnings;
  std::string error;
  EXPECT_TRUE(ScanFolder(db, tree.dir.Path(), false, options, warnings, error)) << error;
  for (const ScanWarning& warning : warnings) ADD_FAILURE() << warning.Where() << ": " << warning.message;
  return db;
}

TEST(HashedScan, EveryRowHasTheDigestsOfItsBytes) {
  Tree tree;
  MakeTree(tree);
  if (HasFailure()) return;
  // One thread and the scan's own choice: the digests keep to their rows either way.
  for (const unsigned threads : {1U, 0U}) {
    ScanOptions options = Options(true);
    options.threads = threads;
    const WorkingDatabase db = ScanTree(tree, options);
    ASSERT_EQ(static_cast<std::size_t>(db.ItemCount()), tree.expected.size());
    for (const DatabaseItem& row : db.Items()) {
      const std::string& name = row.fields[kDosName];
      const auto bytes = tree.expected.find(name);
      ASSERT_NE(bytes, tree.expected.end()) << name;
      EXPECT_EQ(row.fields[kCrc32Files], ReferenceCrcText(bytes->second)) << name;
      ASSERT_NE(row.digests, nullptr) << name;
      EXPECT_EQ(*row.digests, ComputeDigests(bytes->second)) << name;
      EXPECT_TRUE(row.digests->hasMd5 && row.digests->hasSha1) << name;
    }
  }
}

// The digests add to the rows and change nothing else; without the option there are none.
TEST(HashedScan, WithoutTheOptionNoDigestsAndTheSameRows) {
  Tree tree;
  MakeTree(tree);
  if (HasFailure()) return;
  const WorkingDatabase hashed = ScanTree(tree, Options(true));
  const WorkingDatabase plain = ScanTree(tree, Options(false));
  ASSERT_EQ(hashed.ItemCount(), plain.ItemCount());
  for (int position = 1; position <= plain.ItemCount(); ++position) {
    const DatabaseItem& row = plain.Item(position);
    EXPECT_EQ(row.digests, nullptr) << row.fields[kDosName];
    EXPECT_EQ(row.fields, hashed.Item(position).fields);
    EXPECT_EQ(row.origin, hashed.Item(position).origin);
  }
  // The file pane's scan of the listed names takes the option too.
  WorkingDatabase pane;
  ScanOptions hashes;
  hashes.hashes = true;
  Scan_Rom_Path(pane, tree.dir.Path(), {"Frog.p", "Large.bin"}, false, hashes);
  ASSERT_EQ(pane.ItemCount(), 2);
  EXPECT_EQ(pane.Item(2).fields[kCrc32Files], ReferenceCrcText(tree.expected["Large.bin"]));
  ASSERT_NE(pane.Item(2).digests, nullptr);
  EXPECT_EQ(*pane.Item(2).digests, ComputeDigests(tree.expected["Large.bin"]));
  Scan_Rom_Path(pane, tree.dir.Path(), {"Frog.p"}, false);
  EXPECT_EQ(pane.Item(1).digests, nullptr);
}

// The digests come from the read that gives the CRC-32: still one open per file.
TEST(HashedScan, OneOpenPerFile) {
  Tree tree;
  MakeTree(tree);
  if (HasFailure()) return;
  const std::vector<std::string> names = {"Big.zip", "Demo.t81", "Frog.p", "Large.bin", "Small.zip"};
  const auto opens = OpensDuring(tree.dir.Path(), names, [&] { ScanTree(tree, Options(true)); });
  std::map<std::string, int> once;
  for (const std::string& name : names) once[name] = 1;
  EXPECT_EQ(opens, once);
}

}  // namespace
}  // namespace brannoc
