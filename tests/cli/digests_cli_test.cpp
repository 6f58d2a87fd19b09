// brannoc-cli's --hashes and --digests.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "core/collection/container_builders.h"
#include "core/zx81/digests.h"
#include "core/zx81/reference_crc.h"

namespace brannoc::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A loose program, a file whose name needs escaping, and a tape of two programs.
class DigestsCli : public ::testing::Test {
 protected:
  void SetUp() override {
    Put("a.p", ProgramImage("A"));
    Put("tab\there.p", ProgramImage("TAB"));
    crush_ = ProgramImage("CRUSH");
    revenge_ = ProgramImage("REVENGE", 30);
    Put("Demo.t81", T81File({{"CRUSH", crush_}, {"REVENGE", revenge_}}));
  }

  void Put(const std::string& name, const Bytes& bytes) {
    WriteFile(dir_ / name, bytes);
    files_[name] = bytes;
  }

  // The line --digests writes for a row of these bytes, with or without its digests.
  static std::string Line(const std::string& shownName, const Bytes& bytes, bool hashed) {
    const FileDigests digests = ComputeDigests(bytes);
    return shownName + "\t" + std::to_string(bytes.size()) + "\t" + ReferenceCrcText(bytes) + "\t" +
           (hashed ? digests.Md5Text() + "\t" + digests.Sha1Text() : "\t");
  }

  std::vector<std::string> Expected(bool hashed, bool inside) {
    std::vector<std::string> lines = {Line("a.p", files_["a.p"], hashed),
                                      Line("Demo.t81", files_["Demo.t81"], hashed)};
    if (inside) {
      lines.push_back(Line("Demo.t81 (CRUSH).p", crush_, hashed));
      lines.push_back(Line("Demo.t81 (REVENGE).p", revenge_, hashed));
    }
    lines.push_back(Line("tab\\there.p", files_["tab\there.p"], hashed));
    return lines;
  }

  TempDir dir_;
  std::map<std::string, Bytes> files_;
  Bytes crush_;
  Bytes revenge_;
};

TEST_F(DigestsCli, LinesPerRowInListOrder) {
  const struct {
    std::vector<std::string> steps;
    bool hashed;
    bool inside;
    std::string err = "";
  } cases[] = {
      {{"--hashes", "--inside", "--scan", dir_.Path(), "--digests"}, true, true},
      {{"--inside", "--hashes", "--scan", dir_.Path(), "--digests"}, true, true},
      {{"--hashes", "--scan", dir_.Path(), "--digests"}, true, false},
      // Without --hashes the digests are empty; the option holds for later scans only.
      {{"--inside", "--scan", dir_.Path(), "--digests"}, false, true},
      {{"--scan", dir_.Path(), "--hashes", "--digests"}, false, false,
       "brannoc-cli: --hashes after the last --scan has no effect\n"},
  };
  for (const auto& c : cases) {
    const CliRun run = RunCli(c.steps);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(Lines(run.out), Expected(c.hashed, c.inside)) << c.steps[0] << " " << c.steps[1];
  }
}

// Rows of an earlier scan keep what they had when a later scan computes digests.
TEST_F(DigestsCli, EachScanKeepsItsOwnRows) {
  const CliRun run = RunCli({"--filter", "p", "--scan", dir_.Path(), "--hashes", "--scan", dir_.Path(), "--digests"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> expected = {Line("a.p", files_["a.p"], false),
                                       Line("tab\\there.p", files_["tab\there.p"], false),
                                       Line("a.p", files_["a.p"], true),
                                       Line("tab\\there.p", files_["tab\there.p"], true)};
  EXPECT_EQ(Lines(run.out), expected);
}

TEST_F(DigestsCli, EmptyDatabasePrintsNothing) {
  const CliRun run = RunCli({"--hashes", "--digests"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace brannoc::testing
